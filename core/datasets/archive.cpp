/*
 * Reads a download once, front to back, through libarchive and hands out its members while a
 * digest of the same file is taken alongside. The constructor opens the file and reads the first
 * header; the caller then takes each member with Next and its data with Read, and ends with
 * Finish, after which neither may be called again. ReadBlock supplies both libarchive and Finish,
 * so one count of bytes and one digest cover the whole file.
 */
#include "core/datasets/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "core/failure.h"

namespace varnel {
namespace {

ArchiveMember MemberOf(archive_entry* entry) {
  ArchiveMember member;
  const char* path = archive_entry_pathname(entry);
  member.path = path ? path : "";
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
      member.kind = ArchiveMember::Kind::File;
      break;
    case AE_IFDIR:
      member.kind = ArchiveMember::Kind::Folder;
      break;
    case AE_IFLNK:
      member.kind = ArchiveMember::Kind::Link;
      break;
    default:
      member.kind = ArchiveMember::Kind::Other;
      break;
  }
  // Kept apart from the kind, since libarchive marks a hard link by its target and not by a file
  // type of its own.
  member.hardLink = archive_entry_hardlink(entry) != nullptr;
  // Left unset where the size is not known beforehand, as for a compressed single file.
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0)
    member.size = static_cast<std::uint64_t>(archive_entry_size(entry));
  return member;
}

// The name of a single compressed file once it is unpacked: "v2.mean" for "v2.mean.Z".
std::string Unpacked(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  for (const std::string_view suffix : {".gz", ".Z", ".z", ".bz2", ".xz"}) {
    // One suffix at most is taken off, and never the whole name: "a.gz.Z" becomes "a.gz", and a
    // file called ".gz" keeps its name.
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      name.resize(name.size() - suffix.size());
      break;
    }
  }
  return name;
}

}  // namespace

ArchiveReader::ArchiveReader(const std::string& path) : path_(path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe; the check below
  // then refuses it, and the flag is cleared for a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    throw IoFailure(IoMessage(error), error, "open", path);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw IoFailure(IoMessage(EACCES), EACCES, "open", path);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  modified_ = st.st_mtim;
  changed_ = st.st_ctim;
  try {
    Open();
  } catch (...) {
    // No destructor follows a constructor that raised.
    if (reader_) archive_read_free(reader_);
    ::close(fd_);
    throw;
  }
}

void ArchiveReader::Open() {
  digest_ = std::make_unique<StreamDigest>(pool_, fd_);
  block_ = std::make_unique_for_overwrite<char[]>(StreamDigest::kBlock);
  reader_ = archive_read_new();
  if (!reader_) throw std::bad_alloc();
  archive_read_support_filter_all(reader_);
  archive_read_support_format_tar(reader_);
  archive_read_support_format_gnutar(reader_);
  // Anything else is one file, compressed or not.
  archive_read_support_format_raw(reader_);
  // With no skip callback, libarchive has to read past the data it does not want, so every byte
  // still goes through ReadBlock and is counted and digested.
  if (archive_read_open2(reader_, this, nullptr, &ArchiveReader::ReadBlock, nullptr, nullptr) !=
      ARCHIVE_OK) {
    Fail();
  }
  archive_entry* entry = nullptr;
  firstStatus_ = archive_read_next_header(reader_, &entry);
  if (firstStatus_ == ARCHIVE_FATAL || firstStatus_ == ARCHIVE_RETRY) Fail();
  // The format is known only once a header has been read.
  archive_ = archive_format(reader_) != ARCHIVE_FORMAT_RAW;
  if (firstStatus_ != ARCHIVE_EOF) {
    first_ = true;
    firstMember_ = MemberOf(entry);
    if (!archive_) firstMember_.path = Unpacked(path_);
  }
}

ArchiveReader::~ArchiveReader() {
  if (reader_) archive_read_free(reader_);
  if (fd_ >= 0) ::close(fd_);
}

long ArchiveReader::ReadBlock(struct archive*, void* self, const void** block) {
  auto& r = *static_cast<ArchiveReader*>(self);
  // What was read is digested on another thread, read again from the page cache, while the
  // next block is read.
  r.digest_->Wrote(r.blockSize_);
  // Cleared before the read, so that a block already reported is not reported again if this read
  // fails.
  r.blockSize_ = 0;
  for (;;) {
    const ssize_t n = ::read(r.fd_, r.block_.get(), StreamDigest::kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.ioError_ = errno;
      return -1;
    }
    r.blockSize_ = static_cast<std::size_t>(n);
    r.read_ += r.blockSize_;
    *block = r.block_.get();
    return n;
  }
}

void ArchiveReader::Fail() const {
  // Checked first: a failed read also reaches libarchive as an error, and would otherwise be
  // reported as a damaged file.
  if (ioError_ != 0) throw IoFailure(IoMessage(ioError_), ioError_, "read", path_);
  const char* why = archive_error_string(reader_);
  throw Failure(Quoted(std::filesystem::path(path_).filename().string()) +
                " cannot be read: " + (why ? why : "it is damaged"));
}

bool ArchiveReader::Next(ArchiveMember& member) {
  if (first_) {
    first_ = false;
    if (firstStatus_ == ARCHIVE_EOF) return false;
    member = firstMember_;
    return true;
  }
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(reader_, &entry);
  if (status == ARCHIVE_EOF) return false;
  // A header with a warning is still used; any other status ends the reading.
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) Fail();
  member = MemberOf(entry);
  return true;
}

std::size_t ArchiveReader::Read(char* data, std::size_t size) {
  for (;;) {
    const la_ssize_t n = archive_read_data(reader_, data, size);
    if (n == ARCHIVE_RETRY) continue;
    if (n < 0) Fail();
    return static_cast<std::size_t>(n);
  }
}

FileDigest ArchiveReader::Finish() {
  // What libarchive left unread (a tar's closing blocks) is part of the download too.
  archive_read_free(reader_);
  // Cleared so that the destructor does not free it a second time.
  reader_ = nullptr;
  for (;;) {
    const void* block = nullptr;
    const long n = ReadBlock(nullptr, this, &block);
    if (n < 0) throw IoFailure(IoMessage(ioError_), ioError_, "read", path_);
    if (n == 0) break;
  }
  digest_->Wrote(blockSize_);
  blockSize_ = 0;
  // The digest reads the file again: what it read is what the import read only while the file
  // stayed as it was opened.
  std::optional<FileDigest> digest;
  int error = 0;
  try {
    digest = digest_->Finish();
  } catch (const IoFailure& failure) {
    // Held back until the file is compared below, so that a file cut short meanwhile is reported
    // as changed and not as a failed read.
    error = failure.error();
  }
  struct stat st {};
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  // The change time also catches a write after which the modification time was set back. A file of
  // 1,000 bytes that grew to 1,200 fails on its size alone.
  if (::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size_ || read_ != size_ ||
      !same(st.st_mtim, modified_) || !same(st.st_ctim, changed_)) {
    throw Failure(Quoted(std::filesystem::path(path_).filename().string()) +
                  " changed while it was read: import it once nothing writes to it");
  }
  if (error != 0) throw IoFailure(IoMessage(error), error, "read", path_);
  return *digest;
}

}  // namespace varnel
