#pragma once
// Failures carry the message the user sees in the error report.
#include <stdexcept>
#include <string>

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

// A file operation that failed.
class IoFailure : public Failure {
 public:
  IoFailure(std::string message, int error) : Failure(std::move(message)), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

// The user-facing message for a system error number.
std::string IoMessage(int error);

}  // namespace varnel
