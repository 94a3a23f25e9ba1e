#include "core/searchlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "core/cleanup.h"
#include "core/failure.h"
#include "core/outputs/outputset.h"
#include "core/textfile.h"

namespace varnel {
namespace {

[[noreturn]] void CannotLock(const std::string& name, int error) {
  throw Failure("The lock for " + Quoted(name) + " cannot be taken: " + IoMessage(error));
}

}  // namespace

// FNV-1a: the same in every process, whatever the text's length or bytes.
std::string SearchTag(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
  return tag;
}

std::string LockFileName(const std::string& searchName) {
  return ".varnel-" + SearchTag(searchName) + ".lock";
}

SearchLock::SearchLock(const std::string& directory, const std::string& searchName)
    : tag_(SearchTag(searchName)) {
  // Absolute, so that the lock is removed where it was made. A start-up directory that was
  // removed has no name: locking elsewhere would lock nothing.
  std::error_code ec;
  directory_ = std::filesystem::absolute(directory.empty() ? "." : directory, ec).string();
  if (!ec && directory.empty()) directory_ = std::filesystem::current_path(ec).string();
  if (ec) CannotLock(searchName, ec.value());
  // Named so that it neither shows nor depends on the name's length.
  path_ = JoinPath(directory_, LockFileName(searchName));
  const HoldInterrupts interrupts;  // the lock file is made and kept for removal as one step
  for (;;) {
    // Readable by every user of the directory, so that any of them can lock it: flock needs no
    // write access, and a lock left by another user's killed run is then no obstacle. Never
    // through a link, which could point anywhere.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EACCES || errno == EISDIR)) {
      fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      const int error = errno;
      // A directory that is gone (removed while the program ran) has no place for outputs
      // either: say so rather than fail at the first output.
      if (::access(directory_.c_str(), F_OK) != 0) CannotLock(searchName, errno);
      if (::access(directory_.c_str(), W_OK) != 0) return;
      CannotLock(searchName, error);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        throw SearchBusy("A search named " + Quoted(searchName) +
                         " is already running in this directory");
      }
      CannotLock(searchName, error);
    }
    // The run before may have removed the file between open and flock: lock the file that
    // now bears the name.
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      cleanup_ = RemoveOnInterrupt(path_);
      RemoveStaleTemporaries(directory_, tag_);
      return;
    }
    ::close(fd);
  }
}

SearchLock::~SearchLock() {
  if (fd_ < 0) return;
  const HoldInterrupts held;
  ::unlink(path_.c_str());
  ForgetCleanup(cleanup_);
  ::close(fd_);
}

std::string SearchLock::directory() const {
  std::string normal = std::filesystem::path(directory_).lexically_normal().string();
  if (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  return normal;
}

}  // namespace varnel
