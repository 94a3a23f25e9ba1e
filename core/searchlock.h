#pragma once
// Two runs with the same search name at once would splice their outputs: a run holds a lock
// on its name in the output directory for its duration.
#include <string>
#include <string_view>

namespace varnel {

// Sixteen hexadecimal digits that name `text` the same in every process, whatever its length or
// bytes: what names a search in its lock and its temporary files.
std::string SearchTag(std::string_view text);

// The name of the lock of the search `searchName` in its directory.
std::string LockFileName(const std::string& searchName);

class SearchLock {
 public:
  // Takes the lock on `searchName` in `directory` (empty: the current directory), or raises
  // SearchBusy when another
  // run holds it, and a Failure when no lock can be had in a directory the user may write.
  // Where the directory cannot be written, no output can be either: the run goes on unlocked,
  // to fail at its first output. Once the lock is held, the temporary files that an earlier
  // run of the name left behind (it was killed) are removed.
  SearchLock(const std::string& directory, const std::string& searchName);
  ~SearchLock();
  SearchLock(const SearchLock&) = delete;
  SearchLock& operator=(const SearchLock&) = delete;

  // What names the search in its lock and in its temporary files: the same for the same name
  // in every process.
  const std::string& tag() const { return tag_; }

  // The directory of the lock and of the outputs, absolute and in normal form, as the summary
  // names it: "/home/me/out" for "out/" or "./out".
  std::string directory() const;

 private:
  std::string tag_;
  std::string directory_;
  std::string path_;
  int fd_ = -1;
  int cleanup_ = -1;
};

}  // namespace varnel
