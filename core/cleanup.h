#pragma once
// Files that must not outlive the run that made them: the hidden temporary files of outputs
// being written and the lock of the running search. An interrupted process removes them before
// it ends.
#include <signal.h>

#include <string>

namespace varnel {

// Keeps `path` to be removed if the process is interrupted (a folder once the files kept in it
// are removed, if it is then empty); returns a ticket for
// ForgetCleanup, or -1 when the list is full (the file is then left to the next run of its
// search, which removes stale temporary files of its name).
int RemoveOnInterrupt(const std::string& path);
void ForgetCleanup(int ticket);

// Holds SIGINT, SIGTERM and SIGHUP off the calling thread for its life: around making a file and
// keeping it above, and around putting it in place and forgetting it. A signal sent to the
// process meanwhile waits, unless a thread that does not hold it takes it. The threads core
// starts (the tables' writer, the map's reader) inherit the interrupts held when they start and
// never take one, so in a program without threads of its own, as varnel-cli, an interrupt never
// falls between the two. Another thread (the GUI's window) may take one there; a temporary file
// then left is removed by the next run of its search.
class HoldInterrupts {
 public:
  HoldInterrupts();
  ~HoldInterrupts();
  HoldInterrupts(const HoldInterrupts&) = delete;
  HoldInterrupts& operator=(const HoldInterrupts&) = delete;

 private:
  sigset_t previous_;
};

// SIGINT, SIGTERM and SIGHUP remove every file kept above, then end the process by the same
// signal (a shell reports 128 + the signal). SIGXFSZ is ignored, so that a file-size limit
// fails the write that meets it, which is reported as any failed write is.
void InstallSignalCleanup();

}  // namespace varnel
