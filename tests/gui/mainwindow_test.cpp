/*
 * Drives the main window through its real widgets and checks what reaches the disk, the log and
 * the message boxes. A window test first puts settings files into the fixture's directory, or
 * leaves it empty, and then constructs the window on dir(): the constructor already reads the
 * settings, fills the edits and makes the inventory copies. Later edits are saved when the focus
 * leaves them, so the tests that type into the main window's edits call Activate and then move
 * with TabTo. BoxTexts() takes the boxes answered so far, so a second call sees only newer ones.
 */
#include "app/mainwindow.h"
#include "ghcn1/ghcn1.h"
#include "ghcn3/ghcn3.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <filesystem>
#include <map>

#include "app/aboutdialog.h"
#include "app/startup.h"
#include "everywindow.h"
#include "gui_test.h"
#include "support/fixtures.h"

namespace varnel::app {
namespace {

using testing::Child;
using testing::JoinLines;
using testing::ReadBytes;
using testing::TabTo;
using testing::WriteBytes;

namespace fs = std::filesystem;

// In the order in which the settings files are read, GHCN1 first. The tests index this array next
// to their expected values, and the one about an unreadable GHCN2.ini takes entries 1 to 5 as
// those not yet filled.
const char* const kSettingsEdits[] = {"GHCN1DirEdit",  "GHCN2DirEdit",  "GHCN3DirEdit",
                                      "GHCN3TavgEdit", "GHCN3TmaxEdit", "GHCN3TminEdit"};
// The copies' names are fixed, whatever the strings in GHCN3.ini say: the string tmax makes
// data3/tmax.qcu.inv the source of ghcnm_v3_tmax_inv.txt in the start-up directory.
const char* const kCopies[] = {"ghcnm_v3_tavg_inv.txt", "ghcnm_v3_tmax_inv.txt",
                               "ghcnm_v3_tmin_inv.txt"};

// The log of a start-up without the settings of the versions named nor of any version
// registered after GHCN4, which these tests write no settings for.
QString NotFound(std::vector<std::string_view> versions) {
  // The log is compared as one text, so callers name their versions in the order of the log, and
  // the later versions follow at the end.
  for (const RegisteredVersion* row : testing::RowsAfter("GHCN4"))
    versions.push_back(row->version.name);
  QStringList lines;
  for (std::string_view version : versions) {
    const QString name = QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size()));
    lines << name + ".ini not found here: " + name + " settings start empty";
  }
  // There is no line break after the last line, just as the log's text has none, so the result can
  // be compared with Memo() directly.
  return lines.join(QLatin1Char('\n'));
}

// Widgets are found by object name, which makes those names part of what is tested: renaming one
// in the window fails the tests that look for it.
class MainWindowTest : public testing::GuiTest {
 protected:
  QLineEdit* Edit(TVarnelMainForm& w, const char* name) { return Child<QLineEdit>(&w, name); }
  QString Memo(TVarnelMainForm& w) { return Child<ui::LogView>(&w, "ProgressMemo")->Text(); }
  // Focus events reach an edit only in an active window. Without this wait, TabTo would not run
  // the handlers that colour and save the edits. The assertion inside ends this helper only, not
  // the test that calls it.
  void Activate(QWidget& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }
};

// An expected menu entry. Empty items stand for an action without a submenu, and the default lets
// such an entry be written with two strings. A separator is {"", ""}, as it has neither object
// name nor caption.
struct MenuNode {
  std::string name;
  std::string caption;
  std::vector<MenuNode> items = {};
};

// Compares names, captions and order level by level. A fatal failure returns from its own level
// only, so the menus beside it are still checked, and the nested traces name the path down to the
// item that differs.
void ExpectMenus(const QList<QAction*>& actions, const std::vector<MenuNode>& expected) {
  // Must come before the loop, which indexes the actions by the expected positions.
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    QAction* action = actions[static_cast<qsizetype>(i)];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(action->objectName().toStdString(), expected[i].name);
    EXPECT_EQ(action->text().toStdString(), expected[i].caption);
    EXPECT_TRUE(action->shortcut().isEmpty());
    if (expected[i].items.empty()) {
      EXPECT_EQ(action->menu(), nullptr);
    } else {
      ASSERT_NE(action->menu(), nullptr);
      ExpectMenus(action->menu()->actions(), expected[i].items);
    }
  }
}

TEST_F(MainWindowTest, MenuTreeHasItsNamesCaptionsAndOrder) {
  WriteStartup();
  TVarnelMainForm w(dir());
  // Each registered version in turn has its Search menu, its inventories and its help.
  std::vector<MenuNode> tree = {{"FileMenuItem",
                                 "&File",
                                 {{"ImportMenuItem", "&Import NOAA Downloads..."},
                                  {"DatasetsMenuItem", "&Datasets..."},
                                  {"", ""},
                                  {"TablesMenuItem", "Also write CSV tables"},
                                  {"NetcdfMenuItem", "Also write netCDF"},
                                  {"OutputFolderMenuItem", "&Output Folder..."},
                                  {"", ""},
                                  {"ExitMenuItem", "E&xit"}}}};
  // Inventories and Help gather rows from each version but stand after all the Search menus, so
  // they are filled during the loop and added to the tree when it is done.
  MenuNode inventories{"INVMenuItem", "&Inventories"};
  MenuNode help{"HelpMenuItem", "&Help"};
  for (const RegisteredVersion* row : testing::RegisteredVersions()) {
    const std::string name(row->version.name);
    for (const testing::VersionMenus* menus : testing::RowsFor(testing::kVersionMenus, name)) {
      tree.push_back({name + "MenuItem",
                      menus->searchCaption,
                      {{name + "CountryMenuItem", "By &Country"},
                       {name + "StationMenuItem", "By &Station"},
                       {name + "LatitudeMenuItem", "By &Latitude, Longitude, and Elevation"},
                       {name + "ListMenuItem", "By Station Lis&t"},
                       {name + "NearMenuItem", "&Near a Point"},
                       {name + "RegionMenuItem", "By &Region"},
                       {"", ""},
                       {name + "MapMenuItem", "Station &Map"}}});
      for (const auto& inventory : menus->inventories)
        inventories.items.push_back({inventory.item, inventory.caption});
      help.items.push_back({menus->help.item, menus->help.caption});
    }
  }
  tree.push_back(inventories);
  // These follow the versions' own help items, which the loop above has already put first in the
  // Help menu.
  for (const MenuNode& item :
       std::vector<MenuNode>{{"VarnelHelpMenuItem", "&Varnel Help"},
                             {"HistoryHelpMenuItem", "Varnel &Update History"},
                             {"CopySampleMenuItem", "Copy Sample &Data Here"},
                             {"AboutMenuItem", "&About Varnel"}})
    help.items.push_back(item);
  tree.push_back(help);
  EXPECT_EQ(w.menuBar()->objectName(), "VarnelMenuMain");
  ExpectMenus(w.menuBar()->actions(), tree);
}

// Within each menu, the menu bar included, every item's letter (after '&') is its own: Alt and
// the letter choose that item, never another.
void ExpectOwnLetters(const QList<QAction*>& actions, const std::string& menu) {
  // Maps each letter taken, in lower case because Alt ignores case, to the caption that took it.
  // emplace leaves an earlier entry in place, so on a clash the message can name both captions.
  std::map<QChar, QString> taken;
  for (const QAction* action : actions) {
    const QString text = action->text();
    // Looks for the first '&' that marks a letter. Stepping by two passes over a whole "&&": in "A
    // && &B" the pair at 2 is skipped, the search goes on from 4, and the '&' at 5 gives B. A lone
    // '&' at the very end marks nothing.
    for (qsizetype i = text.indexOf('&'); i >= 0 && i + 1 < text.size();
         i = text.indexOf('&', i + 2)) {
      if (text[i + 1] == '&') continue;  // "&&" is an ampersand
      const auto [at, added] = taken.emplace(text[i + 1].toLower(), text);
      EXPECT_TRUE(added) << menu << ": \"" << text.toStdString() << "\" and \""
                         << at->second.toStdString() << "\"";
      break;
    }
    // A submenu starts with a map of its own, since its letters compete only with each other:
    // &Inventories in the menu bar and &Import in the File menu may both use I.
    if (action->menu()) ExpectOwnLetters(action->menu()->actions(), text.toStdString());
  }
}

TEST_F(MainWindowTest, EveryMenuGivesEachItemALetterOfItsOwn) {
  WriteStartup();
  TVarnelMainForm w(dir());
  ExpectOwnLetters(w.menuBar()->actions(), "the menu bar");
}

// Escape closes each window the menus open, but the main window; the search windows as Cancel
// does, a dialog as its own Escape does.
TEST_F(MainWindowTest, EscapeClosesEveryWindowButTheMainOne) {
  testing::WriteSampleSettings(dir());
  TVarnelMainForm w(dir());
  TAboutDialog about;
  w.SetAboutDialog(&about);
  Activate(w);
  int closed = 0;
  // The callback runs for each window with the menu item that opened it. A failed ASSERT in it
  // leaves the callback only, so the other windows still get their turn.
  testing::ForEveryWindow(w, [&](QWidget* window, QAction* item) {
    SCOPED_TRACE(item->objectName().toStdString() + " opens " + window->objectName().toStdString());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The key goes where a keyboard would send it, to the widget with the focus, so an edit or a
    // list that swallowed Escape would be noticed. The window itself takes the key only when
    // nothing has the focus.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, Qt::Key_Escape);
    if (window == &w) {
      EXPECT_TRUE(w.isVisible());
    } else {
      EXPECT_FALSE(window->isVisible());
      ++closed;
    }
  });
  // Guards against a walk that opens few windows or none, in which case the checks in the callback
  // would pass without having tested anything.
  EXPECT_GT(closed, 20);
}

TEST_F(MainWindowTest, StartupFillsTheEditsClearsTheLogAndMakesTheCopies) {
  WriteStartup();
  TVarnelMainForm w(dir());
  EXPECT_TRUE(BoxTexts().empty());
  w.show();
  // The title names where the searches write: the start-up directory at first.
  EXPECT_EQ(w.windowTitle(), QString::fromStdString("Varnel - " + dir().string()));
  EXPECT_EQ(w.pos(), QPoint(459, 106));
  // The client area of 557, and the row below the log for the Datasets... button.
  EXPECT_EQ(w.centralWidget()->height(), 557 + Child<QPushButton>(&w, "DatasetsBtn")->height() + 6);
  // Below the log, the button of the datasets window.
  EXPECT_GT(Child<QPushButton>(&w, "DatasetsBtn")->mapTo(&w, QPoint(0, 0)).y(),
            Child<ui::LogView>(&w, "ProgressMemo")->mapTo(&w, QPoint(0, 0)).y() +
                Child<ui::LogView>(&w, "ProgressMemo")->height());
  // In the order of kSettingsEdits: the line of GHCN1.ini, the line of GHCN2.ini, then the four
  // lines of GHCN3.ini.
  const char* const values[] = {"g1", "g2", "data3", "tavg", "tmax", "tmin"};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Edit(w, kSettingsEdits[i])->text(), values[i]);
  // VarnelPath is the start-up directory: the copies land there.
  EXPECT_TRUE(fs::exists(dir() / "ghcnm_v3_tavg_inv.txt"));
  // The directory is not counted among the strings: of the lines data3, tavg, tmax and tmin, tavg
  // has index 0 and tmin index 2.
  EXPECT_EQ(w.Dataset(ghcn3::Ghcn3()).datasetStrings[2], "tmin");  // GHCN3TminName
  EXPECT_EQ(Memo(w), NotFound({"GHCN4"}));
  // WriteStartup gives the source bare line feeds, while the copy is expected with the line ends
  // that JoinLines writes.
  EXPECT_EQ(ReadBytes(dir() / "ghcnm_v3_tmax_inv.txt"), JoinLines({"tmax line 1", "line 2"}));
  for (const char* copy : kCopies)
    EXPECT_TRUE(fs::exists(dir() / copy)) << copy;
}

TEST_F(MainWindowTest, MissingSettingsFileStartsItsVersionEmptyAndTheRestAsUsual) {
  WriteStartup();
  // A settings file that is absent is an ordinary start for its version: a line in the log, no
  // message box, and the versions after it are still read.
  fs::remove(dir() / "GHCN2.ini");
  TVarnelMainForm w(dir());
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(Edit(w, "GHCN1DirEdit")->text(), "g1");
  EXPECT_EQ(Edit(w, "GHCN2DirEdit")->text(), "");
  EXPECT_EQ(Edit(w, "GHCN3TmaxEdit")->text(), "tmax");
  EXPECT_EQ(Memo(w), NotFound({"GHCN2", "GHCN4"}));
  for (const char* copy : kCopies)
    EXPECT_TRUE(fs::exists(dir() / copy)) << copy;

  // The window works on: a search window opens and shows the (empty) GHCN2 directory.
  w.findChild<QAction*>("GHCN2CountryMenuItem")->trigger();
  ui::SearchForm* form = testing::FormOf("GHCN2CountryMenuItem");
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Child<QLineEdit>(form, "GHCN2CountryPathEdit")->text(), "");
  // Opening a search replaces the log's text, so the start-up lines about missing settings are
  // gone by now.
  EXPECT_EQ(Memo(w), "GHCN2 Country search selected");
}

TEST_F(MainWindowTest, UnreadableSettingsFileStopsStartupAtItsStep) {
  WriteStartup();
  fs::remove(dir() / "GHCN2.ini");
  // A directory of that name exists but cannot be read as a file, whatever the user's rights. That
  // makes it an error, unlike the missing file of the test before.
  fs::create_directory(dir() / "GHCN2.ini");  // no file to read
  TVarnelMainForm w(dir());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{ui::ErrorReportText(
                            "Access denied", "open \"" + (dir() / "GHCN2.ini").string() + "\"")});
  EXPECT_EQ(Edit(w, "GHCN1DirEdit")->text(), "g1");
  // The edits from GHCN2 on still show their own object names, and so does the log below: start-up
  // stopped before it filled them, cleared the log or made a copy. Only GHCN1, read earlier, has
  // its value.
  for (int i = 1; i < 6; ++i)
    EXPECT_EQ(Edit(w, kSettingsEdits[i])->text(), kSettingsEdits[i]);
  EXPECT_EQ(Memo(w), "ProgressMemo");
  for (const char* copy : kCopies)
    EXPECT_FALSE(fs::exists(dir() / copy)) << copy;
}

TEST_F(MainWindowTest, FirstStartInAnEmptyFolderAndTheGettingStartedText) {
  // No settings at all: no report, every edit empty, one line per settings file, nothing
  // written until a setting is entered.
  TVarnelMainForm w(dir());
  EXPECT_TRUE(BoxTexts().empty());
  for (const char* name : kSettingsEdits)
    EXPECT_EQ(Edit(w, name)->text(), "") << name;
  EXPECT_EQ(Memo(w), NotFound({"GHCN1", "GHCN2", "GHCN3", "GHCN4"}));
  // Starting alone creates no settings file. The first one appears below, when an edit is left.
  EXPECT_EQ(testing::FileNames(dir()), std::vector<std::string>{});
  Activate(w);
  TabTo(Edit(w, "GHCN2DirEdit"));
  Edit(w, "GHCN2DirEdit")->setText("/data/ghcn2");
  // Setting the text saves nothing by itself. Moving the focus to another edit is what writes
  // GHCN2.ini.
  TabTo(Edit(w, "GHCN3DirEdit"));
  EXPECT_EQ(ReadBytes(dir() / "GHCN2.ini"), JoinLines({"/data/ghcn2"}));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(Child<QLabel>(&w, "GettingStartedLabel")->text(), "Welcome to Varnel!");
  EXPECT_EQ(Child<QLabel>(&w, "GHCN3TmaxLabel")->text(), "TMAX string:");

  QStringList guide =
      Child<QTextEdit>(&w, "GettingStartedMemo")->toPlainText().split(QLatin1Char('\n'));
  // Fatal, because the lines below index the guide up to 24. The trailing blanks in the expected
  // lines are part of the text.
  ASSERT_EQ(guide.size(), 25);
  EXPECT_EQ(guide[0], "This program searches Global ");
  EXPECT_EQ(guide[7], "");
  EXPECT_EQ(guide[18], "strings denoting the version, time");
  EXPECT_EQ(guide[19], "time and date stamps for the ");
  EXPECT_EQ(guide[23], "Use the \"Search\" menus above ");
  EXPECT_EQ(guide[24], "to select the type of search to run.");

  QFont title = Child<QLabel>(&w, "GettingStartedLabel")->font();
  EXPECT_TRUE(title.bold());
  EXPECT_EQ(title.pixelSize(), 28);
  EXPECT_EQ(title.family(), "Times New Roman");
  EXPECT_EQ(Child<QLabel>(&w, "GHCN1DirLabel")->font().pixelSize(), 13);
  EXPECT_EQ(Child<QLabel>(&w, "GHCN1DirLabel")->palette().color(QPalette::WindowText),
            QColor(Qt::yellow));
  EXPECT_EQ(w.centralWidget()->palette().color(QPalette::Window), QColor(0x00, 0x80, 0x80));
  // The log at its place, as high as specified, and wider: its lines show whole.
  const QRect log = Child<ui::LogView>(&w, "ProgressMemo")->geometry();
  EXPECT_EQ(log.topLeft(), QPoint(264, 352));
  EXPECT_EQ(log.height(), 186);
  EXPECT_GT(log.width(), 376);
  EXPECT_EQ(Edit(w, "GHCN3TminEdit")->geometry(), QRect(350, 312, 288, 23));
}

// The sample installed beside the program (share/varnel/sample, also in the build tree) comes
// into a folder without settings, and every search of the help then runs there.
TEST_F(MainWindowTest, CopySampleDataHereCopiesTheSampleWithItsSettings) {
  TVarnelMainForm w(dir());
  Child<QAction>(&w, "CopySampleMenuItem")->trigger();
  EXPECT_TRUE(BoxTexts().empty());
  for (const char* name : {"GHCN1.ini", "GHCN2.ini", "GHCN3.ini", "GHCN4.ini", "README.md",
                           "ghcn1/temp.data", "ghcn4/ghcnm.tavg.v4.0.1.20261201.qcf.dat"})
    EXPECT_EQ(ReadBytes(dir() / name), ReadBytes(testing::SourceDir() / "sample" / name)) << name;
  EXPECT_EQ(Edit(w, "GHCN2DirEdit")->text(), "ghcn2");
  EXPECT_EQ(Edit(w, "GHCN3TminEdit")->text(), "ghcnm.tmin.v3.3.0.20261201");
  // The copy of the inventory shows that the window took up the new settings at once, without
  // being constructed again.
  EXPECT_TRUE(fs::exists(dir() / "ghcnm_v3_tavg_inv.txt"));
  EXPECT_EQ(Memo(w), QString::fromStdString("Sample data copied into " + dir().string() +
                                            ": every search of the help now runs here"));

  // A search of the help, from the window.
  Child<QAction>(&w, "GHCN2CountryMenuItem")->trigger();
  ui::SearchForm* form = testing::FormOf("GHCN2CountryMenuItem");
  Child<QLineEdit>(form, "GHCN2CountryNameEdit")->setText("Switzerland");
  Child<QLineEdit>(form, "GHCN2CountryCodeEdit")->setText("617");
  testing::ClickSearch(form);
  testing::WaitForRun(form);
  EXPECT_TRUE(BoxTexts().empty());
  // The output is named after the typed country name, not the code: Switzerland gives
  // Switzerland_v2.temp.dat.
  EXPECT_TRUE(fs::exists(dir() / "Switzerland_v2.temp.dat"));

  // Never over settings of the user's.
  WriteBytes(dir() / "GHCN2.ini", JoinLines({"/my/ghcn2"}));
  Child<QAction>(&w, "CopySampleMenuItem")->trigger();
  // The first copying brought the settings files of all registered versions, so the refusal has to
  // list each of them, those after GHCN4 included.
  std::string held = "GHCN1.ini, GHCN2.ini, GHCN3.ini, GHCN4.ini";
  for (const RegisteredVersion* row : testing::RowsAfter("GHCN4"))
    held += ", " + std::string(row->settingsFile);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromStdString(
                            "This folder already holds settings files (" + held +
                            "): the sample data is copied only into a folder without them, so "
                            "that no setting of yours is replaced.")});
  EXPECT_EQ(ReadBytes(dir() / "GHCN2.ini"), JoinLines({"/my/ghcn2"}));
}

// A GHCN4 window open (it edits its settings itself) shows the copied settings and searches
// with them, rather than writing its empty ones over them.
TEST_F(MainWindowTest, CopySampleDataHereReachesTheWindowsOpen) {
  TVarnelMainForm w(dir());
  w.show();
  Child<QAction>(&w, "GHCN4CountryMenuItem")->trigger();
  ui::SearchForm* form = testing::FormOf("GHCN4CountryMenuItem");
  ASSERT_NE(form, nullptr);
  // Empty before the copying, so the values expected below can only have come from the sample
  // while the window stayed open.
  EXPECT_EQ(Child<QLineEdit>(form, "GHCN4CountryPathEdit")->text(), "");
  Child<QAction>(&w, "CopySampleMenuItem")->trigger();
  EXPECT_EQ(Child<QLineEdit>(form, "GHCN4CountryPathEdit")->text(), "ghcn4");
  EXPECT_EQ(Child<QLineEdit>(form, "GHCN4CountryTavgEdit")->text(), "ghcnm.tavg.v4.0.1.20261201");
  Child<QLineEdit>(form, "GHCN4CountryNameEdit")->setText("Swiss");
  Child<QLineEdit>(form, "GHCN4CountryCodeEdit")->setText("SZ");
  testing::ClickSearch(form);
  testing::WaitForRun(form);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(fs::exists(dir() / "Swiss_v4.tavg.dat"));
  EXPECT_EQ(ReadBytes(dir() / "GHCN4.ini"), ReadBytes(testing::SourceDir() / "sample/GHCN4.ini"));
}

// The first argument is the folder the program started in, the second the home. The process number
// in the directory's name keeps test processes that run side by side apart.
TEST(DesktopFolder, AFolderOfItsOwnInTheHomeUnlessTheStartFolderHoldsSettings) {
  const fs::path root =
      fs::temp_directory_path() / ("varnel-desktop-" + std::to_string(::getpid()));
  fs::create_directories(root / "home");
  EXPECT_EQ(DesktopFolder(root / "home", root / "home"), root / "home" / "Varnel");
  EXPECT_TRUE(fs::is_directory(root / "home" / "Varnel"));
  EXPECT_EQ(DesktopFolder(root / "home", root / "home"), root / "home" / "Varnel");  // kept
  // An empty file is enough: its presence decides, not its content. The start folder is then kept
  // although home/Varnel exists from the calls above.
  WriteBytes(root / "home" / "GHCN2.ini", "");
  EXPECT_EQ(DesktopFolder(root / "home", root / "home"), root / "home");
  // No folder can be made there: where it started.
  EXPECT_EQ(DesktopFolder(root, root / "home" / "GHCN2.ini"), root);
  fs::remove_all(root);

  // The desktop entry asks for it.
  const std::string entry =
      ReadBytes(testing::SourceDir() / "docs" / "desktop" / "org.varnel.Varnel.desktop");
  // The line breaks on both sides pin the whole line, so an entry with further arguments would not
  // match.
  EXPECT_NE(entry.find("\nExec=varnel --desktop\n"), std::string::npos);
}

TEST_F(MainWindowTest, GHCN2IniWithTwoLinesAndGHCN3IniWithTwoLines) {
  WriteStartup();
  WriteBytes(dir() / "GHCN2.ini", JoinLines({"g2", "ignored"}));
  WriteBytes(dir() / "GHCN3.ini", JoinLines({"data3", "tavg"}));
  // With no tmax or tmin line, a source name built from the string and .qcu.inv would be just
  // .qcu.inv. As that file exists, the missing copies below show that an empty string is skipped,
  // not that its source was not found.
  WriteBytes(dir() / "data3/.qcu.inv", "nameless");
  TVarnelMainForm w(dir());
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(Edit(w, "GHCN2DirEdit")->text(), "g2");
  EXPECT_EQ(Edit(w, "GHCN3TmaxEdit")->text(), "");
  EXPECT_EQ(Edit(w, "GHCN3TminEdit")->text(), "");
  // No copy is named after an empty string, whatever the directory holds.
  EXPECT_FALSE(fs::exists(dir() / "ghcnm_v3_tmax_inv.txt"));
  EXPECT_FALSE(fs::exists(dir() / "ghcnm_v3_tmin_inv.txt"));
  EXPECT_TRUE(fs::exists(dir() / "ghcnm_v3_tavg_inv.txt"));
}

TEST_F(MainWindowTest, StartupCopiesARealInventoryWithCrLfLineEnds) {
  const fs::path real = testing::RealDataDir() / "ghcn3";
  const char* stem = "ghcnm.tmin.v3.3.0.20161112";
  WriteBytes(dir() / "GHCN1.ini", JoinLines({"g1"}));
  WriteBytes(dir() / "GHCN2.ini", JoinLines({"g2"}));
  // One real inventory serves for all three strings, and only the tmin copy is compared.
  WriteBytes(dir() / "GHCN3.ini", JoinLines({real.string(), stem, stem, stem}));
  TVarnelMainForm w(dir());
  EXPECT_TRUE(BoxTexts().empty());
  std::string expected;
  // Builds the expected copy: a line feed without a carriage return before it gains one, and an
  // existing pair stays as it is, so "a\nb\r\n" becomes "a\r\nb\r\n".
  for (char c : ReadBytes(real / (std::string(stem) + ".qcu.inv"))) {
    if (c == '\n' && (expected.empty() || expected.back() != '\r')) expected += '\r';
    expected += c;
  }
  // A last line without an end gets one in the copy.
  if (!expected.ends_with("\r\n")) expected += "\r\n";
  EXPECT_EQ(ReadBytes(dir() / "ghcnm_v3_tmin_inv.txt"), expected);
}

TEST_F(MainWindowTest, LeavingAnEditUnchangedRewritesItsFileAndRemakesOnlyItsCopy) {
  WriteStartup();
  TVarnelMainForm w(dir());
  Activate(w);
  // Written behind the window's back. When the edit is left, the window writes the four values it
  // holds, and the fifth line disappears.
  WriteBytes(dir() / "GHCN3.ini", JoinLines({"data3", "tavg", "tmax", "tmin", "fifth line"}));
  // With the copies gone, one that exists afterwards must have been made again. The changed source
  // then shows that it was read afresh.
  for (const char* copy : kCopies)
    fs::remove(dir() / copy);
  WriteBytes(dir() / "data3/tmax.qcu.inv", "changed");

  QLineEdit* tmax = Edit(w, "GHCN3TmaxEdit");
  TabTo(tmax);
  EXPECT_EQ(tmax->palette().color(QPalette::Base), QColor(0xA6, 0xCA, 0xF0));
  // Leaving the tmax edit saves and copies. The tmin edit is merely entered here, which is why its
  // copy stays missing below.
  TabTo(Edit(w, "GHCN3TminEdit"));
  EXPECT_EQ(tmax->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(ReadBytes(dir() / "GHCN3.ini"), JoinLines({"data3", "tavg", "tmax", "tmin"}));
  EXPECT_EQ(ReadBytes(dir() / "ghcnm_v3_tmax_inv.txt"), JoinLines({"changed"}));
  EXPECT_FALSE(fs::exists(dir() / "ghcnm_v3_tavg_inv.txt"));
  EXPECT_FALSE(fs::exists(dir() / "ghcnm_v3_tmin_inv.txt"));
}

TEST_F(MainWindowTest, LeavingEditsSavesTheTypedValues) {
  WriteStartup();
  WriteBytes(dir() / "GHCN1.ini", JoinLines({"g1", "second line"}));
  TVarnelMainForm w(dir());
  Activate(w);
  QLineEdit* g1 = Edit(w, "GHCN1DirEdit");
  TabTo(g1);
  // The blanks around the path are kept, both in the file and in the directory the searches use.
  g1->setText(" /new/ghcn1 ");
  TabTo(Edit(w, "GHCN2DirEdit"));
  EXPECT_EQ(ReadBytes(dir() / "GHCN1.ini"), JoinLines({" /new/ghcn1 "}));
  EXPECT_EQ(w.Dataset(ghcn1::Ghcn1()).directory, " /new/ghcn1 ");  // GHCN1Path, as searches see it

  // A new GHCN3 directory remakes all three copies from there.
  fs::create_directory(dir() / "other");
  // Each source holds only its own name, without a line end, so a copy shows which file it came
  // from.
  for (const char* stem : {"tavg", "tmax", "tmin"})
    WriteBytes(dir() / "other" / (std::string(stem) + ".qcu.inv"), stem);
  QLineEdit* g3 = Edit(w, "GHCN3DirEdit");
  TabTo(g3);
  g3->setText("other");
  TabTo(Edit(w, "GHCN3TavgEdit"));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(ReadBytes(dir() / "GHCN3.ini"), JoinLines({"other", "tavg", "tmax", "tmin"}));
  EXPECT_EQ(ReadBytes(dir() / "ghcnm_v3_tavg_inv.txt"), JoinLines({"tavg"}));
  EXPECT_EQ(ReadBytes(dir() / "ghcnm_v3_tmin_inv.txt"), JoinLines({"tmin"}));
}

TEST_F(MainWindowTest, AWrongGHCN3DirectoryIsSavedAndItsCopiesFailOnceInTheLog) {
  WriteStartup();
  // No line about the versions without settings in the main window.
  WriteBytes(dir() / "GHCN4.ini", "");
  for (const RegisteredVersion* row : testing::RowsAfter("GHCN4"))
    WriteBytes(dir() / row->settingsFile, "");
  TVarnelMainForm w(dir());
  Activate(w);
  // Start-up made these from data3. They are removed so that their absence below proves that
  // nothing was copied from the wrong directory.
  for (const char* copy : kCopies)
    fs::remove(dir() / copy);
  QLineEdit* g3 = Edit(w, "GHCN3DirEdit");
  TabTo(g3);
  g3->setText("missing");
  TabTo(Edit(w, "GHCN3TavgEdit"));
  EXPECT_EQ(ReadBytes(dir() / "GHCN3.ini"), JoinLines({"missing", "tavg", "tmax", "tmin"}));
  for (const char* copy : kCopies)
    EXPECT_FALSE(fs::exists(dir() / copy)) << copy;
  // Leaving the other GHCN3 edits while the directory is being put right says nothing more.
  TabTo(Edit(w, "GHCN3TmaxEdit"));
  TabTo(Edit(w, "GHCN3TminEdit"));
  // The directory that is not there is said once, when it is left.
  const QString failed = QString::fromStdString(
      "The GHCN3 directory \"missing\" does not exist (" + (dir() / "missing").string() +
      ")\nGHCN3 inventories not copied: Invalid filename (open \"" +
      (dir() / "missing" / "tavg.qcu.inv").string() + "\")");
  // Two lines in all: the directory, and the first copy tried, tavg. The other two copies add no
  // line, and neither does leaving the tmax and tmin edits with the directory unchanged.
  EXPECT_EQ(Memo(w), failed);
  EXPECT_TRUE(BoxTexts().empty());

  // Put right, the copies are made; wrong again, it is said again.
  TabTo(g3);
  g3->setText("data3");
  TabTo(Edit(w, "GHCN3TavgEdit"));
  for (const char* copy : kCopies)
    EXPECT_TRUE(fs::exists(dir() / copy)) << copy;
  QLineEdit* tmax = Edit(w, "GHCN3TmaxEdit");
  TabTo(tmax);
  tmax->setText("nothing");
  TabTo(Edit(w, "GHCN3TminEdit"));
  // The new failure is added below the old lines. The message differs because data3 exists and
  // only the file is missing, whereas above the directory itself was not there.
  EXPECT_EQ(Memo(w), failed + QString::fromStdString(
                                  "\nGHCN3 inventories not copied: File not found (open \"" +
                                  (dir() / "data3" / "nothing.qcu.inv").string() + "\")"));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(MainWindowTest, StartupCopiesTheGhcn1AndGhcn2InventoriesThatExist) {
  WriteStartup();
  const fs::path sample = testing::SourceDir() / "sample";
  WriteBytes(dir() / "GHCN1.ini", JoinLines({(sample / "ghcn1").string()}));
  WriteBytes(dir() / "GHCN2.ini", JoinLines({(sample / "ghcn2").string()}));
  TVarnelMainForm w(dir());
  EXPECT_TRUE(BoxTexts().empty());
  // These two are compared by content, a plain name and one with several dots. The other copies
  // are only checked for existence.
  for (const auto& [source, copy] : std::vector<std::pair<fs::path, const char*>>{
           {sample / "ghcn1" / "temp.statinv", "temp_statinv.txt"},
           {sample / "ghcn2" / "v2.prcp.adj.inv", "v2_prcp_adj_inv.txt"}}) {
    SCOPED_TRACE(copy);
    EXPECT_EQ(ReadBytes(dir() / copy), JoinLines(testing::SplitLines(ReadBytes(source))));
  }
  for (const char* copy : {"precip_statinv.txt", "press_sea_statinv.txt", "press_sta_statinv.txt",
                           "v2_prcp_inv.txt", "v2_slp_inv.txt", "v2_temperature_inv.txt"})
    EXPECT_TRUE(fs::exists(dir() / copy)) << copy;
  // A GHCN2 directory without inventories: no copy, and no complaint.
  fs::create_directory(dir() / "empty");
  WriteBytes(dir() / "GHCN2.ini", JoinLines({"empty"}));
  // The first window made this copy. Removing it shows whether the second window would make it
  // again.
  fs::remove(dir() / "v2_slp_inv.txt");
  TVarnelMainForm again(dir());
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(fs::exists(dir() / "v2_slp_inv.txt"));
}

TEST_F(MainWindowTest, AboutShowsTheDialogUntilOk) {
  WriteStartup();
  TVarnelMainForm w(dir());
  TAboutDialog about;
  w.SetAboutDialog(&about);
  EXPECT_EQ(about.windowTitle(), "About Varnel");
  // The box as it always was, and below it the credits of the maps and the AR6 regions.
  EXPECT_EQ(about.size(), QSize(282, 328 + 76));
  EXPECT_TRUE(Child<QLabel>(&about, "Credits")->text().contains("Iturbide et al."));
  auto* ok = Child<QPushButton>(&about, "OKBtn");
  EXPECT_TRUE(ok->isDefault());
  bool wasShown = false;
  // Triggering the menu item runs the modal dialog and returns only once it is closed, so the
  // click must be queued first and is delivered by the dialog's own event loop. Visibility is
  // noted there too, as the dialog is hidden again by the time the trigger returns.
  QTimer::singleShot(0, ok, [&] {
    wasShown = about.isVisible() && about.isModal();
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  w.findChild<QAction*>("AboutMenuItem")->trigger();
  EXPECT_TRUE(wasShown);
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(MainWindowTest, ExitClosesTheWindow) {
  WriteStartup();
  TVarnelMainForm w(dir());
  w.show();
  w.findChild<QAction*>("ExitMenuItem")->trigger();
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace varnel::app
