#include "core/outputs/outputset.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/cleanup.h"
#include "core/failure.h"
#include "core/searchlock.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// A folder as one text however it was named: "", "." and "dir/" end in no separator, as the
// lock's directory does, so that a search's files in the current folder carry its lock's tag.
std::string Absolute(const std::string& folder) {
  std::string absolute = AbsolutePath(folder.empty() ? "." : folder);
  while (absolute.size() > 1 && absolute.back() == '/')
    absolute.pop_back();
  return absolute;
}

// Where the file now at `path` is kept until the set is whole: a hidden name beside it that no
// file bears. Linked where the file system allows, so that `path` is never without a file.
std::optional<std::string> KeepAside(const std::string& path, const std::string& tag) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
    return std::nullopt;  // nothing to keep; a directory there fails the rename itself
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string aside = TemporaryPattern(path, tag);
    const int fd = ::mkstemp(aside.data());
    if (fd < 0) break;
    ::close(fd);
    ::unlink(aside.c_str());
    if (::link(path.c_str(), aside.c_str()) == 0) return aside;
    if (errno == EEXIST) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    break;
  }
  const int error = errno;
  throw IoFailure(IoMessage(error), error, "write", path);
}

}  // namespace

OutputSet::OutputSet(std::string tag, std::string directory)
    : tag_(std::move(tag)), directory_(Absolute(directory)) {}

std::string OutputSet::TagFor(const std::string& folder) const {
  const std::string absolute = Absolute(folder);
  return absolute == directory_ ? tag_ : SearchTag(tag_ + '\0' + directory_);
}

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
  // What each rename replaced, to be put back should a later one fail.
  struct Placed {
    SetFile* file;
    std::optional<std::string> aside;
  };
  std::vector<Placed> placed;
  const auto putBack = [&placed] {
    std::string left;
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      const bool back = it->aside ? ::rename(it->aside->c_str(), it->file->path.c_str()) == 0
                                  : ::unlink(it->file->path.c_str()) == 0;
      if (!back) left += (left.empty() ? "" : ", ") + Quoted(it->file->path);
    }
    return left;
  };
  for (const auto& file : files_) {
    try {
      const std::string folder = std::filesystem::path(file->path).parent_path().string();
      std::optional<std::string> aside = KeepAside(file->path, TagFor(folder));
      if (::rename(file->temporary.c_str(), file->path.c_str()) != 0) {
        const int error = errno;
        if (aside) {
          // Linked, it stands at both names: the second is let go; moved, it goes back.
          ::rename(aside->c_str(), file->path.c_str());
          ::unlink(aside->c_str());
        }
        throw IoFailure(IoMessage(error), error, "write", file->path);
      }
      placed.push_back({file.get(), std::move(aside)});
    } catch (const IoFailure& failure) {
      if (const std::string left = putBack(); !left.empty()) {
        throw SetPartlyReplaced(std::string(failure.what()) +
                                "; not put back as they were: " + left);
      }
      throw;
    }
  }
  for (const Placed& p : placed) {
    if (p.aside) ::unlink(p.aside->c_str());
    ForgetCleanup(p.file->cleanup);
    p.file->temporary.clear();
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
