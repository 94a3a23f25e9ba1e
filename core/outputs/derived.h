#pragma once
// The files a search makes from its own outputs once they are written (the paired tables, the
// netCDF files): each on a thread beside the passes that follow, so that they cost the search
// as little time as the machine allows.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel {

class DerivedWork {
 public:
  // `stop`: set by another thread to end the search (see SearchEnvironment::stop), or null.
  explicit DerivedWork(const std::atomic<bool>* stop) : stop_(stop) {}
  // Asks what runs to stop and waits for it, without raising: for a search that ends by a
  // failure.
  ~DerivedWork();
  DerivedWork(const DerivedWork&) = delete;
  DerivedWork& operator=(const DerivedWork&) = delete;

  // Runs `job` on a thread of its own.
  void Start(std::function<void()> job);
  // Waits for every job; raises the first failure.
  void Finish();

  // Whether the jobs are to end, raising SearchStopped, at their next station.
  bool Stopped() const {
    return ending_.load(std::memory_order_relaxed) ||
           (stop_ && stop_->load(std::memory_order_relaxed));
  }

 private:
  void Record(std::exception_ptr failure);
  const std::atomic<bool>* stop_;
  std::atomic<bool> ending_ = false;
  std::mutex mutex_;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace varnel
