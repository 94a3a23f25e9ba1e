#pragma once
// The record of a set: NAME_vN.record.json, written with every set and put in place after every
// other file of it. It says which program made the set and when, the command that repeats it,
// the request, every file it read (with its size and time) and every file it wrote (with its
// size, lines and SHA-256), so that a finished set can be told from a broken one and checked
// against what made it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/textfile.h"

namespace varnel {

struct SetFile;

// The program's version, as its --version prints it.
std::string_view ProgramVersion();

// A file a search read, as it was when it was opened; `path` absolute.
struct InputFile {
  std::string path;
  FileStamp stamp;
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
  std::vector<InputFile> inputs;     // each once, in the order they were first read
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
