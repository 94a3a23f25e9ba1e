#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include "app/mainwindow.h"
#include "gui_test.h"
#include "versions/registry.h"

namespace varnel::ui {
namespace {

using app::TVarnelMainForm;
using testing::Child;

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
const QColor kWhite(Qt::white);
const QColor kGrey(0x80, 0x80, 0x80);

class SearchWindowTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    WriteStartup();
    main_ = std::make_unique<TVarnelMainForm>(dir());
    main_->show();
  }
  void TearDown() override {
    main_.reset();
    GuiTest::TearDown();
  }

  QAction* Action(const char* name) { return Child<QAction>(main_.get(), name); }
  SearchForm* Open(const char* menuItem) {
    Action(menuItem)->trigger();
    return testing::FormOf(menuItem);
  }
  QString Memo() { return Child<LogView>(main_.get(), "ProgressMemo")->Text(); }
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
  static void Activate(QWidget* w) {
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  }

  std::unique_ptr<TVarnelMainForm> main_;
};

TEST_F(SearchWindowTest, EveryWindowCanBeChosenAndIsMadeOnFirstUse) {
  for (const RegisteredVersion& row : Registry()) {
    for (const char* mode : {"CountryMenuItem", "StationMenuItem", "LatitudeMenuItem"}) {
      const QString item = testing::VersionPrefix(row) + mode;
      EXPECT_TRUE(Child<QAction>(main_.get(), item)->isEnabled()) << item.toStdString();
      EXPECT_EQ(testing::FormOf(item), nullptr);  // made on first use only
    }
  }
}

TEST_F(SearchWindowTest, CancelThenAnotherWindowLeavesOnlyItsLogLine) {
  SearchForm* station = Open("GHCN2StationMenuItem");
  ASSERT_NE(station, nullptr);
  EXPECT_TRUE(station->isVisible());
  EXPECT_EQ(station->parent(), nullptr);
  EXPECT_EQ(Memo(), "GHCN2 Station search selected");
  EXPECT_FALSE(SearchMenusEnabled());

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

TEST_F(SearchWindowTest, TheSameWindowComesBackReset) {
  SearchForm* first = Open("GHCN2LatitudeMenuItem");
  ASSERT_NE(first, nullptr);
  Child<QLineEdit>(first, "GHCN2LatLonNameEdit")->setText("Andes");
  Child<QLineEdit>(first, "GHCN2LatLonLatMaxEdit")->setText("10");
  Child<QCheckBox>(first, "GHCN2LatLonElevCheckBox")->setChecked(true);
  Child<QLineEdit>(first, "GHCN2LatLonElevMinEdit")->setText("500");
  testing::CancelButton(first)->setEnabled(false);
  first->close();

  SearchForm* again = Open("GHCN2LatitudeMenuItem");
  EXPECT_EQ(again, first);
  EXPECT_TRUE(testing::SearchButton(again)->isEnabled());
  EXPECT_TRUE(testing::CancelButton(again)->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(again, "GHCN2LatLonPathEdit")->text(), "g2");
  for (const char* edit : {"NameEdit", "LatMaxEdit", "LatMinEdit", "LonMaxEdit", "LonMinEdit",
                           "ElevMaxEdit", "ElevMinEdit"})
    EXPECT_EQ(Child<QLineEdit>(again, QString("GHCN2LatLon") + edit)->text(), " ") << edit;
  EXPECT_FALSE(Child<QCheckBox>(again, "GHCN2LatLonElevCheckBox")->isChecked());
  EXPECT_FALSE(Child<QLineEdit>(again, "GHCN2LatLonElevMinEdit")->isEnabled());
}

TEST_F(SearchWindowTest, PathEditFollowsTheSettingAndIsNoTabStop) {
  SearchForm* form = Open("GHCN3StationMenuItem");
  auto* path = Child<QLineEdit>(form, "GHCN3StationPathEdit");
  EXPECT_EQ(path->text(), "data3");
  EXPECT_FALSE(path->focusPolicy() & Qt::TabFocus);
  EXPECT_TRUE(path->isReadOnly());
  form->close();

  Activate(main_.get());
  QLineEdit* g3 = Child<QLineEdit>(main_.get(), "GHCN3DirEdit");
  testing::TabTo(g3);
  g3->setText("elsewhere");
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
  testing::TabTo(code);
  testing::TabTo(name);
  EXPECT_EQ(name->palette().color(QPalette::Base), kSkyBlue);
  EXPECT_EQ(code->palette().color(QPalette::Base), kWhite);
  testing::TabTo(Child<QLineEdit>(form, "GHCN2CountryCodeEdit"));
  EXPECT_EQ(name->palette().color(QPalette::Base), kWhite);
}

TEST_F(SearchWindowTest, ElevationCheckBoxEnablesTheElevationEdits) {
  SearchForm* form = Open("GHCN3LatitudeMenuItem");
  auto* box = Child<QCheckBox>(form, "GHCN3LatLonElevCheckBox");
  auto* max = Child<QLineEdit>(form, "GHCN3LatLonElevMaxEdit");
  auto* min = Child<QLineEdit>(form, "GHCN3LatLonElevMinEdit");
  for (QLineEdit* edit : {max, min}) {
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(edit->palette().color(QPalette::Base), kGrey);
  }
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->isChecked());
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
  EXPECT_EQ(form->size(), QSize(449, 273 + 56));  // one row more, for the dataset string
  auto* path = Child<QLineEdit>(form, "GHCN4StationPathEdit");
  auto* tavg = Child<QLineEdit>(form, "GHCN4StationTavgEdit");
  EXPECT_FALSE(path->isReadOnly());
  EXPECT_TRUE(path->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(path->text(), "");
  EXPECT_EQ(form->focusWidget(), path);  // empty settings want typing first
  EXPECT_EQ(Child<QLabel>(form, "GHCN4StationTavgLabel")->text(), "TAVG string:");
  EXPECT_EQ(Child<QLabel>(form, "GHCN4StationCodeLabel")->text(),
            "What is the 11-character station ID?");
  EXPECT_EQ(form->findChild<QLineEdit*>("GHCN4CountryCodeEdit"), nullptr);
  EXPECT_EQ(Child<QLineEdit>(form, "GHCN4StationNameEdit")->pos(), QPoint(17, 104 + 56));

  // Leaving an edit saves GHCN4.ini at once, as the main window's settings edits do.
  Activate(form);
  testing::TabTo(path);
  EXPECT_EQ(path->palette().color(QPalette::Base), kSkyBlue);
  path->setText("ghcn4 data");
  testing::TabTo(tavg);
  EXPECT_EQ(testing::ReadBytes(dir() / "GHCN4.ini"), testing::JoinLines({"ghcn4 data", ""}));
  // The inventory copy for the Inventories menu follows once the inventory is found.
  std::filesystem::create_directory(dir() / "ghcn4 data");
  testing::WriteBytes(dir() / "ghcn4 data/ghcnm.tavg.v4.0.1.20240101.qcu.inv",
                      "USW00023183 line\n");
  tavg->setText("ghcnm.tavg.v4.0.1.20240101");
  testing::TabTo(Child<QLineEdit>(form, "GHCN4StationNameEdit"));
  EXPECT_EQ(testing::ReadBytes(dir() / "GHCN4.ini"),
            testing::JoinLines({"ghcn4 data", "ghcnm.tavg.v4.0.1.20240101"}));
  EXPECT_EQ(testing::ReadBytes(dir() / "ghcnm_v4_tavg_inv.txt"),
            testing::JoinLines({"USW00023183 line"}));
  EXPECT_TRUE(BoxTexts().empty());
  form->close();

  // The other windows show them.
  SearchForm* country = Open("GHCN4CountryMenuItem");
  EXPECT_EQ(Child<QLineEdit>(country, "GHCN4CountryPathEdit")->text(), "ghcn4 data");
  EXPECT_EQ(Child<QLineEdit>(country, "GHCN4CountryTavgEdit")->text(),
            "ghcnm.tavg.v4.0.1.20240101");
  EXPECT_EQ(country->focusWidget(), Child<QLineEdit>(country, "GHCN4CountryNameEdit"));
  EXPECT_EQ(Child<QLabel>(country, "GHCN4CountryCodeLabel")->text(),
            "What is the 2-character country code?");
  country->close();
  SearchForm* box = Open("GHCN4LatitudeMenuItem");
  EXPECT_EQ(box->size(), QSize(449, 489 + 56));
  EXPECT_EQ(Child<QPushButton>(box, "GHCN4LatLonSearchBtn")->pos(), QPoint(80, 440 + 56));
  box->close();
}

TEST_F(SearchWindowTest, AnOpenGHCN4WindowFollowsItsSettingsSavedElsewhere) {
  const Version& ghcn4 = FindVersion("ghcn4")->version;
  SearchForm* form = Open("GHCN4CountryMenuItem");
  Activate(form);
  auto* path = Child<QLineEdit>(form, "GHCN4CountryPathEdit");
  auto* tavg = Child<QLineEdit>(form, "GHCN4CountryTavgEdit");
  main_->SaveSetting(ghcn4, 0, "elsewhere");
  main_->SaveSetting(ghcn4, 1, "ghcnm.tavg.v4.0.1.20240101");
  EXPECT_EQ(path->text(), "elsewhere");
  EXPECT_EQ(tavg->text(), "ghcnm.tavg.v4.0.1.20240101");
  // What is being typed into one of them stays, to be saved when it is left.
  testing::TabTo(tavg);
  tavg->setText("typed");
  main_->SaveSetting(ghcn4, 0, "again");
  EXPECT_EQ(path->text(), "again");
  EXPECT_EQ(tavg->text(), "typed");
  testing::TabTo(path);
  EXPECT_EQ(main_->Dataset(ghcn4).datasetStrings[0], "typed");
  EXPECT_EQ(testing::ReadBytes(dir() / "GHCN4.ini"), testing::JoinLines({"again", "typed"}));
}

// Every control of a window: object name (with %1 for the version), text, geometry.
struct Control {
  const char* name;
  const char* text;
  QRect geometry;
};

struct Layout {
  const char* form;
  const char* menuItem;
  const char* caption;
  QSize client;
  std::vector<Control> controls;
};

const Layout kCountry{
    "%1CountryForm",
    "%1CountryMenuItem",
    "Search %1 by Country",
    {452, 211},
    {
        {"%1CountryPathLabel", "%1 Directory:", {16, 16, 129, 20}},
        {"%1CountryPathEdit", nullptr, {16, 40, 416, 23}},
        {"%1CountryNameLabel", "What is the country name? (40 chars max)", {16, 80, 281, 20}},
        {"%1CountryNameEdit", " ", {17, 104, 280, 23}},
        {"%1CountryCodeLabel", "What is the 3-digit country code?", {16, 144, 220, 20}},
        {"%1CountryCodeEdit", " ", {16, 168, 64, 23}},
        {"%1CountrySearchBtn", "Search", {323, 96, 112, 33}},
        {"%1CountryCancelBtn", "Cancel", {323, 160, 112, 34}},
    }};

const Layout kStation{
    "%1StationForm",
    "%1StationMenuItem",
    "Search %1 by Station ID",
    {449, 273},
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
    }};

const Layout kLatLon{
    "%1LatLonForm",
    "%1LatitudeMenuItem",
    "Search %1 by geographic coordinates",
    {449, 489},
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
    }};

QString TextOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return "?";
}

TEST_F(SearchWindowTest, WindowsCarryTheirControlsNamesAndPlaces) {
  // The versions of the original program; GHCN4's windows, which edit its settings and take
  // an identifier, have tests of their own.
  for (const RegisteredVersion& row : Registry()) {
    if (row.version.key.text) continue;
    const QString version = QString::fromLatin1(row.version.name.data(),
                                                static_cast<qsizetype>(row.version.name.size()));
    const QString digits = QString::number(row.version.key.stationColumns);  // 7 in GHCN1
    for (const Layout* layout : {&kCountry, &kStation, &kLatLon}) {
      const QString item = QString(layout->menuItem).arg(version);
      SCOPED_TRACE(item.toStdString());
      SearchForm* form = Open(item.toLatin1().constData());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->objectName(), QString(layout->form).arg(version));
      EXPECT_EQ(form->windowTitle(), QString(layout->caption).arg(version));
      EXPECT_EQ(form->size(), layout->client);
      EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0x00, 0x80, 0x80));
      for (const Control& c : layout->controls) {
        auto* w = Child<QWidget>(form, QString(c.name).arg(version));
        if (!w) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w->pos(), c.geometry.topLeft());
        if (qobject_cast<QLabel*>(w)) {
          EXPECT_GE(w->width(), c.geometry.width());  // wider only where the font needs it
          EXPECT_EQ(w->font().pixelSize(), 16);
          EXPECT_TRUE(w->font().bold());
        } else {
          EXPECT_EQ(w->size(), c.geometry.size());
        }
        if (c.text) {
          QString text(c.text);
          EXPECT_EQ(TextOf(w), text.contains("%2")   ? text.arg(digits)
                               : text.contains("%1") ? text.arg(version)
                                                     : text);
        }
      }
      form->close();
    }
  }
}

}  // namespace
}  // namespace varnel::ui
