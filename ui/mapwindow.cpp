#include "ui/mapwindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QStringListModel>
#include <QSvgGenerator>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/failure.h"
#include "core/record.h"
#include "core/settingsfile.h"
#include "core/textfile.h"
#include "ui/toolkit.h"

namespace varnel::ui {
namespace {

QColor Colour(std::string_view hex) {
  return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr double kStationRadius = 2.2;
constexpr double kSelectedRadius = 3;
constexpr double kPickDistance = 6;   // pixels from a station that point at it
constexpr double kDragDistance = 4;   // pixels a press moves before it draws a box
constexpr double kMaxScale = 5000;    // pixels a degree: a few metres a pixel
constexpr double kFoundScale = 12;    // at least, once a station is found
constexpr double kLegendHeight = 56;  // of a saved image

// The whole turns of the world whose copies meet the longitudes west to east.
std::pair<int, int> Turns(double west, double east) {
  return {static_cast<int>(std::floor((west + 180) / 360)),
          static_cast<int>(std::floor((east + 180) / 360))};
}

// Calls `take(written, x, y)` for every copy of a station inside the view, at its pixel.
template <class Take>
void ForEachStationPixel(const MapScene& s, const Projection& p, QSizeF size, Take take) {
  if (!s.stations) return;
  const double margin = kSelectedRadius + 1;
  const double turn = 360 * s.scale;
  const double before = turn * std::ceil(margin / turn);  // the copies left of the view
  const double right = size.width() + margin, bottom = size.height() + margin;
  for (std::size_t i = 0; i < s.stations->size(); ++i) {
    const MapStation& st = (*s.stations)[i];
    const double y = p.Y(st.latitude);
    if (y < -margin || y > bottom) continue;
    const bool written = s.written && (*s.written)[i];
    for (double x = p.X(EastOf(st.longitude, p.west)) - before; x <= right; x += turn)
      if (x >= -margin) take(written, x, y);
  }
}

// A station's dot, antialiased, for painting at `ratio` device pixels a pixel.
const QImage& Dot(const QColor& fill, double radius, double ratio) {
  static std::map<std::tuple<QRgb, double, double>, QImage> dots;
  QImage& dot = dots[{fill.rgba(), radius, ratio}];
  if (dot.isNull()) {
    const int side = static_cast<int>(std::ceil((2 * radius + 1) * ratio));
    dot = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setDevicePixelRatio(ratio);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double centre = side / ratio / 2;
    painter.drawEllipse(QPointF(centre, centre), radius, radius);
  }
  return dot;
}

}  // namespace

// ---- Drawing ----

void PaintMap(QPainter& painter, const MapScene& s, QSizeF size, bool vector) {
  const Projection p = s.ProjectionFor(size);
  const double east = p.west + size.width() / s.scale;
  const double south = p.north - size.height() / s.scale;
  painter.save();
  painter.setClipRect(QRectF(QPointF(0, 0), size));
  painter.fillRect(QRectF(QPointF(0, 0), size), Colour(kMapColours.sea));
  // Beyond the poles is no sea.
  const QColor beyond(0xe4, 0xe4, 0xe4);
  if (p.Y(90) > 0) painter.fillRect(QRectF(0, 0, size.width(), p.Y(90)), beyond);
  if (p.Y(-90) < size.height())
    painter.fillRect(QRectF(0, p.Y(-90), size.width(), size.height() - p.Y(-90)), beyond);

  const auto [first, last] = Turns(p.west, east);
  if (s.land) {
    QPen coast(Colour(kMapColours.coast), 0.8);
    coast.setCosmetic(true);
    // The outlines are in degrees; each copy of the world the view shows is one transform. On
    // the screen the land is filled without antialiasing and its coast drawn with it over the
    // edge: filling with it would take most of the time a frame has.
    for (int k = first; k <= last; ++k) {
      painter.save();
      painter.setTransform(
          QTransform(s.scale, 0, 0, s.scale, (360.0 * k - p.west) * s.scale, p.north * s.scale),
          true);
      painter.setRenderHint(QPainter::Antialiasing, vector);
      painter.setPen(vector ? coast : QPen(Qt::NoPen));
      painter.setBrush(Colour(kMapColours.land));
      painter.drawPath(*s.land);
      if (!vector) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(coast);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(*s.land);
      }
      painter.restore();
    }
  }

  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen grid(Colour(kMapColours.graticule), 1);
  grid.setCosmetic(true);
  painter.setPen(grid);
  const double step = GraticuleStep(size.width() / s.scale);
  for (double lon = std::ceil(p.west / step) * step; lon <= east; lon += step)
    painter.drawLine(QPointF(p.X(lon), 0), QPointF(p.X(lon), size.height()));
  for (double lat = std::ceil(std::max(-90.0, south) / step) * step; lat <= std::min(90.0, p.north);
       lat += step)
    painter.drawLine(QPointF(0, p.Y(lat)), QPointF(size.width(), p.Y(lat)));

  painter.setRenderHint(QPainter::Antialiasing, true);
  const auto fill = [](bool written) {
    return Colour(written ? kMapColours.selected : kMapColours.station);
  };
  const auto radius = [](bool written) { return written ? kSelectedRadius : kStationRadius; };
  if (vector) {
    std::vector<QPointF> centres[2];
    ForEachStationPixel(s, p, size, [&centres](bool written, double x, double y) {
      centres[written].emplace_back(x, y);
    });
    for (const bool written : {false, true}) {
      painter.setPen(QPen(written ? Colour(kMapColours.selectedEdge) : QColor(Qt::white),
                          written ? 0.6 : 0.4));
      painter.setBrush(fill(written));
      for (const QPointF& centre : centres[written])
        painter.drawEllipse(centre, radius(written), radius(written));
    }
  } else {
    // One image of each dot, copied to the whole pixel the painter would round it to, once: a
    // hundred thousand stations of a zoomed-out map fall on far fewer pixels. The buffers stay
    // from one painting to the next: fresh memory of their size would cost the frame its page
    // faults.
    static thread_local std::vector<QPoint> corners[2];
    static thread_local std::vector<std::uint64_t> taken[2];  // a bit a pixel, small to cache
    const QImage* dots[2];
    double halves[2];
    const int pad = static_cast<int>(std::ceil(2 * kSelectedRadius)) + 4;
    const int columns = static_cast<int>(size.width()) + 2 * pad;
    const int rows = static_cast<int>(size.height()) + 2 * pad;
    for (const bool written : {false, true}) {
      dots[written] = &Dot(fill(written), radius(written), painter.device()->devicePixelRatioF());
      halves[written] = dots[written]->deviceIndependentSize().width() / 2;
      corners[written].clear();
      taken[written].assign(
          (static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) / 64 + 1, 0);
    }
    ForEachStationPixel(s, p, size, [&](bool written, double x, double y) {
      const QPoint at(qRound(x - halves[written]), qRound(y - halves[written]));
      const int column = at.x() + pad, row = at.y() + pad;
      if (column >= 0 && column < columns && row >= 0 && row < rows) {
        const std::size_t index = static_cast<std::size_t>(row) * columns + column;
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        if (taken[written][index / 64] & bit) return;
        taken[written][index / 64] |= bit;
      }
      corners[written].push_back(at);
    });
    for (const bool written : {false, true})
      for (const QPoint& corner : corners[written])
        painter.drawImage(corner, *dots[written]);
  }

  if (s.picked && s.stations && *s.picked < s.stations->size()) {
    const MapStation& st = (*s.stations)[*s.picked];
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    const double turn = 360 * s.scale;
    for (double x = p.X(EastOf(st.longitude, p.west)) - turn; x <= size.width() + 8; x += turn)
      painter.drawEllipse(QPointF(x, p.Y(st.latitude)), 6, 6);
  }

  if (s.box) {
    const auto [a, b] = *s.box;
    const double x1 = p.X(std::min(a.lon, b.lon)), x2 = p.X(std::max(a.lon, b.lon));
    const double y1 = p.Y(std::max(a.lat, b.lat)), y2 = p.Y(std::min(a.lat, b.lat));
    QPen edge(QColor(0x20, 0x20, 0x20), 1.5, Qt::DashLine);
    painter.setPen(edge);
    painter.setBrush(QColor(0xff, 0xd1, 0x66, 60));
    const double turn = 360 * s.scale;
    const QString label =
        QStringLiteral("%1 station%2").arg(s.boxCount).arg(s.boxCount == 1 ? "" : "s");
    const QFontMetricsF metrics(painter.font());
    // The box in every copy of the world the view shows.
    const double kFirst = std::ceil(-x2 / turn), kLast = std::floor((size.width() - x1) / turn);
    for (double k = kFirst; k <= kLast; ++k) {
      const QRectF rect(QPointF(x1 + k * turn, y1), QPointF(x2 + k * turn, y2));
      painter.drawRect(rect);
      const QRectF text(rect.topLeft() + QPointF(4, 4),
                        QSizeF(metrics.horizontalAdvance(label) + 8, metrics.height() + 4));
      painter.save();
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(255, 255, 255, 220));
      painter.drawRect(text);
      painter.setPen(Qt::black);
      painter.drawText(text, Qt::AlignCenter, label);
      painter.restore();
    }
  }
  painter.restore();
}

// ---- MapCanvas ----

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
  setMinimumSize(320, 200);
}

double MapCanvas::MinScale() const {
  // The world at half the size that fits: the view never loses the world.
  return std::min(width() / 360.0, height() / 180.0) / 2;
}

void MapCanvas::WholeWorld() {
  Fit();
  Changed();
}

void MapCanvas::Fit() {
  scene_.centerLon = 0;
  scene_.centerLat = 0;
  scene_.scale = std::max(1e-3, std::min(width() / 360.0, height() / 180.0));
  fitted_ = true;
}

void MapCanvas::CenterOn(double lon, double lat, double minScale) {
  scene_.scale = std::clamp(std::max(scene_.scale, minScale), MinScale(), kMaxScale);
  scene_.centerLon = NormalLongitude(lon);
  scene_.centerLat = std::clamp(lat, -90.0, 90.0);
  Changed();
}

LonLat MapCanvas::At(QPointF pos) const {
  return scene_.ProjectionFor(size()).At(pos.x(), pos.y());
}

QPointF MapCanvas::PixelOf(double lon, double lat) const {
  const Projection p = scene_.ProjectionFor(size());
  return {p.X(EastOf(lon, scene_.centerLon - 180)), p.Y(lat)};
}

std::optional<std::size_t> MapCanvas::StationAt(QPointF pos) const {
  if (!scene_.stations) return std::nullopt;
  const LonLat at = At(pos);
  std::optional<std::size_t> nearest;
  double best = kPickDistance * kPickDistance;
  for (std::size_t i = 0; i < scene_.stations->size(); ++i) {
    const MapStation& s = (*scene_.stations)[i];
    const double dx = EastOf(s.longitude - at.lon, -180) * scene_.scale;
    const double dy = (s.latitude - at.lat) * scene_.scale;
    const double d = dx * dx + dy * dy;
    // Of stations at one place, the written one, drawn on top.
    const bool over = d < best || (nearest && d == best && scene_.written && (*scene_.written)[i] &&
                                   !(*scene_.written)[*nearest]);
    if (d <= best && (over || !nearest)) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}

void MapCanvas::Changed() {
  update();
}

void MapCanvas::paintEvent(QPaintEvent*) {
  if (!fitted_) Fit();  // the first painting knows the size
  QPainter painter(this);
  PaintMap(painter, scene_, size(), false);
}

void MapCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!fitted_) return;
  scene_.scale = std::clamp(scene_.scale, MinScale(), kMaxScale);
}

void MapCanvas::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  // The place under the pointer stays under it.
  const QPointF pos = event->position();
  const LonLat before = At(pos);
  scene_.scale = std::clamp(scene_.scale * std::pow(1.25, steps), MinScale(), kMaxScale);
  const Projection p = scene_.ProjectionFor(size());
  const LonLat after = p.At(pos.x(), pos.y());
  scene_.centerLon = NormalLongitude(scene_.centerLon + before.lon - after.lon);
  scene_.centerLat = std::clamp(scene_.centerLat + before.lat - after.lat, -90.0, 90.0);
  event->accept();
  Changed();
}

void MapCanvas::Pan(QPointF by) {
  scene_.centerLon = NormalLongitude(scene_.centerLon - by.x() / scene_.scale);
  scene_.centerLat = std::clamp(scene_.centerLat + by.y() / scene_.scale, -90.0, 90.0);
  Changed();
}

void MapCanvas::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  pressed_ = last_ = event->position();
  if (event->button() == Qt::RightButton || (event->button() == Qt::LeftButton && space_)) {
    drag_ = Drag::Pan;
    setCursor(Qt::ClosedHandCursor);
  } else if (event->button() == Qt::LeftButton) {
    drag_ = Drag::Pending;
  }
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (drag_ == Drag::Pan) {
    Pan(pos - last_);
    last_ = pos;
    return;
  }
  if (drag_ == Drag::Pending && QLineF(pressed_, pos).length() > kDragDistance) {
    drag_ = Drag::Box;
  }
  if (drag_ == Drag::Box) {
    // The corners in the view's longitudes: a box drawn across 180 runs on past it.
    scene_.box = std::pair{At(pressed_), At(pos)};
    emit BoxDrawn();
    Changed();
    return;
  }
  emit Hovered(StationAt(pos), At(pos));
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event) {
  const Drag drag = drag_;
  drag_ = Drag::None;
  setCursor(space_ ? Qt::OpenHandCursor : Qt::CrossCursor);
  if (drag == Drag::Pending && event->button() == Qt::LeftButton) {
    // A click: the station under the pointer, or none; a click beside the box clears it.
    scene_.picked = StationAt(event->position());
    if (!scene_.picked && scene_.box) {
      scene_.box.reset();
      emit BoxDrawn();
    }
    emit Picked();
    Changed();
  }
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || space_) return;
  emit DoubleClicked(StationAt(event->position()), At(event->position()));
}

void MapCanvas::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    space_ = true;
    setCursor(Qt::OpenHandCursor);
    return;
  }
  if (event->key() == Qt::Key_Escape && (scene_.box || scene_.picked)) {
    scene_.box.reset();
    scene_.picked.reset();
    emit BoxDrawn();
    emit Picked();
    Changed();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MapCanvas::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    space_ = false;
    if (drag_ != Drag::Pan) setCursor(Qt::CrossCursor);
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void MapCanvas::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit Hovered(std::nullopt, LonLat{std::nan(""), std::nan("")});
}

// ---- MapWindow ----

MapWindow::MapWindow(const Version& version, MapHost& host, const std::string& landPath)
    : QWidget(nullptr, Qt::Window),
      version_(version),
      host_(host),
      prefix_(FromBytes(version.name)) {
  setObjectName(prefix_ + "MapForm");
  setWindowTitle(prefix_ + " Station Map");
  resize(1000, 660);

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
  findModel_ = new QStringListModel(this);
  completer_ = new QCompleter(findModel_, this);
  // The list is the finder's: it lists what it found, unfiltered.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setMaxVisibleItems(12);
  completer_->popup()->setMinimumWidth(360);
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
  useBox_ = button("MapUseBoxBtn", "Use Box");
  useStation_ = button("MapUseStationBtn", "Use Station");
  save_ = button("MapSaveBtn", "Save As...");
  buttons->addStretch(1);
  canvas_ = new MapCanvas(this);
  canvas_->setObjectName(prefix_ + "MapCanvas");
  layout->addWidget(canvas_, 1);
  info_ = new QLabel(this);
  info_->setObjectName(prefix_ + "MapInfoLabel");
  info_->setTextFormat(Qt::PlainText);
  layout->addWidget(info_);
  status_ = new QLabel(this);
  status_->setObjectName(prefix_ + "MapStatusLabel");
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  layout->addWidget(status_);
  for (QLabel* label : {info_, status_})
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);

  try {
    const LandOutlines land = ReadLandOutlines(landPath);
    landPath_.setFillRule(Qt::OddEvenFill);
    for (const LandPolygon& polygon : land.polygons) {
      for (const auto& ring : polygon.rings) {
        landPath_.moveTo(ring.front().lon, -ring.front().lat);
        for (std::size_t i = 1; i < ring.size(); ++i)
          landPath_.lineTo(ring[i].lon, -ring[i].lat);
        landPath_.closeSubpath();
      }
    }
    canvas_->scene().land = &landPath_;
  } catch (const Failure& e) {
    // Land is context: the stations are what the map is for.
    landProblem_ = e.what();
  }
  canvas_->scene().stations = &stations_;
  canvas_->scene().written = &written_;

  connect(inventory_, &QComboBox::currentIndexChanged, this, [this] { Load(); });
  connect(find_, &QLineEdit::textEdited, this, &MapWindow::FindEdited);
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          &MapWindow::FindChosen);
  connect(find_, &QLineEdit::returnPressed, this, [this] {
    // Return takes the station chosen from the list, else the first station found.
    if (findModel_->stringList().contains(find_->text())) return FindChosen(find_->text());
    if (!found_.empty()) Pick(found_.front());
  });
  connect(wholeWorld_, &QPushButton::clicked, canvas_, &MapCanvas::WholeWorld);
  connect(useBox_, &QPushButton::clicked, this, &MapWindow::UseBoxClick);
  connect(useStation_, &QPushButton::clicked, this, &MapWindow::UseStationClick);
  connect(save_, &QPushButton::clicked, this, &MapWindow::SaveClick);
  connect(canvas_, &MapCanvas::Hovered, this, &MapWindow::ShowInfo);
  connect(canvas_, &MapCanvas::BoxDrawn, this, &MapWindow::BoxChanged);
  connect(canvas_, &MapCanvas::Picked, this, [this] {
    useStation_->setEnabled(canvas_->scene().picked.has_value());
    if (canvas_->scene().picked) info_->setText(Describe(stations_[*canvas_->scene().picked]));
  });
  connect(canvas_, &MapCanvas::DoubleClicked, this, &MapWindow::DoubleClicked);
  useBox_->setEnabled(false);
  useStation_->setEnabled(false);
}

MapWindow::~MapWindow() = default;

void MapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous() && !Current()) Load();
}

// A hidden map reads the settings when it is shown again.
void MapWindow::SettingsChanged() {
  if (isVisible() && !Current()) Load();
}

bool MapWindow::Current() const {
  const DatasetSettings& settings = host_.Dataset(version_);
  return loaded_ && loaded_->directory == settings.directory &&
         loaded_->datasetStrings == settings.datasetStrings &&
         loaded_->directories == settings.directories;
}

void MapWindow::Load() {
  const DatasetSettings& settings = host_.Dataset(version_);
  // The passes' directories as they are read.
  SearchEnvironment env{
      .directory = [directory = DatasetDirectoryIn(host_.StartupDirectory(),
                                                   settings.directory)] { return directory; },
      .datasetStrings = settings.datasetStrings,
      .locale = {},
      .skipEmptyDatasetStrings = true};
  for (const std::string& directory : settings.directories)
    env.directories.push_back(DatasetDirectoryIn(host_.StartupDirectory(), directory));
  const bool same = loaded_ && loaded_->datasetStrings == settings.datasetStrings &&
                    loaded_->directories == settings.directories;
  loaded_ = settings;
  if (!same) {
    // The inventories offered: one per pass whose files are named and whose directory is set.
    const QString current = inventory_->currentText();
    passes_.clear();
    const QSignalBlocker quiet(inventory_);
    inventory_->clear();
    for (const Pass& pass : version_.PassesFor(SearchMode::Country, settings.datasetStrings)) {
      if (!PassRuns(pass, env)) continue;
      passes_.push_back(pass);
      inventory_->addItem(FromBytes(pass.words) + " (" + FromBytes(pass.inventory) + ")");
    }
    inventory_->setCurrentIndex(std::max(0, inventory_->findText(current)));
  }
  stations_.clear();
  loadProblem_.clear();
  canvas_->scene().picked.reset();
  useStation_->setEnabled(false);
  if (passes_.empty()) {
    loadProblem_ =
        "No inventory to show: the " + std::string(version_.name) + " settings name no dataset";
  } else {
    try {
      const Pass& shown =
          passes_[static_cast<std::size_t>(std::max(0, inventory_->currentIndex()))];
      stations_ = ReadMapStations(version_, shown, PassDirectory(shown, env));
    } catch (const Failure& e) {
      loadProblem_ = "No stations shown: " + std::string(e.what());
      if (const auto* io = dynamic_cast<const IoFailure*>(&e); io && !io->Detail().empty())
        loadProblem_ += " (" + io->Detail() + ")";
    }
  }
  found_.clear();
  findModel_->setStringList({});
  Highlight();
  BoxChanged();
  canvas_->Changed();  // the stations drawn are others now, a box drawn or not
}

void MapWindow::SearchEnded(const SearchRequest& request, const SearchEnvironment& env) {
  finished_ = FinishedSearch{request.name, request.mode, env};
  if (loaded_) {
    Highlight();
    canvas_->Changed();
  }
}

void MapWindow::Highlight() {
  written_.assign(stations_.size(), 0);
  highlight_.clear();
  if (finished_ && !passes_.empty()) {
    const Pass& shown = passes_[static_cast<std::size_t>(std::max(0, inventory_->currentIndex()))];
    const std::string searched = "the search " + Quoted(finished_->name);
    const SearchEnvironment& env = finished_->env;
    highlight_ = searched + " did not read this inventory";
    for (const Pass& pass : version_.PassesFor(finished_->mode, env.datasetStrings)) {
      if (pass.inventory != shown.inventory || !PassRuns(pass, env)) continue;
      try {
        written_ = MarkWritten(
            stations_, ReadWrittenStations(version_, pass, finished_->name, env.outputDirectory));
        const auto count = std::ranges::count(written_, 1);
        highlight_ = std::to_string(count) + " written by " + searched;
      } catch (const Failure& e) {
        highlight_ = searched + ": " + e.what();
      }
      break;
    }
  }
  ShowStatus();
}

void MapWindow::ShowStatus() {
  QStringList parts;
  if (!loadProblem_.empty()) {
    parts << FromBytes(loadProblem_);
  } else if (!passes_.empty()) {
    const Pass& shown = passes_[static_cast<std::size_t>(std::max(0, inventory_->currentIndex()))];
    parts << QStringLiteral("%1 station%2 of %3")
                 .arg(stations_.size())
                 .arg(stations_.size() == 1 ? "" : "s")
                 .arg(FromBytes(shown.inventory));
  }
  if (!highlight_.empty()) parts << FromBytes(highlight_);
  if (!landProblem_.empty()) parts << FromBytes(landProblem_) + "; no land is drawn";
  status_->setText(parts.join(QStringLiteral("; ")));
}

QString MapWindow::Decimal(double value, int decimals) const {
  std::string text;
  AppendFixed(text, value == 0 ? 0 : value, 0, decimals, ToNumberLocale(QLocale()).decimal);
  return FromBytes(text);
}

QString MapWindow::Describe(const MapStation& s) const {
  const int d = version_.logDecimals;
  // GHCN2's name field runs on into the country's name after a row of blanks: one shows.
  QString text = FromBytes(s.id) + "  " + FromBytes(s.name).simplified() + ", latitude " +
                 Decimal(s.latitude, d) + ", longitude " + Decimal(s.longitude, d) + ", ";
  if (std::isnan(s.elevation)) return text + "elevation unknown";
  return text + "elevation " + Decimal(s.elevation, version_.realElevation ? 1 : 0) + " m";
}

void MapWindow::ShowInfo(std::optional<std::size_t> station, LonLat where) {
  if (station) {
    const QString text = Describe(stations_[*station]);
    info_->setText(text);
    QToolTip::showText(
        canvas_->mapToGlobal(
            canvas_->PixelOf(stations_[*station].longitude, stations_[*station].latitude)
                .toPoint()),
        text, canvas_);
    return;
  }
  QToolTip::hideText();
  if (std::isnan(where.lat) || std::abs(where.lat) > 90) {
    // Off the map: what is picked, or the box.
    if (canvas_->scene().picked) {
      info_->setText(Describe(stations_[*canvas_->scene().picked]));
    } else {
      info_->setText(BoxText());
    }
    return;
  }
  const int d = version_.logDecimals;
  info_->setText(QStringLiteral("Latitude %1, longitude %2")
                     .arg(Decimal(where.lat, d), Decimal(NormalLongitude(where.lon), d)));
}

void MapWindow::BoxChanged() {
  MapScene& scene = canvas_->scene();
  if (!scene.box) {
    box_.reset();
    useBox_->setEnabled(false);
    return;
  }
  box_ = BoxBetween(version_, scene.box->first, scene.box->second, ToNumberLocale(QLocale()));
  scene.boxCount = CountInBox(stations_, *box_);
  useBox_->setEnabled(true);
  info_->setText(BoxText());
  canvas_->Changed();
}

QString MapWindow::BoxText() const {
  if (!box_) return {};
  const std::size_t count = canvas_->scene().boxCount;
  const QString across = box_->across180 ? QStringLiteral(" across the 180th meridian") : QString();
  return QStringLiteral("Box: latitude %1 to %2, longitude %3 to %4%5: %6 station%7")
      .arg(FromBytes(box_->minLat), FromBytes(box_->maxLat), FromBytes(box_->minLon),
           FromBytes(box_->maxLon), across)
      .arg(count)
      .arg(count == 1 ? "" : "s");
}

void MapWindow::FindEdited(const QString& text) {
  found_ = FindStations(stations_, text.toStdString());
  QStringList entries;
  for (std::size_t i : found_)
    entries << FromBytes(stations_[i].name).simplified() + "  (" + FromBytes(stations_[i].id) + ")";
  findModel_->setStringList(entries);
  if (!entries.isEmpty()) completer_->complete();
}

void MapWindow::FindChosen(const QString& text) {
  const QStringList entries = findModel_->stringList();
  const qsizetype row = entries.indexOf(text);
  if (row >= 0 && static_cast<std::size_t>(row) < found_.size())
    Pick(found_[static_cast<std::size_t>(row)]);
}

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

void MapWindow::UseStationClick() {
  const auto picked = canvas_->scene().picked;
  if (!picked) return;
  const std::string& id = stations_[*picked].id;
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
  host_.UsePoint(version_, Decimal(lat, d).toStdString(), Decimal(lon, d).toStdString());
}

void MapWindow::PaintLegend(QPainter& painter, QRectF area) const {
  const MapScene& scene = canvas_->scene();
  const Projection p = scene.ProjectionFor(canvas_->size());
  std::size_t shown = 0, selected = 0;
  // Stations inside the view, each once however many copies of it show: its first copy east of
  // the view's left edge is inside or none is.
  for (std::size_t i = 0; i < stations_.size(); ++i) {
    const double x = p.X(EastOf(stations_[i].longitude, p.west));
    const double y = p.Y(stations_[i].latitude);
    if (x > canvas_->width() || y < 0 || y > canvas_->height()) continue;
    ++shown;
    selected += written_.size() > i && written_[i] ? 1 : 0;
  }
  painter.save();
  painter.fillRect(area, Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);
  const double row1 = area.top() + 20, row2 = area.top() + 42;
  painter.setPen(QColor(0x22, 0x22, 0x22));
  if (!passes_.empty()) {
    const Pass& pass = passes_[static_cast<std::size_t>(std::max(0, inventory_->currentIndex()))];
    painter.drawText(QPointF(8, row1), prefix_ + " " + FromBytes(pass.words) + " stations of " +
                                           FromBytes(pass.inventory));
  }
  const auto key = [&](double x, std::string_view colour, double radius, const QString& text) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colour(colour));
    painter.drawEllipse(QPointF(x, row2 - 4), radius, radius);
    painter.setPen(QColor(0x22, 0x22, 0x22));
    painter.drawText(QPointF(x + 10, row2), text);
  };
  key(14, kMapColours.station, kStationRadius + 0.8,
      QStringLiteral("Stations shown: %1").arg(shown));
  key(204, kMapColours.selected, kSelectedRadius + 0.5,
      QStringLiteral("Stations selected: %1").arg(selected));
  if (scene.box) {
    painter.drawText(QPointF(394, row2), QStringLiteral("In the box: %1").arg(scene.boxCount));
  }
  const QString credit = QStringLiteral("Made with Natural Earth");
  painter.drawText(QPointF(area.right() - 8 - QFontMetricsF(font).horizontalAdvance(credit), row2),
                   credit);
  painter.restore();
}

bool MapWindow::Save(const QString& path) {
  const QSizeF map = canvas_->size();
  const QSizeF whole(map.width(), map.height() + kLegendHeight);
  // Written under another name and put in place when whole, as every file the program writes.
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly);
  if (written) {
    const auto paint = [&](QPainter& painter, bool vector) {
      PaintMap(painter, canvas_->scene(), map, vector);
      PaintLegend(painter, QRectF(0, map.height(), whole.width(), kLegendHeight));
    };
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
      QSvgGenerator svg;
      svg.setOutputDevice(&file);
      svg.setSize(whole.toSize());
      svg.setViewBox(QRectF(QPointF(0, 0), whole));
      svg.setTitle(windowTitle());
      svg.setDescription(QStringLiteral("Made with Natural Earth"));
      QPainter painter(&svg);
      paint(painter, true);
      written = painter.end();
    } else {
      QImage image(whole.toSize(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      paint(painter, false);
      painter.end();
      written = image.save(&file, "PNG");
    }
    written = written && file.commit();
  }
  if (!written) {
    ShowMessage(
        this,
        QStringLiteral("The map cannot be saved as \"%1\": %2").arg(path, file.errorString()));
  }
  return written;
}

void MapWindow::SaveClick() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save the Map As"), prefix_ + QStringLiteral("-map.png"),
      QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"));
  if (!path.isEmpty()) Save(path);
}

}  // namespace varnel::ui
