#pragma once
// Failures carry the message the user sees in the error report.
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnel {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A field that does not convert.
class ConversionFailure : public Failure {
 public:
  using Failure::Failure;
};

// Another run holds the search name: nothing was done, and nothing is wrong with the request or
// the files.
class SearchBusy : public Failure {
 public:
  using Failure::Failure;
};

// A request that cannot run, found only when the run reads what it names (a list of stations
// that holds no station, or a line that is none): refused as a request is, nothing written.
class RequestRefused : public Failure {
 public:
  using Failure::Failure;
};

// The user stopped the run; what was written so far stays, as after a failure.
class SearchStopped : public Failure {
 public:
  SearchStopped() : Failure("Search stopped") {}
};

// A set of files whose putting in place failed part-way and could not all be undone: some files
// of the search are new, the others as they were.
class SetPartlyReplaced : public Failure {
 public:
  using Failure::Failure;
};

// A file whose records are out of order: "FILE" is not sorted by station at line N.
class OrderFailure : public Failure {
 public:
  using Failure::Failure;
};

// The failure for the line `line` (counting from 1) of the file `path`, whose key is smaller
// than the key of the line before it.
OrderFailure NotSorted(const std::string& path, std::size_t line);

// A file operation that failed: the message the user sees, the system's error number, and
// the operation ("open", "create", "read", "write") on the file it concerns.
class IoFailure : public Failure {
 public:
  IoFailure(std::string message, int error, std::string operation = {}, std::string path = {})
      : Failure(std::move(message)),
        error_(error),
        operation_(std::move(operation)),
        path_(std::move(path)) {}
  int error() const { return error_; }
  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }
  // The operation and the file it concerns, as the user is told them beside the message:
  // open "/data/ghcn2/v2.slp". Empty when the failure names no file.
  std::string Detail() const;

 private:
  int error_;
  std::string operation_;
  std::string path_;
};

// The user-facing message for a system error number.
std::string IoMessage(int error);

// A text as messages quote it: in double quotes, each byte below 0x20 written as \xHH so that
// the whole text shows, a NUL byte included.
std::string Quoted(std::string_view text);

}  // namespace varnel
