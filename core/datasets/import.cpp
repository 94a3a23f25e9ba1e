#include "core/datasets/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "core/cleanup.h"
#include "core/datasets/archive.h"
#include "core/failure.h"
#include "core/json.h"
#include "core/merge.h"
#include "core/outputs/outputset.h"
#include "core/outputs/setrecord.h"
#include "core/pass.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {
namespace fs = std::filesystem;
namespace {

std::string FileName(const std::string& path) {
  return fs::path(path).filename().string();
}

// A file a version reads: the inventory or a data or flag file of one of its passes, named after
// a dataset string (its stem, then `rest`) or fixed (`rest` alone).
struct FileForm {
  std::size_t target;
  std::size_t pass;
  std::optional<std::size_t> file;    // none: the pass's inventory
  std::optional<std::size_t> string;  // the dataset string its name begins with
  std::string rest;
};

std::vector<FileForm> FormsOf(std::span<const ImportTarget> targets,
                              std::vector<std::vector<Pass>>& passes) {
  std::vector<FileForm> forms;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    passes.push_back(MarkedPasses(targets[t].version));
    const auto add = [&](std::size_t pass, std::optional<std::size_t> file,
                         const std::string& name) {
      FileForm form{.target = t, .pass = pass, .file = file, .string = {}, .rest = name};
      if (name.size() >= 2 && name[0] == kStringMark) {
        form.string = static_cast<std::size_t>(name[1] - 'A');
        form.rest = name.substr(2);
      }
      forms.push_back(std::move(form));
    };
    for (std::size_t p = 0; p < passes.back().size(); ++p) {
      const Pass& pass = passes.back()[p];
      if (pass.directory) continue;  // its files lie in a directory of their own
      add(p, std::nullopt, pass.inventory);
      for (std::size_t f = 0; f < pass.files.size(); ++f)
        add(p, f, pass.files[f].input);
    }
  }
  return forms;
}

// The form `name` has, and its stem where it has one.
std::optional<std::pair<const FileForm*, std::string>> Recognise(
    std::span<const ImportTarget> targets, const std::vector<FileForm>& forms,
    const std::string& name) {
  for (const FileForm& form : forms) {
    if (!form.string) {
      if (name == form.rest) return std::pair{&form, std::string()};
      continue;
    }
    const std::span<const std::string_view> stems = targets[form.target].stems;
    if (*form.string >= stems.size() || !name.ends_with(form.rest)) continue;
    std::string stem = name.substr(0, name.size() - form.rest.size());
    if (stem.size() > stems[*form.string].size() && stem.starts_with(stems[*form.string]))
      return std::pair{&form, std::move(stem)};
  }
  return std::nullopt;
}

// Why a member may not be written, or nothing: a path that climbs out of the folder or starts
// at the root, a link, a device or a pipe could put a file anywhere, or be no file at all.
std::optional<std::string> Hostile(const ArchiveMember& member) {
  if (member.path.starts_with('/')) return "an absolute path";
  for (const auto& part : fs::path(member.path))
    if (part == "..") return "a path with \"..\"";
  if (member.hardLink) return "a hard link";
  if (member.kind == ArchiveMember::Kind::Link) return "a symbolic link";
  if (member.kind == ArchiveMember::Kind::Other) return "a device, a pipe or a socket";
  return std::nullopt;
}

// Checks the lines of a file on a thread of its own while it is being written: they come
// through a pipe, read as the search reads its files.
class LineCheck {
 public:
  LineCheck(const std::string& name, std::function<void(TextReader&)> check) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      const int error = errno;
      throw IoFailure(IoMessage(error), error, "read", name);
    }
    // Room for a few blocks, so that the writer seldom waits on the check.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    write_ = ends[1];
    const HoldInterrupts held;  // the thread never takes one
    thread_ = std::thread([this, fd = ends[0], name, check = std::move(check)] {
      TextReader in;
      in.OpenPipe(fd, name);
      try {
        check(in);
        while (!in.Eof())  // what the check left is read too, so that the writer never waits
          in.ReadLine();
      } catch (...) {
        failure_ = std::current_exception();
        failed_ = true;
        char sink[1 << 16];
        while (::read(fd, sink, sizeof sink) > 0) {
        }
      }
      try {
        in.Close();
      } catch (const Failure&) {
      }
    });
  }
  ~LineCheck() {
    if (write_ >= 0) ::close(write_);
    if (thread_.joinable()) thread_.join();
  }
  LineCheck(const LineCheck&) = delete;
  LineCheck& operator=(const LineCheck&) = delete;

  // Raises the check's failure as soon as it has one.
  void Feed(const char* data, std::size_t size) {
    if (failed_) Finish();
    while (size > 0) {
      const ssize_t n = ::write(write_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Finish();  // the check ended: its failure says why
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void Finish() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  int write_ = -1;
  std::thread thread_;
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;
};

// What the files imported of one pass hold.
struct PassFound {
  std::optional<std::string> stem;
  std::optional<std::uint64_t> stations;
  std::optional<std::uint64_t> records;
  int firstYear = 0, lastYear = 0;
};

// A member written, or found already in place.
struct MemberDone {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
  bool written = true;
  // What it holds, once read: an inventory's stations, a principal data file's records and years.
  const PassFound* counts = nullptr;
  bool inventory = false;
};

struct DownloadDone {
  std::string path;
  FileDigest digest;
  std::size_t target = 0;
  std::set<std::string> stems;
  std::vector<MemberDone> members;
};

// Compares what a member holds with the file of its name already there.
class SameCheck {
 public:
  explicit SameCheck(const std::string& path) : in_(path, std::ios::binary) {}
  bool Same(const char* data, std::size_t size) {
    buffer_.resize(size);
    in_.read(buffer_.data(), static_cast<std::streamsize>(size));
    return in_.gcount() == static_cast<std::streamsize>(size) &&
           std::memcmp(buffer_.data(), data, size) == 0;
  }
  bool AtEnd() { return in_.peek() == std::char_traits<char>::eof(); }

 private:
  std::ifstream in_;
  std::vector<char> buffer_;
};

// The folders made for the import, removed again unless it is put in place.
class MadeFolders {
 public:
  ~MadeFolders() {
    if (kept_) return;
    const HoldInterrupts held;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      ::rmdir(it->first.c_str());
      ForgetCleanup(it->second);
    }
  }
  void Make(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    const fs::path parent = fs::path(folder).parent_path();
    if (!parent.empty()) Make(parent.string());
    const HoldInterrupts held;
    if (::mkdir(folder.c_str(), 0777) != 0) {
      const int error = errno;
      throw IoFailure(IoMessage(error), error, "create", folder);
    }
    made_.emplace_back(folder, RemoveOnInterrupt(folder));
  }
  void Keep() {
    kept_ = true;
    for (const auto& [folder, ticket] : made_)
      ForgetCleanup(ticket);
  }

 private:
  std::vector<std::pair<std::string, int>> made_;
  bool kept_ = false;
};

int Year(std::string_view rest, std::size_t at) {
  if (rest.size() < at + 4) return 0;
  int year = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return 0;
    year = year * 10 + (rest[i] - '0');
  }
  return year;
}

std::string RecordText(const std::string& existing, const std::vector<const DownloadDone*>& done) {
  Json record = Json::Object();
  Json imports = Json::Array();
  try {
    const Json before = ParseJson(existing);
    if (const Json* list = before.Member("imports"); list && list->kind == Json::Kind::Array)
      imports = *list;
  } catch (const JsonProblem&) {
    // A record that cannot be read is begun anew.
  }
  for (const DownloadDone* d : done) {
    Json entry = Json::Object();
    entry.Set("archive", Json::String(FileName(d->path)));
    std::error_code ec;
    entry.Set("path", Json::String(fs::absolute(d->path, ec).lexically_normal().string()));
    entry.Set("size", Json::Number(static_cast<double>(d->digest.bytes)));
    entry.Set("sha256", Json::String(d->digest.Sha256Hex()));
    entry.Set("imported", Json::String(UtcTime(SecondsNow())));
    Json stems = Json::Array();
    for (const std::string& stem : d->stems)
      stems.Append(Json::String(stem));
    entry.Set("stems", std::move(stems));
    Json members = Json::Array();
    for (const MemberDone& m : d->members) {
      Json member = Json::Object();
      member.Set("name", Json::String(m.name));
      member.Set("size", Json::Number(static_cast<double>(m.size)));
      member.Set("sha256", Json::String(m.sha256));
      member.Set("written", Json::Boolean(m.written));
      // What the status of the dataset says without reading its data again.
      const auto count = [&member](const char* key, std::uint64_t n) {
        member.Set(key, Json::Number(static_cast<double>(n)));
      };
      if (m.counts && m.inventory && m.counts->stations) count("stations", *m.counts->stations);
      if (m.counts && !m.inventory && m.counts->records) {
        count("records", *m.counts->records);
        if (m.counts->firstYear > 0) {
          count("first_year", static_cast<std::uint64_t>(m.counts->firstYear));
          count("last_year", static_cast<std::uint64_t>(m.counts->lastYear));
        }
      }
      members.Append(std::move(member));
    }
    entry.Set("members", std::move(members));
    imports.Append(std::move(entry));
  }
  record.Set("program", Json::String("Varnel"));
  record.Set("version", Json::String(std::string(ProgramVersion())));
  record.Set("imports", std::move(imports));
  return JsonText(record);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Everything Varnel imports, for the refusal of anything else.
std::string Recognised(std::span<const ImportTarget> targets) {
  std::string text;
  for (const ImportTarget& target : targets) {
    if (target.downloads.empty()) continue;
    if (!text.empty()) text += "; ";
    text += std::string(target.version.name) + ": " + std::string(target.downloads);
  }
  return text;
}

}  // namespace

std::vector<Pass> MarkedPasses(const Version& version) {
  std::vector<std::string> marks;
  for (std::size_t i = 0; i < version.DatasetStringCount(); ++i)
    marks.push_back(std::string{kStringMark, static_cast<char>('A' + i)});
  return version.PassesFor(SearchMode::Country, marks);
}

void ImportDownloads(std::span<const ImportTarget> targets, const ImportRequest& request,
                     ProgressLog& log) {
  std::vector<std::vector<Pass>> passes;
  const std::vector<FileForm> forms = FormsOf(targets, passes);
  const auto stopped = [&request] {
    return request.stop && request.stop->load(std::memory_order_relaxed);
  };
  // Each version's folder: where its files are written, and how its settings name it (relative
  // to the settings' directory where the import goes there).
  const auto settingValue = [&](const ImportTarget& target) {
    const std::string into = ExpandHome(request.into);
    return into.empty() ? std::string(target.folder) : JoinPath(into, target.folder);
  };
  const auto folderOf = [&](const ImportTarget& target) {
    return DatasetDirectoryIn(request.settingsDirectory, settingValue(target));
  };

  MadeFolders folders;  // after the set, whose files they hold, are removed
  OutputSet set("import", request.settingsDirectory);
  std::vector<DownloadDone> downloads;
  std::map<std::pair<std::size_t, std::size_t>, PassFound> found;   // by target and pass
  std::map<std::size_t, std::map<std::size_t, std::string>> stems;  // by target, then string
  std::map<std::string, std::string> written;  // each file imported, by path: its download
  std::vector<std::string> already;
  std::vector<std::string> skipped;
  const auto block = std::make_unique_for_overwrite<char[]>(StreamDigest::kBlock);

  for (std::size_t f = 0; f < request.files.size(); ++f) {
    const std::string& path = request.files[f];
    const std::string download = Quoted(FileName(path));
    ArchiveReader reader(path);
    DownloadDone done{.path = path, .digest = {}, .target = 0, .stems = {}, .members = {}};
    bool recognisedAny = false;
    ArchiveMember member;
    while (reader.Next(member)) {
      if (const auto why = Hostile(member)) {
        throw Failure(download + " is refused whole: its member " + Quoted(member.path) + " is " +
                      *why + ", which Varnel never writes");
      }
      if (member.kind == ArchiveMember::Kind::Folder) continue;
      const std::string name = FileName(member.path);
      const auto recognised = Recognise(targets, forms, name);
      if (!recognised) {
        if (!reader.IsArchive()) {
          throw Failure(download + " is none of the files Varnel imports (" + Recognised(targets) +
                        ")");
        }
        skipped.push_back(Quoted(member.path) + " of " + download);
        continue;
      }
      const auto& [form, stem] = *recognised;
      const ImportTarget& target = targets[form->target];
      if (recognisedAny && done.target != form->target) {
        throw Failure(download + " holds files of " +
                      std::string(targets[done.target].version.name) + " and of " +
                      std::string(target.version.name) + ": import them apart");
      }
      recognisedAny = true;
      done.target = form->target;
      if (form->string) {
        std::string& held = stems[form->target][*form->string];
        if (!held.empty() && held != stem) {
          throw Failure("Two " + std::string(target.version.name) +
                        " datasets of one kind in one import (" + held + " and " + stem +
                        "): import one of them at a time");
        }
        held = stem;
        done.stems.insert(stem);
      }
      const std::string folder = folderOf(target);
      const std::string destination = JoinPath(folder, name);
      if (const auto before = written.find(destination); before != written.end()) {
        throw Failure(Quoted(name) + " comes from two downloads, " + before->second + " and " +
                      download + ": import it once");
      }
      written[destination] = download;

      // The check the search makes of the file, on the lines as they are written.
      const Pass& pass = passes[form->target][form->pass];
      PassFound& counts = found[{form->target, form->pass}];
      if (form->string) counts.stem = stem;
      std::unique_ptr<LineCheck> check;
      const Version& version = target.version;
      if (!form->file) {
        check = std::make_unique<LineCheck>(
            destination, [&counts, read = pass.readStation](TextReader& in) {
              static const StationFilter kNone = [](const Station&) { return false; };
              InventoryScan scan(in, read);
              Station before{};
              std::uint64_t stations = 0;
              bool first = true;
              while (!in.Eof()) {
                scan.Next(kNone);
                const Station& now = scan.station();
                if (first || now.country != before.country || now.station != before.station)
                  ++stations;
                before = now;
                first = false;
              }
              counts.stations = stations;
            });
      } else {
        const MergeFile& file = pass.files[*form->file];
        const bool principal = file.principal;
        const std::size_t yearAt = version.table.yearColumn - 1 - version.key.columns();
        check = std::make_unique<LineCheck>(
            destination, [&counts, &file, principal, yearAt, key = version.key](TextReader& in) {
              TextWriter none;  // a drained cursor writes nothing
              MergeCursor cursor(in, none, key, file.restWidth, file.element);
              std::uint64_t records = 0;
              int first = 0, last = 0;
              cursor.Drain(nullptr, [&](std::string_view rest) {
                ++records;
                if (const int year = principal ? Year(rest, yearAt) : 0) {
                  first = first == 0 ? year : std::min(first, year);
                  last = std::max(last, year);
                }
              });
              if (principal) {
                counts.records = records;
                counts.firstYear = first;
                counts.lastYear = last;
              }
            });
      }

      // Written anew, or compared with the file of its name already there.
      struct stat st {};
      std::unique_ptr<SameCheck> same;
      std::unique_ptr<TextWriter> out;
      if (::lstat(destination.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) ||
            (member.size && *member.size != static_cast<std::uint64_t>(st.st_size))) {
          throw Failure(Quoted(destination) + " is there already and differs from " +
                        Quoted(member.path) + " of " + download + ": move it away to import it");
        }
        same = std::make_unique<SameCheck>(destination);
      } else {
        folders.Make(folder);
        struct statvfs room {};
        if (member.size && ::statvfs(folder.c_str(), &room) == 0 &&
            static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize < *member.size) {
          throw Failure(Quoted(member.path) + " of " + download + " needs " +
                        Grouped(*member.size) + " bytes, and " + folder + " has " +
                        Grouped(static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize) +
                        " free");
        }
        out = std::make_unique<TextWriter>(set, destination);
      }
      std::uint64_t size = 0;
      for (;;) {
        if (stopped()) throw ImportStopped();
        const std::size_t n = reader.Read(block.get(), StreamDigest::kBlock);
        if (n == 0) break;
        size += n;
        if (same && !same->Same(block.get(), n)) {
          throw Failure(Quoted(destination) + " is there already and differs from " +
                        Quoted(member.path) + " of " + download + ": move it away to import it");
        }
        if (out) out->Write(std::string_view(block.get(), n));
        check->Feed(block.get(), n);
        if (request.progress) request.progress(f, reader.BytesRead(), reader.Size());
      }
      check->Finish();
      MemberDone memberDone{
          .name = name,
          .size = size,
          .sha256 = {},
          .written = out != nullptr,
          .counts = !form->file || pass.files[*form->file].principal ? &counts : nullptr,
          .inventory = !form->file};
      if (same) {
        if (!same->AtEnd()) {
          throw Failure(Quoted(destination) + " is there already and differs from " +
                        Quoted(member.path) + " of " + download + ": move it away to import it");
        }
        already.push_back(destination);
        memberDone.sha256 = DigestOfFile(destination).Sha256Hex();
      } else {
        out->Close();
        memberDone.sha256 = set.Find(destination)->digest.Sha256Hex();
      }
      done.members.push_back(std::move(memberDone));
    }
    if (!recognisedAny) {
      throw Failure(download + " holds none of the files Varnel imports (" + Recognised(targets) +
                    ")");
    }
    done.digest = reader.Finish();
    if (request.progress) request.progress(f, reader.Size(), reader.Size());
    downloads.push_back(std::move(done));
  }

  // The settings name what was imported, and each folder's record says where it came from.
  std::vector<std::string> settingsLines;
  std::set<std::size_t> touched;
  for (const DownloadDone& d : downloads)
    touched.insert(d.target);
  for (const std::size_t t : touched) {
    const ImportTarget& target = targets[t];
    const std::string folder = folderOf(target);
    std::vector<const DownloadDone*> mine;
    for (const DownloadDone& d : downloads)
      if (d.target == t) mine.push_back(&d);
    const std::string recordPath = JoinPath(folder, kImportRecord);
    std::error_code ec;
    const std::string before = fs::exists(recordPath, ec) ? Slurp(recordPath) : std::string();
    folders.Make(folder);
    TextWriter record(set, recordPath);
    record.Write(RecordText(before, mine));
    record.Close();

    const std::string settingsFile =
        request.settingsDirectory.empty()
            ? std::string(target.settings.fileName)
            : JoinPath(request.settingsDirectory, target.settings.fileName);
    DatasetSettings settings = fs::exists(settingsFile, ec)
                                   ? ReadDatasetSettings(request.settingsDirectory, target.settings)
                                   : EmptySettings(target.settings);
    const std::string value = settingValue(target);
    const bool moved = DatasetDirectoryIn(request.settingsDirectory, settings.directory) !=
                       DatasetDirectoryIn(request.settingsDirectory, value);
    settings.directory = value;
    for (std::size_t i = 0; i < settings.datasetStrings.size(); ++i) {
      if (const auto it = stems[t].find(i); it != stems[t].end()) {
        settings.datasetStrings[i] = it->second;
      } else if (moved) {
        // Named after files that are not in the new folder: the passes of the string are skipped
        // until it is given again.
        settings.datasetStrings[i].clear();
      }
    }
    WriteDatasetSettings(request.settingsDirectory, target.settings, settings, &set);
    std::string line = std::string(target.settings.fileName) + " names " + value;
    for (std::size_t i = 0; i < settings.datasetStrings.size(); ++i)
      if (!settings.datasetStrings[i].empty()) line += ", " + settings.datasetStrings[i];
    settingsLines.push_back(line);
  }

  set.Commit();
  folders.Keep();

  for (const auto& [key, counts] : found) {
    const ImportTarget& target = targets[key.first];
    const Pass& pass = passes[key.first][key.second];
    std::string line = "Imported " + std::string(target.version.name) + " ";
    if (counts.stem) {
      line += pass.words.starts_with("adjusted") ? "adjusted " : "unadjusted ";
      line += *counts.stem;
    } else {
      line += pass.words;
    }
    std::vector<std::string> parts;
    if (counts.stations) parts.push_back(Grouped(*counts.stations) + " stations");
    if (counts.records) parts.push_back(Grouped(*counts.records) + " records");
    if (counts.firstYear > 0)
      parts.push_back(std::to_string(counts.firstYear) + "-" + std::to_string(counts.lastYear));
    for (std::size_t i = 0; i < parts.size(); ++i)
      line += (i == 0 ? ": " : ", ") + parts[i];
    log.AddLine(line);
  }
  for (const std::string& path : already)
    log.AddLine("Already there, the same: " + path);
  for (const std::string& name : skipped)
    log.AddLine("Not imported: " + name + ", a file Varnel does not read");
  for (const std::string& line : settingsLines)
    log.AddLine(line);
}

std::optional<ImportOrigin> ImportedFrom(const std::string& path, std::uint64_t size) {
  const std::string record = JoinPath(fs::path(path).parent_path().string(), kImportRecord);
  std::error_code ec;
  if (!fs::exists(record, ec)) return std::nullopt;
  const std::string name = FileName(path);
  try {
    const Json json = ParseJson(Slurp(record));
    const Json* imports = json.Member("imports");
    if (!imports) return std::nullopt;
    // The latest import of the file of that size.
    for (auto it = imports->items.rbegin(); it != imports->items.rend(); ++it) {
      const Json* members = it->Member("members");
      if (!members) continue;
      for (const Json& member : members->items) {
        const Json* n = member.Member("name");
        const Json* s = member.Member("size");
        if (!n || !s || n->text != name || static_cast<std::uint64_t>(s->number) != size) continue;
        ImportOrigin origin;
        if (const Json* a = it->Member("archive")) origin.archive = a->text;
        if (const Json* z = it->Member("size")) origin.size = static_cast<std::uint64_t>(z->number);
        if (const Json* h = it->Member("sha256")) origin.sha256 = h->text;
        return origin;
      }
    }
  } catch (const JsonProblem&) {
  }
  return std::nullopt;
}

}  // namespace varnel
