// The station map window over the bundled sample: boxes, stations and points it gives the search
// windows, the finder, the highlight after a search, the saved images, and a map without land.
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include <filesystem>
#include <functional>

#include "app/mainwindow.h"
#include "core/choose.h"
#include "core/geo/projection.h"
#include "ghcn2/ghcn2.h"
#include "ghcn4/ghcn4.h"
#include "gui_test.h"
#include "ui/mapwindow.h"

namespace varnel::ui {
namespace {

namespace fs = std::filesystem;
using app::TVarnelMainForm;
using testing::Child;
using testing::JoinLines;
using testing::WriteBytes;

constexpr const char* kTavg3 = "ghcnm.tavg.v3.3.0.20261201";
constexpr const char* kTavg4 = "ghcnm.tavg.v4.0.1.20261201";

class MapTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    const fs::path sample = testing::SourceDir() / "sample";
    WriteBytes(dir() / "GHCN1.ini", JoinLines({(sample / "ghcn1").string()}));
    WriteBytes(dir() / "GHCN2.ini", JoinLines({(sample / "ghcn2").string()}));
    WriteBytes(dir() / "GHCN3.ini",
               JoinLines({(sample / "ghcn3").string(), kTavg3, "ghcnm.tmax.v3.3.0.20261201",
                          "ghcnm.tmin.v3.3.0.20261201"}));
    WriteBytes(dir() / "GHCN4.ini",
               JoinLines({(sample / "ghcn4").string(), kTavg4, (sample / "ghcn4p").string()}));
    main_ = std::make_unique<TVarnelMainForm>(dir());
    main_->show();
  }
  void TearDown() override {
    main_.reset();
    GuiTest::TearDown();
  }

  // The version's map from its Search menu, the whole world 4 pixels a degree: pixel (x, y) is
  // longitude x / 4 - 180, latitude 90 - y / 4.
  MapWindow* OpenMap(const QString& version) {
    Child<QAction>(main_.get(), version + "MapMenuItem")->trigger();
    auto* map = FindWindow<MapWindow>(version + "MapForm");
    if (!map) return nullptr;
    map->canvas()->setFixedSize(1440, 720);
    map->adjustSize();
    QApplication::processEvents();
    map->canvas()->WholeWorld();
    EXPECT_EQ(map->canvas()->scene().scale, 4);
    return map;
  }
  template <class T>
  static T* FindWindow(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) return qobject_cast<T*>(w);
    ADD_FAILURE() << "no window " << name.toStdString();
    return nullptr;
  }
  static QPoint Pixel(double lon, double lat) {
    return QPoint(static_cast<int>((lon + 180) * 4), static_cast<int>((90 - lat) * 4));
  }
  // A left-button drag on the map, as a user draws a box.
  static void Drag(QWidget* canvas, QPoint from, QPoint to) {
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
  }
  static QString EditText(QWidget* form, const QString& name) {
    return Child<QLineEdit>(form, name)->text();
  }
  static QPushButton* Button(QWidget* map, const char* name) {
    return Child<QPushButton>(map, map->objectName().replace("MapForm", name));
  }
  static QString Status(QWidget* map) {
    return Child<QLabel>(map, map->objectName().replace("MapForm", "MapStatusLabel"))->text();
  }
  static QString Info(QWidget* map) {
    return Child<QLabel>(map, map->objectName().replace("MapForm", "MapInfoLabel"))->text();
  }

  std::unique_ptr<TVarnelMainForm> main_;
};

// A box drawn with the mouse fills the box window's bounds as a user types them, with the
// version's decimals; its search writes the stations the map counted.
TEST_F(MapTest, UseBoxFillsTheBoxWindowAndItsSearchWritesTheStationsCounted) {
  MapWindow* map = OpenMap("GHCN2");
  ASSERT_NE(map, nullptr);
  EXPECT_FALSE(Button(map, "MapUseBoxBtn")->isEnabled());
  Drag(map->canvas(), Pixel(-130, 60), Pixel(-60, 30));
  EXPECT_EQ(Info(map), "Box: latitude 30.00 to 60.00, longitude -130.00 to -60.00: 8 stations");
  QTest::mouseClick(Button(map, "MapUseBoxBtn"), Qt::LeftButton);

  SearchForm* form = testing::FormOf("GHCN2LatitudeMenuItem");
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(EditText(form, "GHCN2LatLonLatMaxEdit"), "60.00");
  EXPECT_EQ(EditText(form, "GHCN2LatLonLatMinEdit"), "30.00");
  EXPECT_EQ(EditText(form, "GHCN2LatLonLonMaxEdit"), "-60.00");
  EXPECT_EQ(EditText(form, "GHCN2LatLonLonMinEdit"), "-130.00");
  EXPECT_EQ(EditText(form, "GHCN2LatLonNameEdit"), " ");  // the name is the user's to give
  Child<QLineEdit>(form, "GHCN2LatLonNameEdit")->setText("America");
  testing::ClickSearch(form);
  EXPECT_TRUE(Child<LogView>(main_.get(), "ProgressMemo")
                  ->Text()
                  .contains("8 stations written to 20 files in "));
  // And the map shows what it wrote.
  EXPECT_TRUE(Status(map).contains("8 written by the search \"America\""))
      << Status(map).toStdString();
}

// A click picks the station under the pointer; Use Station fills the station window with what
// a user types for it: the identifier, or the country and station codes.
TEST_F(MapTest, UseStationFillsTheStationWindowWithTheCodesAUserTypes) {
  const struct {
    const char* version;
    const char* countryEdit;  // none where the identifier holds the country
    const char* country;
    const char* station;
    const char* shown;  // where the pointer is
  } cases[] = {
      {"GHCN1", "GHCN1CountryCodeEdit", "425", "7256500",
       "4257256500  DENVER PLAINS, latitude 39.77, longitude -104.87, elevation 1611 m"},
      // GHCN2's name runs on into the country's, after one blank.
      {"GHCN2", "GHCN2CountryCodeEdit", "425", "72565000",
       "42572565000  DENVER PLAINS UNITED STA, latitude 39.77, longitude -104.87, elevation "
       "1611 m"},
      {"GHCN4", nullptr, nullptr, "USW00023062",
       "USW00023062  DENVER PLAINS, latitude 39.7700, longitude -104.8700, elevation 1611.0 m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    MapWindow* map = OpenMap(c.version);
    ASSERT_NE(map, nullptr);
    QTest::mouseClick(map->canvas(), Qt::LeftButton, {}, Pixel(-104.87, 39.77));  // Denver
    ASSERT_TRUE(map->canvas()->scene().picked.has_value());
    EXPECT_EQ(Info(map), c.shown);
    QTest::mouseClick(Button(map, "MapUseStationBtn"), Qt::LeftButton);
    SearchForm* form = testing::FormOf(QString(c.version) + "StationMenuItem");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(EditText(form, QString(c.version) + "StationCodeEdit"), c.station);
    if (c.countryEdit) {
      EXPECT_EQ(EditText(form, c.countryEdit), c.country);
    }
    form->close();
    // A click on no station takes the pick back.
    QTest::mouseClick(map->canvas(), Qt::LeftButton, {}, Pixel(-30, -40));
    EXPECT_FALSE(map->canvas()->scene().picked.has_value());
    EXPECT_FALSE(Button(map, "MapUseStationBtn")->isEnabled());
    map->close();
  }
}

// Right-button drags pan, across 180 too; a box drawn across it takes both sides.
TEST_F(MapTest, TheViewWrapsAndABoxAcross180CountsBothSides) {
  MapWindow* map = OpenMap("GHCN4");
  ASSERT_NE(map, nullptr);
  MapCanvas* canvas = map->canvas();
  // Half the world to the left: the centre at 90 east, 180 at pixel 1080.
  QTest::mousePress(canvas, Qt::RightButton, {}, QPoint(1000, 360));
  QTest::mouseMove(canvas, QPoint(820, 360));
  QTest::mouseMove(canvas, QPoint(640, 360));
  QTest::mouseRelease(canvas, Qt::RightButton, {}, QPoint(640, 360));
  EXPECT_DOUBLE_EQ(canvas->scene().centerLon, 90);
  // Vancouver, past 180 at 236.82 degrees east of the view's edge at 90 west.
  QTest::mouseMove(canvas, QPoint(1307, 163));
  EXPECT_TRUE(Info(map).startsWith("CA001108000  VANCOUVER COAST, latitude 49.1900"))
      << Info(map).toStdString();
  // From McMurdo's longitude east across 180 to the Pacific coast of America.
  Drag(canvas, QPoint(1000, 120), QPoint(1320, 720));
  EXPECT_EQ(Info(map),
            "Box: latitude -90.0000 to 60.0000, longitude 160.0000 to -120.0000 across the 180th "
            "meridian: 5 stations");
  // Use Box fills a minimum longitude east of the maximum, and ticks the box for it.
  QTest::mouseClick(Button(map, "MapUseBoxBtn"), Qt::LeftButton);
  SearchForm* form = testing::FormOf("GHCN4LatitudeMenuItem");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(EditText(form, "GHCN4LatLonLonMaxEdit"), "-120.0000");
  EXPECT_EQ(EditText(form, "GHCN4LatLonLonMinEdit"), "160.0000");
  EXPECT_EQ(EditText(form, "GHCN4LatLonLatMinEdit"), "-90.0000");
  EXPECT_TRUE(Child<QCheckBox>(form, "GHCN4LatLonAcrossCheckBox")->isChecked());
}

// The map can open a second search window; while one search runs, no other starts and no window
// opens over its log.
TEST_F(MapTest, WhileASearchRunsTheMapStartsNoOther) {
  MapWindow* map = OpenMap("GHCN2");
  ASSERT_NE(map, nullptr);
  Drag(map->canvas(), Pixel(-130, 60), Pixel(-60, 30));
  QTest::mouseClick(Button(map, "MapUseBoxBtn"), Qt::LeftButton);
  SearchForm* box = testing::FormOf("GHCN2LatitudeMenuItem");
  ASSERT_NE(box, nullptr);
  QTest::mouseDClick(map->canvas(), Qt::LeftButton, {}, Pixel(-22, 64.25));
  SearchForm* near = testing::FormOf("GHCN2NearMenuItem");
  ASSERT_NE(near, nullptr);
  ASSERT_TRUE(near->isVisible());
  Child<QLineEdit>(near, "GHCN2NearNameEdit")->setText("Iceland");
  Child<QLineEdit>(near, "GHCN2NearRadiusEdit")->setText("500");

  Child<QLineEdit>(box, "GHCN2LatLonNameEdit")->setText("America");
  const QString running = QStringLiteral("A search is running: wait for it to end, or stop it.");
  {
    testing::RunGate gate(main_->Runner(), "Searching sea-level pressure data");
    QTest::mouseClick(testing::SearchButton(box), Qt::LeftButton);
    ASSERT_TRUE(gate.Held());
    QTest::mouseClick(testing::SearchButton(near), Qt::LeftButton);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{running});
    EXPECT_FALSE(near->Running());
    near->close();
    QTest::mouseDClick(map->canvas(), Qt::LeftButton, {}, Pixel(-22, 64.25));
    EXPECT_EQ(BoxTexts(), std::vector<QString>{running});
    EXPECT_FALSE(near->isVisible());
    EXPECT_TRUE(box->Running());
    gate.Release();
    testing::WaitForRun(box);
  }
  const QString log = Child<LogView>(main_.get(), "ProgressMemo")->Text();
  EXPECT_TRUE(log.contains("Searching for geographic coordinates ...")) << log.toStdString();
  EXPECT_TRUE(log.contains("8 stations written to 20 files in "));
  EXPECT_FALSE(fs::exists(dir() / "Iceland_v2.prcp.inv"));
}

// A double-click fills the near-a-point window with the place's latitude and longitude, or a
// station's own, in the version's decimals.
TEST_F(MapTest, DoubleClickFillsTheNearAPointWindow) {
  const struct {
    const char* version;
    QPoint at;
    const char *latitude, *longitude;
  } cases[] = {
      {"GHCN2", Pixel(-22, 64.25), "64.25", "-22.00"},
      {"GHCN4", Pixel(-22, 64.25), "64.2500", "-22.0000"},
      {"GHCN3", Pixel(-104.87, 39.77), "39.7700", "-104.8700"},  // on Denver
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    MapWindow* map = OpenMap(c.version);
    ASSERT_NE(map, nullptr);
    QTest::mouseDClick(map->canvas(), Qt::LeftButton, {}, c.at);
    SearchForm* form = testing::FormOf(QString(c.version) + "NearMenuItem");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(EditText(form, QString(c.version) + "NearLatEdit"), c.latitude);
    EXPECT_EQ(EditText(form, QString(c.version) + "NearLonEdit"), c.longitude);
    EXPECT_EQ(EditText(form, QString(c.version) + "NearNameEdit"), " ");
    form->close();
    map->close();
  }
}

// The wheel zooms about the pointer; Whole World comes back.
TEST_F(MapTest, WheelZoomsAboutThePointerAndWholeWorldResets) {
  MapWindow* map = OpenMap("GHCN2");
  ASSERT_NE(map, nullptr);
  MapCanvas* canvas = map->canvas();
  const QPointF at = Pixel(8.57, 47.38);  // Zurich
  const LonLat before = canvas->At(at);
  QWheelEvent wheel(at, canvas->mapToGlobal(at), {}, QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  EXPECT_DOUBLE_EQ(canvas->scene().scale, 4 * 1.25 * 1.25);
  EXPECT_NEAR(canvas->At(at).lon, before.lon, 1e-9);
  EXPECT_NEAR(canvas->At(at).lat, before.lat, 1e-9);
  QTest::mouseClick(Button(map, "MapWholeWorldBtn"), Qt::LeftButton);
  EXPECT_EQ(canvas->scene().scale, 4);
  EXPECT_EQ(canvas->scene().centerLon, 0);
  // Coloured, every step of a long zoom draws dots of a new size in every colour of the ramp.
  map->ColourBy(varnel::ColourBy::Elevation);
  for (int step = 0; step < 25; ++step) {
    QWheelEvent in(at, canvas->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &in);
    canvas->repaint();
  }
  EXPECT_DOUBLE_EQ(canvas->scene().scale, 4 * std::pow(1.25, 25));
}

// Part of a name, in any case, lists the stations; choosing one centres the map on it and
// picks it.
TEST_F(MapTest, FindListsMatchingStationsAndChoosingOneCentresOnIt) {
  MapWindow* map = OpenMap("GHCN4");
  ASSERT_NE(map, nullptr);
  auto* find = Child<QLineEdit>(map, "GHCN4MapFindEdit");
  find->setFocus();
  QTest::keyClicks(find, "seat");
  QCompleter* completer = find->completer();
  ASSERT_NE(completer, nullptr);
  QStringList listed;
  for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
    listed << completer->completionModel()->index(row, 0).data().toString();
  // With each station's country, by NOAA's list of GHCN4's codes.
  EXPECT_EQ(listed, (QStringList{"SEATTLE FIELD  (USW00024234), United States of America",
                                 "SEATTLE SOUND  (USW00024233), United States of America"}));
  emit completer->activated(listed[1]);
  const MapScene& scene = map->canvas()->scene();
  ASSERT_TRUE(scene.picked.has_value());
  EXPECT_EQ(map->stations()[*scene.picked].id, "USW00024233");
  EXPECT_DOUBLE_EQ(scene.centerLat, 47.45);
  EXPECT_DOUBLE_EQ(scene.centerLon, -122.3);
  EXPECT_TRUE(Button(map, "MapUseStationBtn")->isEnabled());
}

// After a search of the version, its stations in the second colour and counted; another
// inventory of the version shows what that pass wrote.
TEST_F(MapTest, TheStationsASearchWroteAreHighlightedAndCounted) {
  Child<QAction>(main_.get(), "GHCN4CountryMenuItem")->trigger();
  SearchForm* form = testing::FormOf("GHCN4CountryMenuItem");
  Child<QLineEdit>(form, "GHCN4CountryNameEdit")->setText("Canada");
  Child<QLineEdit>(form, "GHCN4CountryCodeEdit")->setText("CA");
  testing::ClickSearch(form);
  // A map opened after the search shows it too.
  MapWindow* map = OpenMap("GHCN4");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(Status(map),
            "20 stations of " + QString(kTavg4) + ".qcu.inv; 5 written by the search \"Canada\"");
  const auto written = [map] {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < map->stations().size(); ++i)
      if ((*map->canvas()->scene().written)[i]) ids.push_back(map->stations()[i].id);
    return ids;
  };
  EXPECT_EQ(written(), (std::vector<std::string>{"CA001108000", "CA001120300", "CA002392400",
                                                 "CA005191300", "CA006162400"}));
  Child<QComboBox>(map, "GHCN4MapInventoryCombo")->setCurrentIndex(1);
  EXPECT_EQ(Status(map),
            "12 stations of " + QString(kTavg4) + ".qcf.inv; 3 written by the search \"Canada\"");
  EXPECT_EQ(written(), (std::vector<std::string>{"CA001108000", "CA001120300", "CA006162400"}));
  // The precipitation inventory, of a directory of its own.
  auto* combo = Child<QComboBox>(map, "GHCN4MapInventoryCombo");
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(2), "precipitation (ghcn-m_v4_prcp_inventory.txt)");
  combo->setCurrentIndex(2);
  EXPECT_EQ(Status(map),
            "18 stations of ghcn-m_v4_prcp_inventory.txt; 4 written by the search \"Canada\"");
  EXPECT_EQ(written(),
            (std::vector<std::string>{"CA001108000", "CA001120300", "CA005191300", "CA006162400"}));
  // Without the directory, the map offers the temperature inventories alone.
  main_->SaveSetting(ghcn4::Ghcn4(), 2, "");
  EXPECT_EQ(combo->count(), 2);
}

// Save As: the view with its legend at a width chosen in pixels or as paper and DPI, and the
// figure varnel-cli --map draws, framed as the view, with its titles and colour bar.
TEST_F(MapTest, SaveAsWritesAChosenSizeAndTheFigureWithTitlesAndColourBar) {
  MapWindow* map = OpenMap("GHCN3");
  ASSERT_NE(map, nullptr);
  const auto path = [this](const char* name) {
    return QString::fromStdString((dir() / name).string());
  };
  ASSERT_TRUE(map->Save(path("map.png")));
  EXPECT_EQ(QImage(path("map.png")).size(), QSize(2400, 1200));  // the default width
  SaveMapDialog ask(map);
  Child<QRadioButton>(&ask, "SaveMapPaperRadioButton")->setChecked(true);
  Child<QDoubleSpinBox>(&ask, "SaveMapPaperWidthSpinBox")->setValue(10);
  Child<QSpinBox>(&ask, "SaveMapDpiSpinBox")->setValue(254);  // 10 cm at 254 DPI
  EXPECT_EQ(ask.Size().width, 1000);
  ASSERT_TRUE(map->Save(path("small.png"), ask.Size()));
  const QImage png(path("small.png"));
  EXPECT_EQ(png.size(), QSize(1000, 500));
  // The sea at the view's left edge, below the graticule's labels.
  EXPECT_EQ(png.pixelColor(2, 100), QColor(QString::fromLatin1(kMapColours.sea.data(), 7)));

  map->ColourBy(varnel::ColourBy::Elevation);
  ASSERT_TRUE(map->Save(path("map.svg")));
  QFile file(path("map.svg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QStringList texts, titles, groups;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QStringLiteral("g")) groups << xml.attributes().value("class").toString();
    if (xml.name() == QStringLiteral("text")) texts << xml.readElementText().simplified();
    if (xml.name() == QStringLiteral("title")) titles << xml.readElementText();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_TRUE(texts.contains("Stations shown: 18")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("Made with Natural Earth"));
  EXPECT_TRUE(texts.contains("Elevation (m)"));
  EXPECT_TRUE(texts.contains("30\u00b0N"));
  EXPECT_TRUE(groups.contains("colour-bar"));
  EXPECT_TRUE(titles.contains("42572565000 DENVER PLAINS")) << titles.join('|').toStdString();
}

// Save As asks the format and the size apart: each choice made with the mouse and the keys gives
// the file the dialog said.
TEST_F(MapTest, SaveAsAsksTheFormatAndTheSizeApart) {
  MapWindow* map = OpenMap("GHCN3");
  ASSERT_NE(map, nullptr);
  const auto type = [](const char* name, const char* text) {
    QWidget* dialog = QApplication::activeModalWidget();
    auto* spin = Child<QAbstractSpinBox>(dialog, name);
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, text);
  };
  const auto click = [](const char* name) {
    QTest::mouseClick(Child<QRadioButton>(QApplication::activeModalWidget(), name), Qt::LeftButton);
  };
  const struct {
    const char* what;
    std::function<void()> choose;
    const char* file;
    QSize size;  // of a PNG
  } cases[] = {
      {"pixels typed", [&] { type("SaveMapWidthSpinBox", "1200"); }, "pixels.png", {1200, 600}},
      {"a paper width and DPI",
       [&] {
         click("SaveMapPaperRadioButton");
         type("SaveMapPaperWidthSpinBox", "10");
         type("SaveMapDpiSpinBox", "254");
       },
       "paper.png",
       {1000, 500}},
      {"back to pixels from paper",
       [&] {
         click("SaveMapPaperRadioButton");
         click("SaveMapPixelsRadioButton");
         type("SaveMapWidthSpinBox", "800");
       },
       "back.png",
       {800, 400}},
      {"SVG after a paper width",
       [&] {
         click("SaveMapPaperRadioButton");
         click("SaveMapSvgRadioButton");
       },
       "figure.svg",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool asked = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<SaveMapDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      asked = true;
      c.choose();
      QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save),
                        Qt::LeftButton);
    });
    const fs::path file = dir() / c.file;
    FileDialog::SetNextAnswer(QString::fromStdString(file.string()));
    QTest::mouseClick(Button(map, "MapSaveBtn"), Qt::LeftButton);
    ASSERT_TRUE(asked);
    // Offered in the output folder, by the format chosen.
    EXPECT_EQ(FileDialog::TakeAsked(),
              std::vector<QString>{QString::fromStdString(
                  (dir() / (c.size.isEmpty() ? "GHCN3-map.svg" : "GHCN3-map.png")).string())});
    if (c.size.isEmpty()) {
      EXPECT_TRUE(testing::ReadBytes(file).starts_with("<?xml"));
    } else {
      EXPECT_EQ(QImage(QString::fromStdString(file.string())).size(), c.size);
    }
  }
  // On paper, the PNG says its DPI, and its texts are sized for the paper: the legend's dark
  // rows, its capitals' height, as those of 7 points at the least (5 points high); at the width
  // in pixels with the screen's texts, less than 2. Either shows the whole view.
  const QImage paper(QString::fromStdString((dir() / "paper.png").string()));
  EXPECT_EQ(paper.dotsPerMeterX(), 10000);  // 254 DPI
  EXPECT_EQ(paper.dotsPerMeterY(), 10000);
  ASSERT_TRUE(map->Save(QString::fromStdString((dir() / "screen.png").string()), {1000}));
  const QImage screen(QString::fromStdString((dir() / "screen.png").string()));
  const auto legendPoints = [](const QImage& image) {
    int rows = 0;
    for (int y = image.height() * 4 / 5; y < image.height(); ++y) {
      bool dark = false;
      for (int x = 0; x < image.width() / 3 && !dark; ++x)
        dark = qGray(image.pixel(x, y)) < 90;
      rows += dark ? 1 : 0;
    }
    return rows * 72.0 / 254;
  };
  EXPECT_GE(legendPoints(paper), 5);
  EXPECT_GT(legendPoints(screen), 0.5);
  EXPECT_LT(legendPoints(screen), 2);
}

// A paper width and DPI past the widest PNG saved (200 cm at 2400 DPI: 188,976 pixels, whose image
// no machine paints) is said so, and not saved.
TEST_F(MapTest, APaperSizePastTheWidestPngIsRefusedInTheDialog) {
  SaveMapDialog dialog(nullptr);
  QTest::mouseClick(Child<QRadioButton>(&dialog, "SaveMapPaperRadioButton"), Qt::LeftButton);
  Child<QDoubleSpinBox>(&dialog, "SaveMapPaperWidthSpinBox")->setValue(200);
  Child<QSpinBox>(&dialog, "SaveMapDpiSpinBox")->setValue(2400);
  QPushButton* save = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
  EXPECT_FALSE(save->isEnabled());
  const auto said = [&dialog] {
    for (const QLabel* label : dialog.findChildren<QLabel*>())
      if (label->text().contains("pixels wide")) return label->text();
    return QString();
  };
  EXPECT_EQ(said(), "188976 pixels wide: more than the 20000 a map is saved at");
  Child<QSpinBox>(&dialog, "SaveMapDpiSpinBox")->setValue(200);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(said(), "15748 pixels wide");
  QTest::mouseClick(Child<QRadioButton>(&dialog, "SaveMapSvgRadioButton"), Qt::LeftButton);
  Child<QSpinBox>(&dialog, "SaveMapDpiSpinBox")->setValue(2400);
  EXPECT_TRUE(save->isEnabled());  // an SVG has no pixels
}

// The SVG of a view is drawn over the land and borders of its scale, as the window is: a view of
// the Ross Sea shows Ross Island (Mount Erebus on land), the world's the coarse land without it.
TEST_F(MapTest, TheSvgOfAViewTakesTheLandOfItsScale) {
  MapWindow* map = OpenMap("GHCN4");
  ASSERT_NE(map, nullptr);
  for (const bool zoomed : {true, false}) {
    SCOPED_TRACE(zoomed ? "the Ross Sea" : "the world");
    if (zoomed) map->canvas()->CenterOn(170, -78, 24);
    EXPECT_EQ(map->canvas()->scene().Fine(), zoomed);
    const fs::path file = dir() / "view.svg";
    ASSERT_TRUE(map->Save(QString::fromStdString(file.string())));
    const std::string svg = testing::ReadBytes(file);
    EXPECT_EQ(testing::FigureLand(svg).Contains({167.15, -77.53}), zoomed);
    EXPECT_NE(svg.find("class=\"borders\""), std::string::npos);
    map->canvas()->WholeWorld();
  }
}

// A polygon drawn by clicks chooses the stations inside it; Ctrl+click adds one outside and takes
// one inside; the list saved holds them, with what chose them, and reads as a station list.
TEST_F(MapTest, APolygonAndCtrlClicksChooseStationsAndTheirListIsSaved) {
  MapWindow* map = OpenMap("GHCN2");
  ASSERT_NE(map, nullptr);
  MapCanvas* canvas = map->canvas();
  QTest::mouseClick(Button(map, "MapPolygonBtn"), Qt::LeftButton);
  ASSERT_TRUE(canvas->Drawing());
  // Round Vancouver, Kelowna and Seattle; a double-click on the last corner closes it.
  for (const auto& [lon, lat] : {std::pair{-130.0, 52.0}, {-115.0, 52.0}, {-115.0, 44.0}})
    QTest::mouseClick(canvas, Qt::LeftButton, {}, Pixel(lon, lat));
  QTest::mouseDClick(canvas, Qt::LeftButton, {}, Pixel(-130, 44));
  EXPECT_FALSE(canvas->Drawing());
  EXPECT_FALSE(Button(map, "MapPolygonBtn")->isChecked());
  const auto chosen = [map] {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < map->stations().size(); ++i)
      if (map->chosen()[i]) ids.push_back(map->stations()[i].id);
    return ids;
  };
  EXPECT_EQ(chosen(), (std::vector<std::string>{"40371108000", "40371203000", "42500024233"}));
  EXPECT_EQ(Info(map), "In the polygon drawn on the map: 3 stations");
  EXPECT_EQ(canvas->scene().areaCount, 3u);
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::ControlModifier, Pixel(-79.63, 43.67));  // Toronto
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::ControlModifier, Pixel(-122.3, 47.45));  // Seattle
  EXPECT_EQ(chosen(), (std::vector<std::string>{"40371108000", "40371203000", "40371624000"}));
  EXPECT_EQ(Info(map), "In the polygon drawn on the map, 2 by Ctrl+click: 3 stations");
  // The count drawn at the polygon is of those chosen in it: Toronto, outside, is not.
  EXPECT_EQ(canvas->scene().areaCount, 2u);
  EXPECT_EQ(canvas->scene().chosenCount, 3u);

  const fs::path list = dir() / "mine.txt";
  FileDialog::SetNextAnswer(QString::fromStdString(list.string()));
  QTest::mouseClick(Button(map, "MapSaveListBtn"), Qt::LeftButton);
  QStringList lines = QString::fromStdString(testing::ReadBytes(list)).split('\n');
  EXPECT_EQ(lines.takeLast(), "");
  EXPECT_EQ(lines,
            (QStringList{"# GHCN2 stations chosen on the station map from v2.prcp.inv",
                         "# In the polygon drawn on the map", "# Added by Ctrl+click: 40371624000",
                         "# Taken out by Ctrl+click: 42500024233", "# 3 stations", "40371108000",
                         "40371203000", "40371624000"}));
  EXPECT_EQ(ReadStationList(list.string(), ghcn2::Ghcn2().key).stations.size(), 3u);
}

// Use Polygon saves the polygon beside the outputs and fills the region window with it, whose
// search writes the stations the map chose.
TEST_F(MapTest, UsePolygonFillsTheRegionWindowAndItsSearchWritesWhatTheMapChose) {
  MapWindow* map = OpenMap("GHCN4");
  ASSERT_NE(map, nullptr);
  MapCanvas* canvas = map->canvas();
  QTest::mouseClick(Button(map, "MapPolygonBtn"), Qt::LeftButton);
  // Across the 180th meridian, from McMurdo's longitude to Alaska's.
  for (const auto& [lon, lat] : {std::pair{160.0, -85.0}, {200.0, -85.0}, {200.0, 75.0}})
    QTest::mouseClick(canvas, Qt::LeftButton, {}, Pixel(lon, lat));
  QTest::mouseDClick(canvas, Qt::LeftButton, {}, Pixel(160, 75));
  const long counted = std::ranges::count(map->chosen(), 1);
  EXPECT_EQ(counted, 1);  // McMurdo
  QTest::mouseClick(Button(map, "MapUsePolygonBtn"), Qt::LeftButton);
  SearchForm* form = testing::FormOf("GHCN4RegionMenuItem");
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(Child<QRadioButton>(form, "GHCN4RegionFileRadioButton")->isChecked());
  const std::string saved = (dir() / "polygon-1.geojson").string();
  EXPECT_EQ(EditText(form, "GHCN4RegionFileEdit").toStdString(), saved);
  EXPECT_TRUE(testing::ReadBytes(saved).starts_with("{\"type\": \"Feature\""));
  Child<QLineEdit>(form, "GHCN4RegionNameEdit")->setText("Drawn");
  testing::ClickSearch(form);
  EXPECT_TRUE(Child<LogView>(main_.get(), "ProgressMemo")
                  ->Text()
                  .contains("1 station written to 7 files in "));
  // A second polygon does not take the first one's file.
  QTest::mouseClick(Button(map, "MapUsePolygonBtn"), Qt::LeftButton);
  EXPECT_TRUE(fs::exists(dir() / "polygon-2.geojson"));
}

// The box has handles that resize it, moves when dragged from inside, and takes bounds typed;
// its count respects the elevation range the box window's Map button gave the map.
TEST_F(MapTest, TheBoxIsAdjustedByHandlesAndTypedBoundsAndCountsInTheElevationRange) {
  Child<QAction>(main_.get(), "GHCN2LatitudeMenuItem")->trigger();
  SearchForm* form = testing::FormOf("GHCN2LatitudeMenuItem");
  ASSERT_NE(form, nullptr);
  for (const auto& [edit, text] : {std::pair{"GHCN2LatLonLatMaxEdit", "60"},
                                   {"GHCN2LatLonLatMinEdit", "30"},
                                   {"GHCN2LatLonLonMaxEdit", "-60"},
                                   {"GHCN2LatLonLonMinEdit", "-130"},
                                   {"GHCN2LatLonElevMaxEdit", "500"},
                                   {"GHCN2LatLonElevMinEdit", "0"}})
    Child<QLineEdit>(form, edit)->setText(text);
  Child<QCheckBox>(form, "GHCN2LatLonElevCheckBox")->setChecked(true);
  QTest::mouseClick(Child<QPushButton>(form, "GHCN2LatLonMapBtn"), Qt::LeftButton);
  auto* map = FindWindow<MapWindow>("GHCN2MapForm");
  ASSERT_NE(map, nullptr);
  // Vancouver, Kelowna, Toronto, Churchill, Seattle, New York, Phoenix; not Denver (1611 m).
  EXPECT_EQ(Info(map),
            "Box: latitude 30.00 to 60.00, longitude -130.00 to -60.00, elevation 0 to 500 m: 7 "
            "stations");
  EXPECT_TRUE(Child<QCheckBox>(map, "GHCN2MapElevCheckBox")->isChecked());
  // The count is what the box window's search writes.
  form->close();
  map->canvas()->setFixedSize(1440, 720);
  map->adjustSize();
  map->canvas()->WholeWorld();
  map->ShowTyped({});  // the menu's: nothing changes
  EXPECT_TRUE(Info(map).endsWith(": 7 stations"));

  // The north-east handle pulled down to 45 north: Toronto, New York and Phoenix are left.
  const std::vector<QPointF> handles = BoxHandles(map->canvas()->scene(), map->canvas()->size());
  Drag(map->canvas(), handles[1].toPoint(), Pixel(-60, 45));
  EXPECT_EQ(Child<QLineEdit>(map, "GHCN2MapNorthEdit")->text(), "45.00");
  EXPECT_TRUE(Info(map).endsWith(": 3 stations")) << Info(map).toStdString();
  // Dragged from inside, 15 degrees west: New York is left out.
  Drag(map->canvas(), Pixel(-100, 40), Pixel(-115, 40));
  EXPECT_EQ(Child<QLineEdit>(map, "GHCN2MapEastEdit")->text(), "-75.00");
  EXPECT_TRUE(Info(map).endsWith(": 2 stations")) << Info(map).toStdString();
  // Bounds typed move the box; an elevation range left out counts every elevation: Denver too.
  auto* north = Child<QLineEdit>(map, "GHCN2MapNorthEdit");
  north->setText("90");
  emit north->editingFinished();
  Child<QCheckBox>(map, "GHCN2MapElevCheckBox")->setChecked(false);
  EXPECT_EQ(Info(map), "Box: latitude 30.00 to 90.00, longitude -145.00 to -75.00: 7 stations");
}

// The region window's Map button draws its region, which the map counts as the search selects.
TEST_F(MapTest, TheRegionWindowsMapButtonDrawsTheRegionAndCountsWhatItsSearchWrites) {
  Child<QAction>(main_.get(), "GHCN4RegionMenuItem")->trigger();
  SearchForm* form = testing::FormOf("GHCN4RegionMenuItem");
  ASSERT_NE(form, nullptr);
  QTest::keyClicks(Child<QComboBox>(form, "GHCN4RegionAr6Combo"), "WNA");
  QTest::mouseClick(Child<QPushButton>(form, "GHCN4RegionMapBtn"), Qt::LeftButton);
  auto* map = FindWindow<MapWindow>("GHCN4MapForm");
  ASSERT_NE(map, nullptr);
  EXPECT_FALSE(map->canvas()->scene().polygons.empty());
  EXPECT_EQ(Info(map), "In WNA (W.North-America): 5 stations");
  EXPECT_TRUE(map->canvas()->scene().credit.contains("Iturbide"));
  Child<QLineEdit>(form, "GHCN4RegionNameEdit")->setText("West");
  testing::ClickSearch(form);
  EXPECT_TRUE(Child<LogView>(main_.get(), "ProgressMemo")
                  ->Text()
                  .contains("5 stations written to 7 files in "));
  // A box drawn in its stead takes the region and the regions' credit off the map.
  QTest::mouseClick(Button(map, "MapWholeWorldBtn"), Qt::LeftButton);
  Drag(map->canvas(), Pixel(-130, 60), Pixel(-60, 30));
  EXPECT_TRUE(map->canvas()->scene().polygons.empty());
  EXPECT_EQ(map->canvas()->scene().credit, "Made with Natural Earth");
}

// A region drawn in parts either side of the 180th meridian is framed across it, as --map frames
// it, not as the whole world its parts' bounds together would give.
TEST_F(MapTest, TheMapButtonFramesARegionAcross180AcrossIt) {
  Child<QAction>(main_.get(), "GHCN4RegionMenuItem")->trigger();
  SearchForm* form = testing::FormOf("GHCN4RegionMenuItem");
  ASSERT_NE(form, nullptr);
  QTest::keyClicks(Child<QComboBox>(form, "GHCN4RegionAr6Combo"), "NPO");
  QTest::mouseClick(Child<QPushButton>(form, "GHCN4RegionMapBtn"), Qt::LeftButton);
  auto* map = FindWindow<MapWindow>("GHCN4MapForm");
  ASSERT_NE(map, nullptr);
  const MapScene& scene = map->canvas()->scene();
  ASSERT_FALSE(scene.polygons.empty());
  std::vector<LonLat> corners;
  for (const Ring& ring : scene.polygons) {
    const Bounds b = BoundsOf(ring);
    corners.insert(corners.end(), {{b.west, b.south}, {b.east, b.north}});
  }
  const Frame npo = FrameAround(corners, 0);
  EXPECT_LT(npo.east - npo.west, 180);
  EXPECT_GT(npo.east, 180);
  EXPECT_DOUBLE_EQ(NormalLongitude(scene.centerLon), NormalLongitude((npo.west + npo.east) / 2));
  const QSize size = map->canvas()->size();
  EXPECT_DOUBLE_EQ(scene.scale, std::min(size.width() / ((npo.east - npo.west) * 1.2),
                                         size.height() / ((npo.north - npo.south) * 1.2)));
}

// The first Map button of a session frames the box or region in the map as it is laid out: at
// the scale a second click gives, what is shown a tenth wider on each side.
TEST_F(MapTest, TheFirstMapButtonFramesWhatIsTypedInTheMapAsShown) {
  const struct {
    const char* item;
    std::function<void(SearchForm*)> type;
    const char* button;
  } cases[] = {
      {"GHCN4LatitudeMenuItem",
       [](SearchForm* form) {
         for (const auto& [edit, text] : {std::pair{"GHCN4LatLonLatMaxEdit", "50"},
                                          {"GHCN4LatLonLatMinEdit", "40"},
                                          {"GHCN4LatLonLonMaxEdit", "20"},
                                          {"GHCN4LatLonLonMinEdit", "0"}})
           Child<QLineEdit>(form, edit)->setText(text);
       },
       "GHCN4LatLonMapBtn"},
      {"GHCN4RegionMenuItem",
       [](SearchForm* form) {
         QTest::keyClicks(Child<QComboBox>(form, "GHCN4RegionAr6Combo"), "WCE");
       },
       "GHCN4RegionMapBtn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // A session of its own: the first Map button of each.
    main_ = std::make_unique<TVarnelMainForm>(dir());
    main_->show();
    Child<QAction>(main_.get(), c.item)->trigger();
    SearchForm* form = testing::FormOf(c.item);
    ASSERT_NE(form, nullptr);
    c.type(form);
    QTest::mouseClick(Child<QPushButton>(form, c.button), Qt::LeftButton);
    auto* map = FindWindow<MapWindow>("GHCN4MapForm");
    ASSERT_NE(map, nullptr);
    const MapScene& scene = map->canvas()->scene();
    Bounds shown{0, 20, 40, 50};
    if (!scene.polygons.empty()) {
      shown = {180, -180, 90, -90};
      for (const Ring& ring : scene.polygons) {
        const Bounds b = BoundsOf(ring);
        shown = {std::min(shown.west, b.west), std::max(shown.east, b.east),
                 std::min(shown.south, b.south), std::max(shown.north, b.north)};
      }
    }
    const QSize size = map->canvas()->size();
    EXPECT_GT(size.width(), 600);
    const double fits = std::min(size.width() / ((shown.east - shown.west) * 1.2),
                                 size.height() / ((shown.north - shown.south) * 1.2));
    EXPECT_DOUBLE_EQ(scene.scale, fits);
    EXPECT_DOUBLE_EQ(scene.centerLon, (shown.west + shown.east) / 2);
    EXPECT_DOUBLE_EQ(scene.centerLat, (shown.south + shown.north) / 2);
    // A second click keeps the frame.
    QTest::mouseClick(Child<QPushButton>(form, c.button), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(scene.scale, fits);
    map->close();
    form->close();
  }
}

// Colouring by record length reads the pass's data file once, beside the window.
TEST_F(MapTest, RecordLengthsAreReadFromThePrincipalDataFileWhenFirstAskedFor) {
  MapWindow* map = OpenMap("GHCN3");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->canvas()->scene().values, nullptr);
  map->ColourBy(varnel::ColourBy::RecordLength);
  ASSERT_TRUE(QTest::qWaitFor([map] { return map->RecordsReady(); }, 10000));
  const MapScene& scene = map->canvas()->scene();
  ASSERT_NE(scene.values, nullptr);
  EXPECT_EQ(scene.colourScale.label, "Years with data");
  // The sample's years run from 2010 to 2013.
  const auto& values = *scene.values;
  EXPECT_GT(std::ranges::count_if(values, [](double v) { return v >= 1 && v <= 4; }), 10);
  const QPointF denver = Pixel(-104.87, 39.77);
  QMouseEvent move(QEvent::MouseMove, denver, map->canvas()->mapToGlobal(denver), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(map->canvas(), &move);
  EXPECT_TRUE(Info(map).contains("years with data, the last 2013")) << Info(map).toStdString();
}

// The Map button of the box and near-a-point windows opens the version's map.
TEST_F(MapTest, TheMapButtonsOfTheBoxAndNearWindowsOpenTheVersionsMap) {
  for (const auto& [item, name, map] :
       {std::tuple{"GHCN3LatitudeMenuItem", "GHCN3LatLonMapBtn", "GHCN3MapForm"},
        {"GHCN1NearMenuItem", "GHCN1NearMapBtn", "GHCN1MapForm"}}) {
    SCOPED_TRACE(item);
    Child<QAction>(main_.get(), item)->trigger();
    SearchForm* form = testing::FormOf(item);
    ASSERT_NE(form, nullptr);
    auto* button = Child<QPushButton>(form, name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Map");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_NE(FindWindow<MapWindow>(map), nullptr);
    form->close();
  }
}

// What the map needs of a main window, for a map made on its own.
class Host : public MapHost {
 public:
  const DatasetSettings& Dataset(const Version&) const override { return settings; }
  const std::string& StartupDirectory() const override { return startup; }
  void UseBox(const Version&, const MapBox&) override {}
  void UseStation(const Version&, const std::string&, const std::string&) override {}
  void UsePoint(const Version&, const std::string&, const std::string&) override {}
  DatasetSettings settings;
  std::string startup;
};

// Damaged land outlines are said in the status line; the stations are shown all the same.
TEST_F(MapTest, ADamagedOutlineFileLeavesTheStationsWithoutLand) {
  const std::string land = (dir() / "land.geojson").string();
  WriteBytes(land, "{\"type\": \"FeatureCollection\", \"features\": [");
  Host host;
  host.settings = {(testing::SourceDir() / "sample" / "ghcn4").string(), {kTavg4}};
  MapFiles files = MapFiles::Installed(ghcn4::Ghcn4());
  files.land = land;
  MapWindow map(ghcn4::Ghcn4(), host, files);
  map.show();
  EXPECT_EQ(map.canvas()->scene().layers, nullptr);
  EXPECT_EQ(map.stations().size(), 20u);
  EXPECT_EQ(Status(&map), "20 stations of " + QString(kTavg4) +
                              ".qcu.inv; The land outlines in \"" + QString::fromStdString(land) +
                              "\" cannot be read: the text ends "
                              "too early at line 1, column 44; no land is drawn");
  EXPECT_TRUE(map.Save(QString::fromStdString((dir() / "map.png").string())));
  EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
}  // namespace varnel::ui
