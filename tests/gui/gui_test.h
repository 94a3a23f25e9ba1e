#pragma once
// What the GUI tests share: a fresh start-up directory per test (dir(), which each test gives its
// main window) and message boxes answered without being shown.
#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/testing.h"
#include "support/versions.h"
#include "ui/logview.h"
#include "ui/searchforms.h"
#include "ui/searchrun.h"
#include "ui/toolkit.h"

// Readable failure messages for the Qt values the tests compare.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QSize& s, std::ostream* os) {
  *os << s.width() << " x " << s.height();
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
  *os << p.x() << ", " << p.y();
}
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}
inline void PrintTo(const QColor& c, std::ostream* os) {
  *os << c.name().toStdString();
}

namespace varnel::testing {

// Message boxes answered OK unless a test queues other answers; the seams and the default locale
// are as they were before each test, whatever the test left behind.
class GuiTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ui::MessageBox::Reset();
    ui::MessageBox::SetDefaultAnswer(QMessageBox::Ok);
    ui::FileDialog::Reset();
    // The program's preferences as on a first start, kept in the test's own directory: tests
    // run side by side in processes of their own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir().string()));
    QSettings().clear();
  }
  void TearDown() override {
    ui::MessageBox::Reset();
    ui::FileDialog::Reset();
    QLocale::setDefault(locale_);
    TempDirTest::TearDown();
  }

  const QLocale locale_;

  // The texts of the boxes answered since the last call.
  static std::vector<QString> BoxTexts() {
    std::vector<QString> texts;
    for (const auto& box : ui::MessageBox::TakeShown())
      texts.push_back(box.text);
    return texts;
  }

  // Settings files naming the directories g1, g2 and data3, with the GHCN3 strings tavg, tmax
  // and tmin, and the three GHCN3 inventories in data3.
  void WriteStartup() {
    WriteBytes(dir() / "GHCN1.ini", JoinLines({"g1"}));
    WriteBytes(dir() / "GHCN2.ini", JoinLines({"g2"}));
    WriteBytes(dir() / "GHCN3.ini", JoinLines({"data3", "tavg", "tmax", "tmin"}));
    std::filesystem::create_directory(dir() / "data3");
    for (const char* stem : {"tavg", "tmax", "tmin"})
      WriteBytes(dir() / "data3" / (std::string(stem) + ".qcu.inv"),
                 std::string(stem) + " line 1\nline 2\n");
  }
};

// What a version adds to the main window's menus: its Search menu's caption, the items of the
// Inventories menu with the copies they open, and its help item with its document.
struct VersionMenus {
  std::string_view version;
  const char* searchCaption;
  struct Document {
    const char* item;
    const char* caption;
    const char* file;
  };
  std::vector<Document> inventories;
  Document help;
};

inline const VersionMenus kVersionMenus[] = {
    {"GHCN1",
     "Search GHCN&1",
     {{"GHCN1MPRMenuItem", "&1 GHCN1 Precipitation Site Inventory", "precip_statinv.txt"},
      {"GHCN1SEAMenuItem", "&2 GHCN1 Sea-Level Pressure Site Inventory", "press_sea_statinv.txt"},
      {"GHCN1STAMenuItem", "&3 GHCN1 Station Pressure Site Inventory", "press_sta_statinv.txt"},
      {"GHCN1MMTMenuItem", "&4 GHCN1Temperature Site Inventory", "temp_statinv.txt"}},
     {"GHCN1HelpMenuItem", "GHCN Version &1 Help", "GHCN1.html"}},
    {"GHCN2",
     "Search GHCN&2",
     {{"GHCN2MPRMenuItem", "&5 GHCN2 Precipitation Site Inventory", "v2_prcp_inv.txt"},
      {"GHCN2ADJMenuItem", "&6 GHCN2 Adjusted Precipitation Site Inventory", "v2_prcp_adj_inv.txt"},
      {"GHCN2SLPMenuItem", "&7 GHCN2 Sea-Level Pressure Site Inventory", "v2_slp_inv.txt"},
      {"GHCN2MMTMenuItem", "&8 GHCN2 Temperature Site Inventory", "v2_temperature_inv.txt"}},
     {"GHCN2HelpMenuItem", "GHCN Version &2 Help", "GHCN2.html"}},
    {"GHCN3",
     "Search GHCN&3",
     {{"GHCN3TAVGUMenuItem", "&9 GHCN3 Mean Temperature Site Inventory", "ghcnm_v3_tavg_inv.txt"},
      {"GHCN3TMAXUMenuItem", "10 GHCN3 Ma&ximum Temperature Site Inventory",
       "ghcnm_v3_tmax_inv.txt"},
      {"GHCN3TMINUMenuItem", "11 GHCN3 Mi&nimum Temperature Site Inventory",
       "ghcnm_v3_tmin_inv.txt"}},
     {"GHCN3HelpMenuItem", "GHCN Version &3 Help", "GHCN3.html"}},
    {"GHCN4",
     "Search GHCN&4",
     {{"GHCN4TAVGUMenuItem", "12 GHCN4 &Mean Temperature Site Inventory", "ghcnm_v4_tavg_inv.txt"},
      {"GHCN4PRCPMenuItem", "13 GHCN4 &Precipitation Site Inventory", "ghcnm_v4_prcp_inv.txt"}},
     {"GHCN4HelpMenuItem", "GHCN Version &4 Help", "GHCN4.html"}},
};

// The windows' serif face: Times New Roman, or Liberation Serif of fonts-liberation, which the
// package depends on, with the same letter widths. A test whose geometry needs it fails without
// it, saying how to install it.
inline ::testing::AssertionResult SerifFacePresent() {
  const QString family = QFontInfo(QFont(QStringLiteral("Times New Roman"))).family();
  if (family == "Liberation Serif" || family == "Times New Roman")
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the windows' serif face is missing (Times New Roman is drawn in "
         << family.toStdString()
         << "): install the package fonts-liberation, for example with scripts/deps.sh fonts";
}

// The registered versions' names as object names begin: "GHCN2".
inline QString VersionPrefix(const RegisteredVersion& row) {
  return QString::fromLatin1(row.version.name.data(),
                             static_cast<qsizetype>(row.version.name.size()));
}

inline QString ErrorReport(const char* message) {
  return ui::ErrorReportText(message);
}

template <class T>
T* Child(const QObject* parent, const QString& name) {
  T* child = parent->findChild<T*>(name);
  if (!child) ADD_FAILURE() << "no " << name.toStdString();
  return child;
}

// The search window a menu item opened, once it exists: "GHCN2CountryMenuItem" opens the
// window named GHCN2CountryForm, "GHCN2LatitudeMenuItem" the one named GHCN2LatLonForm.
inline ui::SearchForm* FormOf(QString menuItem) {
  menuItem.replace("LatitudeMenuItem", "LatLonForm").replace("MenuItem", "Form");
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == menuItem) return qobject_cast<ui::SearchForm*>(w);
  }
  return nullptr;
}

// A search window's Search and Cancel buttons.
inline QPushButton* SearchButton(const QWidget* form) {
  return Child<QPushButton>(form, form->objectName().replace("Form", "SearchBtn"));
}
inline QPushButton* CancelButton(const QWidget* form) {
  return Child<QPushButton>(form, form->objectName().replace("Form", "CancelBtn"));
}
inline QPushButton* ClearButton(const QWidget* form) {
  return Child<QPushButton>(form, form->objectName().replace("Form", "ClearBtn"));
}

// Clears what a window shows again of an earlier showing: a case of a table starts afresh.
inline void ClickClear(const QWidget* form) {
  QTest::mouseClick(ClearButton(form), Qt::LeftButton);
}

// Waits for the window's search, which runs beside the event loop, to end and be reported.
inline void WaitForRun(const ui::SearchForm* form) {
  EXPECT_TRUE(QTest::qWaitFor([form] { return !form->Running(); }, 60000)) << "the run goes on";
}

// Presses Search with the mouse and waits for what it started.
inline void ClickSearch(ui::SearchForm* form) {
  QTest::mouseClick(SearchButton(form), Qt::LeftButton);
  WaitForRun(form);
}

// Holds the next run on its worker at the first line that begins with `at`, until released or
// until the run is asked to stop, so that a test acts while a run goes.
class RunGate {
 public:
  RunGate(const ui::SearchRun& run, std::string at) : state_(std::make_shared<State>()) {
    ui::SearchRun::SetLineGate([state = state_, &run, at = std::move(at)](std::string_view line) {
      if (!line.starts_with(at)) return;
      std::unique_lock lock(state->mutex);
      state->held = true;
      while (!state->released && !run.StopAsked())
        state->changed.wait_for(lock, std::chrono::milliseconds(5));
    });
  }
  ~RunGate() {
    Release();
    ui::SearchRun::SetLineGate({});
  }
  RunGate(const RunGate&) = delete;
  RunGate& operator=(const RunGate&) = delete;

  // Lets events be handled until the run is held; false when it never was.
  bool Held() {
    return QTest::qWaitFor(
        [this] {
          const std::lock_guard lock(state_->mutex);
          return state_->held;
        },
        60000);
  }
  void Release() {
    {
      const std::lock_guard lock(state_->mutex);
      state_->released = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
  };
  std::shared_ptr<State> state_;  // shared with the worker, which may outlive the gate
};

// Moves the keyboard focus as Tab does, so that the edits' enter and exit handlers run.
inline void TabTo(QWidget* widget) {
  widget->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
}

}  // namespace varnel::testing
