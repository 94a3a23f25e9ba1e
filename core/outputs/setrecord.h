#pragma once
// The record of a set: NAME_vN.record.json, written with every set and put in place after every
// other file of it. It says which program made the set and when, the command that repeats it,
// the request, every file it read (with its size and time) and every file it wrote (with its
// size, lines and SHA-256), so that a finished set can be told from a broken one and checked
// against what made it.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/json.h"
#include "core/textfile.h"

namespace varnel {

struct SetFile;

// The program's version, as its --version prints it.
std::string_view ProgramVersion();

// A file a search read, as it was when it was opened; `path` absolute. `absent`: a file the
// search looked for and did not find (a station without its own file), which has no stamp.
struct InputFile {
  std::string path;
  FileStamp stamp;
  bool absent = false;
};

// The files a search read, each once, in the order it first read them. They are kept in a
// file of their own, not in memory: a search may read a file for each of 120,000 stations, and
// its memory stays flat however many.
class InputLog {
 public:
  InputLog();
  ~InputLog();
  InputLog(const InputLog&) = delete;
  InputLog& operator=(const InputLog&) = delete;

  // `path` as opened (made absolute here); `distinct`: a file read once by its nature (a
  // station's own file), which is not looked up among those read before. A null `stamp`: the
  // file was looked for and is not there.
  void Read(const std::string& path, const FileStamp* stamp, bool distinct = false);
  // Each file, as recorded, in order.
  void ForEach(const std::function<void(const InputFile&)>& take) const;
  bool empty() const { return count_ == 0; }

 private:
  void Put(const InputFile& file);

  std::string workingDirectory_;
  std::unordered_set<std::string> seen_;  // of the files that may be read twice
  std::FILE* spill_ = nullptr;            // anonymous; none where no temporary file can be had
  std::string held_;                      // the same bytes, kept in memory without one
  std::size_t count_ = 0;
};

// How many stations a pass wrote.
struct PassCount {
  std::string element;  // its key: "tavg.adj"
  long stations = 0;
};

struct SetRecord {
  std::string started, finished;     // UtcTime
  std::vector<std::string> command;  // varnel-cli's words
  std::string workingDirectory;      // where the command's relative paths are taken from
  std::string outputDirectory;       // where the set lies, absolute
  Json request;                      // an object: the mode and every criterion
  const InputLog* inputs = nullptr;  // each once, in the order they were first read
  std::vector<const SetFile*> outputs;
  long stations = 0;  // the summary line's
  std::vector<PassCount> passes;
};

// The record as its file holds it: UTF-8 JSON, pretty-printed, ending with a line end.
std::string RecordText(const SetRecord& record);
// The same text, handed to `write` in pieces as it is made: a record of 120,000 inputs is never
// held whole, nor as a document.
void WriteRecordText(const SetRecord& record, const std::function<void(std::string_view)>& write);

// A time as "2027-01-04T16:51:44Z"; with `nanoseconds` (since 1970) also its fraction of a
// second, "2027-01-04T16:51:44.123456789Z".
std::string UtcTime(std::int64_t seconds);
std::string UtcTimeNanoseconds(std::int64_t nanoseconds);
std::int64_t SecondsNow();

// The words as one command line a POSIX shell splits into them again.
std::string ShellQuoted(const std::vector<std::string>& words);

// A set checked against its record: one line per file, outputs first, then inputs.
struct Verification {
  std::vector<std::string> lines;
  std::size_t files = 0;
  std::size_t differ = 0;
  // "N files as recorded" or "N of M files differ from the record".
  std::string Summary() const;
};

// Checks every output the record at `path` names (it is there, of its size and SHA-256) and
// every input (still of its size and time); reads nothing else. Raises Failure when the file is
// no record of a set, IoFailure when it cannot be read.
Verification VerifySet(const std::string& path);

}  // namespace varnel
