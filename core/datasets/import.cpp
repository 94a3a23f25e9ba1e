#include "core/datasets/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/cleanup.h"
#include "core/datasets/archive.h"
#include "core/datasets/stationfiles.h"
#include "core/datasets/status.h"
#include "core/failure.h"
#include "core/merge.h"
#include "core/outputs/outputset.h"
#include "core/outputs/setrecord.h"
#include "core/pass.h"
#include "core/record.h"
#include "core/searchlock.h"
#include "core/textfile.h"

namespace varnel {
namespace fs = std::filesystem;
namespace {

std::string FileName(const std::string& path) {
  return fs::path(path).filename().string();
}

// A file a version reads: the inventory or a data or flag file of one of its passes, named after
// a dataset string (its stem, then `rest`), after a station (its identifier, then `rest`), or
// fixed (`rest` alone).
struct FileForm {
  std::size_t target;
  std::size_t pass;
  std::optional<std::size_t> file;    // none: the pass's inventory
  std::optional<std::size_t> string;  // the dataset string its name begins with
  std::string rest;
  const StationFileLayout* perStation = nullptr;
  std::optional<std::size_t> directory;  // the directory setting it lies in (Pass::directory)
};

std::vector<FileForm> FormsOf(std::span<const ImportTarget> targets,
                              std::vector<std::vector<Pass>>& passes) {
  std::vector<FileForm> forms;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    passes.push_back(MarkedPasses(targets[t].version));
    for (std::size_t p = 0; p < passes.back().size(); ++p) {
      const Pass& pass = passes.back()[p];
      const auto add = [&](std::optional<std::size_t> file, const std::string& name,
                           const StationFileLayout* perStation) {
        FileForm form{.target = t,
                      .pass = p,
                      .file = file,
                      .string = {},
                      .rest = name,
                      .perStation = perStation,
                      .directory = pass.directory};
        if (name.size() >= 2 && name[0] == kStringMark) {
          form.string = static_cast<std::size_t>(name[1] - 'A');
          form.rest = name.substr(2);
        }
        forms.push_back(std::move(form));
      };
      add(std::nullopt, pass.inventory, nullptr);
      for (std::size_t f = 0; f < pass.files.size(); ++f)
        add(f, pass.files[f].input, pass.files[f].perStation);
    }
  }
  return forms;
}

// A file name recognised: its form, and the stem or the station identifier it begins with.
struct Recognised {
  const FileForm* form;
  std::string stem;
};

std::optional<Recognised> Recognise(std::span<const ImportTarget> targets,
                                    const std::vector<FileForm>& forms, const std::string& name) {
  for (const FileForm& form : forms) {
    if (!form.string && !form.perStation) {
      if (name == form.rest) return Recognised{&form, {}};
      continue;
    }
    if (!name.ends_with(form.rest) || name.size() == form.rest.size()) continue;
    std::string stem = name.substr(0, name.size() - form.rest.size());
    if (form.perStation) {
      // A station's own file: its name is its identifier, as the search opens it.
      const KeyLayout& key = targets[form.target].version.key;
      if (stem.size() == key.columns() && IsIdText(stem)) return Recognised{&form, stem};
      continue;
    }
    const std::string_view start = StemStart(targets[form.target], *form.string);
    if (!start.empty() && stem.size() > start.size() && stem.starts_with(start))
      return Recognised{&form, std::move(stem)};
  }
  return std::nullopt;
}

// Why a member may not be written, or nothing: a path that climbs out of the folder or starts
// at the root, a link, a device or a pipe could put a file anywhere, or be no file at all; a
// control character in a name would split the settings line that names its stem.
std::optional<std::string> Hostile(const ArchiveMember& member) {
  if (member.path.starts_with('/')) return "an absolute path";
  for (const auto& part : fs::path(member.path))
    if (part == "..") return "a path with \"..\"";
  if (std::ranges::any_of(
          member.path, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }))
    return "a name with a control character";
  if (member.hardLink) return "a hard link";
  if (member.kind == ArchiveMember::Kind::Link) return "a symbolic link";
  if (member.kind == ArchiveMember::Kind::Other) return "a device, a pipe or a socket";
  return std::nullopt;
}

// Checks the lines of the files being written, each read as the search reads it, on a thread of
// its own: the files come through pipes, one after another, and the writer runs ahead of the
// check by a few files at most. After a failure the pipes are only read to their ends, so that
// the writer is never blocked nor met by a pipe without a reader.
class LineChecks {
 public:
  using Check = std::function<void(TextReader&)>;

  LineChecks() {
    const HoldInterrupts held;  // the thread never takes one
    thread_ = std::thread([this] { Run(); });
  }
  ~LineChecks() {
    Close();
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  LineChecks(const LineChecks&) = delete;
  LineChecks& operator=(const LineChecks&) = delete;

  // A file to check, `name` as messages give it; its bytes follow through Feed.
  void Begin(const std::string& name, Check check) {
    Close();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.size() < kAhead || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      const int error = errno;
      throw IoFailure(IoMessage(error), error, "read", name);
    }
    // Room for a few blocks, so that the writer seldom waits on the check.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    write_ = ends[1];
    name_ = name;
    jobs_.push_back({ends[0], name, std::move(check)});
    changed_.notify_all();
  }

  // Raises the failure of a check as soon as there is one.
  void Feed(const char* data, std::size_t size) {
    if (failed_.load()) Finish();
    while (size > 0) {
      const ssize_t n = ::write(write_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        throw IoFailure(IoMessage(error), error, "write", name_);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  // Waits for every check; raises the first failure.
  void Finish() {
    Close();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (jobs_.empty() && !busy_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static constexpr std::size_t kAhead = 16;
  struct Job {
    int fd;
    std::string name;
    Check check;
  };

  void Close() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }

  void Run() {
    TextReader in;
    for (;;) {
      Job job;
      bool failed = false;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !jobs_.empty() || ending_; });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        failed = failure_ != nullptr;
      }
      std::exception_ptr failure;
      in.OpenPipe(job.fd, job.name);
      try {
        if (!failed) job.check(in);
      } catch (...) {
        failure = std::current_exception();
      }
      // What the check left is read too, so that the writer never waits.
      try {
        while (!in.Eof())
          in.ReadLine();
        in.Close();
      } catch (const Failure&) {
      }
      const std::lock_guard lock(mutex_);
      busy_ = false;
      if (failure && !failure_) {
        failure_ = failure;
        failed_ = true;
      }
      changed_.notify_all();
    }
  }

  std::thread thread_;
  int write_ = -1;  // of the file being fed
  std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool ending_ = false;
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;
};

// What the files imported of one pass hold.
struct PassFound {
  std::optional<std::string> stem;
  std::optional<std::uint64_t> stations;  // of its inventory
  std::uint64_t files = 0;                // of its stations' own files
  std::optional<std::uint64_t> records;   // of its principal data
  int firstYear = 0, lastYear = 0;

  void Record(int year) {
    if (year <= 0) return;
    firstYear = firstYear == 0 ? year : std::min(firstYear, year);
    lastYear = std::max(lastYear, year);
  }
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

// The folders the import writes into: those it made, removed again unless it is put in place,
// and the hidden files of the set in each, removed should the import be interrupted.
class ImportFolders {
 public:
  ImportFolders() = default;
  ImportFolders(const ImportFolders&) = delete;
  ImportFolders& operator=(const ImportFolders&) = delete;
  ~ImportFolders() {
    const HoldInterrupts held;
    for (const int ticket : hidden_)
      ForgetCleanup(ticket);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      if (!kept_) ::rmdir(it->first.c_str());
      ForgetCleanup(it->second);
    }
  }
  // Makes the folder where it is missing, with the folders above it, for files of `set`.
  void Make(const std::string& folder, const OutputSet& set) {
    if (!known_.insert(folder).second) return;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
      // Left by an import that was killed: the lock is held, nobody else writes them.
      RemoveStaleTemporaries(folder, set.TagFor(folder));
    } else {
      MakeFolder(folder);
    }
    const HoldInterrupts held;
    hidden_.push_back(RemoveAllOnInterrupt(folder, ".varnel-" + set.TagFor(folder) + "-"));
  }
  void Keep() { kept_ = true; }

 private:
  // Makes the folder, with the folders above it that are missing.
  void MakeFolder(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    const fs::path parent = fs::path(folder).parent_path();
    if (!parent.empty()) MakeFolder(parent.string());
    const HoldInterrupts held;
    if (::mkdir(folder.c_str(), 0777) != 0) {
      const int error = errno;
      throw IoFailure(IoMessage(error), error, "create", folder);
    }
    made_.emplace_back(folder, RemoveOnInterrupt(folder));
  }

  std::set<std::string> known_;
  std::vector<std::pair<std::string, int>> made_;
  std::vector<int> hidden_;
  bool kept_ = false;
};

int Year(std::string_view text, std::size_t at) {
  if (text.size() < at + 4) return 0;
  int year = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    year = year * 10 + (text[i] - '0');
  }
  return year;
}

// Everything Varnel imports, for the refusal of anything else.
std::string RecognisedDownloads(std::span<const ImportTarget> targets) {
  std::string text;
  for (const ImportTarget& target : targets) {
    if (target.downloads.empty()) continue;
    if (!text.empty()) text += "; ";
    text += std::string(target.version.name) + ": " + std::string(target.downloads);
  }
  return text;
}

// The check of the file `form` names, as the search makes it, counting into `counts`.
LineChecks::Check CheckOf(const ImportTarget& target, const Pass& pass, const FileForm& form,
                          const std::string& id, PassFound& counts) {
  const Version& version = target.version;
  if (!form.file) {
    return [&counts, read = pass.readStation](TextReader& in) {
      static const StationFilter kNone = [](const Station&) { return false; };
      InventoryScan scan(in, read);
      std::optional<StationKey> before;
      std::uint64_t stations = 0;
      while (!in.Eof()) {
        scan.Next(kNone);
        const StationKey now{scan.station().country, scan.station().station};
        if (now != before) ++stations;
        before = now;
      }
      counts.stations = stations;
    };
  }
  const MergeFile& file = pass.files[*form.file];
  const bool principal = file.principal;
  if (file.perStation) {
    const std::size_t keyColumns = version.key.columns();
    const std::size_t monthAt = file.perStation->monthColumn - 1;
    return [&counts, layout = file.perStation, id, keyColumns, monthAt, principal](TextReader& in) {
      std::uint64_t records = 0;
      int first = 0, last = 0;
      ReadStationFile(in, id, FileName(in.path()), *layout, keyColumns, [&](std::string_view line) {
        ++records;
        const int year = Year(line, monthAt);
        first = first == 0 ? year : std::min(first, year);
        last = std::max(last, year);
      });
      ++counts.files;
      if (!principal) return;
      counts.records = counts.records.value_or(0) + records;
      counts.Record(first);
      counts.Record(last);
    };
  }
  const std::size_t yearAt = version.table.yearColumn - 1 - version.key.columns();
  return [&counts, &file, principal, yearAt, key = version.key](TextReader& in) {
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
    if (!principal) return;
    counts.records = records;
    counts.Record(first);
    counts.Record(last);
  };
}

// "Imported GHCN4 adjusted STEM: 27,415 stations, 1,432,881 records, 1701-2023".
std::string ImportedLine(const ImportTarget& target, const Pass& pass, const PassFound& counts) {
  std::string line = "Imported " + std::string(target.version.name) + " ";
  if (counts.stem) {
    line += pass.words.starts_with("adjusted") ? "adjusted " : "unadjusted ";
    line += *counts.stem;
  } else {
    line += pass.words;
  }
  std::vector<std::string> parts;
  if (counts.stations) parts.push_back(Grouped(*counts.stations) + " stations");
  if (counts.files > 0)
    parts.push_back(Grouped(counts.files) +
                    (counts.files == 1 ? " station file" : " station files"));
  if (counts.records) parts.push_back(Grouped(*counts.records) + " records");
  if (counts.firstYear > 0)
    parts.push_back(std::to_string(counts.firstYear) + "-" + std::to_string(counts.lastYear));
  for (std::size_t i = 0; i < parts.size(); ++i)
    line += (i == 0 ? ": " : ", ") + parts[i];
  return line;
}

}  // namespace

std::string_view StemStart(const ImportTarget& target, std::size_t string) {
  if (string < target.stems.size()) return target.stems[string];
  if (string >= target.version.DatasetStringCount()) return {};
  const std::optional<std::size_t> fallback = target.version.DatasetStringLine(string).fallback;
  return fallback && *fallback < target.stems.size() ? target.stems[*fallback] : std::string_view();
}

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
  // Where the files of a target's directory setting go (none: its dataset directory), as the
  // settings name it: relative to the settings' directory where the import goes there.
  const auto settingValue = [&](const ImportTarget& target, std::optional<std::size_t> directory) {
    const std::string into = ExpandHome(request.into);
    const std::string_view folder = directory ? target.directoryFolders[*directory] : target.folder;
    return into.empty() ? std::string(folder) : JoinPath(into, folder);
  };
  const auto folderOf = [&](const ImportTarget& target, std::optional<std::size_t> directory) {
    return DatasetDirectoryIn(request.settingsDirectory, settingValue(target, directory));
  };

  // One import at a time writes the settings here; no search can bear this name, which holds
  // a "/".
  std::optional<SearchLock> lock;
  try {
    lock.emplace(request.settingsDirectory, "/import");
  } catch (const SearchBusy&) {
    throw Failure(
        "Another import is writing the settings in " +
        (request.settingsDirectory.empty() ? std::string(".") : request.settingsDirectory) +
        ": import once it has ended");
  }
  ImportFolders folders;  // after the set, whose files they hold, is gone
  OutputSet set(lock->tag(), lock->directory());
  std::vector<ImportEntry> entries;
  std::vector<std::size_t> entryTargets;
  std::map<std::pair<std::size_t, std::size_t>, PassFound> found;   // by target and pass
  std::map<std::size_t, std::map<std::size_t, std::string>> stems;  // by target, then string
  // The folders each target's files went to: none its dataset directory, else a directory's.
  std::map<std::size_t, std::set<std::optional<std::size_t>>> placed;
  // Each file imported, by path: its download's place in the request and the member it was.
  struct Written {
    std::size_t download;
    std::string member;
  };
  std::map<std::string, Written> written;
  std::vector<std::string> already;
  std::vector<std::string> skipped;
  const auto block = std::make_unique_for_overwrite<char[]>(StreamDigest::kBlock);
  TextWriter out;  // one for every member, which keeps its buffer
  // Last, so that it is gone (its thread ended) before anything its checks count into.
  LineChecks checks;

  for (std::size_t f = 0; f < request.files.size(); ++f) {
    const std::string& path = request.files[f];
    const std::string download = Quoted(FileName(path));
    std::error_code folderError;
    // Opened, a folder would be "Access denied", which sends the user looking at permissions.
    if (fs::is_directory(path, folderError))
      throw Failure(Quoted(path) + " is a folder: choose the downloads in it");
    ArchiveReader reader(path);
    ImportEntry entry;
    std::error_code ec;
    entry.origin.archive = FileName(path);
    entry.path = fs::absolute(path, ec).lexically_normal().string();
    std::optional<std::size_t> target;
    std::set<std::size_t> passesOf;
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
          throw Failure(download + " is none of the files Varnel imports (" +
                        RecognisedDownloads(targets) + ")");
        }
        skipped.push_back(Quoted(member.path) + " of " + download);
        continue;
      }
      const FileForm& form = *recognised->form;
      const ImportTarget& into = targets[form.target];
      if (target && *target != form.target) {
        throw Failure(download + " holds files of " + std::string(targets[*target].version.name) +
                      " and of " + std::string(into.version.name) + ": import them apart");
      }
      target = form.target;
      passesOf.insert(form.pass);
      PassFound& counts = found[{form.target, form.pass}];
      if (form.string) {
        std::string& held = stems[form.target][*form.string];
        if (!held.empty() && held != recognised->stem) {
          throw Failure("Two " + std::string(into.version.name) +
                        " datasets of one kind in one import (" + held + " and " +
                        recognised->stem + "): import one of them at a time");
        }
        held = recognised->stem;
        counts.stem = held;
        if (std::ranges::find(entry.stems, held) == entry.stems.end()) entry.stems.push_back(held);
      }
      const std::string folder = folderOf(into, form.directory);
      const std::string destination = JoinPath(folder, name);
      if (const auto [before, added] = written.emplace(destination, Written{f, member.path});
          !added) {
        // Members of two folders of one archive are flattened into one name.
        if (before->second.download == f) {
          throw Failure(download + " is refused whole: its members " +
                        Quoted(before->second.member) + " and " + Quoted(member.path) +
                        " would both be written as " + Quoted(name));
        }
        throw Failure(Quoted(name) + " comes from two downloads, " +
                      Quoted(FileName(request.files[before->second.download])) + " and " +
                      download + ": import it once");
      }
      placed[form.target].insert(form.directory);
      folders.Make(folder, set);
      checks.Begin(destination,
                   CheckOf(into, passes[form.target][form.pass], form, recognised->stem, counts));

      // Written anew, or compared with the file of its name already there.
      const auto differs = [&] {
        return Failure(Quoted(destination) + " is there already and differs from " +
                       Quoted(member.path) + " of " + download + ": move it away to import it");
      };
      struct stat st {};
      std::unique_ptr<SameCheck> same;
      if (::lstat(destination.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) ||
            (member.size && *member.size != static_cast<std::uint64_t>(st.st_size)))
          throw differs();
        same = std::make_unique<SameCheck>(destination);
      } else {
        struct statvfs room {};
        if (member.size && ::statvfs(folder.c_str(), &room) == 0 &&
            static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize < *member.size) {
          throw Failure(Quoted(member.path) + " of " + download + " needs " +
                        Grouped(*member.size) + " bytes, and " + folder + " has " +
                        Grouped(static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize) +
                        " free");
        }
        out.Create(destination, {}, &set, false);
      }
      std::uint64_t size = 0;
      for (;;) {
        if (stopped()) throw ImportStopped();
        const std::size_t n = reader.Read(block.get(), StreamDigest::kBlock);
        if (n == 0) break;
        size += n;
        if (same && !same->Same(block.get(), n)) throw differs();
        if (!same) out.Write(std::string_view(block.get(), n));
        checks.Feed(block.get(), n);
        if (request.progress) request.progress(f, reader.BytesRead(), reader.Size());
      }
      if (same) {
        if (!same->AtEnd()) throw differs();
        already.push_back(destination);
      } else {
        out.Close();
      }
      entry.members.push_back({.name = name, .size = size, .written = !same});
    }
    if (!target) {
      throw Failure(download + " holds none of the files Varnel imports (" +
                    RecognisedDownloads(targets) + ")");
    }
    const FileDigest digest = reader.Finish();
    entry.origin.size = digest.bytes;
    entry.origin.sha256 = digest.Sha256Hex();
    entry.imported = UtcTime(SecondsNow());
    // What each dataset holds is known once every check has ended.
    for (const std::size_t p : passesOf)
      entry.datasets.push_back({.element = std::string(PassKey(passes[*target][p]))});
    if (request.progress) request.progress(f, reader.Size(), reader.Size());
    entries.push_back(std::move(entry));
    entryTargets.push_back(*target);
  }
  checks.Finish();

  // The settings name what was imported, and each folder's record says where it came from.
  std::vector<std::string> settingsLines;
  std::vector<std::pair<std::size_t, DatasetSettings>> writtenSettings;
  for (const auto& [t, directories] : placed) {
    const ImportTarget& target = targets[t];
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (entryTargets[e] != t) continue;
      for (ImportedDataset& d : entries[e].datasets) {
        for (std::size_t p = 0; p < passes[t].size(); ++p) {
          if (PassKey(passes[t][p]) != d.element) continue;
          const PassFound& counts = found[{t, p}];
          d.stem = counts.stem.value_or("");
          d.stations = counts.stations;
          if (counts.files > 0) d.files = counts.files;
          d.records = counts.records;
          d.firstYear = counts.firstYear;
          d.lastYear = counts.lastYear;
        }
      }
    }
    for (const std::optional<std::size_t>& directory : directories) {
      const std::string folder = folderOf(target, directory);
      std::vector<ImportEntry> mine;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        if (entryTargets[e] != t) continue;
        ImportEntry part = entries[e];
        // Each folder's record names the members that went there.
        std::erase_if(part.members, [&](const ImportedMember& m) {
          const auto it = written.find(JoinPath(folder, m.name));
          return it == written.end();
        });
        if (!part.members.empty()) mine.push_back(std::move(part));
      }
      const std::string recordPath = JoinPath(folder, kImportRecord);
      std::string earlier;
      if (std::ifstream in(recordPath, std::ios::binary); in)
        earlier.assign(std::istreambuf_iterator<char>(in), {});
      TextWriter record(set, recordPath, false);
      record.Write(ImportRecordText(earlier, mine));
      record.Close();
    }

    const std::string settingsFile =
        request.settingsDirectory.empty()
            ? std::string(target.settings.fileName)
            : JoinPath(request.settingsDirectory, target.settings.fileName);
    std::error_code ec;
    DatasetSettings settings = fs::exists(settingsFile, ec)
                                   ? ReadDatasetSettings(request.settingsDirectory, target.settings)
                                   : EmptySettings(target.settings);
    const Version& version = target.version;
    // The strings as the searches took them: a string left empty that stood for another stays
    // what it was where the import brings the other anew.
    const std::vector<std::string> before = version.ResolvedStrings(settings.datasetStrings);
    bool moved = false;
    for (const std::optional<std::size_t>& directory : directories) {
      std::string& setting =
          directory
              ? SettingValue(settings, version.settings,
                             version.SettingIndex(SettingsLine::Kind::Directory, *directory) + 1)
              : settings.directory;
      const std::string value = settingValue(target, directory);
      if (!directory) {
        moved = DatasetDirectoryIn(request.settingsDirectory, setting) !=
                DatasetDirectoryIn(request.settingsDirectory, value);
      }
      setting = value;
    }
    std::vector<std::string> strings(version.DatasetStringCount());
    for (std::size_t i = 0; i < strings.size(); ++i) {
      if (const auto it = stems[t].find(i); it != stems[t].end()) {
        strings[i] = it->second;
      } else if (!moved) {
        // Named after files that are not in a new folder: the passes of the string are skipped
        // until it is given again.
        strings[i] = before[i];
      }
    }
    // A string that is the one it falls back on is left empty: the file keeps its old form.
    for (std::size_t i = strings.size(); i-- > 0;) {
      const std::optional<std::size_t> fallback = version.DatasetStringLine(i).fallback;
      if (fallback && strings[i] == strings[*fallback]) strings[i].clear();
    }
    settings.datasetStrings = strings;
    WriteDatasetSettings(request.settingsDirectory, target.settings, settings, &set);
    std::string line = std::string(target.settings.fileName) + " names";
    bool first = true;
    for (std::size_t l = 0; l <= version.settings.size(); ++l) {
      const std::string& value = SettingValue(settings, version.settings, l);
      if (value.empty()) continue;
      line += (first ? " " : ", ") + value;
      first = false;
    }
    settingsLines.push_back(line);
    writtenSettings.emplace_back(t, std::move(settings));
  }

  set.Commit();
  folders.Keep();

  for (const auto& [key, counts] : found)
    log.AddLine(ImportedLine(targets[key.first], passes[key.first][key.second], counts));
  for (const std::string& path : already)
    log.AddLine("Already there, the same: " + path);
  for (const std::string& name : skipped)
    log.AddLine("Not imported: " + name + ", a file Varnel does not read");
  for (const std::string& line : settingsLines)
    log.AddLine(line);
  // One archive of two (only NOAA's unadjusted one, say) leaves the settings naming files that are
  // not there yet: said now, not by the first search.
  for (const auto& [t, settings] : writtenSettings) {
    const DatasetStatus status =
        StatusOf(targets[t], DirectoriesIn(request.settingsDirectory, settings));
    if (status.set && !status.complete)
      log.AddLine(std::string(targets[t].version.name) + " is not complete yet: " + status.line);
  }
}

}  // namespace varnel
