#pragma once
// A search run on a worker thread, so that the windows stay alive while it lasts: its progress
// lines reach the log in batches as they come, and it can be stopped at its next line.
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/log.h"

namespace varnel::ui {

class SearchRun : public QObject {
 public:
  // The whole run: one call into the core, which logs to `log` and ends at its next line once
  // `stop` is set. Everything it needs is its own: it runs beside the user interface.
  using Work = std::function<void(ProgressLog& log, const std::atomic<bool>* stop)>;
  // Called on this thread once every line of the run is shown: null when the run went to its
  // end, else what ended it.
  using Done = std::function<void(std::exception_ptr failure)>;

  // Lines go to `show` a batch at a time, separated by '\n'.
  explicit SearchRun(std::function<void(const QString& lines)> show);
  // Stops a run that is still going and waits for it, without calling its `done`.
  ~SearchRun() override;
  SearchRun(const SearchRun&) = delete;
  SearchRun& operator=(const SearchRun&) = delete;

  // The longest the log waits for lines that have come.
  static constexpr int kBatchMilliseconds = 50;

  // Said to a user who asks for a second run while one is going.
  static inline const QString kRunningText =
      QStringLiteral("A search is running: wait for it to end, or stop it.");

  // Starts `work` on the worker; one run at a time.
  void Start(Work work, Done done);
  bool Running() const { return running_; }
  // Asks the run to end at its next line; `done` follows with SearchStopped.
  void Stop() { stop_ = true; }
  // Whether the run going has been asked to stop; on any thread.
  bool StopAsked() const { return stop_; }
  // Stops the run and waits for it: its `done` has run when this returns.
  void StopAndWait();

  // For tests: called on the worker with each line before it goes to the log; it may hold the
  // run there. Empty: none.
  static void SetLineGate(std::function<void(std::string_view line)> gate);

 private:
  class Lines;
  void Show();               // hands the lines gathered so far to the log
  void Ended(unsigned run);  // the worker of that run has returned
  void Finish();             // after the worker: the last lines, then `done`

  std::function<void(const QString&)> show_;
  QTimer timer_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
  unsigned runs_ = 0;  // counts the runs started
  Done done_;
  std::mutex mutex_;  // guards the two below, which the worker fills
  std::string pending_;
  std::exception_ptr failure_;
};

}  // namespace varnel::ui
