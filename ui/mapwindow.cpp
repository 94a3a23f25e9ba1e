/*
 * Runs the station map's window and its save dialog: stations are shown, coloured, found and
 * chosen, and the choice goes to the host or a file. Load fills stations_, and the flags, values
 * and indexes beside it share its numbering, so a new inventory resets them. Changes to the choice
 * set scene.box or, through SetRegion, region_, and ChoiceChanged then derives the flags, counts
 * and texts. The finer outlines and the records are read on other threads and taken over by a
 * timer; the record thread uses the window's members and must end before a reload or destruction.
 */
#include "ui/mapwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QSpinBox>
#include <QStringListModel>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/choose.h"
#include "core/failure.h"
#include "core/geo/projection.h"
#include "core/geo/regions.h"
#include "core/installed.h"
#include "core/outputs/outputset.h"
#include "core/record.h"
#include "core/settingsfile.h"
#include "core/textfile.h"
#include "ui/toolkit.h"

namespace varnel::ui {
namespace {

// The length goes along because a string_view need not end in a zero byte. The bytes are taken as
// UTF-8.
QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr double kFoundScale = 12;  // pixels a degree at least, once a station is found

// The widest PNG saved, typed or made of a paper width and DPI: some 20000 by 13000 pixels take a
// gigabyte to paint.
constexpr int kMostPixels = 20000;

// The ways to colour the stations, in the list's order.
const std::pair<varnel::ColourBy, const char*> kColourings[] = {
    {varnel::ColourBy::None, "One colour"},
    {varnel::ColourBy::RecordLength, "Record length (years with data)"},
    {varnel::ColourBy::LastYear, "Last year with data"},
    {varnel::ColourBy::Elevation, "Elevation"},
};

// True for the colourings whose values come from records_, which a thread has to read first.
// Elevation is in the stations already, so it can be shown at once.
bool ReadsRecords(varnel::ColourBy by) {
  return by == varnel::ColourBy::RecordLength || by == varnel::ColourBy::LastYear;
}

// The finer land and borders, read beside the window: the coarse ones serve until they are there.
MapLayers ReadFineLayers(const MapFiles& files) {
  // Runs on a thread of its own and touches no member of the window: it works from the files it is
  // given, and its result comes back through the future.
  MapLayers fine;
  // Land and borders come together or not at all. If the borders fail after the land was read, the
  // land is dropped too, and LoadFineLayers sees from the empty land that there is nothing finer
  // to draw.
  try {
    fine.fineLand = LandPieces(ReadLandOutlines(files.fineLand));
    fine.fineBorders = LinePieces(ReadBorderLines(files.fineBorders));
  } catch (const Failure&) {
    // The coarse ones stay: the map is whole without the finer detail.
    fine.fineLand.clear();
    fine.fineBorders.clear();
  }
  return fine;
}

}  // namespace

// Needs the application object to exist, since the paths start from the program's own directory.
// The countries' path stays empty where the version names no such file, and the window then skips
// reading it.
MapFiles MapFiles::Installed(const Version& version) {
  const std::string program = QCoreApplication::applicationDirPath().toStdString();
  MapFiles files{MapLayerFiles::Installed(program), {}};
  if (!version.countryNames.empty())
    files.countries = (InstalledData(program, "countries") / version.countryNames).string();
  return files;
}

// ---- SaveMapDialog ----

SaveMapDialog::SaveMapDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SaveMapDialog"));
  setWindowTitle(QStringLiteral("Save the Map As"));
  auto* layout = new QVBoxLayout(this);
  png_ = new QRadioButton(QStringLiteral("PNG image"), this);
  svg_ = new QRadioButton(QStringLiteral("SVG drawing (the figure varnel-cli --map draws)"), this);
  layout->addWidget(png_);
  png_->setObjectName(QStringLiteral("SaveMapPngRadioButton"));
  svg_->setObjectName(QStringLiteral("SaveMapSvgRadioButton"));
  auto* size = new QFormLayout;
  size->setContentsMargins(24, 0, 0, 0);
  pixels_ = new QRadioButton(QStringLiteral("Width in pixels:"), this);
  width_ = new QSpinBox(this);
  width_->setRange(200, kMostPixels);
  // The default lives in ImageSize alone, so the dialog starts at the width that a Save without a
  // given size would use.
  width_->setValue(ImageSize{}.width);
  size->addRow(pixels_, width_);
  paper_ = new QRadioButton(QStringLiteral("Paper width:"), this);
  auto* paperRow = new QHBoxLayout;
  paperWidth_ = new QDoubleSpinBox(this);
  paperWidth_->setRange(1, 200);
  paperWidth_->setDecimals(1);
  // With the 300 DPI below, 17 cm comes to 17 / 2.54 * 300 = 2007.9, shown as 2008 pixels.
  paperWidth_->setValue(17);
  unit_ = new QComboBox(this);
  // Size() goes by the position in this list: the first entry is centimetres, the other is inches.
  unit_->addItems({QStringLiteral("cm"), QStringLiteral("in")});
  dpi_ = new QSpinBox(this);
  dpi_->setRange(50, 2400);
  dpi_->setValue(300);
  pixels_->setObjectName(QStringLiteral("SaveMapPixelsRadioButton"));
  width_->setObjectName(QStringLiteral("SaveMapWidthSpinBox"));
  paper_->setObjectName(QStringLiteral("SaveMapPaperRadioButton"));
  paperWidth_->setObjectName(QStringLiteral("SaveMapPaperWidthSpinBox"));
  unit_->setObjectName(QStringLiteral("SaveMapUnitCombo"));
  dpi_->setObjectName(QStringLiteral("SaveMapDpiSpinBox"));
  paperRow->addWidget(paperWidth_);
  paperRow->addWidget(unit_);
  paperRow->addWidget(new QLabel(QStringLiteral("at"), this));
  paperRow->addWidget(dpi_);
  paperRow->addWidget(new QLabel(QStringLiteral("DPI"), this));
  size->addRow(paper_, paperRow);
  // The format and the kind of size are two choices: without groups of their own the four
  // buttons, siblings all, would take one another's checks.
  auto* format = new QButtonGroup(this);
  format->addButton(png_);
  format->addButton(svg_);
  auto* sizing = new QButtonGroup(this);
  sizing->addButton(pixels_);
  sizing->addButton(paper_);
  // The starting choices are set before the signals are connected, so Follow runs once, at the
  // end, when the result label and the Save button exist.
  png_->setChecked(true);
  pixels_->setChecked(true);
  layout->addLayout(size);
  result_ = new QLabel(this);
  result_->setContentsMargins(24, 0, 0, 0);
  layout->addWidget(result_);
  layout->addWidget(svg_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  // Kept so that Follow can switch it off while the width asked for is too large.
  save_ = buttons->button(QDialogButtonBox::Save);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  for (QRadioButton* b : {png_, svg_, pixels_, paper_})
    connect(b, &QRadioButton::toggled, this, &SaveMapDialog::Follow);
  connect(width_, &QSpinBox::valueChanged, this, &SaveMapDialog::Follow);
  connect(paperWidth_, &QDoubleSpinBox::valueChanged, this, &SaveMapDialog::Follow);
  connect(dpi_, &QSpinBox::valueChanged, this, &SaveMapDialog::Follow);
  connect(unit_, &QComboBox::currentIndexChanged, this, &SaveMapDialog::Follow);
  Follow();
}

// Brings the whole dialog into line with its choices after any change: which fields can be edited,
// the width that results, and whether it can be saved. It works from the widgets' present state,
// so it does not matter which of them changed or how often it is called.
void SaveMapDialog::Follow() {
  const bool png = png_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(pixels_), static_cast<QWidget*>(paper_)})
    w->setEnabled(png);
  width_->setEnabled(png && pixels_->isChecked());
  for (QWidget* w : {static_cast<QWidget*>(paperWidth_), static_cast<QWidget*>(unit_),
                     static_cast<QWidget*>(dpi_)})
    w->setEnabled(png && paper_->isChecked());
  // The spin boxes' own limits do not hold a paper width within kMostPixels: 50 in at 600 DPI is
  // 30000 pixels. The product is therefore checked here. An SVG has no pixel width, so it fits
  // whatever the fields say.
  const int width = Size().width;
  const bool fits = !png || width <= kMostPixels;
  result_->setText(!png   ? QString()
                   : fits ? QStringLiteral("%1 pixels wide").arg(width)
                          : QStringLiteral("%1 pixels wide: more than the %2 a map is saved at")
                                .arg(width)
                                .arg(kMostPixels));
  save_->setEnabled(fits);
}

bool SaveMapDialog::Svg() const {
  return svg_->isChecked();
}

// A width in pixels leaves the DPI at ImageSize's default, while a paper width carries the DPI
// typed. MapWindow::Save looks at the DPI to decide whether to enlarge the texts and write a
// resolution into the PNG.
ImageSize SaveMapDialog::Size() const {
  if (pixels_->isChecked()) return {width_->value()};
  const double inches = paperWidth_->value() / (unit_->currentIndex() == 0 ? 2.54 : 1);
  // Rounded to the nearest pixel, not cut: 10 in at 300 DPI is 3000, and 8.5 cm at 300 DPI is
  // 1003.9, so 1004.
  return {static_cast<int>(std::lround(inches * dpi_->value())), dpi_->value()};
}

// ---- MapWindow ----

MapWindow::MapWindow(const Version& version, MapHost& host, MapFiles files)
    : QWidget(nullptr, Qt::Window),
      version_(version),
      host_(host),
      files_(std::move(files)),
      prefix_(FromBytes(version.name)) {
  // The version's name begins the window's object names, so that the same widget can be told apart
  // in the windows of two versions.
  setObjectName(prefix_ + "MapForm");
  setWindowTitle(prefix_ + " Station Map");
  resize(1100, 720);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  auto* inventoryLabel = new QLabel(QStringLiteral("Inventory:"), this);
  top->addWidget(inventoryLabel);
  inventory_ = new QComboBox(this);
  inventory_->setObjectName(prefix_ + "MapInventoryCombo");
  // As wide as the longest inventory's name: the window grows for it rather than cut it.
  inventory_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  inventoryLabel->setBuddy(inventory_);
  top->addWidget(inventory_, 1);
  auto* findLabel = new QLabel(QStringLiteral("Find:"), this);
  top->addWidget(findLabel);
  find_ = new QLineEdit(this);
  find_->setObjectName(prefix_ + "MapFindEdit");
  find_->setPlaceholderText(QStringLiteral("part of a station's name or ID"));
  find_->setClearButtonEnabled(true);
  find_->setMinimumWidth(180);
  findLabel->setBuddy(find_);
  top->addWidget(find_, 1);
  // Its rows follow found_ one for one: FindEdited fills both, and FindChosen turns a row back
  // into a station.
  findModel_ = new QStringListModel(this);
  completer_ = new QCompleter(findModel_, this);
  // The list is the finder's: it lists what it found, unfiltered.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setMaxVisibleItems(12);
  completer_->popup()->setMinimumWidth(420);
  find_->setCompleter(completer_);
  // The buttons in a row of their own: the inventories' names are long.
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  const auto button = [this, buttons](const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(prefix_ + QString::fromLatin1(name));
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  wholeWorld_ = button("MapWholeWorldBtn", "Whole World");
  polygon_ = button("MapPolygonBtn", "Draw Polygon");
  // It stays down while a polygon is being drawn. The canvas's DrawingEnded lets it up again,
  // whether the polygon was closed or given up.
  polygon_->setCheckable(true);
  polygon_->setToolTip(
      QStringLiteral("Click the corners; a double-click closes the polygon, Escape takes it "
                     "back"));
  useBox_ = button("MapUseBoxBtn", "Use Box");
  usePolygon_ = button("MapUsePolygonBtn", "Use Polygon");
  useStation_ = button("MapUseStationBtn", "Use Station");
  saveList_ = button("MapSaveListBtn", "Save Station List...");
  save_ = button("MapSaveBtn", "Save As...");
  buttons->addStretch(1);

  // What colours the stations, the box's bounds as typed, and the elevation range the counts
  // respect.
  auto* choice = new QHBoxLayout;
  layout->addLayout(choice);
  auto* colourLabel = new QLabel(QStringLiteral("Colour:"), this);
  choice->addWidget(colourLabel);
  colour_ = new QComboBox(this);
  colour_->setObjectName(prefix_ + "MapColourCombo");
  // Added in the order of kColourings, because ColourChosen and ColourBy turn a row of this list
  // into an entry of that table and back.
  for (const auto& [by, text] : kColourings)
    colour_->addItem(QString::fromLatin1(text));
  colourLabel->setBuddy(colour_);
  choice->addWidget(colour_);
  choice->addSpacing(16);
  const auto edit = [this, choice](const char* label, const char* name, int width) {
    choice->addWidget(new QLabel(QString::fromLatin1(label), this));
    auto* e = new QLineEdit(this);
    e->setObjectName(prefix_ + QString::fromLatin1(name));
    e->setFixedWidth(width);
    choice->addWidget(e);
    return e;
  };
  north_ = edit("Box: north", "MapNorthEdit", 82);
  south_ = edit("south", "MapSouthEdit", 82);
  west_ = edit("west", "MapWestEdit", 82);
  east_ = edit("east", "MapEastEdit", 82);
  choice->addSpacing(16);
  elevationCheck_ = new QCheckBox(QStringLiteral("Elevation from"), this);
  elevationCheck_->setObjectName(prefix_ + "MapElevCheckBox");
  choice->addWidget(elevationCheck_);
  elevationMin_ = new QLineEdit(this);
  elevationMin_->setObjectName(prefix_ + "MapElevMinEdit");
  elevationMin_->setFixedWidth(64);
  choice->addWidget(elevationMin_);
  choice->addWidget(new QLabel(QStringLiteral("to"), this));
  elevationMax_ = new QLineEdit(this);
  elevationMax_->setObjectName(prefix_ + "MapElevMaxEdit");
  elevationMax_->setFixedWidth(64);
  choice->addWidget(elevationMax_);
  choice->addWidget(new QLabel(QStringLiteral("m"), this));
  choice->addStretch(1);

  canvas_ = new MapCanvas(this);
  canvas_->setObjectName(prefix_ + "MapCanvas");
  layout->addWidget(canvas_, 1);
  info_ = new QLabel(this);
  info_->setObjectName(prefix_ + "MapInfoLabel");
  // Station names come from files, and a label left to guess could take one with angle brackets
  // for markup. The same holds for the status line, which shows the text of failures.
  info_->setTextFormat(Qt::PlainText);
  layout->addWidget(info_);
  status_ = new QLabel(this);
  status_->setObjectName(prefix_ + "MapStatusLabel");
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  layout->addWidget(status_);
  for (QLabel* label : {info_, status_})
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // The land comes first and decides the rest: if it cannot be read, scene.layers stays null, the
  // finer outlines are not asked for, and the status line gives the reason. The inner try keeps a
  // failure of the borders from costing the land.
  try {
    layers_.land = LandPieces(ReadLandOutlines(files_.land));
    try {
      layers_.borders = LinePieces(ReadBorderLines(files_.borders));
    } catch (const Failure&) {
      // The borders are a help to the eye: the land is drawn without them.
    }
    // The scene gets the address of the member, so the finer outlines that LoadFineLayers moves in
    // later are seen without setting the pointer again.
    canvas_->scene().layers = &layers_;
    // The finer outlines take longer to read: beside the window, for when it is zoomed in.
    fineLayers_ = std::async(std::launch::async, ReadFineLayers, files_);
  } catch (const Failure& e) {
    // Land is context: the stations are what the map is for.
    landProblem_ = e.what();
  }
  if (!files_.countries.empty()) {
    try {
      countries_ = ReadCountryNames(files_.countries);
    } catch (const Failure&) {
      // Stations are then found by their codes alone.
    }
  }
  MapScene& scene = canvas_->scene();
  // The scene points at these vectors themselves. Load, Highlight and ChoiceChanged assign new
  // contents to the same members, so the pointers hold for the window's life; replacing the
  // members by others would break them.
  scene.stations = &stations_;
  scene.written = &written_;
  scene.chosen = &chosen_;
  // One timer serves both background reads. Ten looks a second keep the percentage moving, and
  // PollRecords stops the timer once neither read is pending.
  poll_ = new QTimer(this);
  poll_->setInterval(100);
  connect(poll_, &QTimer::timeout, this, &MapWindow::PollRecords);
  if (fineLayers_.valid()) poll_->start();

  connect(inventory_, &QComboBox::currentIndexChanged, this, [this] { Load(); });
  connect(find_, &QLineEdit::textEdited, this, &MapWindow::FindEdited);
  // The signal has more than one form in some Qt versions, so the one that carries the text is
  // named.
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          &MapWindow::FindChosen);
  connect(find_, &QLineEdit::returnPressed, this, [this] {
    // Return takes the station chosen from the list, else the first station found.
    if (findModel_->stringList().contains(find_->text())) return FindChosen(find_->text());
    if (!found_.empty()) Pick(found_.front());
  });
  connect(wholeWorld_, &QPushButton::clicked, canvas_, &MapCanvas::WholeWorld);
  // The canvas is asked whether it is drawing already, so that checking the button to match a
  // drawing under way does not start a second one.
  connect(polygon_, &QPushButton::toggled, this, [this](bool on) {
    if (on && !canvas_->Drawing()) canvas_->StartPolygon();
  });
  connect(useBox_, &QPushButton::clicked, this, &MapWindow::UseBoxClick);
  connect(usePolygon_, &QPushButton::clicked, this, &MapWindow::UsePolygonClick);
  connect(useStation_, &QPushButton::clicked, this, &MapWindow::UseStationClick);
  connect(saveList_, &QPushButton::clicked, this, &MapWindow::SaveListClick);
  connect(save_, &QPushButton::clicked, this, &MapWindow::SaveClick);
  connect(colour_, &QComboBox::currentIndexChanged, this, &MapWindow::ColourChosen);
  // editingFinished comes on Return or when the field is left, not at each key, so a half-typed
  // number is not read as a bound.
  for (QLineEdit* e : {north_, south_, west_, east_})
    connect(e, &QLineEdit::editingFinished, this, &MapWindow::BoxTyped);
  connect(elevationCheck_, &QCheckBox::toggled, this, &MapWindow::ElevationEdited);
  for (QLineEdit* e : {elevationMin_, elevationMax_})
    connect(e, &QLineEdit::editingFinished, this, &MapWindow::ElevationEdited);
  connect(canvas_, &MapCanvas::Hovered, this, &MapWindow::ShowInfo);
  connect(canvas_, &MapCanvas::BoxDrawn, this, [this] {
    // Drawn or cleared on the map: a box replaces a polygon, a click beside clears both.
    // SetRegion also takes the region's credit off the map.
    if (canvas_->scene().box || canvas_->scene().polygons.empty()) SetRegion(std::nullopt);
    ChoiceChanged();
  });
  connect(canvas_, &MapCanvas::PolygonDrawn, this, &MapWindow::PolygonDrawn);
  connect(canvas_, &MapCanvas::DrawingEnded, this, [this] { polygon_->setChecked(false); });
  connect(canvas_, &MapCanvas::ChoiceCleared, this, [this] {
    toggled_.clear();
    SetRegion(std::nullopt);
  });
  // The first Ctrl+click on a station puts it into toggled_ and the next takes it out again. What
  // being in the set means, added or taken out, depends on the box or region and is worked out in
  // ChoiceChanged.
  connect(canvas_, &MapCanvas::Toggled, this, [this](std::size_t station) {
    if (!toggled_.erase(station)) toggled_.insert(station);
    ChoiceChanged();
  });
  // With nothing picked the button goes off but the line of text stays as it was.
  connect(canvas_, &MapCanvas::Picked, this, [this] {
    useStation_->setEnabled(canvas_->scene().picked.has_value());
    if (canvas_->scene().picked) info_->setText(Describe(stations_[*canvas_->scene().picked]));
  });
  connect(canvas_, &MapCanvas::DoubleClicked, this, &MapWindow::DoubleClicked);
  // Nothing is chosen or picked yet. ChoiceChanged switches on the buttons for the box, the
  // polygon and the list, and a picked station its own.
  useBox_->setEnabled(false);
  usePolygon_->setEnabled(false);
  useStation_->setEnabled(false);
  saveList_->setEnabled(false);
}

// The record thread writes its progress into this window and looks at its stop flag, so it must be
// over before the members go. The outlines' thread has no stop flag; it is simply waited for.
MapWindow::~MapWindow() {
  StopRecords();
  if (fineLayers_.valid()) fineLayers_.wait();
}

void MapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, as when a minimised window is restored, and
  // load nothing. Otherwise the stations are read at the first showing, not at construction, and
  // again only if the settings have changed since.
  if (!event->spontaneous() && !Current()) Load();
}

// A hidden map reads the settings when it is shown again.
void MapWindow::SettingsChanged() {
  if (isVisible() && !Current()) Load();
}

// Compares the settings that Load last worked from with the host's present ones. Before the first
// Load there is no copy to compare, and the answer is no.
bool MapWindow::Current() const {
  const DatasetSettings& settings = host_.Dataset(version_);
  return loaded_ && loaded_->directory == settings.directory &&
         loaded_->datasetStrings == settings.datasetStrings &&
         loaded_->directories == settings.directories;
}

// The list's rows and passes_ match one for one. A combo box with no current row reports -1, which
// is taken as the first pass. The pointer leads into passes_ and goes stale when Load rebuilds it,
// so whoever needs the pass for longer copies it, as StartRecords does.
const Pass* MapWindow::Shown() const {
  if (passes_.empty()) return nullptr;
  return &passes_[static_cast<std::size_t>(std::max(0, inventory_->currentIndex()))];
}

// Works from the settings as loaded rather than the host's latest, so that records read later come
// from the same places as the stations on the map. Before the first Load the host's are used.
SearchEnvironment MapWindow::Sources() const {
  DatasetSettings settings =
      DirectoriesIn(host_.StartupDirectory(), loaded_ ? *loaded_ : host_.Dataset(version_));
  return SearchEnvironment{.directory = [directory = settings.directory] { return directory; },
                           .datasetStrings = std::move(settings.datasetStrings),
                           .locale = {},
                           .skipEmptyDatasetStrings = true,
                           .directories = std::move(settings.directories)};
}

// Reads the chosen inventory afresh. It serves the first showing, a change of settings and a
// change of inventory alike. The thread is stopped first, as it may still be reading for the
// stations about to be dropped.
void MapWindow::Load() {
  StopRecords();
  const DatasetSettings& settings = host_.Dataset(version_);
  // Worked out before loaded_ is overwritten. When only another inventory was chosen in the list,
  // the settings are the same and the list is left alone; rebuilding it would be needless.
  const bool same = loaded_ && loaded_->datasetStrings == settings.datasetStrings &&
                    loaded_->directories == settings.directories;
  loaded_ = settings;
  const SearchEnvironment env = Sources();
  if (!same) {
    // The inventories offered: one per pass whose files are named and whose directory is set.
    const QString current = inventory_->currentText();
    passes_.clear();
    // Clearing and filling the list changes its current row, and that signal is connected to Load
    // itself. Without the blocker, Load would be entered again halfway through.
    const QSignalBlocker quiet(inventory_);
    inventory_->clear();
    for (const Pass& pass : version_.PassesFor(SearchMode::Country, settings.datasetStrings)) {
      if (!PassRuns(version_, pass, env)) continue;
      // Pass and row are added together, after the test, so that a pass left out shifts neither
      // against the other.
      passes_.push_back(pass);
      inventory_->addItem(FromBytes(pass.words) + " (" + FromBytes(pass.inventory) + ")");
    }
    // The inventory shown before stays chosen if it is still offered. Otherwise findText gives -1
    // and the first one is taken.
    inventory_->setCurrentIndex(std::max(0, inventory_->findText(current)));
  }
  // What refers to stations by number is dropped along with them: single stations toggled,
  // records, the picked one and the finder's results. Station 5 of the old inventory is another
  // station in the new one. The box, the region and the elevation range are places and heights, so
  // they stay.
  stations_.clear();
  loadProblem_.clear();
  toggled_.clear();
  records_.clear();
  recordsRead_ = false;
  recordsProblem_.clear();
  canvas_->scene().picked.reset();
  useStation_->setEnabled(false);
  if (passes_.empty()) {
    loadProblem_ =
        "No inventory to show: the " + std::string(version_.name) + " settings name no dataset";
  } else {
    // A failure leaves stations_ empty and the window usable, with the reason in the status line.
    // For a failed read or write, the detail follows in brackets where there is one.
    try {
      stations_ = ReadMapStations(version_, *Shown(), PassDirectory(*Shown(), env));
    } catch (const Failure& e) {
      loadProblem_ = "No stations shown: " + std::string(e.what());
      if (const auto* io = dynamic_cast<const IoFailure*>(&e); io && !io->Detail().empty())
        loadProblem_ += " (" + io->Detail() + ")";
    }
  }
  found_.clear();
  findModel_->setStringList({});
  // The order matters from here on. Highlight sizes written_ to the new stations; the records are
  // started before Recolour, which shows one colour until they arrive; ChoiceChanged then applies
  // the box or region that was kept to the new stations.
  Highlight();
  if (ReadsRecords(colourBy_)) StartRecords();
  Recolour();
  ChoiceChanged();
  canvas_->BaseChanged();
}

// Takes over what was typed elsewhere: a box or a region, and an elevation range. With none of
// them, the map's own choice is left as it is. With a box or region given, the other is dropped,
// since the map holds one at a time.
void MapWindow::ShowTyped(const MapRequest& typed) {
  if (!typed.box && !typed.region && !typed.elevations) return;
  // The window may not have been shown yet. Loading now also spares the showing that follows a
  // second read, as long as the settings stay the same.
  if (!loaded_) Load();
  // The elevation range of the window, or none where it is not asked for.
  elevations_ = typed.elevations;
  {
    // Setting the check box would call ElevationEdited, which would read the two fields before
    // they are filled and overwrite elevations_. The fields need no blocker: setText does not send
    // editingFinished.
    const QSignalBlocker quiet(elevationCheck_);
    elevationCheck_->setChecked(elevations_.has_value());
    elevationMin_->setText(elevations_ ? Decimal(elevations_->min, version_.realElevation ? 1 : 0)
                                       : QString());
    elevationMax_->setText(elevations_ ? Decimal(elevations_->max, version_.realElevation ? 1 : 0)
                                       : QString());
  }
  MapScene& scene = canvas_->scene();
  if (typed.box) {
    const SearchRequest& r = typed.box->request;
    // The scene keeps the east corner at or beyond the west one: a box from 170 to -170 becomes
    // 170 to 190, which is 20 degrees wide and not 340.
    const double east = r.across180 ? r.maxLon + 360 : r.maxLon;
    scene.box = std::pair{LonLat{r.minLon, r.minLat}, LonLat{east, r.maxLat}};
    SetRegion(std::nullopt);
    canvas_->Show({r.minLon, east, r.minLat, r.maxLat});
  } else if (typed.region) {
    scene.box.reset();
    SetRegion(Region{typed.region->area.polygons(), typed.region->area, typed.region->label,
                     typed.region->reference});
    // Framed as --map frames it: a region in parts either side of 180 (NPO, RAR) across it.
    std::vector<LonLat> corners;
    // Two opposite corners of each part are enough for a frame that holds them all.
    for (const Polygon& p : region_->polygons)
      corners.insert(corners.end(),
                     {{p.bounds.west, p.bounds.south}, {p.bounds.east, p.bounds.north}});
    const Frame all = FrameAround(corners, 0);
    canvas_->Show({all.west, all.east, all.south, all.north});
  }
  ChoiceChanged();
}

// Called for each search that ends, even before the map was first shown. The search is then only
// remembered, and Load's call of Highlight marks its stations.
void MapWindow::SearchEnded(const SearchRequest& request, const SearchEnvironment& env) {
  finished_ = FinishedSearch{request.name, request.mode, env};
  if (loaded_) {
    Highlight();
    canvas_->BaseChanged();
  }
}

// Marks the stations that the last search wrote and words the result for the status line. It
// begins with one zero for each station, so written_ has the right length on every way out, also
// with no search or a failed read.
void MapWindow::Highlight() {
  written_.assign(stations_.size(), 0);
  highlight_.clear();
  if (finished_ && Shown()) {
    const std::string searched = "the search " + Quoted(finished_->name);
    const SearchEnvironment& env = finished_->env;
    // This wording stands unless a pass below matches the inventory shown.
    highlight_ = searched + " did not read this inventory";
    for (const Pass& pass : version_.PassesFor(finished_->mode, env.datasetStrings)) {
      // The passes are those of the finished search, under its own mode and settings, which may
      // differ from the window's. Only one that reads the inventory on the map can have marks on
      // it.
      if (pass.inventory != Shown()->inventory || !PassRuns(version_, pass, env)) continue;
      try {
        written_ = MarkWritten(
            stations_, ReadWrittenStations(version_, pass, finished_->name, env.outputDirectory));
        const auto count = std::ranges::count(written_, 1);
        highlight_ = std::to_string(count) + " written by " + searched;
      } catch (const Failure& e) {
        highlight_ = searched + ": " + e.what();
      }
      // The first matching pass settles it, and its failure too: a later one would overwrite the
      // flags and the wording.
      break;
    }
  }
  ShowStatus();
}

void MapWindow::ShowStatus() {
  QStringList parts;
  if (!loadProblem_.empty()) {
    parts << FromBytes(loadProblem_);
  } else if (const Pass* shown = Shown()) {
    parts << QStringLiteral("%1 station%2 of %3")
                 .arg(stations_.size())
                 .arg(stations_.size() == 1 ? "" : "s")
                 .arg(FromBytes(shown->inventory));
  }
  if (!highlight_.empty()) parts << FromBytes(highlight_);
  // The share is written by the record thread while it is read here. It runs from 0 to 1 and is
  // cut to whole percent, so 0.426 shows as 42%.
  if (recordsRunning_) {
    parts << QStringLiteral("reading the record lengths: %1%")
                 .arg(static_cast<int>(recordsProgress_.load() * 100));
  }
  if (!recordsProblem_.empty()) parts << FromBytes(recordsProblem_);
  if (!landProblem_.empty()) parts << FromBytes(landProblem_) + "; no land is drawn";
  status_->setText(parts.join(QStringLiteral("; ")));
}

// Writes a number with the decimal sign of the user's locale. The test for zero looks idle but is
// not: minus zero equals zero, so it is replaced by plain 0 and no "-0" appears.
QString MapWindow::Decimal(double value, int decimals) const {
  std::string text;
  AppendFixed(text, value == 0 ? 0 : value, 0, decimals, ToNumberLocale(QLocale()).decimal);
  return FromBytes(text);
}

std::string MapWindow::CountryOf(const MapStation& station) const {
  return StationCountry(version_, station, countries_);
}

QString MapWindow::Describe(const MapStation& s) const {
  const int d = version_.logDecimals;
  // GHCN2's name field runs on into the country's name after a row of blanks: one shows.
  QString text = FromBytes(s.id) + "  " + FromBytes(s.name).simplified() + ", latitude " +
                 Decimal(s.latitude, d) + ", longitude " + Decimal(s.longitude, d) + ", ";
  // An unknown elevation is held as NaN, which would otherwise be written out as a number.
  if (std::isnan(s.elevation)) return text + "elevation unknown";
  return text + "elevation " + Decimal(s.elevation, version_.realElevation ? 1 : 0) + " m";
}

// Follows the pointer. Over a station it shows that station in the line and in a tip; over the
// open map, the position; off the map, what is picked or chosen.
void MapWindow::ShowInfo(std::optional<std::size_t> station, LonLat where) {
  if (station) {
    QString text = Describe(stations_[*station]);
    const bool drawing = canvas_->Drawing();
    // The records arrive later than the stations, or not at all. Until they are here, and for a
    // station without a year of data, the text goes without them.
    if (recordsRead_ && *station < records_.size() && records_[*station].yearsWithData > 0) {
      text += QStringLiteral(", %1 years with data, the last %2")
                  .arg(records_[*station].yearsWithData)
                  .arg(records_[*station].lastYear);
    }
    info_->setText(text);
    // Not while a polygon is drawn: the tip would stand where the next corner goes.
    if (drawing) return QToolTip::hideText();
    // The tip stands at the station's own pixel, not at the pointer's, so it does not wander while
    // the pointer moves within the dot.
    QToolTip::showText(
        canvas_->mapToGlobal(
            canvas_->PixelOf(stations_[*station].longitude, stations_[*station].latitude)
                .toPoint()),
        text, canvas_);
    return;
  }
  QToolTip::hideText();
  if (std::isnan(where.lat) || std::abs(where.lat) > 90) {
    // Off the map: what is picked, or the choice.
    if (canvas_->scene().picked) {
      info_->setText(Describe(stations_[*canvas_->scene().picked]));
    } else {
      info_->setText(ChoiceText());
    }
    return;
  }
  const int d = version_.logDecimals;
  // The view's longitudes can run on past 180, so they are brought back to the usual range for
  // reading: 190 is shown as -170.
  info_->setText(QStringLiteral("Latitude %1, longitude %2")
                     .arg(Decimal(where.lat, d), Decimal(NormalLongitude(where.lon), d)));
}

// The one place where a choice takes effect. From scene.box, region_, elevations_ and toggled_ it
// derives box_, the typed bounds, the flags in chosen_, the counts, the buttons and the info line.
// Whatever changes one of those four calls this afterwards.
void MapWindow::ChoiceChanged() {
  MapScene& scene = canvas_->scene();
  box_.reset();
  if (scene.box) {
    box_ = BoxBetween(version_, scene.box->first, scene.box->second, ToNumberLocale(QLocale()));
  }
  // The box's bounds as the box window takes them, but for an edit being typed into.
  const std::pair<QLineEdit*, const std::string*> bounds[] = {
      {north_, box_ ? &box_->maxLat : nullptr},
      {south_, box_ ? &box_->minLat : nullptr},
      {west_, box_ ? &box_->minLon : nullptr},
      {east_, box_ ? &box_->maxLon : nullptr}};
  // setText would replace what the user is typing and move the cursor, so a field with the focus
  // is passed over. The others are filled, or emptied when there is no box.
  for (const auto& [edit, text] : bounds)
    if (!edit->hasFocus()) edit->setText(text ? FromBytes(*text) : QString());
  // The stations chosen: in the box (the search's test) or the region, within the elevation
  // range as the search compares it, and the single stations added or taken.
  const std::vector<std::size_t> toggled(toggled_.begin(), toggled_.end());
  MapChoice choice;
  choice.elevations = elevations_;
  choice.toggled = toggled;
  // The box goes before the region. Callers that set one clear the other, so both should not be
  // there at once.
  if (box_) {
    choice.box = BoxOf(box_->request);
  } else if (region_) {
    choice.area = &region_->area;
  }
  chosen_ = Choose(stations_, choice);
  const auto count = static_cast<std::size_t>(std::ranges::count(chosen_, 1));
  // No choice and a choice that holds nothing are different: an empty box counts as a choice and
  // shows 0 stations, while no choice leaves the count out. An elevation range alone is not a
  // choice.
  const bool any = box_ || region_ || !toggled_.empty();
  scene.chosenCount = any ? std::optional(count) : std::nullopt;
  // Chosen in the box or region: all but those Ctrl+click added, which lie outside it.
  scene.areaCount = count;
  // A toggled station that is now chosen was added by hand, so it comes off the area's count; one
  // that is not chosen was taken out and is missing from the count already. With 12 chosen, 2 of
  // them added, the area has 10.
  for (const std::size_t i : toggled)
    if (i < chosen_.size() && chosen_[i]) --scene.areaCount;
  useBox_->setEnabled(box_.has_value());
  usePolygon_->setEnabled(region_.has_value());
  saveList_->setEnabled(count > 0);
  info_->setText(ChoiceText());
  // The choice is painted over the map, so the canvas need not draw the stations and land again as
  // BaseChanged would have it do.
  canvas_->Changed();
}

// Words the choice for the info line, and gives an empty text where there is none. The number by
// Ctrl+click counts stations added and taken out together, and the number after the colon is the
// final total.
QString MapWindow::ChoiceText() const {
  const MapScene& scene = canvas_->scene();
  if (!scene.chosenCount) return {};
  const std::size_t count = *scene.chosenCount;
  QString text;
  if (box_) {
    const QString across =
        box_->across180 ? QStringLiteral(" across the 180th meridian") : QString();
    text = QStringLiteral("Box: latitude %1 to %2, longitude %3 to %4%5")
               .arg(FromBytes(box_->minLat), FromBytes(box_->maxLat), FromBytes(box_->minLon),
                    FromBytes(box_->maxLon), across);
  } else if (region_) {
    text = QStringLiteral("In %1").arg(FromBytes(region_->label));
  } else {
    text = QStringLiteral("Chosen by Ctrl+click");
  }
  if (elevations_) {
    const int d = version_.realElevation ? 1 : 0;
    text += QStringLiteral(", elevation %1 to %2 m")
                .arg(Decimal(elevations_->min, d), Decimal(elevations_->max, d));
  }
  if (!toggled_.empty()) text += QStringLiteral(", %1 by Ctrl+click").arg(toggled_.size());
  return text + QStringLiteral(": %1 station%2").arg(count).arg(count == 1 ? "" : "s");
}

// Turns the four typed bounds into a box on the map. It sets only the scene's corners; box_ and
// its texts come from them in ChoiceChanged, just as for a box that was drawn.
void MapWindow::BoxTyped() {
  RequestTexts texts;
  texts.maxLat = north_->text().toStdString();
  texts.minLat = south_->text().toStdString();
  texts.minLon = west_->text().toStdString();
  texts.maxLon = east_->text().toStdString();
  if (std::ranges::any_of(std::array{&texts.maxLat, &texts.minLat, &texts.minLon, &texts.maxLon},
                          [](const std::string* t) { return IsBlank(*t); }))
    return;  // not all typed yet
  SearchRequest r;
  // The numbers are read as the user's locale writes them. If one cannot be read, the message
  // takes the info line and the box on the map stays as it was.
  try {
    r = ReadRequest(version_, SearchMode::Box, texts, ToNumberLocale(QLocale()));
  } catch (const ConversionFailure& e) {
    info_->setText(FromBytes(e.what()));
    return;
  }
  // North and south typed the wrong way round are swapped. The longitudes are not, because their
  // order says which way round the globe the box goes.
  if (r.minLat > r.maxLat) std::swap(r.minLat, r.maxLat);
  r.minLat = std::clamp(r.minLat, -90.0, 90.0);
  r.maxLat = std::clamp(r.maxLat, -90.0, 90.0);
  // A west bound east of the east bound reaches across the 180th meridian.
  const double east = r.minLon > r.maxLon ? r.maxLon + 360 : r.maxLon;
  MapScene& scene = canvas_->scene();
  scene.box = std::pair{LonLat{r.minLon, r.minLat}, LonLat{east, r.maxLat}};
  SetRegion(std::nullopt);
  ChoiceChanged();
}

void MapWindow::PolygonDrawn(const Ring& corners) {
  canvas_->scene().box.reset();
  // The corners are in the view's longitudes, which may lie outside the usual range. The parts
  // replace them as the region's polygons, for drawing and saving as well as for the test of the
  // stations.
  std::vector<Polygon> parts = WithinOneTurn(corners);
  // The set is built before the parts are moved into the region below; the other way round it
  // would be made from an emptied vector. The closing false says that this is no reference region,
  // so no further credit is shown.
  PolygonSet area(parts);
  SetRegion(Region{std::move(parts), std::move(area), "the polygon drawn on the map", false});
  ChoiceChanged();
}

// Keeps the scene's polygons and credit in step with region_, so region_ should not be assigned
// elsewhere. It leaves the box and the chosen stations alone: the caller sees to the box, and
// ChoiceChanged to the stations.
void MapWindow::SetRegion(std::optional<Region> region) {
  region_ = std::move(region);
  MapScene& scene = canvas_->scene();
  scene.polygons.clear();
  // Set back to the plain credit each time, so that the addition below does not pile up when one
  // reference region follows another.
  scene.credit = QStringLiteral("Made with Natural Earth");
  if (!region_) return;
  for (const Polygon& polygon : region_->polygons)
    for (const Ring& ring : polygon.rings)
      scene.polygons.push_back(ring);
  if (region_->referenceRegion) scene.credit += "; " + FromBytes(kReferenceRegionsCredit);
}

void MapWindow::ElevationEdited() {
  // The old range goes before the fields are read, so an unchecked box means no range at all.
  elevations_.reset();
  if (elevationCheck_->isChecked()) {
    RequestTexts texts;
    texts.includeElevation = true;
    texts.maxElev = elevationMax_->text().toStdString();
    texts.minElev = elevationMin_->text().toStdString();
    // One bound alone makes no range. Until both are filled, the stations are chosen without
    // regard to elevation.
    if (IsBlank(texts.maxElev) || IsBlank(texts.minElev)) return ChoiceChanged();
    try {
      // Read by the search's own reader, so that a bound means the same here as in a search. Only
      // the elevation texts are filled in, and only the elevations are taken from the result.
      const SearchRequest r =
          ReadRequest(version_, SearchMode::Box, texts, ToNumberLocale(QLocale()));
      elevations_ = ElevationsOf(r);
    } catch (const ConversionFailure& e) {
      info_->setText(FromBytes(e.what()));
      return;
    }
  }
  ChoiceChanged();
}

// Runs on the user's typing, not on text set by the program, so an entry put into the field by the
// completer does not start another search.
void MapWindow::FindEdited(const QString& text) {
  found_ = FindStations(stations_, text.toStdString());
  QStringList entries;
  for (std::size_t i : found_) {
    // Runs of blanks within a name are drawn together. The ID in the entry also tells stations of
    // the same name apart.
    entries << FromBytes(stations_[i].name).simplified() + "  (" + FromBytes(stations_[i].id) +
                   "), " + FromBytes(CountryOf(stations_[i]));
  }
  findModel_->setStringList(entries);
  if (!entries.isEmpty()) completer_->complete();
}

void MapWindow::FindChosen(const QString& text) {
  const QStringList entries = findModel_->stringList();
  const qsizetype row = entries.indexOf(text);
  // The text may match no row, as when the list has been emptied by Load in the meantime; then
  // nothing is picked.
  if (row >= 0 && static_cast<std::size_t>(row) < found_.size())
    Pick(found_[static_cast<std::size_t>(row)]);
}

// Picks a station and brings it to the middle of the view. Without one, the pick is cleared and
// the view stays where it is.
void MapWindow::Pick(std::optional<std::size_t> station) {
  MapScene& scene = canvas_->scene();
  scene.picked = station;
  useStation_->setEnabled(station.has_value());
  if (!station) return;
  const MapStation& s = stations_[*station];
  canvas_->CenterOn(s.longitude, s.latitude, kFoundScale);
  info_->setText(Describe(s));
}

void MapWindow::UseBoxClick() {
  if (box_) host_.UseBox(version_, *box_);
}

void MapWindow::UsePolygonClick() {
  if (!region_) return;
  // Saved beside the outputs under a name no earlier polygon has, so that the searches that read
  // one (and their records) keep it; written as the files of a set are, whole or not at all.
  const std::string folder = host_.OutputDirectory();
  std::string path;
  // Takes the first free number: with polygon-1 and polygon-2 there, the new file is polygon-3. If
  // the folder cannot be looked into, exists answers no, the loop ends, and writing the file is
  // left to report the trouble.
  for (int n = 1;; ++n) {
    path = JoinPath(folder.empty() ? "." : folder, "polygon-" + std::to_string(n) + ".geojson");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) break;
  }
  const bool saved = Guard(this, [&] {
    TextWriter out(path);
    out.Write(PolygonFeature(region_->polygons,
                             std::string(version_.name) + " Station Map: " + region_->label));
    out.Close();
  });
  // The host gets a path only once the file has been written and closed; after a failure it hears
  // nothing.
  if (saved) host_.UsePolygon(version_, path);
}

void MapWindow::UseStationClick() {
  const auto picked = canvas_->scene().picked;
  if (!picked) return;
  const std::string& id = stations_[*picked].id;
  // Where the version asks for the country apart, the ID is cut after the country's columns: with
  // three of them, 12345678 goes as 123 and 45678. Otherwise the country is empty and the ID goes
  // whole.
  if (!version_.station.asksCountry) {
    host_.UseStation(version_, {}, id);
  } else {
    const std::size_t country = version_.key.countryColumns;
    host_.UseStation(version_, id.substr(0, country), id.substr(country));
  }
}

void MapWindow::DoubleClicked(std::optional<std::size_t> station, LonLat where) {
  // A station's own position, or the place clicked.
  const double lat = station ? stations_[*station].latitude : std::clamp(where.lat, -90.0, 90.0);
  const double lon = station ? stations_[*station].longitude : NormalLongitude(where.lon);
  const int d = version_.logDecimals;
  // The host gets texts, written with the user's decimal sign and the version's number of
  // decimals.
  host_.UsePoint(version_, Decimal(lat, d).toStdString(), Decimal(lon, d).toStdString());
}

// Describes the list's origin in lines to stand above the IDs: the inventory, the box or region,
// the elevation range, the stations handled singly and the total. It expects chosen_ to be up to
// date with stations_ and toggled_, as ChoiceChanged leaves it.
std::vector<std::string> MapWindow::ListHeader() const {
  const Pass* shown = Shown();
  std::vector<std::string> lines = {std::string(version_.name) +
                                    " stations chosen on the station map from " +
                                    (shown ? shown->inventory : std::string("no inventory"))};
  if (box_) {
    lines.push_back("In the box: latitude " + box_->minLat + " to " + box_->maxLat +
                    ", longitude " + box_->minLon + " to " + box_->maxLon +
                    (box_->across180 ? " across the 180th meridian" : ""));
  } else if (region_) {
    lines.push_back("In " + region_->label);
  }
  // The range narrows a box or region. Where stations were chosen by Ctrl+click alone there is
  // nothing for it to narrow, so the line is left out.
  if (elevations_ && (box_ || region_)) {
    const int d = version_.realElevation ? 1 : 0;
    lines.push_back("Elevation " + Decimal(elevations_->min, d).toStdString() + " to " +
                    Decimal(elevations_->max, d).toStdString() + " m");
  }
  std::vector<std::string> added, taken;
  // The flags tell the two kinds apart: a toggled station that ended up chosen was added, and one
  // that did not was taken out.
  for (const std::size_t i : toggled_)
    (chosen_[i] ? added : taken).push_back(stations_[i].id);
  const auto joined = [](const std::vector<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids)
      text += (text.empty() ? "" : " ") + id;
    return text;
  };
  if (!added.empty()) lines.push_back("Added by Ctrl+click: " + joined(added));
  if (!taken.empty()) lines.push_back("Taken out by Ctrl+click: " + joined(taken));
  const auto count = std::ranges::count(chosen_, 1);
  lines.push_back(std::to_string(count) + (count == 1 ? " station" : " stations"));
  return lines;
}

// An empty output folder stands for the current directory, as it does in UsePolygonClick.
QString MapWindow::InOutputFolder(const std::string& name) const {
  const std::string& folder = host_.OutputDirectory();
  return FromBytes(JoinPath(folder.empty() ? "." : folder, name));
}

bool MapWindow::SaveStationList(const QString& path) {
  // The IDs go in the inventory's order, not in the order in which they were chosen.
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < stations_.size(); ++i)
    if (chosen_[i]) ids.push_back(stations_[i].id);
  return Guard(this, [&] {
    TextWriter out(path.toStdString());
    out.Write(StationListText(ListHeader(), ids));
    out.Close();
  });
}

void MapWindow::SaveListClick() {
  const QString path =
      FileDialog::SaveFile(this, QStringLiteral("Save the Station List As"),
                           InOutputFolder(std::string(version_.name) + "-stations.txt"),
                           QStringLiteral("Station list (*.txt)"));
  // An empty path means that the user called the dialog off.
  if (!path.isEmpty()) SaveStationList(path);
}

// Goes through the list, so the choice is seen there and its signal calls ColourChosen. If that
// row is current already, there is no signal and nothing is read again.
void MapWindow::ColourBy(varnel::ColourBy by) {
  const auto at =
      std::ranges::find(kColourings, by, &std::pair<varnel::ColourBy, const char*>::first);
  colour_->setCurrentIndex(static_cast<int>(at - std::begin(kColourings)));
}

void MapWindow::ColourChosen() {
  colourBy_ = kColourings[static_cast<std::size_t>(std::max(0, colour_->currentIndex()))].first;
  // The records are read the first time a colouring needs them and then kept until the inventory
  // is loaded anew. A read that failed leaves recordsRead_ false, so choosing such a colouring
  // again tries once more.
  if (ReadsRecords(colourBy_) && !recordsRead_ && !recordsRunning_) StartRecords();
  Recolour();
}

// Starts reading the records of the inventory shown. No other read may be running: Load stops it
// first, and ColourChosen checks. Without an inventory or stations it does nothing.
void MapWindow::StartRecords() {
  const Pass* shown = Shown();
  if (!shown || stations_.empty()) return;
  recordsProblem_.clear();
  // The progress and the stop flag are set back before the thread starts, since it uses both. A
  // stop flag left over from the last StopRecords would end the new read at once.
  recordsProgress_ = 0;
  stopRecords_ = false;
  recordsRunning_ = true;
  // The stations are read again by the thread's own copy of the request: the window's may change
  // while it reads.
  const std::string directory = PassDirectory(*shown, Sources());
  // The pass, the directory and the stations are copied into the thread's function. Through this
  // it still uses version_, recordsProgress_ and stopRecords_, which is why StopRecords waits for
  // it to end.
  recordsFuture_ =
      std::async(std::launch::async, [this, pass = *shown, directory, stations = stations_] {
        return ReadStationRecords(
            version_, pass, directory, stations, [this](double share) { recordsProgress_ = share; },
            &stopRecords_);
      });
  poll_->start();
  ShowStatus();
}

// Asks the thread to stop and waits until it has, so the window stands still for that moment. The
// result is dropped unread, and a failure in it goes unreported. With no read pending it returns
// at once.
void MapWindow::StopRecords() {
  if (!recordsFuture_.valid()) return;
  stopRecords_ = true;
  recordsFuture_.wait();
  recordsFuture_ = {};
  recordsRunning_ = false;
  poll_->stop();
}

// Called by the timer on the window's own thread. The results are therefore moved into the members
// here, where painting and other events cannot come in between, and no lock is needed.
void MapWindow::PollRecords() {
  // The finer layers, once read, for a view zoomed in.
  if (fineLayers_.valid() &&
      fineLayers_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    LoadFineLayers();
  if (!recordsFuture_.valid()) {
    // Neither read is pending any more, so the timer has no more to do. StartRecords starts it
    // again when it is needed.
    if (!fineLayers_.valid()) poll_->stop();
    return;
  }
  // Asked with no waiting time, so the window does not stand still; until the read is done only
  // the percentage is renewed.
  if (recordsFuture_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    ShowStatus();
    return;
  }
  try {
    // get() hands over the records or throws here the failure that ended the thread, so a failure
    // on the other thread is caught as if it had happened in this one.
    records_ = recordsFuture_.get();
    recordsRead_ = true;
  } catch (const Failure& e) {
    recordsProblem_ = "No record lengths: " + std::string(e.what());
  }
  recordsFuture_ = {};
  // Set before ShowStatus, which would otherwise go on showing a percentage.
  recordsRunning_ = false;
  ShowStatus();
  Recolour();
}

// Call it only when the future is ready, or get() would hold up the window. get() also leaves the
// future invalid, so PollRecords comes here once.
void MapWindow::LoadFineLayers() {
  MapLayers fine = fineLayers_.get();
  layers_.fineLand = std::move(fine.fineLand);
  layers_.fineBorders = std::move(fine.fineBorders);
  // Empty land means that the finer files could not be read, and the coarse outlines are then
  // drawn at every scale.
  canvas_->scene().fineLayers = !layers_.fineLand.empty();
  canvas_->BaseChanged();
}

// Gives the scene its values and their scale. While a colouring waits for its records, the
// stations are drawn in one colour, and PollRecords calls this again when the read has ended.
void MapWindow::Recolour() {
  MapScene& scene = canvas_->scene();
  if (colourBy_ == varnel::ColourBy::None || (ReadsRecords(colourBy_) && !recordsRead_)) {
    scene.values = nullptr;
  } else {
    // Kept in a member, because the scene holds only a pointer to the values and reads them at
    // each painting.
    values_ = ColourValues(colourBy_, stations_, records_);
    scene.values = &values_;
    scene.colourScale = ScaleOf(colourBy_, values_);
  }
  canvas_->BaseChanged();
}

// Writes the map as the window has it. The ending of the path decides the format, in capitals or
// not: .svg gives the drawing, anything else a PNG. The size counts for the PNG only. Returns
// whether the file is in place, and shows a message if it is not.
bool MapWindow::Save(const QString& path, ImageSize size) {
  // Written under another name and put in place when whole, as every file the program writes.
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly);
  if (written) {
    const MapScene& scene = canvas_->scene();
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
      // The figure varnel-cli --map draws, framed as the view (within one turn and the poles).
      const Projection p = scene.ProjectionFor(canvas_->size());
      // A window 1100 pixels wide at 2 pixels a degree would span 550 degrees; the figure stops
      // after one turn of 360, so that no station comes twice.
      const double east = std::min(p.west + canvas_->width() / scene.scale, p.west + 360);
      const double south = p.north - canvas_->height() / scene.scale;
      MapFigure figure;
      if (const Pass* shown = Shown()) {
        figure.title =
            std::string(version_.name) + " " + shown->words + " stations of " + shown->inventory;
      }
      figure.stations = stations_;
      // The map's choice where there is one, else what the last search wrote.
      figure.selected = scene.chosenCount ? chosen_ : written_;
      if (scene.values) {
        figure.values = *scene.values;
        figure.scale = scene.colourScale;
      }
      // The view can reach beyond the poles, so the frame is cut at 90 degrees north and south.
      figure.frame = {p.west, east, std::max(-90.0, south), std::min(90.0, p.north)};
      if (box_) figure.box = BoxOf(box_->request);
      if (region_) figure.polygons = region_->polygons;
      if (region_ && region_->referenceRegion) figure.credit = std::string(kReferenceRegionsCredit);
      figure.maxWidth = canvas_->width();
      figure.maxHeight = canvas_->height();
      // The land and borders of the view's scale; without land, as the window shows it, where
      // none can be read.
      const FigureLayers layers(files_);
      layers.Draw(figure);
      const std::string svg = MapSvg(figure);
      // Fewer bytes written than there are counts as a failure, and the file is then not put in
      // place.
      written = file.write(svg.data(), static_cast<qint64>(svg.size())) ==
                static_cast<qint64>(svg.size());
    } else {
      // The view as the window shows it, at the width asked for; on paper, with its smallest
      // texts (10 pixels of the view) at 7 points at least.
      const double ratio = static_cast<double>(size.width) / canvas_->width();
      const QSize pixels(size.width, static_cast<int>(std::lround(canvas_->height() * ratio)));
      // Qt paints at one pixel a view's pixel at the least: a smaller image is painted at the
      // view's size and scaled down.
      QImage image(ratio < 1 ? canvas_->size() : pixels, QImage::Format_ARGB32_Premultiplied);
      // Qt gives a null image when it cannot get the memory. Leaving without commit discards the
      // file begun, and one already under that name stays as it was.
      if (image.isNull()) {
        ShowMessage(this, QStringLiteral("The map cannot be saved as \"%1\": an image of %2 by %3 "
                                         "pixels takes more memory than there is")
                              .arg(path)
                              .arg(pixels.width())
                              .arg(pixels.height()));
        return false;
      }
      // With this the painting goes on in the view's pixels while the image holds more of them, so
      // lines and texts grow with the width: at a ratio of 2, a line one pixel wide takes two.
      image.setDevicePixelRatio(std::max(1.0, ratio));
      // A copy, so that the larger texts for paper do not reach the window's own scene.
      MapScene print = scene;
      // Seven points are 7 / 72 inch, and a text of 10 view pixels takes 10 * ratio in the image.
      // At 300 DPI, 2008 pixels from a canvas of 1100: 29.2 wanted, 18.3 there, so the texts grow
      // 1.6 times. Where they are large enough already, the factor stays 1.
      if (size.dpi > 0) print.textScale = std::max(1.0, 7.0 / 72 * size.dpi / (10 * ratio));
      PaintMap(image, print);
      // The ratio was for the painting. From here on the image is meant as plain pixels, for
      // scaling down and for the file.
      image.setDevicePixelRatio(1);
      if (ratio < 1) image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      if (size.dpi > 0) {
        // The image's resolution is kept per metre, and an inch is 0.0254 m: 300 DPI becomes
        // 11811. With it, programs that heed the resolution print the map at the paper width asked
        // for.
        const int dotsPerMetre = static_cast<int>(std::lround(size.dpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
      }
      written = image.save(&file, "PNG");
    }
    // Only commit puts the file under its name. It is not called after a failed write, so an
    // earlier file of that name survives.
    written = written && file.commit();
  }
  if (!written) {
    ShowMessage(
        this,
        QStringLiteral("The map cannot be saved as \"%1\": %2").arg(path, file.errorString()));
  }
  return written;
}

// Asks for the format and size first, as the format sets the name suggested and the filter of the
// file dialog. Calling off either dialog saves nothing.
void MapWindow::SaveClick() {
  SaveMapDialog ask(this);
  if (ask.exec() != QDialog::Accepted) return;
  const bool svg = ask.Svg();
  const QString path = FileDialog::SaveFile(
      this, QStringLiteral("Save the Map As"),
      InOutputFolder(std::string(version_.name) + (svg ? "-map.svg" : "-map.png")),
      svg ? QStringLiteral("SVG drawing (*.svg)") : QStringLiteral("PNG image (*.png)"));
  if (!path.isEmpty()) Save(path, ask.Size());
}

}  // namespace varnel::ui
