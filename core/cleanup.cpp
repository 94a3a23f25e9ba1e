#include "core/cleanup.h"

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <shared_mutex>
#include <thread>

namespace varnel {
namespace {

// Slots the cleanup can read without locks or allocation: a slot's path is written while it is
// claimed and read only while it is ready.
enum SlotState : int { kFree, kClaimed, kReady };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
  // Of a folder whose files beginning with it are all to go: empty for a single path.
  char prefix[NAME_MAX + 1];
};

// Every file of the largest set and the lock, many times over: a set's files are kept until it
// is put in place. An import of more files keeps their folders' hidden names as one slot each.
std::array<Slot, 512> slots;
std::atomic<std::size_t> claimed{0};  // so that a full list is known without a look at each slot

// Removes the files of `folder` whose names begin with `prefix`.
void RemoveBeginning(const char* folder, const char* prefix) {
  DIR* dir = ::opendir(folder);
  if (!dir) return;
  const std::size_t length = std::strlen(prefix);
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix, length) == 0)
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

void RemoveKept() {
  for (Slot& slot : slots) {
    if (slot.state.load() != kReady) continue;
    if (slot.prefix[0] != '\0') {
      RemoveBeginning(slot.path, slot.prefix);
    } else {
      ::unlink(slot.path);
    }
  }
  // Folders made for files, once the files in them are gone; one that holds others stays, and so
  // does one whose hidden files alone were kept.
  for (Slot& slot : slots) {
    if (slot.state.load() == kReady && slot.prefix[0] == '\0') ::rmdir(slot.path);
  }
}

sigset_t Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&set, signal);
  return set;
}

// Held shared by every section that holds interrupts, and whole by the cleanup of one.
std::shared_mutex& Gate() {
  static std::shared_mutex gate;
  return gate;
}

thread_local int held = 0;  // the sections of this thread: only the outermost takes the gate

}  // namespace

HoldInterrupts::HoldInterrupts() {
  const sigset_t set = Interrupts();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  if (held++ == 0) Gate().lock_shared();
}

HoldInterrupts::~HoldInterrupts() {
  if (--held == 0) Gate().unlock_shared();
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

namespace {

int Keep(const std::string& path, const std::string& prefix) {
  if (path.size() >= PATH_MAX || prefix.size() > NAME_MAX) return -1;
  if (claimed.load() >= slots.size()) return -1;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
    ++claimed;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    std::memcpy(slots[i].prefix, prefix.c_str(), prefix.size() + 1);
    slots[i].state.store(kReady);
    return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int RemoveOnInterrupt(const std::string& path) {
  return Keep(path, {});
}

int RemoveAllOnInterrupt(const std::string& folder, const std::string& prefix) {
  return prefix.empty() ? -1 : Keep(folder, prefix);
}

void ForgetCleanup(int ticket) {
  if (ticket < 0) return;
  slots[static_cast<std::size_t>(ticket)].state.store(kFree);
  --claimed;
}

void InstallSignalCleanup() {
  sigset_t taken;
  sigemptyset(&taken);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaddset(&taken, signal);
  }
  // Held off this thread and so off every thread it starts from now on.
  ::pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  std::thread([taken] {
    for (;;) {
      int signal = 0;
      if (::sigwait(&taken, &signal) != 0) continue;
      // No section is under way while this holds the gate, nor begins: every file kept is a
      // file to remove, and a set being put in place is whole first.
      Gate().lock();
      RemoveKept();
      std::signal(signal, SIG_DFL);
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
      ::raise(signal);
    }
  }).detach();
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace varnel
