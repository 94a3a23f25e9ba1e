// The desktop program as a researcher meets it first: typing into fresh edits, the keyboard,
// the getting-started text, codes that fit their edits, and the error report's details.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFocusFrame>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "app/mainwindow.h"
#include "core/failure.h"
#include "gui_test.h"
#include "support/fixtures.h"
#include "versions/registry.h"

namespace varnel::ui {
namespace {

namespace fs = std::filesystem;
using app::TVarnelMainForm;
using testing::Child;
using testing::JoinLines;
using testing::ReadBytes;
using testing::WriteBytes;

// Drives a real main window with simulated keys and clicks, then judges the result by focus,
// widget contents, settings files and the files a search writes. SetUp puts settings for three
// dataset versions into the test's directory and builds the window on it; Open triggers a menu
// item and hands back the search form once that window is active. Tests work through main_ and the
// files under dir(), and one that needs the settings read afresh builds a new main window. Keys
// reach only the widget they are sent to, so windows are activated and pending events handled
// before focus is relied on.
class FirstUseTest : public testing::GuiTest {
 protected:
  // The settings files are written before the window is built, so it finds them at whatever moment
  // it reads them.
  void SetUp() override {
    GuiTest::SetUp();
    const fs::path sample = testing::SourceDir() / "sample";
    WriteBytes(dir() / "GHCN1.ini", JoinLines({(sample / "ghcn1").string()}));
    WriteBytes(dir() / "GHCN2.ini", JoinLines({(sample / "ghcn2").string()}));
    // Four lines: the directory, then the TAVG, TMAX and TMIN strings. Index 2 of the split file
    // is therefore the TMAX string, which a later test reads back.
    WriteBytes(dir() / "GHCN3.ini",
               JoinLines({(sample / "ghcn3").string(), "ghcnm.tavg.v3.3.0.20261201",
                          "ghcnm.tmax.v3.3.0.20261201", "ghcnm.tmin.v3.3.0.20261201"}));
    main_ = std::make_unique<TVarnelMainForm>(dir());
    main_->show();
  }
  // The window goes before GuiTest::TearDown runs; left to the destructor of main_, it would
  // outlive that call.
  void TearDown() override {
    main_.reset();
    GuiTest::TearDown();
  }

  // The menu item must be one that opens a search form, as the result is used without a null
  // check. The wait matters because keys and focus checks mean little in an inactive window.
  // EXPECT is used since ASSERT cannot stand in a function that returns a value.
  SearchForm* Open(const char* menuItem) {
    Child<QAction>(main_.get(), menuItem)->trigger();
    SearchForm* form = testing::FormOf(menuItem);
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    return form;
  }

  std::unique_ptr<TVarnelMainForm> main_;
};

TEST_F(FirstUseTest, TypingIntoAFreshEditReplacesItsBlank) {
  SearchForm* form = Open("GHCN2CountryMenuItem");
  auto* name = Child<QLineEdit>(form, "GHCN2CountryNameEdit");
  auto* code = Child<QLineEdit>(form, "GHCN2CountryCodeEdit");
  // The window opens with the focus in the name; a click into it then puts the cursor after the
  // blank, and the blank is replaced all the same.
  ASSERT_TRUE(name->hasFocus());
  // Handles what showing the window has queued, so that nothing left over moves the cursor or the
  // selection after the click.
  QApplication::processEvents();
  QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(40, 10));
  QApplication::processEvents();
  // The edit holds a single blank, so a click to the right of it leaves the cursor at position 1,
  // its end.
  EXPECT_EQ(name->cursorPosition(), 1);
  // With nothing selected, the blank cannot vanish merely because typing overwrites a selection;
  // the edit itself has to replace it.
  EXPECT_FALSE(name->hasSelectedText());
  QTest::keyClicks(name, "Switzerland");
  EXPECT_EQ(name->text(), "Switzerland");
  // Reached with Tab, too; and with the cursor moved before the blank.
  testing::TabTo(code);
  QApplication::processEvents();
  // Home puts the cursor at position 0, where plain insertion would give "617" followed by the
  // blank.
  QTest::keyClick(code, Qt::Key_Home);
  QTest::keyClicks(code, "617");
  EXPECT_EQ(code->text(), "617");
  // Pasted text replaces it as typed text does. The window shows again what was typed; Clear
  // makes its edits fresh.
  form->close();
  form = Open("GHCN2CountryMenuItem");
  // The edits fetched before the close are used again here, so the test relies on the menu item
  // showing the same form, not a new one.
  EXPECT_EQ(name->text(), "Switzerland");
  testing::ClickClear(form);
  EXPECT_TRUE(name->hasFocus());
  QApplication::clipboard()->setText("Geneva");
  // End puts the cursor after the blank, where a plain paste would give a blank and then "Geneva".
  QTest::keyClick(name, Qt::Key_End);
  QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(name->text(), "Geneva");
  // A blank typed on purpose stays: it replaces the blank given, and the next character
  // follows it.
  testing::ClickClear(form);
  // The first key is a blank that takes the place of the given one, then "Peru" follows: five
  // characters. Were the given blank kept there would be two in front, and were each key to
  // replace a blank there would be none.
  QTest::keyClicks(name, " Peru");
  EXPECT_EQ(name->text(), " Peru");
  testing::TabTo(code);
  QTest::keyClicks(code, " 6");
  EXPECT_EQ(code->text(), " 6");
}

TEST_F(FirstUseTest, ReturnRunsTheSearch) {
  SearchForm* form = Open("GHCN2CountryMenuItem");
  auto* code = Child<QLineEdit>(form, "GHCN2CountryCodeEdit");
  Child<QLineEdit>(form, "GHCN2CountryNameEdit")->setText("Switzerland");
  code->setText("617");
  testing::TabTo(code);
  QTest::keyClick(code, Qt::Key_Return);
  // The search is still under way when the key press returns, so the form's state and the output
  // file are looked at only after the run.
  testing::WaitForRun(form);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(fs::exists(dir() / "Switzerland_v2.temp.dat"));
  EXPECT_TRUE(testing::SearchButton(form)->isDefault());

  // On the Cancel button Return cancels: no search runs.
  form = Open("GHCN2CountryMenuItem");
  // Both edits are filled in as for a search that would run, so the absence of the output file
  // below is due to Return on Cancel and not to missing input.
  Child<QLineEdit>(form, "GHCN2CountryNameEdit")->setText("Iceland");
  Child<QLineEdit>(form, "GHCN2CountryCodeEdit")->setText("620");
  QPushButton* cancel = testing::CancelButton(form);
  testing::TabTo(cancel);
  QTest::keyClick(cancel, Qt::Key_Return);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(fs::exists(dir() / "Iceland_v2.temp.inv"));
}

TEST_F(FirstUseTest, TabFollowsTheReadingOrderThenSearchThenCancel) {
  struct Case {
    const char* menuItem;
    // Object names in the order Tab should meet them. The first is given the focus directly and
    // each later one costs one Tab, so eight names mean seven key presses.
    std::vector<const char*> order;
  };
  const Case cases[] = {
      {"GHCN1CountryMenuItem",
       {"GHCN1CountryNameEdit", "GHCN1CountryCodeEdit", "GHCN1CountryMinYearsEdit",
        "GHCN1CountryFromYearEdit", "GHCN1CountryToYearEdit", "GHCN1CountryTrimCheckBox",
        "GHCN1CountrySearchBtn", "GHCN1CountryCancelBtn"}},
      {"GHCN3StationMenuItem",
       {"GHCN3StationNameEdit", "GHCN3CountryCodeEdit", "GHCN3StationCodeEdit",
        "GHCN3StationMinYearsEdit", "GHCN3StationFromYearEdit", "GHCN3StationToYearEdit",
        "GHCN3StationTrimCheckBox", "GHCN3StationSearchBtn", "GHCN3StationCancelBtn"}},
      {"GHCN2LatitudeMenuItem",
       {"GHCN2LatLonNameEdit", "GHCN2LatLonElevCheckBox", "GHCN2LatLonLatMaxEdit",
        "GHCN2LatLonLonMaxEdit", "GHCN2LatLonElevMaxEdit", "GHCN2LatLonLatMinEdit",
        "GHCN2LatLonLonMinEdit", "GHCN2LatLonElevMinEdit", "GHCN2LatLonAcrossCheckBox",
        "GHCN2LatLonMinYearsEdit", "GHCN2LatLonFromYearEdit", "GHCN2LatLonToYearEdit",
        "GHCN2LatLonTrimCheckBox", "GHCN2LatLonSearchBtn", "GHCN2LatLonCancelBtn"}},
      {"GHCN1ListMenuItem",
       {"GHCN1ListNameEdit", "GHCN1ListFileEdit", "GHCN1ListBrowseBtn", "GHCN1ListMinYearsEdit",
        "GHCN1ListFromYearEdit", "GHCN1ListToYearEdit", "GHCN1ListTrimCheckBox",
        "GHCN1ListSearchBtn", "GHCN1ListCancelBtn"}},
      // Of the two choices, Tab meets the one chosen and the number it asks for.
      {"GHCN3NearMenuItem",
       {"GHCN3NearNameEdit", "GHCN3NearLatEdit", "GHCN3NearLonEdit", "GHCN3NearRadiusRadioButton",
        "GHCN3NearRadiusEdit", "GHCN3NearMinYearsEdit", "GHCN3NearFromYearEdit",
        "GHCN3NearToYearEdit", "GHCN3NearTrimCheckBox", "GHCN3NearSearchBtn",
        "GHCN3NearCancelBtn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menuItem);
    SearchForm* form = Open(c.menuItem);
    // The elevation edits take the focus only while the elevation box is ticked.
    if (auto* box = form->findChild<QCheckBox*>("GHCN2LatLonElevCheckBox")) box->setChecked(true);
    Child<QWidget>(form, c.order.front())->setFocus(Qt::TabFocusReason);
    auto* frame = form->findChild<QFocusFrame*>();
    ASSERT_NE(frame, nullptr);
    for (std::size_t i = 1; i < c.order.size(); ++i) {
      // The key goes to whichever widget has the focus now, so the walk follows the real tab
      // chain. One extra or missing stop shifts the names that come after it as well.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      EXPECT_EQ(focus->objectName(), c.order[i]);
      // The focus frame goes round a button, and round nothing else.
      EXPECT_EQ(frame->widget(), qobject_cast<QAbstractButton*>(focus) ? focus : nullptr);
    }
    form->close();
  }
}

TEST_F(FirstUseTest, MenuOpenedAndClosedByKeyboardIsNoExitFromASettingsEdit) {
  main_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  auto* tavg = Child<QLineEdit>(main_.get(), "GHCN3TavgEdit");
  testing::TabTo(tavg);
  tavg->setText("no.such.string");  // saved, and failing its copy, only when the edit is left
  // Taken while the edit already holds the new text, so a save set off by the menu would show as a
  // difference from these bytes.
  const std::string before = ReadBytes(dir() / "GHCN3.ini");
  QTest::keyClick(main_.get(), Qt::Key_3, Qt::AltModifier);
  QApplication::processEvents();
  // The first Escape closes the open menu, the second, sent to the menu bar, makes the bar let go
  // of the keyboard so that the edit can have the focus back.
  if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  QTest::keyClick(main_->menuBar(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(ReadBytes(dir() / "GHCN3.ini"), before);
  // Together with the unchanged file this shows that the edit's exit handler did not run: it would
  // have saved the string or reported its failure.
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(tavg->hasFocus());
}

TEST_F(FirstUseTest, AfterAnErrorReportTheNextEditHasTheFocusAndItsExitHandlerRuns) {
  main_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  auto* tavg = Child<QLineEdit>(main_.get(), "GHCN3TavgEdit");
  auto* tmax = Child<QLineEdit>(main_.get(), "GHCN3TmaxEdit");
  testing::TabTo(tavg);
  tavg->setText("ghcnm.tavg.v3.3.0.20261201");
  // A directory where the settings file should be: saving it fails.
  const std::string ini = ReadBytes(dir() / "GHCN3.ini");
  fs::remove(dir() / "GHCN3.ini");
  fs::create_directory(dir() / "GHCN3.ini");
  // The real box, answered with Return as a user would.
  MessageBox::Reset();
  // Queued before the Tab, because the box holds up that key press until it is answered; the timer
  // fires inside the box's own event loop.
  QTimer::singleShot(0, [] {
    if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::keyClick(tavg, Qt::Key_Tab);  // leaving it saves; the save fails
  QApplication::processEvents();
  EXPECT_TRUE(tmax->hasFocus());
  // Boxes are answered without being shown again, so a later one cannot leave the test waiting.
  MessageBox::SetDefaultAnswer(QMessageBox::Ok);
  // The directory has to go first, since a file cannot be written under its name. With the old
  // contents back, the next save can succeed.
  fs::remove(dir() / "GHCN3.ini");
  WriteBytes(dir() / "GHCN3.ini", ini);
  QTest::keyClick(tmax, Qt::Key_End);
  QTest::keyClicks(tmax, "X");
  QTest::keyClick(tmax, Qt::Key_Tab);
  // X was typed at the end of the TMAX string, so finding it on the third line shows that leaving
  // this edit saved it even after the earlier failure.
  EXPECT_EQ(testing::SplitLines(ReadBytes(dir() / "GHCN3.ini"))[2], "ghcnm.tmax.v3.3.0.20261201X");
}

TEST_F(FirstUseTest, ASettingsEditTypedIntoIsSavedHoweverItIsLeft) {
  // The GHCN2 directory as typed: the sample's, written another way.
  const std::string typed = (testing::SourceDir() / "sample" / "." / "ghcn2").string();
  struct Case {
    const char* how;
    // Each action reaches the window through main_ when it is called, and so acts on the one built
    // for its own pass.
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"a Search menu chosen with the keyboard",
       [this] {
         QTest::keyClick(main_.get(), Qt::Key_2, Qt::AltModifier);
         QApplication::processEvents();
         // A failed ASSERT in here leaves only this function; the loop's checks after the call
         // still run.
         ASSERT_NE(QApplication::activePopupWidget(), nullptr);
         QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C);
         SearchForm* form = testing::FormOf("GHCN2CountryMenuItem");
         ASSERT_NE(form, nullptr);
         EXPECT_TRUE(form->isVisible());
         form->close();
       }},
      {"Search of a window opened before",
       [this] {
         SearchForm* form = testing::FormOf("GHCN2CountryMenuItem");
         form->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(form));
         Child<QLineEdit>(form, "GHCN2CountryNameEdit")->setText("Switzerland");
         Child<QLineEdit>(form, "GHCN2CountryCodeEdit")->setText("617");
         testing::ClickSearch(form);
         EXPECT_TRUE(fs::exists(dir() / "Switzerland_v2.temp.dat"));
         EXPECT_TRUE(BoxTexts().empty());
       }},
      {"Alt+F, Escape, then a click on another edit",
       [this] {
         QTest::keyClick(main_.get(), Qt::Key_F, Qt::AltModifier);
         QApplication::processEvents();
         if (QWidget* popup = QApplication::activePopupWidget())
           QTest::keyClick(popup, Qt::Key_Escape);
         QApplication::processEvents();
         auto* g3 = Child<QLineEdit>(main_.get(), "GHCN3DirEdit");
         QTest::mouseClick(g3, Qt::LeftButton);
         EXPECT_TRUE(g3->hasFocus());
         EXPECT_EQ(Child<QLineEdit>(main_.get(), "GHCN2DirEdit")->palette().color(QPalette::Base),
                   QColor(Qt::white));
       }},
      {"quitting", [this] { EXPECT_TRUE(main_->close()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    main_ = std::make_unique<TVarnelMainForm>(dir());
    main_->show();
    // Only the case whose text begins with a capital "Search" needs its form open beforehand; "a
    // Search menu chosen with the keyboard" begins with "a" and opens the form itself.
    if (std::string(c.how).starts_with("Search")) Open("GHCN2CountryMenuItem");
    main_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
    auto* g2 = Child<QLineEdit>(main_.get(), "GHCN2DirEdit");
    testing::TabTo(g2);
    g2->setText(QString::fromStdString(typed));
    c.leave();
    EXPECT_EQ(ReadBytes(dir() / "GHCN2.ini"), JoinLines({typed}));
    // The setting held in memory must agree with the file, not just the file with the edit.
    EXPECT_EQ(main_->Dataset(FindVersion("ghcn2")->version).directory, typed);
    if (SearchForm* form = testing::FormOf("GHCN2CountryMenuItem"); form && form->isVisible()) {
      EXPECT_EQ(Child<QLineEdit>(form, "GHCN2CountryPathEdit")->text().toStdString(), typed);
    }
    // Puts the sample's plain path back, so that the next pass starts from a text that differs
    // from the typed one.
    fs::remove(dir() / "GHCN2.ini");
    WriteBytes(dir() / "GHCN2.ini",
               JoinLines({(testing::SourceDir() / "sample" / "ghcn2").string()}));
  }
  // An edit passed through without a change is not written when a window opens.
  main_ = std::make_unique<TVarnelMainForm>(dir());
  main_->show();
  main_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  testing::TabTo(Child<QLineEdit>(main_.get(), "GHCN2DirEdit"));
  // With the file gone, any save would create it anew, even one with the same contents; its
  // absence at the end therefore proves that nothing was written.
  fs::remove(dir() / "GHCN2.ini");
  Open("GHCN1CountryMenuItem");
  EXPECT_FALSE(fs::exists(dir() / "GHCN2.ini"));
}

TEST_F(FirstUseTest, EveryShowingStartsInTheFirstEmptyEdit) {
  struct Case {
    const char* how;
    std::function<void(SearchForm*)> end;
  };
  const Case cases[] = {
      {"Return on Cancel",
       [](SearchForm* form) {
         testing::TabTo(testing::CancelButton(form));
         QTest::keyClick(testing::CancelButton(form), Qt::Key_Return);
       }},
      {"a search run to its end",
       [](SearchForm* form) {
         Child<QLineEdit>(form, "GHCN2CountryNameEdit")->setText("Switzerland");
         Child<QLineEdit>(form, "GHCN2CountryCodeEdit")->setText("617");
         testing::TabTo(testing::SearchButton(form));
         testing::ClickSearch(form);
       }},
      {"Escape",
       [this](SearchForm* form) {
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
         // As Cancel: the main window shows and the Search menus come back.
         EXPECT_TRUE(main_->isVisible());
         EXPECT_TRUE(Child<QAction>(main_.get(), "GHCN2MenuItem")->isEnabled());
         EXPECT_FALSE(form->isVisible());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    SearchForm* form = Open("GHCN2CountryMenuItem");
    auto* name = Child<QLineEdit>(form, "GHCN2CountryNameEdit");
    EXPECT_EQ(form->focusWidget(), name);
    // Moves the focus off the name first, so a form that merely kept its last focus would come
    // back in the code edit and fail.
    testing::TabTo(Child<QLineEdit>(form, "GHCN2CountryCodeEdit"));
    c.end(form);
    EXPECT_FALSE(form->isVisible());
    form = Open("GHCN2CountryMenuItem");
    EXPECT_EQ(form->focusWidget(), name);
    // focusWidget() above tells only which child the form would give the focus to; hasFocus() is
    // true only when the edit really receives the keys.
    EXPECT_TRUE(name->hasFocus());
    form->close();
  }
}

TEST_F(FirstUseTest, GettingStartedTextShowsItsLinesAsWritten) {
  // Line breaks and heights depend on the font, so the counts below hold only with the expected
  // face installed.
  ASSERT_TRUE(testing::SerifFacePresent());
  auto* memo = Child<QTextEdit>(main_.get(), "GettingStartedMemo");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  EXPECT_EQ(memo->document()->blockCount(), 25);
  // Blocks are the paragraphs as written and lines are what the layout makes of them, so a single
  // wrapped paragraph would give 26 here.
  EXPECT_EQ(memo->document()->lineCount(), 25);        // no line wrapped
  EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0);  // all 25 visible
  EXPECT_FALSE(memo->horizontalScrollBar()->isVisible());
}

TEST_F(FirstUseTest, EveryCodeFitsItsEdit) {
  for (const RegisteredVersion& row : Registry()) {
    const QString p = testing::VersionPrefix(row);
    const KeyLayout& key = row.version.key;
    const int country = static_cast<int>(key.countryColumns);
    // One row for each code edit, with the most digits it must show. A station edit beside a
    // country edit takes the station columns alone, otherwise the whole key: with 3 country and 8
    // station columns that is 8 or 11.
    const struct {
      QString menuItem;
      QString edit;
      int digits;
    } cases[] = {
        {p + "CountryMenuItem", p + "CountryCodeEdit", country},
        {p + "StationMenuItem", p + "StationCodeEdit",
         static_cast<int>(row.version.station.asksCountry ? key.stationColumns : key.columns())},
        {p + "StationMenuItem", p + "CountryCodeEdit",
         row.version.station.asksCountry ? country : 0},
    };
    for (const auto& c : cases) {
      if (c.digits == 0) continue;  // no such edit: the identifier names the country
      SearchForm* form = Open(c.menuItem.toLatin1().constData());
      auto* code = Child<QLineEdit>(form, c.edit);
      // Measures the code's full length in eights with the edit's own font and wants 8 pixels to
      // spare: an edit 60 wide may hold text up to 52 wide.
      EXPECT_LE(code->fontMetrics().horizontalAdvance(QString(c.digits, QLatin1Char('8'))),
                code->width() - 8)
          << c.edit.toStdString();
      form->close();
    }
  }
}

TEST_F(FirstUseTest, ErrorReportNamesTheFileAndEscapeDoesNotEndTheProgram) {
  SearchForm* form = Open("GHCN2CountryMenuItem");
  const fs::path missing = testing::SourceDir() / "sample" / "nowhere";
  Child<QLineEdit>(form, "GHCN2CountryNameEdit")->setText("Peru");
  Child<QLineEdit>(form, "GHCN2CountryCodeEdit")->setText("101");
  // The search reads the directory setting, which the main window still holds; change it there.
  auto* dirEdit = Child<QLineEdit>(main_.get(), "GHCN2DirEdit");
  main_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  testing::TabTo(dirEdit);
  dirEdit->setText(QString::fromStdString(missing.string()));
  // Moving on to another edit is what makes the new directory count, so this must come before the
  // search.
  testing::TabTo(Child<QLineEdit>(main_.get(), "GHCN3DirEdit"));
  testing::ClickSearch(form);
  auto shown = MessageBox::TakeShown();
  // One box in all: leaving the edit with a directory that does not exist must not have raised
  // another before the search's own.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(
      shown[0].text,
      QString::fromStdString("Invalid filename (open \"" + (missing / "v2.prcp.inv").string() +
                             "\").") +
          "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
  // Escape has to mean OK, as Cancel is the answer that ends the program.
  EXPECT_EQ(shown[0].escapeButton, QMessageBox::Ok);

  // The real box, dismissed with Escape: the report returns and the program goes on.
  MessageBox::Reset();
  // Queued first because ReportError does not return until its box is answered.
  QTimer::singleShot(0, [] {
    if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Escape);
  });
  ReportError(nullptr, "File not found", "open \"x\"");
  // Getting this far is the check itself: had Escape ended the program, the test run would have
  // ended with it.
  SUCCEED();
}

}  // namespace
}  // namespace varnel::ui
