#include "bench/window.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/mainwindow.h"
#include "bench/datagen.h"
#include "ui/logview.h"
#include "ui/mapwindow.h"
#include "ui/searchforms.h"
#include "ui/toolkit.h"

namespace varnel::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The world box, as typed into the window and given to varnel-cli.
constexpr const char* kName = "world";
// Edit names without their GHCN4LatLon prefix, which Search adds. The order must match kOptions:
// TimedCli pairs the two by index, so entry 1 gives "--min-lat -90".
constexpr std::pair<const char*, const char*> kBounds[] = {
    {"LatMaxEdit", "90"}, {"LatMinEdit", "-90"}, {"LonMaxEdit", "180"}, {"LonMinEdit", "-180"}};
constexpr const char* kOptions[] = {"--max-lat", "--min-lat", "--max-lon", "--min-lon"};

void EnsureApplication() {
  if (QApplication::instance()) return;
  // Offscreen, as the GUI tests run, unless a display is asked for.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "varnel_bench";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own globals may be gone by the time static objects are.
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // What the windows remember goes to a test location, never to the user's, and starts empty.
  QStandardPaths::setTestModeEnabled(true);
  QSettings().clear();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream buffers, so a failed write may show only at the flush; testing it also catches a
  // file that could not be opened.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Removes the files of an earlier world search, those starting with "world_v4.", and leaves the
// others, such as the ini files in the start-up directory.
void RemoveOutputs(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(std::string(kName) + "_v4.")) {
      fs::remove(entry.path());
    }
}

// `p` as one word of a shell command.
std::string ShellQuoted(const fs::path& p) {
  // Between single quotes a POSIX shell takes every character literally except the quote itself,
  // which has to close the word, stand escaped and open it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : p.string())
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The moments the log's view is painted with lines it did not show before: when a user sees
// the log move.
class LogPaints : public QObject {
 public:
  explicit LogPaints(ui::LogView* log) : log_(log) { log->viewport()->installEventFilter(this); }
  std::vector<Clock::time_point> times;

 protected:
  // A paint counts only if the line count changed since the last one recorded, so repaints for
  // exposure or scrolling don't hide a stall.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && log_->LineCount() != shown_) {
      shown_ = log_->LineCount();
      times.push_back(Clock::now());
    }
    // False lets the event go on to the view, which still has to paint itself.
    return false;
  }

 private:
  ui::LogView* log_;
  // Matches no line count, so the first paint seen is recorded.
  int shown_ = -1;
};

// Searches all descendants and raises when none has both the name and the type, so callers can use
// the result without a null check.
template <class T>
T* Find(const QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  if (!child) throw std::runtime_error(std::string("no ") + name);
  return child;
}

// The main window in a start-up directory whose GHCN4.ini names the dataset, and the
// precipitation directory where one is given.
class Window {
 public:
  Window(const fs::path& startup, const fs::path& data, const std::string& datasetString,
         const fs::path& precipitation = {}) {
    EnsureApplication();
    WriteFile(startup / "GHCN1.ini", "ghcn1\r\n");
    WriteFile(startup / "GHCN2.ini", "ghcn2\r\n");
    fs::create_directories(startup / "ghcn3");
    WriteFile(startup / "ghcn3/s.qcu.inv", "");
    WriteFile(startup / "GHCN3.ini", "ghcn3\r\ns\r\ns\r\ns\r\n");
    WriteFile(startup / "GHCN4.ini",
              data.string() + "\r\n" + datasetString + "\r\n" +
                  (precipitation.empty() ? "" : precipitation.string() + "\r\n"));
    ui::MessageBox::SetDefaultAnswer(QMessageBox::Ok);  // a box would wait for a user
    main_ = std::make_unique<app::TVarnelMainForm>(startup);
    main_->show();
    ThrowOnBox("start-up");
    log_ = Find<ui::LogView>(main_.get(), "ProgressMemo");
  }

  app::TVarnelMainForm& main() { return *main_; }

  // Runs the world box from its window; returns the seconds from the click on Search to the
  // window's closing and the longest time the log showed no new line meanwhile.
  std::pair<double, double> Search() {
    Find<QAction>(main_.get(), "GHCN4LatitudeMenuItem")->trigger();
    QWidget* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "GHCN4LatLonForm") form = w;
    if (!form) throw std::runtime_error("no GHCN4LatLonForm");
    Find<QLineEdit>(form, "GHCN4LatLonNameEdit")->setText(QString::fromLatin1(kName));
    for (const auto& [edit, value] : kBounds)
      Find<QLineEdit>(form, (std::string("GHCN4LatLon") + edit).c_str())
          ->setText(QString::fromLatin1(value));
    // Handles the events left from opening and filling the form, so that they don't fall into the
    // timed part.
    QApplication::processEvents();

    LogPaints paints(log_);
    const Clock::time_point start = Clock::now();
    Find<QPushButton>(form, "GHCN4LatLonSearchBtn")->click();
    QEventLoop loop;
    QTimer poll;
    // The form's disappearance marks the end of the search. Polling every millisecond makes the
    // measured end late by about that much, little against a whole search.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!form->isVisible()) loop.quit();
    });
    poll.start(1);
    if (form->isVisible()) loop.exec();
    const Clock::time_point end = Clock::now();
    ThrowOnBox("search");
    if (!log_->Text().contains("No more adjusted mean temperature data fit search criteria")) {
      throw std::runtime_error("the window's search did not run to its end");
    }

    // Start and end count as moments too, so waits before the first paint and after the last are
    // included. Paints at 0.2 and 0.9 s of a 1.0 s search give a gap of 0.7; with no paints the
    // gap is the whole search.
    std::vector<Clock::time_point> moments = {start};
    for (Clock::time_point t : paints.times)
      if (t > start && t < end) moments.push_back(t);
    moments.push_back(end);
    double gap = 0;
    for (std::size_t i = 1; i < moments.size(); ++i)
      gap = std::max(gap, std::chrono::duration<double>(moments[i] - moments[i - 1]).count());
    return {std::chrono::duration<double>(end - start).count(), gap};
  }

 private:
  // Raises with the text of the first box shown, since boxes are answered automatically and would
  // otherwise go unnoticed.
  void ThrowOnBox(const char* when) {
    for (const auto& box : ui::MessageBox::TakeShown())
      throw std::runtime_error(std::string(when) + ": " + box.text.toStdString());
  }

  std::unique_ptr<app::TVarnelMainForm> main_;
  ui::LogView* log_ = nullptr;
};

// Runs the same box as Window::Search in a separate process. The time includes starting the shell
// and the program; standard output is discarded so that no terminal slows it.
double TimedCli(const fs::path& out, const fs::path& data, const std::string& datasetString) {
  std::string command = ShellQuoted(VARNEL_CLI) + " ghcn4 box --name " + kName;
  for (std::size_t i = 0; i < std::size(kBounds); ++i)
    command += std::string(" ") + kOptions[i] + " " + kBounds[i].second;
  command += " --dir " + ShellQuoted(data) + " --tavg " + datasetString + " --output-dir " +
             ShellQuoted(out) + " > /dev/null";
  const Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts the paints of a widget.
class Paints : public QObject {
 public:
  explicit Paints(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// Opens the GHCN4 station map from its menu item; returns it once its map is painted.
ui::MapWindow* OpenMap(Window& window) {
  Find<QAction>(&window.main(), "GHCN4MapMenuItem")->trigger();
  ui::MapWindow* map = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "GHCN4MapForm") map = qobject_cast<ui::MapWindow*>(w);
  if (!map) throw std::runtime_error("no GHCN4MapForm");
  // The filter sees a paint before the canvas handles it, but the loop below tests the count only
  // after processEvents returns, when the painting is done.
  Paints paints(map->canvas());
  const Clock::time_point give = Clock::now() + std::chrono::seconds(10);
  while (paints.count == 0 && Clock::now() < give)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  if (paints.count == 0) throw std::runtime_error("the map was never painted");
  return map;
}

// The main window over GHCN4's temperature dataset `data`, or with `precipitation` over its
// precipitation directory alone, whose inventory its map then shows.
Window MapWindowOver(const fs::path& startup, const fs::path& data, bool precipitation) {
  if (precipitation) return Window(startup, {}, "", data);
  return Window(startup, data, GeneratorFor("ghcn4").datasetStrings.at(0));
}

}  // namespace

void RegisterMap(const std::string& prefix, std::function<fs::path()> dataset,
                 std::function<fs::path(const std::string&)> outputs, bool precipitation) {
  benchmark::RegisterBenchmark(
      (prefix + "MapReady").c_str(),
      [dataset, outputs, precipitation](benchmark::State& state) {
        const fs::path data = dataset();
        const fs::path startup = outputs("map-window");
        double total = 0;
        std::size_t stations = 0;
        for (auto _ : state) {
          // A main window of its own each time, made before the clock starts: the map is made
          // on its first opening.
          Window window = MapWindowOver(startup, data, precipitation);
          QApplication::processEvents();
          const Clock::time_point start = Clock::now();
          ui::MapWindow* map = OpenMap(window);
          const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
          state.SetIterationTime(seconds);
          total += seconds;
          stations = map->stations().size();
        }
        state.counters["stations"] = static_cast<double>(stations);
        state.counters["ready_ms"] = total / static_cast<double>(state.iterations()) * 1000;
        state.counters["target_ms"] = 300;
      })
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  // A whole repaint at 1920 x 1080 with the land and the borders: before each, the view moves
  // a pixel, so that nothing drawn before serves. Argument: the view, 0 the whole world as large
  // as it fits, 1 zoomed out as far as the map goes (the world three times over), 2 zoomed in on
  // Europe past the coarse outlines' detail, the finer land and borders drawn.
  benchmark::RegisterBenchmark(
      (prefix + "MapRepaint").c_str(),
      [dataset, outputs, precipitation](benchmark::State& state) {
        const fs::path data = dataset();
        const fs::path startup = outputs("map-window");
        {
          Window window = MapWindowOver(startup, data, precipitation);
          ui::MapWindow* map = OpenMap(window);
          ui::MapCanvas* canvas = map->canvas();
          canvas->setFixedSize(1920, 1080);
          map->adjustSize();
          QApplication::processEvents();
          canvas->WholeWorld();
          if (state.range(0) == 1) canvas->scene().scale /= 2;
          if (state.range(0) == 2) {
            canvas->CenterOn(10, 48, 20);
            // The finer outlines are read beside the window: the view waits for them.
            const Clock::time_point give = Clock::now() + std::chrono::seconds(20);
            while (!canvas->scene().fineLayers && Clock::now() < give)
              QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!canvas->scene().fineLayers) throw std::runtime_error("no finer outlines");
          }
          double total = 0;
          for (auto _ : state) {
            canvas->scene().centerLon += 1 / canvas->scene().scale;
            const Clock::time_point start = Clock::now();
            canvas->repaint();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            state.SetIterationTime(seconds);
            total += seconds;
          }
          state.counters["stations"] = static_cast<double>(map->stations().size());
          state.counters["paint_ms"] = total / static_cast<double>(state.iterations()) * 1000;
          state.counters["target_ms"] = 16;
        }
      })
      ->DenseRange(0, 2)
      ->UseManualTime()
      ->Iterations(50)
      ->Unit(benchmark::kMillisecond);
}

void RegisterWindowVsCli(std::function<fs::path()> dataset,
                         std::function<fs::path(const std::string&)> outputs) {
  benchmark::RegisterBenchmark(
      "WindowVsCli",
      [dataset, outputs](benchmark::State& state) {
        const fs::path data = dataset();
        const std::string datasetString = GeneratorFor("ghcn4").datasetStrings.at(0);
        const fs::path cliOut = outputs("window-vs-cli-cli");
        const fs::path startup = outputs("window-vs-cli-window");
        double windowSeconds = 0, cliSeconds = 0, gap = 0;
        {
          // One window serves all iterations, so its start-up is in neither time. It is gone
          // before the final clean-up of its directory.
          Window window(startup, data, datasetString);
          for (auto _ : state) {
            // Old outputs are removed outside both timed parts, so each search starts without the
            // files of the one before.
            RemoveOutputs(cliOut);
            cliSeconds += TimedCli(cliOut, data, datasetString);
            RemoveOutputs(startup);
            const auto [seconds, longest] = window.Search();
            windowSeconds += seconds;
            // The worst gap of all runs, not a mean: one long stall is what a user would notice.
            gap = std::max(gap, longest);
            state.SetIterationTime(seconds);
          }
        }
        RemoveOutputs(cliOut);
        RemoveOutputs(startup);
        // A ratio of total times, above 1 when the window is slower: 6 s against 5 s gives 1.20.
        const double ratio = windowSeconds / cliSeconds;
        const double n = static_cast<double>(state.iterations());
        state.counters["window_s"] = windowSeconds / n;
        state.counters["cli_s"] = cliSeconds / n;
        state.counters["ratio"] = ratio;
        state.counters["gap_ms"] = gap * 1000;
        std::printf("window/cli = %.2f, longest log gap = %.0f ms\n", ratio, gap * 1000);
        std::fflush(stdout);
      })
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace varnel::bench
