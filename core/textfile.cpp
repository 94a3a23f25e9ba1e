#include "core/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/cleanup.h"
#include "core/failure.h"
#include "core/outputs/outputset.h"

namespace varnel {
namespace {

constexpr std::size_t kReadBlock = 1 << 18;
constexpr std::size_t kWriteBlock = TextWriter::kBlock;
constexpr char kCtrlZ = 26;
static_assert(TextReader::kMaxLine < kReadBlock / 2);

// Takes the error number by value: errno may change while the message is formed.
[[noreturn]] void Raise(int error, const char* operation, const std::string& path) {
  throw IoFailure(IoMessage(error), error, operation, path);
}

// A missing directory in the path reads "Invalid filename", a missing file "File not found".
[[noreturn]] void OpenFailed(const std::string& path, int error, const char* operation) {
  if (error == ENOENT) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) error = ENOTDIR;
  }
  Raise(error, operation, path);
}

// The system would read a name only up to a NUL byte, and so open another file.
void CheckName(const std::string& path, const char* operation) {
  if (path.find('\0') != std::string::npos) {
    throw IoFailure("Invalid filename", EINVAL, operation, path);
  }
}

mode_t CreationMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

FileStamp Stamp(const struct stat& st) {
  return {.size = static_cast<std::uint64_t>(st.st_size),
          .modified =
              static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  CheckName(path, "open");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) OpenFailed(path, errno, "open");
  return Stamp(st);
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += static_cast<char>(std::filesystem::path::preferred_separator);
  path += name;
  return path;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

std::string TemporaryPattern(const std::string& path, std::string_view tag) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::string temporary = (parent.empty() ? std::string(".") : parent.string()) + "/.varnel-";
  if (!tag.empty()) {
    temporary += tag;
    temporary += '-';
  }
  temporary += "XXXXXX";
  return temporary;
}

std::string ReadWholeFile(const std::string& path) {
  TextReader reader(path);
  return reader.TakeRest();
}

// ---- TextReader ----

TextReader::~TextReader() {
  if (fd_ >= 0) ::close(fd_);
}

void TextReader::Open(const std::string& path) {
  Close();
  CheckName(path, "open");
  // Not blocking: a pipe would wait for a writer before fstat could refuse it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) OpenFailed(path, errno, "open");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A directory, a device or a pipe is no text file: it may never end or block for ever.
    ::close(fd);
    Raise(EACCES, "open", path);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Adopt(fd, path);
  stamp_ = Stamp(st);
}

void TextReader::OpenPipe(int fd, const std::string& name) {
  Close();
  Adopt(fd, name);
  stamp_ = {};
}

void TextReader::Adopt(int fd, const std::string& path) {
  fd_ = fd;
  path_ = path;
  if (!buffer_) {
    capacity_ = kReadBlock;
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  }
  begin_ = end_ = 0;
  Forget();
  sourceDone_ = false;
  lines_ = 0;
}

std::string TextReader::TakeRest() {
  std::string text(buffer_.get() + begin_, end_ - begin_);
  begin_ = end_ = 0;
  char block[1 << 16];
  while (fd_ >= 0) {
    const ssize_t n = ::read(fd_, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Raise(errno, "read", path_);
    if (n == 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  Close();
  return text;
}

void TextReader::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  begin_ = end_ = 0;
  Forget();
  sourceDone_ = true;
  if (::close(fd) != 0 && errno != EINTR) Raise(errno, "read", path_);
}

bool TextReader::Fill() {
  if (sourceDone_ || fd_ < 0) return false;
  Forget();
  if (begin_ > 0) {  // keep the unread tail at the front
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // A line is cut at kMaxLine before it could fill the buffer, so there is always room.
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(errno, "read", path_);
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
  ++lines_;
  std::size_t searched = 0;  // characters after begin_ known to hold no line end
  for (;;) {
    const char* base = buffer_ ? buffer_.get() : "";
    const char* from = base + begin_ + searched;
    const char* stop = base + end_;
    const char* cr = base + NextCr(static_cast<std::size_t>(from - base));
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', cr - from));
    if (lf || cr == stop) cr = nullptr;
    const char* eol = cr ? cr : lf;
    if (eol) {
      std::size_t length = static_cast<std::size_t>(eol - (base + begin_));
      if (eol == cr && eol + 1 == stop) {  // its LF may start the next block
        if (length >= kMaxLine) return EndLongLine(true);
        if (Fill()) {
          searched = length;
          continue;
        }
      }
      base = buffer_.get();
      std::size_t next = begin_ + length + 1;
      if (base[begin_ + length] == '\r' && next < end_ && base[next] == '\n') ++next;
      std::string_view line(base + begin_, std::min(length, kMaxLine));
      begin_ = next;
      return line;
    }
    searched = end_ - begin_;
    if (searched >= kMaxLine) return EndLongLine(false);
    if (!Fill()) {
      std::string_view line(buffer_ ? buffer_.get() + begin_ : "", end_ - begin_);
      begin_ = end_;
      return line;
    }
  }
}

// The line under way is at least kMaxLine long: keeps its first kMaxLine characters at the front
// of the buffer and reads past the rest up to the line end. `atCr`: the bytes buffered end with
// the CR that ends the line.
std::string_view TextReader::EndLongLine(bool atCr) {
  char* base = buffer_.get();
  std::memmove(base, base + begin_, kMaxLine);
  const std::string_view line(base, kMaxLine);
  begin_ = 0;
  end_ = kMaxLine;
  Forget();
  while (!atCr) {
    if (!Fill()) {  // the file ends within the line
      begin_ = end_;
      return line;
    }
    const char* from = base + kMaxLine;
    const char* stop = base + end_;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', stop - from));
    const char* cr = static_cast<const char*>(std::memchr(from, '\r', (lf ? lf : stop) - from));
    if (cr && cr + 1 == stop) {
      atCr = true;
    } else if (cr || lf) {
      const char* eol = cr ? cr : lf;
      begin_ = static_cast<std::size_t>(eol - base) + 1;
      if (*eol == '\r' && base[begin_] == '\n') ++begin_;
      return line;
    }
    end_ = kMaxLine;  // passed over
  }
  // The line ended at a CR that was the last byte read: an LF next belongs to it. (Fill reads
  // after end_ while begin_ is 0.)
  end_ = kMaxLine;
  const bool more = Fill();
  begin_ = more && base[kMaxLine] == '\n' ? kMaxLine + 1 : kMaxLine;
  return line;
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
  if (file_) {
    // The set removes what is incomplete: nothing of it needs to reach the file.
    ::close(fd_);
    fd_ = -1;
    return;
  }
  try {
    Flush();
  } catch (const Failure&) {
  }
  Release();
}

void TextWriter::Create(const std::string& path, std::string_view tag, OutputSet* set,
                        bool digest) {
  if (fd_ >= 0) Close();
  file_ = nullptr;
  CheckName(path, "create");
  mode_t mode = CreationMode();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // A link is replaced like a file; a directory, a device or a pipe is not ours to replace.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) Raise(EACCES, "create", path);
    // The rename would replace a file the user may not write: refuse it as writing it would.
    if (S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) != 0) OpenFailed(path, errno, "create");
    // As an editor saves: the file keeps who may read it.
    if (S_ISREG(st.st_mode)) mode = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    OpenFailed(path, errno, "create");
  }
  const std::string setTag =
      set ? set->TagFor(std::filesystem::path(path).parent_path().string()) : std::string();
  if (set) tag = setTag;
  std::string temporary = TemporaryPattern(path, tag);
  const HoldInterrupts held;
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) OpenFailed(path, errno, "create");
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    Raise(error, "create", path);
  }
  const int cleanup = RemoveOnInterrupt(temporary);
  fd_ = fd;
  path_ = path;
  used_ = 0;
  if (set) {
    // The set keeps the temporary file, to put it in place or remove it.
    file_ = &set->Add(path);
    file_->temporary = std::move(temporary);
    file_->cleanup = cleanup;
    if (digest) file_->stream = std::make_unique<StreamDigest>(set->digests(), fd);
  } else {
    cleanup_ = cleanup;
    temporary_ = std::move(temporary);
  }
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kWriteBlock);
}

int TextWriter::Release() {
  const int fd = fd_;
  fd_ = -1;
  int error = 0;
  if (::close(fd) != 0 && errno != EINTR) error = errno;
  if (file_) {
    if (error == 0) {
      try {
        if (file_->stream) file_->digest = file_->stream->Finish();
        file_->complete = true;
      } catch (const IoFailure& failure) {
        error = failure.error();
      }
      file_->stream.reset();
    }
    return error;
  }
  const HoldInterrupts held;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    if (error == 0) error = errno;
    ::unlink(temporary_.c_str());
  }
  ForgetCleanup(cleanup_);
  cleanup_ = -1;
  temporary_.clear();
  return error;
}

void TextWriter::Close() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (...) {
    Release();
    throw;
  }
  if (const int error = Release()) Raise(error, "write", path_);
}

SetFile& TextWriter::HandOver() {
  if (!file_ || fd_ < 0)
    throw std::logic_error("only a file of a set being written is handed over");
  ::close(fd_);
  fd_ = -1;
  file_->stream.reset();
  return *file_;
}

void TextWriter::WriteOut(const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      used_ = 0;
      Raise(error, "write", path_);
    }
    done += static_cast<std::size_t>(n);
  }
}

void TextWriter::Flush() {
  WriteOut(buffer_.get(), used_);
  // What was written is digested on another thread while this one fills the buffer again.
  if (file_ && file_->stream) file_->stream->Wrote(used_);
  used_ = 0;
}

void TextWriter::WriteBlock(const char* bytes, std::size_t size, std::uint64_t lines) {
  if (fd_ < 0) Raise(EBADF, "write", path_);
  if (used_ > 0) Flush();
  WriteOut(bytes, size);
  if (file_ && file_->stream) file_->stream->Wrote(size, lines);
}

void TextWriter::Reserve(std::size_t n) {
  if (fd_ < 0) Raise(EBADF, "write", path_);  // else the text would vanish unflushed
  if (used_ + n > kWriteBlock) Flush();
}

void TextWriter::Write(std::string_view text) {
  if (fd_ < 0) Raise(EBADF, "write", path_);
  // A text longer than the room left goes out through the buffer a block at a time.
  while (text.size() > kWriteBlock - used_) {
    const std::size_t part = kWriteBlock - used_;
    std::memcpy(buffer_.get() + used_, text.data(), part);
    used_ += part;
    Flush();
    text.remove_prefix(part);
  }
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void TextWriter::EndLine() {
  Write(std::string_view("\r\n", 2));
}

}  // namespace varnel
