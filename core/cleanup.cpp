#include "core/cleanup.h"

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
};

// Every file of the largest set and the lock, many times over: a set's files are kept until it
// is put in place.
std::array<Slot, 512> slots;

void RemoveKept() {
  for (Slot& slot : slots) {
    if (slot.state.load() == kReady) ::unlink(slot.path);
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

int RemoveOnInterrupt(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(kReady);
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetCleanup(int ticket) {
  if (ticket < 0) return;
  slots[static_cast<std::size_t>(ticket)].state.store(kFree);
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
