#include "core/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/failure.h"

namespace varnel {
namespace {

constexpr std::size_t kReadBlock = 1 << 18;
constexpr std::size_t kWriteBlock = 1 << 18;
constexpr char kCtrlZ = 26;

// Takes the error number by value: errno may change while the message is formed.
[[noreturn]] void Raise(int error) {
  throw IoFailure(IoMessage(error), error);
}

// A missing directory in the path reads "Invalid filename", a missing file "File not found".
[[noreturn]] void OpenFailed(const std::string& path, int error) {
  if (error == ENOENT) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) error = ENOTDIR;
  }
  Raise(error);
}

}  // namespace

std::string IoMessage(int error) {
  switch (error) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case EISDIR:
      return "Invalid filename";
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return "Access denied";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    default: {
      std::string number = std::to_string(error);
      if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
      return "Unknown Run-Time error : " + number;
    }
  }
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += static_cast<char>(std::filesystem::path::preferred_separator);
  path += name;
  return path;
}

// ---- TextReader ----

TextReader::~TextReader() {
  if (fd_ >= 0) ::close(fd_);
}

void TextReader::Open(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) OpenFailed(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    OpenFailed(path, EISDIR);
  }
  fd_ = fd;
  path_ = path;
  if (!buffer_) {
    capacity_ = kReadBlock;
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  }
  begin_ = end_ = 0;
  crKnown_ = false;
  sourceDone_ = false;
}

void TextReader::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  begin_ = end_ = 0;
  crKnown_ = false;
  sourceDone_ = true;
  if (::close(fd) != 0 && errno != EINTR) Raise(errno);
}

bool TextReader::Fill() {
  if (sourceDone_ || fd_ < 0) return false;
  crKnown_ = false;
  if (begin_ > 0) {  // keep the unread tail at the front
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {  // one line longer than the buffer
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ *= 2;
  }
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(errno);
    }
    if (n == 0) {
      sourceDone_ = true;
      return false;
    }
    char* fresh = buffer_.get() + end_;
    std::size_t added = static_cast<std::size_t>(n);
    if (void* z = std::memchr(fresh, kCtrlZ, added)) {
      added = static_cast<std::size_t>(static_cast<char*>(z) - fresh);
      sourceDone_ = true;
    }
    end_ += added;
    return added > 0;  // a Ctrl-Z first in the fresh bytes adds nothing: the file has ended
  }
}

std::string_view TextReader::ReadLine() {
  std::size_t searched = 0;  // characters after begin_ known to hold no line end
  for (;;) {
    const char* base = buffer_ ? buffer_.get() : "";
    const char* from = base + begin_ + searched;
    const char* stop = base + end_;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', stop - from));
    const char* limit = lf ? lf : stop;
    const char* cr = base + NextCr(static_cast<std::size_t>(from - base));
    if (cr >= limit) cr = nullptr;
    const char* eol = cr ? cr : lf;
    if (eol) {
      std::size_t length = static_cast<std::size_t>(eol - (base + begin_));
      if (eol == cr && eol + 1 == stop && Fill()) {  // its LF may start the next block
        searched = length;
        continue;
      }
      base = buffer_.get();
      std::size_t next = begin_ + length + 1;
      if (base[begin_ + length] == '\r' && next < end_ && base[next] == '\n') ++next;
      std::string_view line(base + begin_, length);
      begin_ = next;
      return line;
    }
    searched = end_ - begin_;
    if (!Fill()) {
      std::string_view line(buffer_ ? buffer_.get() + begin_ : "", end_ - begin_);
      begin_ = end_;
      return line;
    }
  }
}

std::size_t TextReader::NextCr(std::size_t from) {
  if (from >= end_) return end_;
  if (crKnown_ && crFrom_ <= from && cr_ >= from) return cr_;
  const char* base = buffer_.get();
  const void* cr = std::memchr(base + from, '\r', end_ - from);
  cr_ = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - base) : end_;
  crFrom_ = from;
  crKnown_ = true;
  return cr_;
}

bool TextReader::AtEnd() {
  return fd_ < 0 || !Fill();
}

// ---- TextWriter ----

TextWriter::~TextWriter() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (const Failure&) {
  }
  ::close(fd_);
}

void TextWriter::Create(const std::string& path) {
  if (fd_ >= 0) Close();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) OpenFailed(path, errno);
  fd_ = fd;
  path_ = path;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kWriteBlock);
  used_ = 0;
}

void TextWriter::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  try {
    Flush();
  } catch (...) {
    fd_ = -1;
    ::close(fd);
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) Raise(errno);
}

void TextWriter::Flush() {
  std::size_t done = 0;
  while (done < used_) {
    ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      used_ = 0;
      Raise(error);
    }
    done += static_cast<std::size_t>(n);
  }
  used_ = 0;
}

void TextWriter::Reserve(std::size_t n) {
  if (fd_ < 0) Raise(EBADF);  // else the text would vanish into a buffer nobody flushes
  if (used_ + n > kWriteBlock) Flush();
}

void TextWriter::Write(std::string_view text) {
  Reserve(text.size());
  if (text.size() > kWriteBlock) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        Raise(errno);
      }
      done += static_cast<std::size_t>(n);
    }
    return;
  }
  Reserve(text.size());
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

char* TextWriter::Room(std::size_t n) {
  Reserve(n);
  return buffer_.get() + used_;
}

void TextWriter::EndLine() {
  Write(std::string_view("\r\n", 2));
}

}  // namespace varnel
