/*
 * Hashes files with OpenSSL's SHA-256 and counts their bytes and line ends, either while they are
 * written or in one pass over a finished file. A written range goes into its digest's own queue,
 * and the digest into the pool's; a pool thread then reads the range back and feeds it to the
 * hash. The digest's mutex guards the queue, flags and error, while the hash state and totals
 * belong to whichever thread is draining it. Finish comes after the last Wrote and closes the
 * hash, so it is called once.
 */
#include "core/outputs/digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/cleanup.h"
#include "core/failure.h"

namespace varnel {

namespace {

struct Sha256 {
  EVP_MD_CTX* context = nullptr;
  Sha256() : context(EVP_MD_CTX_new()) {
    if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
      throw std::runtime_error("SHA-256 is not available");
    }
  }
  ~Sha256() { EVP_MD_CTX_free(context); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const char* bytes, std::size_t size) {
    if (EVP_DigestUpdate(context, bytes, size) != 1) throw std::runtime_error("SHA-256 failed");
  }
  void Final(FileDigest& digest) {
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest.sha256.data(), &length) != 1 ||
        length != digest.sha256.size()) {
      throw std::runtime_error("SHA-256 failed");
    }
  }
};

// The line ends among `bytes`, sixteen bytes at a time where the processor compares them so: a
// loop over every byte would cost as much as the hash, which must keep up with the writer. Each
// lane counts its own matches (a match is -1) for up to 255 blocks, summed then in one step.
std::uint64_t LineEnds(const char* bytes, std::size_t size) {
  std::uint64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  while (i + 16 <= size) {
    __m128i lanes = _mm_setzero_si128();
    // The loop condition gives size >= 16, so size - 15 cannot wrap. With size 100 the bound is
    // 85: blocks start at 0 to 80, i ends at 96, and the last loop takes the remaining 4 bytes.
    const std::size_t end = std::min(size - 15, i + 255 * 16);
    for (; i < end; i += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, newline));
    }
    // Against zero this adds up the eight byte lanes of each half into a 64-bit sum, hence the two
    // halves added below.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i < size; ++i)
    count += bytes[i] == '\n';
  return count;
}

}  // namespace

struct StreamDigest::Context : Sha256 {};

std::string FileDigest::Sha256Hex() const {
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char b : sha256) {
    // High four bits first: byte 0xA7 gives "a7".
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

unsigned CoresAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may return 0 where the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

// ---- DigestPool ----

DigestPool::~DigestPool() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

// Lock order is the digest's mutex, then the pool's. Run lets go of the pool's before RunPending
// takes the digest's, so the two cannot deadlock.
void DigestPool::Schedule(StreamDigest& digest) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(&digest);
    if (threads_.empty()) {
      // A few: each hashes at about the rate a search writes, and the tables are written on a
      // thread of their own. They inherit the interrupts held and so never take one.
      const unsigned cores = std::max(2u, CoresAvailable());
      // One thread for 1 or 2 cores, 3 for 4 cores, 4 from 5 cores on.
      const unsigned count = std::min(4u, cores - 1);
      const HoldInterrupts held;
      for (unsigned i = 0; i < count; ++i)
        threads_.emplace_back([this] { Run(); });
    }
  }
  ready_.notify_one();
}

void DigestPool::Run() {
  for (;;) {
    StreamDigest* digest = nullptr;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      // An empty queue here means the pool is ending; digests still queued are served first.
      if (queue_.empty()) return;
      digest = queue_.front();
      queue_.pop_front();
    }
    digest->RunPending();
  }
}

// ---- StreamDigest ----

StreamDigest::StreamDigest(DigestPool& pool, int fd)
    : pool_(pool), fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), context_(std::make_unique<Context>()) {
  if (fd_ < 0) throw IoFailure(IoMessage(errno), errno, "write", "");
}

StreamDigest::~StreamDigest() {
  {
    std::unique_lock lock(mutex_);
    // RunPending looks at this between ranges, so a range already begun is still read to its end.
    abandoned_ = true;
    pending_.clear();
    // A pool thread that has it, or will, must be done with it first.
    changed_.wait(lock, [this] { return !scheduled_; });
  }
  ::close(fd_);
}

void StreamDigest::Wrote(std::size_t size, std::uint64_t lines) {
  if (size == 0) return;
  const std::lock_guard lock(mutex_);
  pending_.push_back({size, lines});
  // A digest is in the pool's queue at most once, so one thread at a time drains it and the ranges
  // are hashed in file order.
  if (!scheduled_) {
    scheduled_ = true;
    pool_.Schedule(*this);
  }
}

FileDigest StreamDigest::Finish() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !scheduled_; });
    if (error_ != 0) throw IoFailure(IoMessage(error_), error_, "read", "");
  }
  FileDigest digest{.bytes = bytes_, .lines = lines_};
  context_->Final(digest);
  return digest;
}

void StreamDigest::Digest(Range range, char* buffer) {
  std::uint64_t lines = 0;
  for (std::size_t left = range.size; left > 0;) {
    // The duplicated descriptor shares its file offset with the writer's, so the read names its
    // position, bytes_, and leaves that offset alone.
    const ssize_t n = ::pread(fd_, buffer, std::min(left, kBlock), static_cast<off_t>(bytes_));
    if (n < 0 && errno == EINTR) continue;
    // Reading 0 bytes means the file is shorter than Wrote was told; that is reported as EIO.
    if (n <= 0) throw IoFailure(IoMessage(n < 0 ? errno : EIO), n < 0 ? errno : EIO, "read", "");
    const auto size = static_cast<std::size_t>(n);
    context_->Update(buffer, size);
    if (range.lines == kCountLines) lines += LineEnds(buffer, size);
    bytes_ += size;
    left -= size;
  }
  lines_ += range.lines == kCountLines ? lines : range.lines;
}

void StreamDigest::RunPending() {
  // One buffer a pool thread, for whichever file it digests.
  thread_local const std::unique_ptr<char[]> buffer =
      std::make_unique_for_overwrite<char[]>(kBlock);
  std::unique_lock lock(mutex_);
  while (!pending_.empty() && !abandoned_ && error_ == 0) {
    const Range next = pending_.front();
    pending_.pop_front();
    // Unlocked while reading and hashing, so that Wrote can queue more meanwhile.
    lock.unlock();
    try {
      Digest(next, buffer.get());
    } catch (const IoFailure& failure) {
      lock.lock();
      error_ = failure.error();
      break;
    }
    lock.lock();
  }
  // Cleared under the same lock that found the queue empty: a later Wrote sees false and schedules
  // again, so no range is left behind. The notice is sent before unlocking because a waiting
  // destructor may then free the digest.
  scheduled_ = false;
  changed_.notify_all();
}

// ---- A file read again ----

FileDigest DigestOfFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the check below then
  // refuses what is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw IoFailure(IoMessage(errno), errno, "open", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw IoFailure(IoMessage(EACCES), EACCES, "open", path);
  }
  Sha256 sha;
  FileDigest digest;
  const auto block = std::make_unique_for_overwrite<char[]>(StreamDigest::kBlock);
  for (;;) {
    const ssize_t n = ::read(fd, block.get(), StreamDigest::kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may change errno.
      const int error = errno;
      ::close(fd);
      throw IoFailure(IoMessage(error), error, "read", path);
    }
    if (n == 0) break;
    const auto size = static_cast<std::size_t>(n);
    sha.Update(block.get(), size);
    digest.bytes += size;
    digest.lines += LineEnds(block.get(), size);
  }
  ::close(fd);
  sha.Final(digest);
  return digest;
}

}  // namespace varnel
