#pragma once
// Two runs with the same search name at once would splice their outputs: a run holds a lock
// on its name in the output directory for its duration.
#include <string>

namespace varnel {

class SearchLock {
 public:
  // Takes the lock on `searchName` in the current directory, or raises a Failure when another
  // run holds it. Where no lock file can be made (a directory the user may not write), no
  // output can be either, and the run goes on to fail at its first output.
  explicit SearchLock(const std::string& searchName);
  ~SearchLock();
  SearchLock(const SearchLock&) = delete;
  SearchLock& operator=(const SearchLock&) = delete;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace varnel
