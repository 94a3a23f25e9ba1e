/*
 * Logs the files a search reads, writes the JSON record of its finished set, and later checks the
 * files on disk against such a record. InputLog packs each input into bytes as it is read, in a
 * temporary file or in memory, and replays them in order when WriteRecordText lays out the inputs.
 * VerifySet parses that text again and relies on the same member names, relative output names and
 * time format, so a change to what is written must be matched there. Logging and replaying move
 * the position of one temporary file without a lock, so threads must not share a log unguarded.
 */
#include "core/outputs/setrecord.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/failure.h"
#include "core/outputs/digest.h"
#include "core/outputs/outputset.h"
#include "core/record.h"

namespace varnel {
namespace {

// A file of the set as the record names it: by its path from the output directory (`directory`,
// absolute), which is its name alone unless it lies elsewhere (a map).
std::string FileName(const std::string& path, const std::string& directory) {
  // Purely textual, so no file has to exist: with directory /data/out, /data/out/a.csv becomes
  // a.csv and /data/maps/m.png becomes ../maps/m.png. Where no relative form can be made the
  // result is empty, and the path stands as given.
  const std::filesystem::path relative =
      std::filesystem::path(AbsolutePath(path)).lexically_relative(directory);
  return relative.empty() ? path : relative.string();
}

// The reference points into `object`, which must outlive it. A member of the wrong kind is
// reported just as a missing one is, at the offset of the object that should hold it; VerifySet
// turns that into its Failure.
const Json& Member(const Json& object, std::string_view key, Json::Kind kind) {
  const Json* member = object.Member(key);
  if (!member || member->kind != kind)
    throw JsonProblem{"no \"" + std::string(key) + "\"", object.offset};
  return *member;
}

}  // namespace

// ---- InputLog ----

InputLog::InputLog() : spill_(std::tmpfile()) {
  // With the error code this does not raise: where the working directory cannot be told, the
  // string stays empty and Read keeps relative paths relative.
  std::error_code ec;
  workingDirectory_ = std::filesystem::current_path(ec).string();
}

// Closing a file from tmpfile also deletes it.
InputLog::~InputLog() {
  if (spill_) std::fclose(spill_);
}

void InputLog::Read(const std::string& path, const FileStamp* stamp, bool distinct) {
  InputFile file;
  // Normalizing comes before the lookup below, so that a/../b.dat and b.dat are one file. It works
  // on the text alone and does not resolve symbolic links.
  file.path = path.starts_with('/') || workingDirectory_.empty()
                  ? std::filesystem::path(path).lexically_normal().string()
                  : (std::filesystem::path(workingDirectory_) / path).lexically_normal().string();
  // The first reading of a path wins, and a later one with another stamp is dropped. A distinct
  // path is not entered in seen_ either, which keeps that set small, so the caller must see to it
  // that such a path comes once.
  if (!distinct && !seen_.insert(file.path).second) return;
  if (stamp) file.stamp = *stamp;
  file.absent = !stamp;
  Put(file);
}

// A file as bytes: the path's length and the path, the stamp, whether it was absent.
void InputLog::Put(const InputFile& file) {
  // TakeFiles reads this same layout and must change with it: a path of 10 bytes makes 4 + 10 + 8
  // + 8 + 1 = 31 bytes. Numbers are in the machine's own byte order, which is enough as the
  // process that writes them reads them.
  std::string bytes;
  const auto length = static_cast<std::uint32_t>(file.path.size());
  bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
  bytes += file.path;
  bytes.append(reinterpret_cast<const char*>(&file.stamp.size), sizeof file.stamp.size);
  bytes.append(reinterpret_cast<const char*>(&file.stamp.modified), sizeof file.stamp.modified);
  bytes += static_cast<char>(file.absent);
  ++count_;
  if (spill_ && std::fwrite(bytes.data(), 1, bytes.size(), spill_) == bytes.size()) return;
  if (spill_) {
    // The temporary file took no more (a full disk): what it holds joins the memory, as the
    // inputs of a search without one do.
    std::fflush(spill_);
    std::rewind(spill_);
    char block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, spill_)) > 0;)
      held_.append(block, n);
    std::fclose(spill_);
    // Null from here on: later files go straight to held_, and neither ForEach nor the destructor
    // touches the closed stream.
    spill_ = nullptr;
  }
  held_ += bytes;
}

namespace {

// Takes each whole file of `bytes`; returns how many bytes they took.
std::size_t TakeFiles(std::string_view bytes, const std::function<void(const InputFile&)>& take) {
  std::size_t at = 0;
  for (;;) {
    std::uint32_t length = 0;
    // `at` moves past whole files alone, so the subtraction cannot wrap. Bytes that end within a
    // length or a file are left for the caller, who passes them again with more behind them.
    if (bytes.size() - at < sizeof length) return at;
    // Copied rather than read in place, as a file may start at any byte and the number need not be
    // aligned.
    std::memcpy(&length, bytes.data() + at, sizeof length);
    const std::size_t whole = sizeof length + length + 2 * sizeof(std::int64_t) + 1;
    if (bytes.size() - at < whole) return at;
    InputFile file;
    std::size_t p = at + sizeof length;
    file.path.assign(bytes.substr(p, length));
    p += length;
    std::memcpy(&file.stamp.size, bytes.data() + p, sizeof file.stamp.size);
    p += sizeof file.stamp.size;
    std::memcpy(&file.stamp.modified, bytes.data() + p, sizeof file.stamp.modified);
    p += sizeof file.stamp.modified;
    file.absent = bytes[p] != 0;
    take(file);
    at += whole;
  }
}

}  // namespace

// The files are either all in the temporary file or all in held_, so reading one after the other
// keeps their order. `take` must not call Read on the same log, which would write to the stream
// while it is being read.
void InputLog::ForEach(const std::function<void(const InputFile&)>& take) const {
  if (spill_) {
    std::fflush(spill_);
    std::rewind(spill_);
    char block[1 << 16];
    std::string read;  // a few blocks at most: files are taken as soon as they are whole
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, spill_)) > 0;) {
      read.append(block, n);
      // What stays is the start of a file cut by the block's end: of 31 bytes with 20 read, those
      // 20 wait for the next block.
      read.erase(0, TakeFiles(read, take));
    }
    // Back to the end, so that the next Put appends; C also asks for a seek between reading a
    // stream and writing to it.
    std::fseek(spill_, 0, SEEK_END);
  }
  TakeFiles(held_, take);
}

std::string_view ProgramVersion() {
  return VARNEL_VERSION;
}

std::int64_t SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string UtcTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string UtcTimeNanoseconds(std::int64_t nanoseconds) {
  constexpr std::int64_t kBillion = 1'000'000'000;
  std::int64_t seconds = nanoseconds / kBillion, fraction = nanoseconds % kBillion;
  // Division rounds toward zero, so a time before 1970 leaves a negative fraction. For -1 the
  // seconds are 0 and the fraction -1, which become -1 and 999999999:
  // 1969-12-31T23:59:59.999999999Z.
  if (fraction < 0) {
    fraction += kBillion;
    --seconds;
  }
  std::string text = UtcTime(seconds);
  char digits[16];
  std::snprintf(digits, sizeof digits, ".%09lld", static_cast<long long>(fraction));
  // Goes in before the closing Z: 1500000000 gives 1970-01-01T00:00:01.500000000Z. The nine digits
  // are always written out, which lets VerifySet compare times as text.
  text.insert(text.size() - 1, digits);
  return text;
}

std::string ShellQuoted(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    // A list of characters that need no quotes, so one not thought of is quoted rather than passed
    // bare. An empty word is quoted too, as '', or the shell would lose it.
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789-_./=,:+@%") == std::string::npos;
    if (plain) {
      line += word;
      continue;
    }
    line += '\'';
    for (const char c : word) {
      if (c == '\'') {
        // Nothing can be escaped within single quotes, so they are closed, an escaped quote is
        // added, and they open again: it's becomes 'it'\''s'.
        line += "'\\''";
      } else {
        line += c;
      }
    }
    line += '\'';
  }
  return line;
}

void WriteRecordText(const SetRecord& r, const std::function<void(std::string_view)>& write) {
  Json record = Json::Object();
  record.Set("program", Json::String("Varnel"));
  record.Set("version", Json::String(std::string(ProgramVersion())));
  record.Set("started", Json::String(r.started));
  record.Set("finished", Json::String(r.finished));
  Json words = Json::Array();
  for (const std::string& word : r.command)
    words.Append(Json::String(word));
  Json command = Json::Object();
  command.Set("words", std::move(words));
  command.Set("shell", Json::String(ShellQuoted(r.command)));
  command.Set("working_directory", Json::String(r.workingDirectory));
  record.Set("command", std::move(command));
  record.Set("request", r.request);
  record.Set("inputs", Json::Array());  // laid out below, one input at a time
  record.Set("output_directory", Json::String(r.outputDirectory));
  Json outputs = Json::Array();
  for (const SetFile* output : r.outputs) {
    Json file = Json::Object();
    file.Set("name", Json::String(FileName(output->path, r.outputDirectory)));
    // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53.
    file.Set("size", Json::Number(static_cast<double>(output->digest.bytes)));
    file.Set("lines", Json::Number(static_cast<double>(output->digest.lines)));
    file.Set("sha256", Json::String(output->digest.Sha256Hex()));
    outputs.Append(std::move(file));
  }
  record.Set("outputs", std::move(outputs));
  Json passes = Json::Array();
  for (const PassCount& pass : r.passes) {
    Json count = Json::Object();
    count.Set("element", Json::String(pass.element));
    count.Set("stations", Json::Number(static_cast<double>(pass.stations)));
    passes.Append(std::move(count));
  }
  Json stations = Json::Object();
  stations.Set("written", Json::Number(static_cast<double>(r.stations)));
  stations.Set("passes", std::move(passes));
  record.Set("stations", std::move(stations));

  // As JsonText lays the document out, the inputs' array made one member at a time.
  constexpr std::size_t kPiece = 1 << 16;
  std::string out = "{";
  for (std::size_t i = 0; i < record.items.size(); ++i) {
    if (i > 0) out += ',';
    out += "\n  ";
    AppendJsonString(out, record.keys[i]);
    out += ": ";
    // The empty array set above kept the place of the inputs among the keys; their text is made
    // here instead. The 1 and 2 passed as depth must agree with the indents written by hand.
    if (record.keys[i] != "inputs") {
      AppendJsonText(out, record.items[i], 1);
      continue;
    }
    out += '[';
    bool any = false;
    if (r.inputs) {
      r.inputs->ForEach([&](const InputFile& input) {
        Json file = Json::Object();
        file.Set("path", Json::String(input.path));
        if (input.absent) {
          file.Set("absent", Json::Boolean(true));
        } else {
          file.Set("size", Json::Number(static_cast<double>(input.stamp.size)));
          file.Set("modified", Json::String(UtcTimeNanoseconds(input.stamp.modified)));
          if (const auto origin = r.originOf ? r.originOf(input) : std::nullopt) {
            Json archive = Json::Object();
            archive.Set("name", Json::String(origin->archive));
            archive.Set("size", Json::Number(static_cast<double>(origin->size)));
            archive.Set("sha256", Json::String(origin->sha256));
            file.Set("archive", std::move(archive));
          }
        }
        if (any) out += ',';
        any = true;
        out += "\n    ";
        AppendJsonText(out, file, 2);
        // A piece may run past kPiece by one input's text. `out` is cleared right after, so
        // `write` must use or copy the view before it returns.
        if (out.size() >= kPiece) {
          write(out);
          out.clear();
        }
      });
    }
    // Without inputs no line break was written, and the array closes as [].
    if (any) out += "\n  ";
    out += ']';
  }
  out += "\n}\n";
  write(out);
}

std::string RecordText(const SetRecord& r) {
  std::string text;
  WriteRecordText(r, [&text](std::string_view piece) { text += piece; });
  return text;
}

std::string Verification::Summary() const {
  if (differ == 0)
    return std::to_string(files) + (files == 1 ? " file" : " files") + " as recorded";
  return std::to_string(differ) + " of " + std::to_string(files) + " files differ from the record";
}

Verification VerifySet(const std::string& path) {
  std::string text;
  {
    TextReader probe(path);  // refuses what is no regular file, as every input
    probe.Close();
  }
  {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw IoFailure(IoMessage(errno), errno, "open", path);
    char block[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
      text.append(block, n);
    // Asked before fclose, after which the stream may not be used; fread returns 0 both at the end
    // and on an error.
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) throw IoFailure(IoMessage(EIO), EIO, "read", path);
  }
  Verification v;
  // Output names are resolved from where the record lies now, not from its output_directory, so a
  // set moved together with its record can still be checked.
  const std::string directory = std::filesystem::path(path).parent_path().string();
  const auto at = [&directory](const std::string& name) {
    const std::filesystem::path p(name);
    return p.is_absolute() || directory.empty() ? name : JoinPath(directory, name);
  };
  // A problem with the record's form, even in its last input, ends the whole check with a Failure
  // and no partial result; a file that differs is merely counted.
  try {
    const Json record = ParseJson(text);
    if (record.kind != Json::Kind::Object) throw JsonProblem{"not an object", 0};
    if (Member(record, "program", Json::Kind::String).text != "Varnel") {
      throw JsonProblem{"not written by Varnel", record.offset};
    }
    // What every record holds, whatever this reads of it.
    for (const char* member : {"version", "started", "finished"})
      Member(record, member, Json::Kind::String);
    for (const char* member : {"command", "request", "stations"})
      Member(record, member, Json::Kind::Object);
    for (const Json& output : Member(record, "outputs", Json::Kind::Array).items) {
      const std::string& name = Member(output, "name", Json::Kind::String).text;
      const auto size =
          static_cast<std::uint64_t>(Member(output, "size", Json::Kind::Number).number);
      const std::string& sha = Member(output, "sha256", Json::Kind::String).text;
      ++v.files;
      const std::string file = at(name);
      struct stat st {};
      // stat follows symbolic links, so a link to a regular file passes, while a directory of that
      // name counts as missing.
      if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        v.lines.push_back(name + ": missing");
        ++v.differ;
        continue;
      }
      const FileDigest digest = DigestOfFile(file);
      // Size comes first so that the line can give both numbers; the hash is compared when the
      // sizes agree.
      if (digest.bytes != size) {
        v.lines.push_back(name + ": differs from the record (" + Grouped(digest.bytes) +
                          " bytes, recorded " + Grouped(size) + ")");
        ++v.differ;
      } else if (digest.Sha256Hex() != sha) {
        v.lines.push_back(name + ": differs from the record (its SHA-256)");
        ++v.differ;
      } else {
        v.lines.push_back(name + ": as recorded");
      }
    }
    for (const Json& input : Member(record, "inputs", Json::Kind::Array).items) {
      const std::string& file = Member(input, "path", Json::Kind::String).text;
      // An absent input was recorded without size or time, so it must be dealt with before those
      // members are asked for.
      if (const Json* absent = input.Member("absent"); absent && absent->boolean) {
        ++v.files;
        struct stat st {};
        // lstat does not follow links: even a link that leads nowhere counts as there now.
        if (::lstat(file.c_str(), &st) == 0) {
          v.lines.push_back("input " + file + ": there now, absent when the search ran");
          ++v.differ;
        } else {
          v.lines.push_back("input " + file + ": absent, as recorded");
        }
        continue;
      }
      const auto size =
          static_cast<std::uint64_t>(Member(input, "size", Json::Kind::Number).number);
      const std::string& modified = Member(input, "modified", Json::Kind::String).text;
      ++v.files;
      FileStamp now;
      try {
        now = StampOf(file);
      } catch (const IoFailure&) {
        // An input that cannot be stamped counts as differing, and the check goes on with the
        // next.
        v.lines.push_back("input " + file + ": missing");
        ++v.differ;
        continue;
      }
      std::string changes;
      if (now.size != size) changes = Grouped(now.size) + " bytes, recorded " + Grouped(size);
      // Compared in the form the record holds, to the nanosecond. An input's contents are not
      // hashed, so one rewritten with the same bytes still counts as changed if its time moved.
      if (UtcTimeNanoseconds(now.modified) != modified) {
        if (!changes.empty()) changes += "; ";
        changes += "modified " + UtcTimeNanoseconds(now.modified) + ", recorded " + modified;
      }
      if (changes.empty()) {
        v.lines.push_back("input " + file + ": as recorded");
      } else {
        v.lines.push_back("input " + file + ": changed since the search (" + changes + ")");
        ++v.differ;
      }
    }
  } catch (const JsonProblem& problem) {
    throw Failure(Quoted(path) + " is not the record of a set: " + problem.what + " at " +
                  JsonPlace(text, problem.offset));
  }
  return v;
}

}  // namespace varnel
