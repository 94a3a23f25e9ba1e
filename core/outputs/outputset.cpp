#include "core/outputs/outputset.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "core/cleanup.h"
#include "core/failure.h"
#include "core/textfile.h"

namespace varnel {

OutputSet::OutputSet(std::string tag) : tag_(std::move(tag)) {}

OutputSet::~OutputSet() {
  if (committed_) return;
  const HoldInterrupts held;
  for (const auto& file : files_) {
    if (file->temporary.empty()) continue;
    ::unlink(file->temporary.c_str());
    ForgetCleanup(file->cleanup);
  }
}

SetFile& OutputSet::Add(std::string path) {
  if (committed_) throw std::logic_error("a file added to a set already in place");
  files_.push_back(std::make_unique<SetFile>());
  files_.back()->path = std::move(path);
  return *files_.back();
}

const SetFile* OutputSet::Find(const std::string& path) const {
  for (const auto& file : files_)
    if (file->path == path) return file.get();
  return nullptr;
}

void OutputSet::Complete(SetFile& file) {
  file.digest = DigestOfFile(file.temporary);
  file.complete = true;
}

void OutputSet::Commit() {
  for (const auto& file : files_) {
    if (!file->complete) throw std::logic_error("a set put in place before its files were written");
  }
  const HoldInterrupts held;
  for (const auto& file : files_) {
    if (::rename(file->temporary.c_str(), file->path.c_str()) != 0) {
      const int error = errno;
      throw IoFailure(IoMessage(error), error, "write", file->path);
    }
    ForgetCleanup(file->cleanup);
    file->temporary.clear();
  }
  committed_ = true;
}

void RemoveStaleTemporaries(const std::string& directory, const std::string& tag) {
  // ".varnel-TAG-" and the six characters mkostemp chose. No other run of the search holds its
  // lock, so whatever carries the tag was left by a run that could not remove it.
  const std::string prefix = ".varnel-" + tag + "-";
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    const std::string path = JoinPath(directory, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

}  // namespace varnel
