#pragma once
// Files that must not outlive the run that made them: the hidden temporary files of outputs
// being written and the lock of the running search. An interrupted process removes them before
// it ends, but never while a set of files is being put in place.
#include <signal.h>

#include <string>

namespace varnel {

// Keeps `path` to be removed if the process is interrupted; returns a ticket for
// ForgetCleanup, or -1 when the list is full (the file is then left to the next run of its
// search, which removes stale temporary files of its name).
int RemoveOnInterrupt(const std::string& path);
void ForgetCleanup(int ticket);

// A section during which SIGINT, SIGTERM and SIGHUP wait: around making a file and keeping it
// above, around putting it in place and forgetting it, and around putting a whole set of files
// in place. The cleanup of an interrupt (see InstallSignalCleanup) waits until no thread is in
// such a section, so that it never falls between the two steps of one, on any thread. Sections
// may nest on one thread. The interrupts are also held off the calling thread itself, and off the
// threads it starts meanwhile, which inherit them (the tables' writer, the digests, the map's
// reader).
class HoldInterrupts {
 public:
  HoldInterrupts();
  ~HoldInterrupts();
  HoldInterrupts(const HoldInterrupts&) = delete;
  HoldInterrupts& operator=(const HoldInterrupts&) = delete;

 private:
  sigset_t previous_;
};

// To be called first in main, before any thread is started: SIGINT, SIGTERM and SIGHUP are then
// held off every thread of the process and taken by one thread of their own, which waits for
// the sections above to end, removes every file kept above, and ends the process by the same
// signal (a shell reports 128 + the signal). A signal ignored when the program started (nohup,
// a background job) stays ignored. SIGXFSZ is ignored, so that a file-size limit fails the write
// that meets it, which is reported as any failed write is.
void InstallSignalCleanup();

}  // namespace varnel
