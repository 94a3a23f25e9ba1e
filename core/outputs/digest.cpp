#include "core/outputs/digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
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
// loop over every byte would cost as much as the hash, which must keep up with the writer.
std::uint64_t LineEnds(const char* bytes, std::size_t size) {
  std::uint64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, newline)));
    count += static_cast<std::uint64_t>(std::popcount(mask));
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
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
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

void DigestPool::Schedule(StreamDigest& digest) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(&digest);
    if (threads_.empty()) {
      // A few: each hashes at about the rate a search writes, and the tables are written on a
      // thread of their own. They inherit the interrupts held and so never take one.
      const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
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
      if (queue_.empty()) return;
      digest = queue_.front();
      queue_.pop_front();
    }
    digest->RunPending();
  }
}

// ---- StreamDigest ----

StreamDigest::StreamDigest(DigestPool& pool) : pool_(pool), context_(std::make_unique<Context>()) {}

StreamDigest::~StreamDigest() {
  std::unique_lock lock(mutex_);
  abandoned_ = true;
  pending_.clear();
  // A pool thread that has it, or will, must be done with it first.
  changed_.wait(lock, [this] { return !scheduled_; });
}

std::unique_ptr<char[]> StreamDigest::Buffer() {
  {
    const std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      std::unique_ptr<char[]> buffer = std::move(spare_.back());
      spare_.pop_back();
      return buffer;
    }
    ++buffers_;
  }
  return std::make_unique_for_overwrite<char[]>(kBlock);
}

std::unique_ptr<char[]> StreamDigest::Add(std::unique_ptr<char[]> block, std::size_t size) {
  if (size == 0) return block;
  std::unique_lock lock(mutex_);
  pending_.push_back({std::move(block), size});
  if (!scheduled_) {
    scheduled_ = true;
    pool_.Schedule(*this);
  }
  if (spare_.empty() && buffers_ < kBuffers) {
    ++buffers_;
    lock.unlock();
    return std::make_unique_for_overwrite<char[]>(kBlock);
  }
  changed_.wait(lock, [this] { return !spare_.empty(); });
  std::unique_ptr<char[]> next = std::move(spare_.back());
  spare_.pop_back();
  return next;
}

void StreamDigest::AddNow(const char* bytes, std::size_t size) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !scheduled_; });
  lock.unlock();
  Digest(bytes, size);
}

FileDigest StreamDigest::Finish() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !scheduled_; });
  }
  FileDigest digest{.bytes = bytes_, .lines = lines_};
  context_->Final(digest);
  return digest;
}

void StreamDigest::Digest(const char* bytes, std::size_t size) {
  context_->Update(bytes, size);
  bytes_ += size;
  lines_ += LineEnds(bytes, size);
}

void StreamDigest::RunPending() {
  std::unique_lock lock(mutex_);
  while (!pending_.empty() && !abandoned_) {
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    Digest(next.block.get(), next.size);
    lock.lock();
    spare_.push_back(std::move(next.block));
    changed_.notify_all();
  }
  scheduled_ = false;
  changed_.notify_all();
}

// ---- A file read again ----

FileDigest DigestOfFile(const std::string& path) {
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
