#pragma once
// What a set's record says of each file it wrote: its size, its lines and its SHA-256, computed
// from the blocks as they are written, on threads of their own so that a search is not slowed by
// hashing what it writes.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnel {

struct FileDigest {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;  // line ends ('\n')
  std::array<unsigned char, 32> sha256{};

  std::string Sha256Hex() const;
};

// The SHA-256 of a whole file, read in blocks; raises IoFailure as reading any input does.
FileDigest DigestOfFile(const std::string& path);

class StreamDigest;

// The cores this process may run on (its affinity), at least 1.
unsigned CoresAvailable();

// The threads that digest the blocks of a search's files: a few, each block of a file after the
// one before it, files side by side.
class DigestPool {
 public:
  DigestPool() = default;
  ~DigestPool();  // the digests it served must have finished or been abandoned
  DigestPool(const DigestPool&) = delete;
  DigestPool& operator=(const DigestPool&) = delete;

 private:
  friend class StreamDigest;
  void Schedule(StreamDigest& digest);  // called with digest.mutex_ held by the caller
  void Run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<StreamDigest*> queue_;
  std::vector<std::thread> threads_;
  bool ending_ = false;
};

// The digest of one file being written. The writer tells it of every write; threads of the pool
// read what was written back from the file (from the page cache, where it still is) and hash
// it, so that a writer faster than the hash is never held up by it, and memory stays flat
// however far the hash falls behind.
class StreamDigest {
 public:
  static constexpr std::size_t kBlock = 1 << 18;
  static constexpr std::uint64_t kCountLines = ~std::uint64_t{0};

  // `fd`: the file, open for reading and writing from its start; the digest reads it through a
  // descriptor of its own.
  StreamDigest(DigestPool& pool, int fd);
  ~StreamDigest();  // abandons what is still to digest
  StreamDigest(const StreamDigest&) = delete;
  StreamDigest& operator=(const StreamDigest&) = delete;

  // `size` more bytes were written at the file's end; `lines`: the line ends among them where
  // the writer knows them, else kCountLines.
  void Wrote(std::size_t size, std::uint64_t lines = kCountLines);
  // Waits until everything written is digested; its digest. Raises IoFailure where the file
  // could not be read back.
  FileDigest Finish();

 private:
  friend class DigestPool;
  struct Range {
    std::size_t size;
    std::uint64_t lines;
  };
  void RunPending();  // on a pool thread
  void Digest(Range range, char* buffer);

  DigestPool& pool_;
  int fd_;
  struct Context;
  std::unique_ptr<Context> context_;
  std::uint64_t bytes_ = 0, lines_ = 0;  // digested
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Range> pending_;
  bool scheduled_ = false;  // a pool thread has it, or will
  bool abandoned_ = false;
  int error_ = 0;  // of a read that failed
};

}  // namespace varnel
