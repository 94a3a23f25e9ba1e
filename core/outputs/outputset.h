#pragma once
// The files of one search, as one set: each is written under a hidden temporary name, and only
// when the search has ended without a failure are they put in place, one rename after another.
// A search that fails, is stopped or is interrupted puts nothing in place, so that the files it
// would have replaced stay exactly as they were.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/outputs/digest.h"

namespace varnel {

// A file of a set, from its creation on.
struct SetFile {
  std::string path;       // its name once in place
  std::string temporary;  // its name until then
  int cleanup = -1;       // its ticket for removal on interrupt
  bool complete = false;  // written and closed
  FileDigest digest;      // once complete, where it was asked for
  std::unique_ptr<StreamDigest> stream;
};

class OutputSet {
 public:
  // `tag`: what names the set's temporary files in `directory` (the search lock's tag, and the
  // directory the lock is in).
  OutputSet(std::string tag, std::string directory);
  ~OutputSet();  // not committed: removes every temporary file
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // What names the set's temporary files in `folder`: the lock's tag in the lock's directory;
  // elsewhere (a map drawn in another folder) a tag of the search and the lock's directory
  // together, so that a search of the same name that runs there never takes them for its own.
  std::string TagFor(const std::string& folder) const;

  // A new file of the set, for a TextWriter; files are put in place in the order they were
  // added.
  SetFile& Add(std::string path);

  // The files added so far, in order.
  const std::vector<std::unique_ptr<SetFile>>& files() const { return files_; }
  // The file to be put at `path`, or null.
  const SetFile* Find(const std::string& path) const;

  DigestPool& digests() { return digests_; }

  // Completes a file a library wrote under its temporary name (TextWriter::HandOver): its digest
  // is read from the finished file. Raises IoFailure where it cannot be read.
  static void Complete(SetFile& file);

  // Puts every file in place, in order; each must be complete. Interrupts wait meanwhile, so that
  // a signal never leaves half a set. A rename that fails puts back what the renames before it
  // replaced and raises its IoFailure, every file as it was; should even that fail, it raises
  // SetPartlyReplaced naming what was not put back.
  void Commit();
  bool committed() const { return committed_; }

 private:
  std::string tag_;
  std::string directory_;  // absolute
  DigestPool digests_;     // before the files, whose digests it serves
  std::vector<std::unique_ptr<SetFile>> files_;
  bool committed_ = false;
};

// Removes the temporary files tagged `tag` from `directory`: those a run of the same search left
// when it was killed. Only while that search's lock is held.
void RemoveStaleTemporaries(const std::string& directory, const std::string& tag);

}  // namespace varnel
