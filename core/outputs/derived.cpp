/*
 * Runs each job on its own thread and keeps the first exception under the mutex until Finish has
 * joined them all and raises it.
 */
#include "core/outputs/derived.h"

#include "core/cleanup.h"

namespace varnel {

DerivedWork::~DerivedWork() {
  // Set before the joins, so that jobs polling Stopped() end early.
  ending_ = true;
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
}

void DerivedWork::Record(std::exception_ptr failure) {
  const std::lock_guard lock(mutex_);
  if (!failure_) failure_ = std::move(failure);
}

void DerivedWork::Start(std::function<void()> job) {
  // The threads inherit the interrupts held and so never take one (see HoldInterrupts).
  const HoldInterrupts held;
  threads_.emplace_back([this, job = std::move(job)] {
    try {
      job();
    } catch (...) {
      // An exception leaving the thread's function would terminate the program.
      Record(std::current_exception());
    }
  });
}

void DerivedWork::Finish() {
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
  threads_.clear();
  const std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace varnel
