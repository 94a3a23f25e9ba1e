#pragma once
// A download as NOAA serves it, read once from front to back with libarchive: a tar archive
// (gzip, compress or other compression), a single compressed file, or a plain file. Its SHA-256
// is taken from the file as it is read, read again from the page cache beside the reading: a
// download that changes meanwhile is refused.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/outputs/digest.h"

struct archive;

namespace varnel {

// A member of a download: a plain file is its one member.
struct ArchiveMember {
  std::string path;  // as the archive names it, folders included
  enum class Kind { File, Folder, Link, Other } kind = Kind::File;
  bool hardLink = false;
  std::optional<std::uint64_t> size;  // where the archive says it before its data
};

class ArchiveReader {
 public:
  // Opens the file, which must be a regular one, and finds what it is; raises IoFailure where
  // it cannot be read, Failure where libarchive cannot make it out.
  explicit ArchiveReader(const std::string& path);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Whether the download is an archive of members with their own names; else it is one file
  // (compressed or not), named after the download less a compression suffix (".gz", ".Z").
  bool IsArchive() const { return archive_; }
  const std::string& path() const { return path_; }

  // The next member, or false at the end.
  bool Next(ArchiveMember& member);
  // Up to `size` bytes of the member's data; 0 at its end.
  std::size_t Read(char* data, std::size_t size);

  // Bytes of the download read so far, and its size.
  std::uint64_t BytesRead() const { return read_; }
  std::uint64_t Size() const { return size_; }

  // Reads what is left and returns the download's digest (size and SHA-256). Raises Failure
  // where the file changed while it was read (a download still being written).
  FileDigest Finish();

 private:
  void Open();  // makes libarchive's reader and reads the first header
  static long ReadBlock(struct archive*, void* self, const void** block);
  [[noreturn]] void Fail() const;

  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0, read_ = 0;
  // Its times at its opening: of its data, and of the file.
  timespec modified_{};
  timespec changed_{};
  struct archive* reader_ = nullptr;
  bool archive_ = false;
  // The first header is read when the reader opens, to tell an archive from a single file.
  bool first_ = true;
  int firstStatus_ = 0;
  ArchiveMember firstMember_;
  DigestPool pool_;
  std::unique_ptr<StreamDigest> digest_;
  std::unique_ptr<char[]> block_;  // the block libarchive reads from
  std::size_t blockSize_ = 0;
  int ioError_ = 0;  // the error number of a read that failed
};

}  // namespace varnel
