#include "core/cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace varnel {
namespace {

// Slots a signal handler can read without locks or allocation: a slot's path is written while
// it is claimed and read only while it is ready.
enum SlotState : int { kFree, kClaimed, kReady };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

// Every output of the largest pass and the lock, many times over.
std::array<Slot, 128> slots;

extern "C" void RemoveAndEnd(int signal) {
  for (Slot& slot : slots) {
    if (slot.state.load() == kReady) ::unlink(slot.path);
  }
  // Folders made for files, once the files in them are gone; one that holds others stays.
  for (Slot& slot : slots) {
    if (slot.state.load() == kReady) ::rmdir(slot.path);
  }
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

sigset_t Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&set, signal);
  return set;
}

}  // namespace

HoldInterrupts::HoldInterrupts() {
  const sigset_t set = Interrupts();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

HoldInterrupts::~HoldInterrupts() {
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
  struct sigaction action {};
  action.sa_handler = &RemoveAndEnd;
  // Every handled signal is held off while the files are removed.
  action.sa_mask = Interrupts();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace varnel
