#include "ui/searchrun.h"

#include <stdexcept>
#include <utility>

namespace varnel::ui {
namespace {

// The tests' gate; a run without one pays a relaxed load per line.
std::atomic<bool> gateSet{false};
std::mutex gateMutex;
std::function<void(std::string_view)> gate;

void PassGate(std::string_view line) {
  if (!gateSet.load(std::memory_order_relaxed)) return;
  std::function<void(std::string_view)> held;
  {
    const std::lock_guard lock(gateMutex);
    held = gate;
  }
  if (held) held(line);
}

}  // namespace

// The worker's side of the log: a line costs an append under the lock, whatever the log
// widget does with it later.
class SearchRun::Lines : public ProgressLog {
 public:
  explicit Lines(SearchRun& run) : run_(run) {}
  void AddLine(std::string_view line) override {
    PassGate(line);
    const std::lock_guard lock(run_.mutex_);
    run_.pending_.append(line);
    run_.pending_ += '\n';
  }

 private:
  SearchRun& run_;
};

SearchRun::SearchRun(std::function<void(const QString& lines)> show) : show_(std::move(show)) {
  timer_.setInterval(kBatchMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &SearchRun::Show);
}

SearchRun::~SearchRun() {
  if (!worker_.joinable()) return;
  stop_ = true;
  worker_.join();
}

void SearchRun::SetLineGate(std::function<void(std::string_view line)> lineGate) {
  const std::lock_guard lock(gateMutex);
  gateSet = static_cast<bool>(lineGate);
  gate = std::move(lineGate);
}

void SearchRun::Start(Work work, Done done) {
  if (running_) throw std::logic_error("a search is already running");
  stop_ = false;
  running_ = true;
  const unsigned run = ++runs_;
  done_ = std::move(done);
  failure_ = nullptr;
  timer_.start();
  worker_ = std::thread([this, run, work = std::move(work)] {
    Lines log(*this);
    std::exception_ptr failure;
    try {
      work(log, &stop_);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      failure_ = failure;
    }
    // Queued to this object: dropped if it is gone by then.
    QMetaObject::invokeMethod(
        this, [this, run] { Ended(run); }, Qt::QueuedConnection);
  });
}

void SearchRun::StopAndWait() {
  if (!running_) return;
  stop_ = true;
  worker_.join();
  Finish();
}

void SearchRun::Show() {
  std::string lines;
  {
    const std::lock_guard lock(mutex_);
    lines.swap(pending_);
  }
  if (lines.empty()) return;
  lines.pop_back();  // the last line's '\n'
  show_(QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size())));
}

void SearchRun::Ended(unsigned run) {
  if (!running_ || run != runs_) return;  // StopAndWait has finished it
  worker_.join();
  Finish();
}

void SearchRun::Finish() {
  timer_.stop();
  Show();
  running_ = false;
  std::exception_ptr failure;
  {
    const std::lock_guard lock(mutex_);
    failure = std::exchange(failure_, nullptr);
  }
  if (Done done = std::exchange(done_, nullptr)) done(failure);
}

}  // namespace varnel::ui
