#include "core/searchlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "core/failure.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// FNV-1a: the same in every process, whatever the name's length or bytes.
std::uint64_t NameHash(const std::string& name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// In the current directory, named so that it neither shows nor depends on the name's length;
// absolute, so that the lock is removed where it was made.
std::string LockPath(const std::string& name) {
  char file[40];
  std::snprintf(file, sizeof file, ".varnel-%016llx.lock",
                static_cast<unsigned long long>(NameHash(name)));
  std::error_code ec;
  return JoinPath(std::filesystem::current_path(ec).string(), file);
}

}  // namespace

SearchLock::SearchLock(const std::string& searchName) : path_(LockPath(searchName)) {
  for (;;) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        throw SearchBusy("A search named " + Quoted(searchName) +
                      " is already running in this directory");
      }
      return;
    }
    // The run before may have removed the file between open and flock: lock the file that
    // now bears the name.
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
}

SearchLock::~SearchLock() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace varnel
