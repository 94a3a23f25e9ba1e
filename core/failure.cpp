/*
 * Words the failures the user sees: a message for a system error number, names quoted so that
 * control bytes show, and the file and line a failure belongs to.
 */
#include "core/failure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace varnel {

std::string IoMessage(int error) {
  switch (error) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
      return "Invalid filename";
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
      return "Access denied";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    default: {
      std::string number = std::to_string(error);
      // Padded to three digits: 5 gives "005", 28 gives "028".
      if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
      return "Unknown Run-Time error : " + number;
    }
  }
}

std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, a byte such as 0xE9 is negative: it would pass the test below 0x20 and
    // index kHex out of bounds.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      out += "\\x";
      // High half first: a tab, byte 9, becomes \x09.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string IoFailure::Detail() const {
  if (path_.empty()) return {};
  std::string detail = operation_ + " " + Quoted(path_);
  // IoMessage has no words for these three, only a number, so the system's own text is added.
  if (error_ == ENOSPC || error_ == EFBIG || error_ == EDQUOT) {
    detail += ": ";
    detail += std::strerror(error_);
  }
  return detail;
}

ConversionFailure ConversionFailure::At(const std::string& path, std::size_t line) const {
  // A new failure with the same message; this one stays as it is.
  ConversionFailure located(what());
  located.where_ = "in " + Quoted(std::filesystem::path(path).filename().string()) + " at line " +
                   std::to_string(line);
  return located;
}

OrderFailure NotSorted(const std::string& path, std::size_t line) {
  return OrderFailure(Quoted(std::filesystem::path(path).filename().string()) +
                      " is not sorted by station at line " + std::to_string(line));
}

}  // namespace varnel
