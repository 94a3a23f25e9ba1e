/*
 * Drives the search windows of the program through its real main form: menu actions are triggered,
 * controls clicked and edits filled, and the results are read back from widgets, palettes, the
 * progress log and the settings files. Each test gets a freshly built main form over a prepared
 * directory, and reaches a window by triggering its menu item and then looking the form up by that
 * item's name. Opening a window disables the Search menus until it closes, so a test closes one
 * window before it opens the next. The later part holds tables of expected controls and positions,
 * with %1, %2 and %3 filled in per version, which the last test compares with the live windows.
 */
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/mainwindow.h"
#include "gui_test.h"
#include "versions/registry.h"

namespace varnel::ui {
namespace {

using app::TVarnelMainForm;
using testing::Child;

// Backgrounds the tests expect of an edit: sky blue while it has the focus, white while it is
// enabled without the focus, grey while it is disabled.
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
const QColor kWhite(Qt::white);
const QColor kGrey(0x80, 0x80, 0x80);

// Fixture that owns one main form per test. Its helpers find objects by name under that form, so a
// renamed menu item or widget shows up here as a failed lookup rather than as a compile error.
class SearchWindowTest : public testing::GuiTest {
 protected:
  // The start-up files have to be written before the main form is built, because the form is given
  // the directory they are for and the tests expect its settings to be there from the start.
  void SetUp() override {
    GuiTest::SetUp();
    WriteStartup();
    main_ = std::make_unique<TVarnelMainForm>(dir());
    main_->show();
  }
  // The form goes before the base class tears down, so it is destroyed while the fixture's
  // environment is still up.
  void TearDown() override {
    main_.reset();
    GuiTest::TearDown();
  }

  QAction* Action(const char* name) { return Child<QAction>(main_.get(), name); }
  // Triggers the menu item and returns the form that then belongs to it, which may be null;
  // several tests assert on that. Calling it again for the same item after a close gives the same
  // form back, while the main form lives.
  SearchForm* Open(const char* menuItem) {
    Action(menuItem)->trigger();
    return testing::FormOf(menuItem);
  }
  QString Memo() { return Child<LogView>(main_.get(), "ProgressMemo")->Text(); }
  // Folds the state of each version's Search menu into two flags. With one menu enabled and
  // another disabled both flags end false, and the expectation reports the mix; otherwise one of
  // them stays true and the shared state is returned. So a caller's plain true or false speaks for
  // the menus of all versions at once.
  bool SearchMenusEnabled() {
    bool all = true, none = true;
    for (const RegisteredVersion& row : Registry()) {
      QAction* menu = Child<QAction>(main_.get(), testing::VersionPrefix(row) + "MenuItem");
      all = all && menu->isEnabled();
      none = none && !menu->isEnabled();
    }
    EXPECT_TRUE(all || none) << "the Search menus differ";
    return all;
  }
  // Needed before checks on the application's focus widget or on focus colours, since a widget
  // gets the keyboard focus only in the active window. The ASSERT leaves just this helper: the
  // test that called it records the failure and carries on.
  static void Activate(QWidget* w) {
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  }

  // Replaced by a second form in the middle of one test to stand for a new start of the program,
  // over the same directory.
  std::unique_ptr<TVarnelMainForm> main_;
};

TEST_F(SearchWindowTest, EveryWindowCanBeChosenAndIsMadeOnFirstUse) {
  // Item names are joined from the version prefix and the mode, such as GHCN2 and NearMenuItem.
  // Nothing is triggered in the loop, so a form found here would have been made at start-up.
  for (const RegisteredVersion& row : Registry()) {
    for (const char* mode : {"CountryMenuItem", "StationMenuItem", "LatitudeMenuItem",
                             "ListMenuItem", "NearMenuItem"}) {
      const QString item = testing::VersionPrefix(row) + mode;
      EXPECT_TRUE(Child<QAction>(main_.get(), item)->isEnabled()) << item.toStdString();
      EXPECT_EQ(testing::FormOf(item), nullptr);  // made on first use only
    }
  }
}

TEST_F(SearchWindowTest, TheNewWindowsWriteTheirOwnLogLine) {
  // The second case also shows that opening a window replaces the log: the memo must equal the
  // GHCN4 line alone, with the GHCN2 line of the first case gone.
  const struct {
    const char* item;
    const char* line;
  } cases[] = {{"GHCN2ListMenuItem", "GHCN2 Station list search selected"},
               {"GHCN4NearMenuItem", "GHCN4 Near a point search selected"}};
  for (const auto& c : cases) {
    SearchForm* form = Open(c.item);
    ASSERT_NE(form, nullptr) << c.item;
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Memo(), c.line);
    EXPECT_FALSE(SearchMenusEnabled());
    form->close();
    EXPECT_TRUE(SearchMenusEnabled());
  }
}

// What was typed, ticked or chosen in a window is shown again at its next showing, also after
// Varnel is started again, per version and search mode; Clear empties the window and forgets it.
TEST_F(SearchWindowTest, WhatWasTypedComesBackUntilCleared) {
  // For each window, the buttons to click and the texts to set. The same table serves as input in
  // the first pass and as the expected state after reopening and after the restart, so a new entry
  // is covered by all three.
  const struct {
    const char* item;
    std::vector<const char*> clicked;
    std::vector<std::pair<const char*, const char*>> typed;
  } cases[] = {
      {"GHCN2LatitudeMenuItem",
       {"GHCN2LatLonAcrossCheckBox", "GHCN2LatLonElevCheckBox"},
       {{"GHCN2LatLonNameEdit", "Andes"},
        {"GHCN2LatLonLatMaxEdit", "10"},
        {"GHCN2LatLonElevMinEdit", "500"},
        {"GHCN2LatLonMinYearsEdit", "30"},
        {"GHCN2LatLonFromYearEdit", "1951"},
        {"GHCN2LatLonToYearEdit", "2020"}}},
      {"GHCN1CountryMenuItem",
       {},
       {{"GHCN1CountryNameEdit", "Peru"}, {"GHCN1CountryCodeEdit", "3"}}},
      {"GHCN3StationMenuItem", {}, {{"GHCN3StationToYearEdit", "2011"}}},
      {"GHCN2ListMenuItem",
       {},
       {{"GHCN2ListNameEdit", "Paper"},
        {"GHCN2ListFileEdit", "stations.txt"},
        {"GHCN2ListFromYearEdit", "1996"}}},
      {"GHCN4NearMenuItem",
       {"GHCN4NearNearestRadioButton"},
       {{"GHCN4NearNameEdit", "Reykjavik"},
        {"GHCN4NearLatEdit", "64.13"},
        {"GHCN4NearLonEdit", "-21.9"},
        {"GHCN4NearRadiusEdit", "200"},
        {"GHCN4NearNearestEdit", "10"}}},
  };
  // Shared by the reopening and the restart. It only reads the window, because a second click on a
  // check box would clear what the first one ticked.
  const auto expectAsLeft = [](SearchForm* form, const auto& c) {
    for (const auto& [edit, text] : c.typed)
      EXPECT_EQ(Child<QLineEdit>(form, edit)->text(), text) << edit;
    for (const char* button : c.clicked)
      EXPECT_TRUE(Child<QAbstractButton>(form, button)->isChecked()) << button;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    SearchForm* form = Open(c.item);
    ASSERT_NE(form, nullptr);
    // A click toggles a check box, so this relies on the boxes starting clear in a fresh
    // directory.
    for (const char* button : c.clicked)
      QTest::mouseClick(Child<QAbstractButton>(form, button), Qt::LeftButton);
    for (const auto& [edit, text] : c.typed)
      Child<QLineEdit>(form, edit)->setText(text);
    form->close();
    // Getting the same pointer back shows that the form is kept rather than rebuilt. The texts
    // could therefore survive here in the widgets alone; the restart further down is what shows
    // that they are stored.
    ASSERT_EQ(Open(c.item), form);
    expectAsLeft(form, c);
    form->close();
  }
  // The windows of the same mode of another version keep their own.
  EXPECT_EQ(Child<QLineEdit>(Open("GHCN2CountryMenuItem"), "GHCN2CountryNameEdit")->text(), " ");
  testing::FormOf("GHCN2CountryMenuItem")->close();

  // Varnel started again.
  main_ = std::make_unique<TVarnelMainForm>(dir());
  // The assignment above builds the new main form first and destroys the old one after that, so
  // for a moment both exist.
  main_->show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    SearchForm* form = Open(c.item);
    expectAsLeft(form, c);
    // The elevation ticked again: its edits take typing.
    if (auto* elevation = form->findChild<QLineEdit*>("GHCN2LatLonElevMinEdit")) {
      EXPECT_TRUE(elevation->isEnabled());
    }
    testing::ClickClear(form);
    // A single space, not an empty string, is what a blank edit of these windows holds.
    for (const auto& [edit, text] : c.typed)
      EXPECT_EQ(Child<QLineEdit>(form, edit)->text(), " ") << edit;
    // Goes over all check boxes of the form, not just the ones clicked above, so a box that Clear
    // ticked by mistake would be noticed. Radio buttons are another class and are checked
    // separately.
    for (const QCheckBox* box : form->findChildren<QCheckBox*>())
      EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    // Found in the GHCN4 near window only; for the other cases findChild gives null and the block
    // is skipped. Clear has to bring back the radius as the choice, although the nearest stations
    // were chosen, and with it the enabled state of both edits.
    if (auto* radius = form->findChild<QRadioButton*>("GHCN4NearRadiusRadioButton")) {
      EXPECT_TRUE(radius->isChecked());
      EXPECT_TRUE(Child<QLineEdit>(form, "GHCN4NearRadiusEdit")->isEnabled());
      EXPECT_FALSE(Child<QLineEdit>(form, "GHCN4NearNearestEdit")->isEnabled());
    }
    // The name edit's object name is derived from the form's: GHCN2LatLonForm becomes
    // GHCN2LatLonNameEdit. The form's own focus widget is asked for, which is known even while the
    // window is not active.
    EXPECT_EQ(form->focusWidget(),
              Child<QLineEdit>(form, form->objectName().replace("Form", "NameEdit")));
    form->close();
    // Opened once more to show that Clear also dropped the stored values: had it emptied only the
    // widgets, the old texts could return at this showing.
    ASSERT_EQ(Open(c.item), form);
    for (const auto& [edit, text] : c.typed)
      EXPECT_EQ(Child<QLineEdit>(form, edit)->text(), " ") << edit;
    form->close();
  }
}

// Of a radius and a number of stations, the one chosen is typed; the other is grey, as the
// elevation edits are while their box is clear, and keeps what it holds.
TEST_F(SearchWindowTest, NearWindowAsksForTheChosenNumberOnly) {
  SearchForm* form = Open("GHCN2NearMenuItem");
  // The checks on QApplication::focusWidget further down need this window to be the active one.
  Activate(form);
  auto* radiusButton = Child<QRadioButton>(form, "GHCN2NearRadiusRadioButton");
  auto* nearestButton = Child<QRadioButton>(form, "GHCN2NearNearestRadioButton");
  auto* radius = Child<QLineEdit>(form, "GHCN2NearRadiusEdit");
  auto* nearest = Child<QLineEdit>(form, "GHCN2NearNearestEdit");
  // The state of an untouched window: the radius is chosen, and the edit of the other choice is
  // disabled and grey.
  EXPECT_TRUE(radiusButton->isChecked());
  EXPECT_FALSE(nearestButton->isChecked());
  EXPECT_TRUE(radius->isEnabled());
  EXPECT_EQ(radius->palette().color(QPalette::Base), kWhite);
  EXPECT_FALSE(nearest->isEnabled());
  EXPECT_EQ(nearest->palette().color(QPalette::Base), kGrey);
  // Set while the edit is enabled and compared again once it is disabled, to show that switching
  // the choice keeps the number.
  radius->setText("200");

  // Chosen with the mouse, the number takes the focus, ready for typing.
  QTest::mouseClick(nearestButton, Qt::LeftButton);
  EXPECT_TRUE(nearestButton->isChecked());
  EXPECT_FALSE(radiusButton->isChecked());
  EXPECT_TRUE(nearest->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), nearest);
  EXPECT_FALSE(radius->isEnabled());
  EXPECT_EQ(radius->palette().color(QPalette::Base), kGrey);
  EXPECT_EQ(radius->text(), "200");

  // Back the other way, so that enabling, disabling and focus are shown to work in both directions
  // and not just away from the initial choice.
  QTest::mouseClick(radiusButton, Qt::LeftButton);
  EXPECT_TRUE(radius->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), radius);
  EXPECT_FALSE(nearest->isEnabled());
}

// Browse asks through the toolkit's dialog: it starts where the file typed lies, else in the
// start-up directory, and the file chosen replaces what the edit held.
TEST_F(SearchWindowTest, BrowsePutsTheFileChosenIntoTheEdit) {
  SearchForm* form = Open("GHCN3ListMenuItem");
  auto* file = Child<QLineEdit>(form, "GHCN3ListFileEdit");
  auto* browse = Child<QPushButton>(form, "GHCN3ListBrowseBtn");
  // The order of the cases matters, as each starts with what the one before left in the edit. The
  // first leaves /data/lists/paper.txt, so the second, which types nothing, must start in
  // /data/lists and keep that file on Cancel. A relative name is taken from the current directory:
  // lists/mine.txt has to start the dialog in the lists directory below it.
  const struct {
    const char* typed;  // before Browse; null: as the window opened
    QString answer;     // empty: Cancel
    QString start;
    QString after;
  } cases[] = {
      {nullptr, "/data/lists/paper.txt", QDir::currentPath(), "/data/lists/paper.txt"},
      {nullptr, "", "/data/lists", "/data/lists/paper.txt"},
      {"lists/mine.txt", "", QDir::current().absoluteFilePath("lists"), "lists/mine.txt"},
      {"lists/mine.txt", "/data/other.csv", QDir::current().absoluteFilePath("lists"),
       "/data/other.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after.toStdString());
    if (c.typed) file->setText(c.typed);
    // The answer is set before the click, because the click runs the whole exchange with the
    // dialog and the edit already holds the outcome when it returns.
    FileDialog::SetNextAnswer(c.answer);
    QTest::mouseClick(browse, Qt::LeftButton);
    // Compared with a list of exactly one directory, so a click that asked twice, or not at all,
    // fails as well as one that started in the wrong place.
    EXPECT_EQ(FileDialog::TakeAsked(), std::vector<QString>{c.start});
    EXPECT_EQ(file->text(), c.after);
  }
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SearchWindowTest, CancelThenAnotherWindowLeavesOnlyItsLogLine) {
  SearchForm* station = Open("GHCN2StationMenuItem");
  ASSERT_NE(station, nullptr);
  EXPECT_TRUE(station->isVisible());
  // The search window is a top-level window without a QObject parent, so hiding the main form does
  // not hide it along with a parent.
  EXPECT_EQ(station->parent(), nullptr);
  EXPECT_EQ(Memo(), "GHCN2 Station search selected");
  EXPECT_FALSE(SearchMenusEnabled());

  // Hidden by hand so that the check after Cancel means something: the main form can only be
  // visible again if closing the search window showed it.
  main_->hide();
  QTest::mouseClick(Child<QPushButton>(station, "GHCN2StationCancelBtn"), Qt::LeftButton);
  EXPECT_FALSE(station->isVisible());
  EXPECT_TRUE(main_->isVisible());
  EXPECT_TRUE(SearchMenusEnabled());

  SearchForm* country = Open("GHCN3CountryMenuItem");
  ASSERT_NE(country, nullptr);
  EXPECT_EQ(country->windowTitle(), "Search GHCN3 by Country");
  EXPECT_EQ(Memo(), "GHCN3 Country search selected");
  EXPECT_FALSE(SearchMenusEnabled());
  country->close();  // the close box
  EXPECT_FALSE(country->isVisible());
  EXPECT_TRUE(SearchMenusEnabled());
  EXPECT_EQ(Memo(), "GHCN3 Country search selected");  // kept until the next window opens
}

TEST_F(SearchWindowTest, TheSameWindowComesBackWithItsButtonsAndWhatItHeld) {
  SearchForm* first = Open("GHCN2LatitudeMenuItem");
  ASSERT_NE(first, nullptr);
  Child<QLineEdit>(first, "GHCN2LatLonNameEdit")->setText("Andes");
  // Disabled on purpose, so that finding the button enabled after the next opening shows that
  // opening a window resets it.
  testing::CancelButton(first)->setEnabled(false);
  first->close();

  SearchForm* again = Open("GHCN2LatitudeMenuItem");
  EXPECT_EQ(again, first);
  EXPECT_TRUE(testing::SearchButton(again)->isEnabled());
  EXPECT_TRUE(testing::CancelButton(again)->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(again, "GHCN2LatLonPathEdit")->text(), "g2");
  EXPECT_EQ(Child<QLineEdit>(again, "GHCN2LatLonNameEdit")->text(), "Andes");
  // The elevation box was not ticked before the close, so it must come back clear, with its edits
  // disabled.
  EXPECT_FALSE(Child<QCheckBox>(again, "GHCN2LatLonElevCheckBox")->isChecked());
  EXPECT_FALSE(Child<QLineEdit>(again, "GHCN2LatLonElevMinEdit")->isEnabled());
}

TEST_F(SearchWindowTest, PathEditFollowsTheSettingAndIsNoTabStop) {
  SearchForm* form = Open("GHCN3StationMenuItem");
  auto* path = Child<QLineEdit>(form, "GHCN3StationPathEdit");
  EXPECT_EQ(path->text(), "data3");
  // Tests the Tab bit of the policy only; the edit may still take the focus in some other way,
  // such as a click.
  EXPECT_FALSE(path->focusPolicy() & Qt::TabFocus);
  EXPECT_TRUE(path->isReadOnly());
  form->close();

  // The focus has to move within the main form next, so that window must be active again after the
  // search window closed.
  Activate(main_.get());
  QLineEdit* g3 = Child<QLineEdit>(main_.get(), "GHCN3DirEdit");
  testing::TabTo(g3);
  g3->setText("elsewhere");
  // Setting the text does not save the directory; leaving the edit does. Without this step the
  // window opened below would still show data3.
  testing::TabTo(Child<QLineEdit>(main_.get(), "GHCN3TavgEdit"));
  BoxTexts();  // the copies from "elsewhere" fail; not this test's concern
  EXPECT_EQ(Open("GHCN3StationMenuItem")->findChild<QLineEdit*>("GHCN3StationPathEdit")->text(),
            "elsewhere");
}

TEST_F(SearchWindowTest, EditsTakeTheFocusColours) {
  SearchForm* form = Open("GHCN2StationMenuItem");
  Activate(form);
  auto* name = Child<QLineEdit>(form, "GHCN2StationNameEdit");
  auto* code = Child<QLineEdit>(form, "GHCN2StationCodeEdit");
  // The code edit gets the focus first and then loses it to the name edit. Its white background
  // below is thus that of an edit that was left, not of one that was never entered.
  testing::TabTo(code);
  testing::TabTo(name);
  EXPECT_EQ(name->palette().color(QPalette::Base), kSkyBlue);
  EXPECT_EQ(code->palette().color(QPalette::Base), kWhite);
  // In the Station window the country code edit is named after Country, not Station, as the table
  // for that window also has it.
  testing::TabTo(Child<QLineEdit>(form, "GHCN2CountryCodeEdit"));
  EXPECT_EQ(name->palette().color(QPalette::Base), kWhite);
}

TEST_F(SearchWindowTest, ElevationCheckBoxEnablesTheElevationEdits) {
  SearchForm* form = Open("GHCN3LatitudeMenuItem");
  auto* box = Child<QCheckBox>(form, "GHCN3LatLonElevCheckBox");
  auto* max = Child<QLineEdit>(form, "GHCN3LatLonElevMaxEdit");
  auto* min = Child<QLineEdit>(form, "GHCN3LatLonElevMinEdit");
  // Both edits must start disabled and grey, so that the change after the click can be put down to
  // the check box.
  for (QLineEdit* edit : {max, min}) {
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(edit->palette().color(QPalette::Base), kGrey);
  }
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->isChecked());
  // Typed while the edit is enabled; the second click then disables it, and the text has to
  // outlast that.
  max->setText("250.5");
  for (QLineEdit* edit : {max, min}) {
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(edit->palette().color(QPalette::Base), kWhite);
  }
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(max->isEnabled());
  EXPECT_EQ(max->palette().color(QPalette::Base), kGrey);
  EXPECT_EQ(max->text(), "250.5");  // kept either way
}

TEST_F(SearchWindowTest, GHCN4WindowsEditItsSettingsAndAskForAnIdentifier) {
  // There is no GHCN4.ini: start-up says nothing, and the settings start empty.
  EXPECT_TRUE(BoxTexts().empty());
  SearchForm* form = Open("GHCN4StationMenuItem");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "Search GHCN4 by Station ID");
  // Two rows more: the dataset string, and the precipitation directory.
  EXPECT_EQ(form->height(), 316 + 112);
  // The two added settings rows take 56 pixels each, 112 together. The last row therefore has its
  // label at 16 + 112 = 128 and its edit at 40 + 112 = 152, and what follows the settings moves
  // down as much: the name edit from 104 to 216.
  auto* path = Child<QLineEdit>(form, "GHCN4StationPathEdit");
  auto* tavg = Child<QLineEdit>(form, "GHCN4StationTavgEdit");
  auto* prcp = Child<QLineEdit>(form, "GHCN4StationPrcpDirEdit");
  EXPECT_EQ(Child<QLabel>(form, "GHCN4StationPrcpDirLabel")->text(), "Precipitation directory:");
  EXPECT_EQ(Child<QLabel>(form, "GHCN4StationPrcpDirLabel")->pos(), QPoint(16, 128));
  EXPECT_EQ(prcp->pos(), QPoint(16, 152));
  // Unlike in the other versions' windows, the path can be edited here and is reached with Tab.
  EXPECT_FALSE(path->isReadOnly());
  EXPECT_TRUE(path->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(path->text(), "");
  EXPECT_EQ(form->focusWidget(), path);  // empty settings want typing first
  EXPECT_EQ(Child<QLabel>(form, "GHCN4StationTavgLabel")->text(), "TAVG string:");
  EXPECT_EQ(Child<QLabel>(form, "GHCN4StationCodeLabel")->text(),
            "What is the 11-character station ID?");
  // The station ID is one 11-character identifier, so this window has no separate country code
  // edit; findChild returns null for a child that does not exist.
  EXPECT_EQ(form->findChild<QLineEdit*>("GHCN4CountryCodeEdit"), nullptr);
  EXPECT_EQ(Child<QLineEdit>(form, "GHCN4StationNameEdit")->pos(), QPoint(17, 104 + 112));

  // Leaving an edit saves GHCN4.ini at once, as the main window's settings edits do.
  Activate(form);
  testing::TabTo(path);
  EXPECT_EQ(path->palette().color(QPalette::Base), kSkyBlue);
  path->setText("ghcn4 data");
  testing::TabTo(tavg);
  // Two lines are written, the directory and the still empty dataset string. The precipitation
  // directory adds no line while it is empty.
  EXPECT_EQ(testing::ReadBytes(dir() / "GHCN4.ini"), testing::JoinLines({"ghcn4 data", ""}));
  // The inventory copy for the Inventories menu follows once the inventory is found.
  std::filesystem::create_directory(dir() / "ghcn4 data");
  // The inventory has to be in place before the dataset string is left, since leaving the edit is
  // what sets off the copy. Its name is the string typed below with .qcu.inv added.
  testing::WriteBytes(dir() / "ghcn4 data/ghcnm.tavg.v4.0.1.20240101.qcu.inv",
                      "USW00023183 line\n");
  tavg->setText("ghcnm.tavg.v4.0.1.20240101");
  testing::TabTo(prcp);
  // The precipitation directory left empty: the file keeps its two lines.
  testing::TabTo(Child<QLineEdit>(form, "GHCN4StationNameEdit"));
  EXPECT_EQ(testing::ReadBytes(dir() / "GHCN4.ini"),
            testing::JoinLines({"ghcn4 data", "ghcnm.tavg.v4.0.1.20240101"}));
  EXPECT_EQ(testing::ReadBytes(dir() / "ghcnm_v4_tavg_inv.txt"),
            testing::JoinLines({"USW00023183 line"}));
  // Set, it is the third line, and its inventory is copied too.
  std::filesystem::create_directory(dir() / "gmp4");
  testing::WriteBytes(dir() / "gmp4/ghcn-m_v4_prcp_inventory.txt", "US1WAKG_001 line\n");
  // Goes back to the precipitation edit and leaves it again, because the save happens on leaving
  // and not on the change of text.
  testing::TabTo(prcp);
  prcp->setText("gmp4");
  testing::TabTo(Child<QLineEdit>(form, "GHCN4StationNameEdit"));
  EXPECT_EQ(testing::ReadBytes(dir() / "GHCN4.ini"),
            testing::JoinLines({"ghcn4 data", "ghcnm.tavg.v4.0.1.20240101", "gmp4"}));
  EXPECT_EQ(testing::ReadBytes(dir() / "ghcnm_v4_prcp_inv.txt"),
            testing::JoinLines({"US1WAKG_001 line"}));
  // Saving and copying went through without a message box at any step since start-up.
  EXPECT_TRUE(BoxTexts().empty());
  form->close();

  // The other windows show them.
  SearchForm* country = Open("GHCN4CountryMenuItem");
  EXPECT_EQ(Child<QLineEdit>(country, "GHCN4CountryPathEdit")->text(), "ghcn4 data");
  EXPECT_EQ(Child<QLineEdit>(country, "GHCN4CountryTavgEdit")->text(),
            "ghcnm.tavg.v4.0.1.20240101");
  EXPECT_EQ(Child<QLineEdit>(country, "GHCN4CountryPrcpDirEdit")->text(), "gmp4");
  // With the settings filled in, the focus starts on the name edit; in the first window, where
  // they were empty, it started on the path.
  EXPECT_EQ(country->focusWidget(), Child<QLineEdit>(country, "GHCN4CountryNameEdit"));
  EXPECT_EQ(Child<QLabel>(country, "GHCN4CountryCodeLabel")->text(),
            "What is the 2-character country code?");
  country->close();
  SearchForm* box = Open("GHCN4LatitudeMenuItem");
  // The sums here and below are the heights and positions from the layout tables plus the 112
  // pixels of the two added rows, so a change in a table has to be carried over by hand.
  EXPECT_EQ(box->height(), 563 + 112);
  EXPECT_EQ(Child<QPushButton>(box, "GHCN4LatLonSearchBtn")->pos(), QPoint(80, 440 + 112));
  EXPECT_EQ(Child<QCheckBox>(box, "GHCN4LatLonAcrossCheckBox")->pos(), QPoint(17, 489 + 112));
  box->close();
  SearchForm* list = Open("GHCN4ListMenuItem");
  EXPECT_EQ(list->height(), 370 + 112);
  EXPECT_EQ(Child<QLineEdit>(list, "GHCN4ListTavgEdit")->text(), "ghcnm.tavg.v4.0.1.20240101");
  EXPECT_EQ(Child<QLabel>(list, "GHCN4ListDescLabel")->text(),
            "One station a line: first its 11-character ID, as the CSV\n"
            "tables write it, then anything. Blank lines, lines\n"
            "beginning with # and a table's header are skipped.");
  EXPECT_EQ(list->focusWidget(), Child<QLineEdit>(list, "GHCN4ListNameEdit"));
  list->close();
  SearchForm* near = Open("GHCN4NearMenuItem");
  EXPECT_EQ(near->height(), 426 + 112);
  EXPECT_EQ(Child<QLineEdit>(near, "GHCN4NearLatEdit")->pos(), QPoint(184, 192 + 112));
  near->close();
}

TEST_F(SearchWindowTest, AnOpenGHCN4WindowFollowsItsSettingsSavedElsewhere) {
  // The setting numbers passed below follow the lines of GHCN4.ini: 0 is the directory and 1 the
  // dataset string.
  const Version& ghcn4 = FindVersion("ghcn4")->version;
  SearchForm* form = Open("GHCN4CountryMenuItem");
  Activate(form);
  auto* path = Child<QLineEdit>(form, "GHCN4CountryPathEdit");
  auto* tavg = Child<QLineEdit>(form, "GHCN4CountryTavgEdit");
  // Saved through the main form while the window is open, and the edits must show the new values
  // without being reopened.
  main_->SaveSetting(ghcn4, 0, "elsewhere");
  main_->SaveSetting(ghcn4, 1, "ghcnm.tavg.v4.0.1.20240101");
  EXPECT_EQ(path->text(), "elsewhere");
  EXPECT_EQ(tavg->text(), "ghcnm.tavg.v4.0.1.20240101");
  // What is being typed into one of them stays, to be saved when it is left.
  testing::TabTo(tavg);
  tavg->setText("typed");
  // Saving one setting refreshes the window while the other edit holds unsaved typing. Only the
  // path may change: overwriting the focused edit would lose what the user is entering.
  main_->SaveSetting(ghcn4, 0, "again");
  EXPECT_EQ(path->text(), "again");
  EXPECT_EQ(tavg->text(), "typed");
  testing::TabTo(path);
  // Setting 1 is element 0 of datasetStrings, because the directory, setting 0, is not part of
  // that list. The value arrives there only now that the edit has been left.
  EXPECT_EQ(main_->Dataset(ghcn4).datasetStrings[0], "typed");
  EXPECT_EQ(testing::ReadBytes(dir() / "GHCN4.ini"), testing::JoinLines({"again", "typed"}));
  // A directory typed and never left is saved when Varnel quits (File > Exit takes no focus).
  path->setText("typed at the end");
  // The path edit still has the focus and was not left, so this text reaches the file only if
  // closing the main form saves it.
  EXPECT_TRUE(main_->close());
  EXPECT_EQ(testing::ReadBytes(dir() / "GHCN4.ini"),
            testing::JoinLines({"typed at the end", "typed"}));
}

// Every control of a window: object name (with %1 for the version), text, geometry.
struct Control {
  const char* name;
  // Null where the text is not compared, as for the path edits, whose content comes from the
  // settings.
  const char* text;
  // The position must match exactly. For labels, and for check boxes and radio buttons with a
  // text, the width is a lower bound and the height is not compared; the other controls must match
  // in size too.
  QRect geometry;
};

// Expected look of one search window for the versions with numeric codes. One table serves them
// all, the version name being put in for %1.
struct Layout {
  // Has to end in Form: the last four characters are cut off to get the prefix for the names in
  // the record length row.
  const char* form;
  const char* menuItem;
  const char* caption;
  // The height must match exactly, while the width is a minimum, since the last row may need more
  // room.
  QSize client;
  std::vector<Control> controls;
  int recordLength;  // the top of the row "At least [N] years with data from [YEAR] to [YEAR]"
};

// In this window, as in the station and coordinate windows, the record length row starts 43 pixels
// above the bottom edge: 254 - 211 = 43. Moving the row means changing the height with it.
const Layout kCountry{
    "%1CountryForm",
    "%1CountryMenuItem",
    "Search %1 by Country",
    {452, 254},
    {
        {"%1CountryPathLabel", "%1 Directory:", {16, 16, 129, 20}},
        {"%1CountryPathEdit", nullptr, {16, 40, 416, 23}},
        {"%1CountryNameLabel", "What is the country name? (40 chars max)", {16, 80, 281, 20}},
        {"%1CountryNameEdit", " ", {17, 104, 280, 23}},
        {"%1CountryCodeLabel", "What is the 3-digit country code?", {16, 144, 220, 20}},
        {"%1CountryCodeEdit", " ", {16, 168, 64, 23}},
        {"%1CountrySearchBtn", "Search", {323, 96, 112, 33}},
        {"%1CountryCancelBtn", "Cancel", {323, 160, 112, 34}},
    },
    211};

// The country code label and edit bear the same names as those in the country window. They are
// unique only within a form, so they must be looked up through the form and not across the whole
// program. %2 stands for the number of digits in the station code.
const Layout kStation{
    "%1StationForm",
    "%1StationMenuItem",
    "Search %1 by Station ID",
    {449, 316},
    {
        {"%1StationPathLabel", "%1 Directory:", {16, 16, 129, 20}},
        {"%1StationPathEdit", nullptr, {16, 40, 416, 23}},
        {"%1StationNameLabel", "What is the station name? (40 chars max)", {16, 80, 276, 20}},
        {"%1StationNameEdit", " ", {17, 104, 280, 23}},
        {"%1CountryCodeLabel", "What is the 3-digit country code?", {16, 144, 220, 20}},
        {"%1CountryCodeEdit", " ", {16, 168, 64, 23}},
        {"%1StationSearchBtn", "Search", {323, 160, 112, 33}},
        {"%1StationCodeLabel", "What is the %2-digit station code?", {17, 208, 215, 20}},
        {"%1StationCodeEdit", " ", {17, 232, 64, 23}},
        {"%1StationCancelBtn", "Cancel", {320, 221, 112, 34}},
    },
    273};

// Positions are compared to the pixel, so small differences count: the lower elevation edit is at
// x 329, the upper one at 328. The two description labels with a null text are checked for place
// and font only. The width 0 of the last check box sets no lower bound for it.
const Layout kLatLon{
    "%1LatLonForm",
    "%1LatitudeMenuItem",
    "Search %1 by geographic coordinates",
    {449, 563},
    {
        {"%1LatLonPathLabel", "%1 Directory:", {16, 16, 129, 20}},
        {"%1LatLonPathEdit", nullptr, {16, 40, 416, 23}},
        {"%1LatLonNameLabel", "What is the name of this search? (40 chars max)", {16, 80, 320, 20}},
        {"%1LatLonNameEdit", " ", {17, 104, 280, 23}},
        {"%1LatLonDescLabel1",
         "The basic method to search is within a range of latitude and\n"
         "longitude values.  You may  choose to narrow the data set\n"
         "further by searching within a range of elevation values as well.",
         {16, 144, 414, 58}},
        {"%1LatLonElevCheckBox", "", {17, 208, 20, 19}},
        {"%1LatLonDescLabel4",
         "Include elevation in this search (check for yes)?",
         {40, 208, 318, 20}},
        {"%1LatLonDescLabel2", nullptr, {16, 232, 418, 58}},
        {"%1LatLonDescLabel3", nullptr, {17, 296, 398, 39}},
        {"%1LatitudeLabel", "Latitude", {105, 344, 57, 20}},
        {"%1LatLonLongitudeLabel", "Longitude", {216, 344, 68, 20}},
        {"%1LatLonElevationLabel", "Elevation", {328, 344, 64, 20}},
        {"%1LatitudeLabel1", "Maximum", {17, 371, 69, 20}},
        {"%1LatitudeLabel2", "Minimum", {17, 400, 65, 20}},
        {"%1LatLonLatMaxEdit", " ", {105, 368, 95, 23}},
        {"%1LatLonLatMinEdit", " ", {105, 400, 95, 23}},
        {"%1LatLonLonMaxEdit", " ", {216, 368, 95, 23}},
        {"%1LatLonLonMinEdit", " ", {216, 400, 95, 23}},
        {"%1LatLonElevMaxEdit", " ", {328, 368, 95, 23}},
        {"%1LatLonElevMinEdit", " ", {329, 400, 95, 23}},
        {"%1LatLonSearchBtn", "Search", {80, 440, 112, 33}},
        {"%1LatLonCancelBtn", "Cancel", {264, 440, 112, 34}},
        // Below the controls above, which the window always had.
        {"%1LatLonAcrossCheckBox", "Across the 180th meridian", {17, 489, 0, 20}},
    },
    520};

// Here and in the near window the buttons lie below the record length row, so that row is 90
// pixels above the bottom edge: 370 - 280. %3 stands for the digits of the whole station ID, not
// just of the station code.
const Layout kList{
    "%1ListForm",
    "%1ListMenuItem",
    "Search %1 by Station List",
    {449, 370},
    {
        {"%1ListPathLabel", "%1 Directory:", {16, 16, 129, 20}},
        {"%1ListPathEdit", nullptr, {16, 40, 416, 23}},
        {"%1ListNameLabel", "What is the name of this search? (40 chars max)", {16, 80, 320, 20}},
        {"%1ListNameEdit", " ", {17, 104, 280, 23}},
        {"%1ListFileLabel", "Which file lists the stations?", {16, 144, 280, 20}},
        {"%1ListFileEdit", " ", {17, 168, 303, 23}},
        {"%1ListBrowseBtn", "Browse...", {328, 167, 104, 25}},
        {"%1ListDescLabel",
         "One station a line: first its %3-digit ID, as the CSV\n"
         "tables write it, then anything. Blank lines, lines\n"
         "beginning with # and a table's header are skipped.",
         {16, 208, 418, 58}},
        {"%1ListSearchBtn", "Search", {80, 320, 112, 33}},
        {"%1ListCancelBtn", "Cancel", {264, 320, 112, 34}},
    },
    280};

// Each label or radio button is 3 pixels lower than the edit in its row, such as 195 against 192,
// so adding a row means keeping both numbers in step.
const Layout kNear{
    "%1NearForm",
    "%1NearMenuItem",
    "Search %1 near a Point",
    {449, 426},
    {
        {"%1NearPathLabel", "%1 Directory:", {16, 16, 129, 20}},
        {"%1NearPathEdit", nullptr, {16, 40, 416, 23}},
        {"%1NearNameLabel", "What is the name of this search? (40 chars max)", {16, 80, 320, 20}},
        {"%1NearNameEdit", " ", {17, 104, 280, 23}},
        {"%1NearDescLabel",
         "Enter the point's latitude and longitude in decimal degrees:\n"
         "north and east are positive, south and west negative.",
         {16, 144, 418, 39}},
        {"%1NearLatLabel", "Latitude", {17, 195, 57, 20}},
        {"%1NearLatEdit", " ", {184, 192, 95, 23}},
        {"%1NearLonLabel", "Longitude", {17, 227, 68, 20}},
        {"%1NearLonEdit", " ", {184, 224, 95, 23}},
        {"%1NearRadiusRadioButton", "Within a radius of", {17, 267, 150, 20}},
        {"%1NearRadiusEdit", " ", {184, 264, 95, 23}},
        {"%1NearRadiusUnitLabel", "km", {287, 267, 20, 20}},
        {"%1NearNearestRadioButton", "The nearest", {17, 299, 150, 20}},
        {"%1NearNearestEdit", " ", {184, 296, 95, 23}},
        {"%1NearNearestUnitLabel", "stations", {287, 299, 56, 20}},
        {"%1NearSearchBtn", "Search", {80, 376, 112, 33}},
        {"%1NearCancelBtn", "Cancel", {264, 376, 112, 34}},
    },
    336};

// Brings the three kinds of control that carry a text under one call. Another kind of widget, or
// null, gives a question mark, which matches none of the expected texts and so shows up in the
// failure message.
QString TextOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return "?";
}

// The record length row: its labels and edits left to right, none over the next, then the Clear
// button, inside the window, which is as wide as they need.
void ExpectRecordLengthRow(const QWidget* form, const QString& prefix, int top) {
  // dy is the offset from the top of the row: labels lie 2 pixels lower than the edits, the Clear
  // button 2 higher. With a top of 211 that gives 213, 211 and 209.
  const struct {
    const char* name;
    const char* text;
    int dy;
  } row[] = {{"MinYearsLabel", "At least", 2},
             {"MinYearsEdit", " ", 0},
             {"FromYearLabel", "years with data from", 2},
             {"FromYearEdit", " ", 0},
             {"ToYearLabel", "to", 2},
             {"ToYearEdit", " ", 0},
             {"ClearBtn", "Clear", -2}};
  // Right edge of the control before. The table is in left-to-right order, and each control must
  // start beyond that edge; one that merely touches it fails.
  int right = 0;
  for (const auto& control : row) {
    SCOPED_TRACE(control.name);
    auto* w = Child<QWidget>(form, prefix + control.name);
    // A missing control is passed over so that the rest of the row is still checked. The right
    // edge then stays that of the last control found.
    if (!w) continue;
    EXPECT_EQ(TextOf(w), control.text);
    EXPECT_EQ(w->y(), top + control.dy);
    EXPECT_GT(w->x(), right);
    right = w->x() + w->width();
  }
  // The form ends 16 pixels after the Clear button unless its minimum width is larger. With the
  // button ending at 450 the width must be 466; with a minimum of 480 it must be 480.
  EXPECT_EQ(form->width(), std::max(right + 16, form->minimumWidth()));
}

TEST_F(SearchWindowTest, WindowsCarryTheirControlsNamesAndPlaces) {
  // The versions of the original program; GHCN4's windows, which edit its settings and take
  // an identifier, have tests of their own.
  for (const RegisteredVersion& row : Registry()) {
    // Passes over versions whose stations have a text identifier: their windows have the added
    // settings rows, so these tables would not fit them.
    if (row.version.key.text) continue;
    // Built from pointer and length, so the name need not end in a null character.
    const QString version = QString::fromLatin1(row.version.name.data(),
                                                static_cast<qsizetype>(row.version.name.size()));
    const QString digits = QString::number(row.version.key.stationColumns);  // 7 in GHCN1
    const QString columns = QString::number(row.version.key.columns());      // 10 in GHCN1
    for (const Layout* layout : {&kCountry, &kStation, &kLatLon, &kList, &kNear}) {
      const QString item = QString(layout->menuItem).arg(version);
      SCOPED_TRACE(item.toStdString());
      // The temporary byte array lives until the end of this statement, which is long enough for
      // the character pointer to stay valid throughout the call.
      SearchForm* form = Open(item.toLatin1().constData());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->objectName(), QString(layout->form).arg(version));
      EXPECT_EQ(form->windowTitle(), QString(layout->caption).arg(version));
      // Wider only for the Clear button at the end of the last row.
      EXPECT_EQ(form->height(), layout->client.height());
      EXPECT_GE(form->width(), layout->client.width());
      EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0x00, 0x80, 0x80));
      for (const Control& c : layout->controls) {
        auto* w = Child<QWidget>(form, QString(c.name).arg(version));
        // Goes on to the next control, so one missing name does not hide problems with the others.
        if (!w) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w->pos(), c.geometry.topLeft());
        EXPECT_LE(w->x() + w->width(), form->width());
        auto* button = qobject_cast<QAbstractButton*>(w);
        // Check boxes and radio buttons with a text are judged like labels, as their width depends
        // on the font. Push buttons have a fixed size, and so does the elevation check box, whose
        // text is empty.
        const bool labelled = button && !qobject_cast<QPushButton*>(w) && !button->text().isEmpty();
        if (qobject_cast<QLabel*>(w) || labelled) {
          EXPECT_GE(w->width(), c.geometry.width());  // wider only where the font needs it
          EXPECT_EQ(w->font().pixelSize(), 16);
          EXPECT_TRUE(w->font().bold());
        } else {
          EXPECT_EQ(w->size(), c.geometry.size());
        }
        if (c.text) {
          // Named replacements rather than QString::arg, which fills the lowest-numbered marker
          // present: in the list window's description, which has only %3, the version name would
          // land in place of the digit count. For GHCN1 the station label becomes "What is the
          // 7-digit station code?".
          EXPECT_EQ(
              TextOf(w),
              QString(c.text).replace("%1", version).replace("%2", digits).replace("%3", columns));
        }
      }
      // Cutting the four characters of Form turns GHCN2NearForm into GHCN2Near, the prefix of the
      // row's names, as in GHCN2NearClearBtn.
      ExpectRecordLengthRow(form, QString(layout->form).arg(version).chopped(4),
                            layout->recordLength);
      // Closed before the next turn of the loop, since the Search menus are disabled while a
      // window is open.
      form->close();
    }
  }
}

}  // namespace
}  // namespace varnel::ui
