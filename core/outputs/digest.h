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

// The digest of one file being written. The writer hands it every block it has written and
// takes another to fill: a few blocks are out at a time, enough for the writer to run ahead of
// the hash for a while and few enough for memory to stay flat however large the file.
class StreamDigest {
 public:
  static constexpr std::size_t kBlock = 1 << 18;
  static constexpr int kBuffers = 4;

  explicit StreamDigest(DigestPool& pool);
  ~StreamDigest();  // abandons what is still to digest
  StreamDigest(const StreamDigest&) = delete;
  StreamDigest& operator=(const StreamDigest&) = delete;

  // A buffer of kBlock bytes to fill.
  std::unique_ptr<char[]> Buffer();
  // Takes the first `size` bytes of `block`, written out, and returns a buffer to fill next,
  // waiting while all the others are being digested.
  std::unique_ptr<char[]> Add(std::unique_ptr<char[]> block, std::size_t size);
  // `bytes` written at once from the caller's memory, digested before it returns.
  void AddNow(const char* bytes, std::size_t size);
  // Waits for the blocks still to digest; the digest of everything added.
  FileDigest Finish();

 private:
  friend class DigestPool;
  struct Pending {
    std::unique_ptr<char[]> block;
    std::size_t size;
  };
  void Digest(const char* bytes, std::size_t size);  // on one thread at a time
  void RunPending();                                 // on a pool thread

  DigestPool& pool_;
  struct Context;
  std::unique_ptr<Context> context_;
  std::uint64_t bytes_ = 0, lines_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Pending> pending_;
  std::vector<std::unique_ptr<char[]>> spare_;
  int buffers_ = 0;         // made for this file
  bool scheduled_ = false;  // a pool thread has it, or will
  bool abandoned_ = false;
};

}  // namespace varnel
