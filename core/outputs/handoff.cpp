#include "core/outputs/handoff.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/cleanup.h"

namespace varnel {
namespace {

constexpr std::size_t kBuffer = 1 << 18;  // of texts handed over at a time
constexpr std::size_t kMostQueued = 4;
constexpr std::uint32_t kAbsent = ~std::uint32_t{0};

// Texts handed over at a time: the lengths of a pair, then its bytes, and so on, in the first
// `used` bytes of a buffer kept at its size, which texts are copied into without a check each.
struct Texts {
  std::string bytes;
  std::size_t used = 0;
};

}  // namespace

struct Handoff::Shared {
  std::function<void(std::string_view, std::string_view)> take;
  std::function<void()> close;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Texts> queued;
  std::vector<Texts> spare;
  Texts filling;
  bool finished = false;  // nothing more comes
  bool ending = false;    // stop at once
  std::exception_ptr failure;
  std::thread thread;

  void Run();
};

Handoff::Handoff(std::function<void(std::string_view, std::string_view)> take,
                 std::function<void()> close)
    : shared_(std::make_unique<Shared>()) {
  shared_->take = std::move(take);
  shared_->close = std::move(close);
  shared_->filling.bytes.resize(kBuffer);
  // The thread inherits the interrupts held and so never takes one (see HoldInterrupts).
  const HoldInterrupts held;
  shared_->thread = std::thread([shared = shared_.get()] { shared->Run(); });
}

Handoff::~Handoff() {
  if (!shared_->thread.joinable()) return;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->ending = true;
  }
  shared_->changed.notify_all();
  shared_->thread.join();
}

void Handoff::Add(std::string_view first, std::string_view second) {
  const std::uint32_t lengths[2] = {
      static_cast<std::uint32_t>(first.size()),
      second.data() ? static_cast<std::uint32_t>(second.size()) : kAbsent};
  const std::size_t size = sizeof lengths + first.size() + second.size();
  Texts* b = &shared_->filling;
  if (b->used + size > b->bytes.size()) {
    if (b->used > 0) HandOver();
    b = &shared_->filling;
    if (size > b->bytes.size()) b->bytes.resize(size);  // a pair longer than a buffer
  }
  char* p = b->bytes.data() + b->used;
  std::memcpy(p, lengths, sizeof lengths);
  p += sizeof lengths;
  // An empty view may point nowhere, which a copy may not be given.
  if (!first.empty()) std::memcpy(p, first.data(), first.size());
  if (!second.empty()) std::memcpy(p + first.size(), second.data(), second.size());
  b->used += size;
}

void Handoff::HandOver() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&s] { return s.queued.size() < kMostQueued || s.failure; });
  if (s.failure) std::rethrow_exception(s.failure);
  s.queued.push_back(std::move(s.filling));
  if (!s.spare.empty()) {
    s.filling = std::move(s.spare.back());
    s.spare.pop_back();
  } else {
    s.filling = Texts{};
  }
  lock.unlock();
  s.filling.used = 0;
  if (s.filling.bytes.size() < kBuffer) s.filling.bytes.resize(kBuffer);
  s.changed.notify_all();
}

void Handoff::Shared::Run() {
  try {
    for (;;) {
      Texts texts;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return ending || finished || !queued.empty(); });
        if (ending) return;
        if (queued.empty()) break;  // finished, and all taken
        texts = std::move(queued.front());
        queued.pop_front();
      }
      changed.notify_all();  // room for the next
      const char* bytes = texts.bytes.data();
      for (std::size_t at = 0; at < texts.used;) {
        std::uint32_t lengths[2];
        std::memcpy(lengths, bytes + at, sizeof lengths);
        at += sizeof lengths;
        const std::string_view first(bytes + at, lengths[0]);
        at += lengths[0];
        std::string_view second;
        if (lengths[1] != kAbsent) {
          second = std::string_view(bytes + at, lengths[1]);
          at += lengths[1];
        }
        take(first, second);
      }
      const std::lock_guard lock(mutex);
      spare.push_back(std::move(texts));
    }
    close();
  } catch (...) {
    const std::lock_guard lock(mutex);
    failure = std::current_exception();
  }
  changed.notify_all();
}

void Handoff::Finish() {
  Shared& s = *shared_;
  if (s.filling.used > 0) HandOver();
  {
    const std::lock_guard lock(s.mutex);
    s.finished = true;
  }
  s.changed.notify_all();
  s.thread.join();
  if (s.failure) std::rethrow_exception(s.failure);
}

}  // namespace varnel
