/*
 * Shows a map that can be panned and zoomed, and on which stations are picked and boxes and
 * polygons drawn. The view and all that is chosen live in scene_; mouse and keys change it, ask
 * for a repaint and tell the owner by signals. Places are kept in degrees and turned to and from
 * pixels by a projection made from the scene and the widget's size. A press sets drag_, moves
 * carry it on and the release ends it, deciding there whether it was a click. Painting keeps a
 * costly base image and lays the changing parts over a copy of it.
 */
#include "ui/mapcanvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace varnel::ui {
namespace {

constexpr double kPickDistance = 6;    // pixels from a station that point at it
constexpr double kHandleDistance = 6;  // pixels from a box's handle that take it
constexpr double kDragDistance = 4;    // pixels a press moves before it draws a box
constexpr double kMaxScale = 5000;     // pixels a degree: a few metres a pixel

}  // namespace

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent) {
  // Moves must arrive with no button down too, for Hovered and the cursor's shape.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt then doesn't clear the background first, so paintEvent has to cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
  setMinimumSize(320, 200);
}

// At 720 by 400 pixels it is min(2, 2.22) / 2 = 1 pixel a degree. It depends on the size, so a
// resize has to clamp the scale again.
double MapCanvas::MinScale() const {
  // The world at half the size that fits: the view never loses the world.
  return std::min(width() / 360.0, height() / 180.0) / 2;
}

void MapCanvas::WholeWorld() {
  Fit();
  Changed();
}

// Asks for no repaint, since paintEvent calls it too; WholeWorld adds that. The lower limit keeps
// the scale above zero in a widget without size, as Pan divides by it.
void MapCanvas::Fit() {
  scene_.centerLon = 0;
  scene_.centerLat = 0;
  scene_.scale = std::max(1e-3, std::min(width() / 360.0, height() / 180.0));
  scene_.worldScale = scene_.scale;
  fitted_ = true;
}

void MapCanvas::CenterOn(double lon, double lat, double minScale) {
  // Without this the first painting would still call Fit and throw away the view set here; Show
  // does it for the same reason.
  if (!fitted_) Fit();
  // Zooms in as far as minScale asks, but a view already closer keeps its scale.
  scene_.scale = std::clamp(std::max(scene_.scale, minScale), MinScale(), kMaxScale);
  scene_.centerLon = NormalLongitude(lon);
  scene_.centerLat = std::clamp(lat, -90.0, 90.0);
  Changed();
}

void MapCanvas::Show(const Bounds& b) {
  if (!fitted_) Fit();
  // A tenth of the part on each side, and at least a degree.
  const double lonSpan = std::max(1.0, (b.east - b.west) * 1.2);
  const double latSpan = std::max(1.0, (b.north - b.south) * 1.2);
  // The smaller scale lets both spans fit: 10 by 5 degrees become 12 by 6, and in 600 by 400
  // pixels min(50, 66.7) gives 50 pixels a degree.
  scene_.scale = std::clamp(std::min(width() / lonSpan, height() / latSpan), MinScale(), kMaxScale);
  scene_.centerLon = NormalLongitude((b.west + b.east) / 2);
  scene_.centerLat = std::clamp((b.south + b.north) / 2, -90.0, 90.0);
  Changed();
}

LonLat MapCanvas::At(QPointF pos) const {
  return scene_.ProjectionFor(size()).At(pos.x(), pos.y());
}

QPointF MapCanvas::PixelOf(double lon, double lat) const {
  const Projection p = scene_.ProjectionFor(size());
  return {p.X(EastOf(lon, scene_.centerLon - 180)), p.Y(lat)};
}

// Goes through all stations, comparing squared distances in pixels so that no root is needed. The
// result is an index into scene_.stations, and scene_.written is read by the same index.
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
    // A first station at exactly 6 pixels still counts, as 36 <= 36. On a later tie the earlier
    // one stays, unless only the later one is written.
    if (d <= best && (over || !nearest)) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}

// Enough for changes of view as well: paintEvent finds out by its key whether the base must be
// painted again.
void MapCanvas::Changed() {
  update();
}

// For changes to what the base shows that the view's numbers don't reveal: the revision is part of
// the key, so a new one makes the kept image stale.
void MapCanvas::BaseChanged() {
  ++revision_;
  update();
}

void MapCanvas::StartPolygon() {
  drawing_ = true;
  scene_.drawing.clear();
  scene_.pointer.reset();
  setCursor(Qt::CrossCursor);
  // Enter, Escape and Backspace act on the polygon in keyPressEvent, which needs the focus.
  setFocus(Qt::OtherFocusReason);
  Changed();
}

void MapCanvas::EndPolygon(bool close) {
  // Copied because the scene is cleared before the signals go out, so that their receivers find
  // the drawing already ended. Fewer than three corners give no polygon, but DrawingEnded is sent
  // either way, and last.
  const Ring corners = scene_.drawing;
  drawing_ = false;
  scene_.drawing.clear();
  scene_.pointer.reset();
  Changed();
  if (close && corners.size() >= 3) emit PolygonDrawn(corners);
  emit DrawingEnded();
}

void MapCanvas::AddCorner(QPointF pos) {
  // A press on the last corner adds none: the second press of a double-click.
  const Projection p = scene_.ProjectionFor(size());
  if (!scene_.drawing.empty()) {
    const LonLat& last = scene_.drawing.back();
    // Measured on the screen, so the limit is 4 pixels at any zoom.
    if (QLineF(QPointF(p.X(last.lon), p.Y(last.lat)), pos).length() <= kDragDistance) return;
  }
  scene_.drawing.push_back(At(pos));
  Changed();
}

void MapCanvas::paintEvent(QPaintEvent*) {
  if (!fitted_) Fit();  // the first painting knows the size
  const double ratio = devicePixelRatioF();
  // Device pixels, rounded up so that no edge is left bare: 801 wide at a ratio of 1.25 is
  // 1001.25, thus 1002.
  const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                     static_cast<int>(std::ceil(height() * ratio)));
  // All that makes the kept base outdated. Something new that PaintBase depends on has to be added
  // here or be announced through BaseChanged.
  const BaseKey key{scene_.centerLon,
                    scene_.centerLat,
                    scene_.scale,
                    ratio,
                    size(),
                    revision_,
                    scene_.fineLayers && scene_.Fine()};
  if (base_.size() != pixels || !(key == baseKey_)) {
    if (base_.size() != pixels) {
      base_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      base_.setDevicePixelRatio(ratio);
      frame_.setDevicePixelRatio(ratio);
    }
    baseCounts_ = PaintBase(base_, scene_);
    baseKey_ = key;
  }
  // The two images are made together with one size and format, so their bytes match. Drawing over
  // the copy keeps base_ free of what changes with each pointer move.
  std::memcpy(frame_.bits(), base_.constBits(), static_cast<std::size_t>(base_.sizeInBytes()));
  PaintOver(frame_, scene_, baseCounts_);
  QPainter painter(this);
  // Replaces the widget's pixels instead of blending with them.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPointF(0, 0), frame_);
}

void MapCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Before the first fit there is no view to keep; the first painting makes it for the size of
  // that time.
  if (!fitted_) return;
  scene_.worldScale = std::max(1e-3, std::min(width() / 360.0, height() / 180.0));
  scene_.scale = std::clamp(scene_.scale, MinScale(), kMaxScale);
}

void MapCanvas::wheelEvent(QWheelEvent* event) {
  // A usual wheel notch is 120, and each zooms by 1.25: two give 1.5625. A sideways turn gives 0
  // and is left alone.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  // The place under the pointer stays under it.
  const QPointF pos = event->position();
  const LonLat before = At(pos);
  scene_.scale = std::clamp(scene_.scale * std::pow(1.25, steps), MinScale(), kMaxScale);
  const Projection p = scene_.ProjectionFor(size());
  const LonLat after = p.At(pos.x(), pos.y());
  // With the pointer 100 pixels right of the centre, going from 10 to 12.5 pixels a degree brings
  // it from 10 to 8 degrees off, so the centre moves 2 degrees east.
  scene_.centerLon = NormalLongitude(scene_.centerLon + before.lon - after.lon);
  scene_.centerLat = std::clamp(scene_.centerLat + before.lat - after.lat, -90.0, 90.0);
  event->accept();
  Changed();
}

// The map follows the pointer: 50 pixels to the right at 10 a degree move the centre 5 degrees
// west. Pixels grow downwards and latitude upwards, hence the other sign.
void MapCanvas::Pan(QPointF by) {
  scene_.centerLon = NormalLongitude(scene_.centerLon - by.x() / scene_.scale);
  scene_.centerLat = std::clamp(scene_.centerLat + by.y() / scene_.scale, -90.0, 90.0);
  Changed();
}

// The index is also the key to the cursor shapes and to the edge tables in mouseMoveEvent, so the
// order of the handles must agree in all of them.
std::optional<std::size_t> MapCanvas::HandleAt(QPointF pos) const {
  const std::vector<QPointF> handles = BoxHandles(scene_, size());
  for (std::size_t i = 0; i < handles.size(); ++i)
    if (QLineF(handles[i], pos).length() <= kHandleDistance) return i;
  return std::nullopt;
}

bool MapCanvas::InBox(QPointF pos) const {
  if (!scene_.box) return false;
  const std::vector<QPointF> h = BoxHandles(scene_, size());
  // Handles 0 and 2 are the north-west and south-east corners, the rectangle's top left and bottom
  // right.
  return QRectF(h[0], h[2]).contains(pos);
}

// Tests in the order a press would: panning, then drawing or a new box, then a handle, then the
// box's inside.
void MapCanvas::SetCursorFor(QPointF pos, Qt::KeyboardModifiers modifiers) {
  if (space_ || drag_ == Drag::Pan) return setCursor(Qt::OpenHandCursor);
  if (drawing_ || modifiers & Qt::ControlModifier) return setCursor(Qt::CrossCursor);
  if (const auto handle = HandleAt(pos)) {
    // Corners north-west, north-east, south-east, south-west; then north, east, south, west.
    static constexpr Qt::CursorShape kShapes[] = {
        Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
        Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeVerCursor,   Qt::SizeHorCursor};
    return setCursor(kShapes[*handle]);
  }
  setCursor(InBox(pos) ? Qt::SizeAllCursor : Qt::CrossCursor);
}

void MapCanvas::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const QPointF pos = event->position();
  pressed_ = last_ = pos;
  if (event->button() == Qt::RightButton || (event->button() == Qt::LeftButton && space_)) {
    drag_ = Drag::Pan;
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (drawing_) {
    AddCorner(pos);
    return;
  }
  // Not yet known to be a click or a drag; mouseMoveEvent decides after 4 pixels.
  drag_ = Drag::Pending;
  pressedInBox_ = false;
  // Control passes over the present box, so that a new one can be started on top of it.
  if (scene_.box && !(event->modifiers() & Qt::ControlModifier)) {
    const auto [a, b] = *scene_.box;
    // A box may have been drawn from any corner, or turned over by a resize. Sorted into
    // south-west and north-east, its edges can be moved by name.
    boxAtPress_ = {{std::min(a.lon, b.lon), std::min(a.lat, b.lat)},
                   {std::max(a.lon, b.lon), std::max(a.lat, b.lat)}};
    if (const auto handle = HandleAt(pos)) {
      drag_ = Drag::Resize;
      handle_ = *handle;
    } else {
      pressedInBox_ = InBox(pos);
    }
  }
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  switch (drag_) {
    case Drag::Pan:
      Pan(pos - last_);
      last_ = pos;
      return;
    case Drag::Pending:
      // Too short for a drag: goes on to the hover handling below.
      if (QLineF(pressed_, pos).length() <= kDragDistance) break;
      drag_ = pressedInBox_ ? Drag::Move : Drag::Box;
      [[fallthrough]];
    case Drag::Box:
    case Drag::Move:
    case Drag::Resize: {
      const LonLat at = At(pos), from = At(pressed_);
      // Each move starts from the box as it was at the press, so rounding and clamping don't add
      // up.
      auto [sw, ne] = boxAtPress_;
      if (drag_ == Drag::Box) {
        // The corners in the view's longitudes: a box drawn across 180 runs on past it.
        scene_.box = std::pair{from, at};
      } else if (drag_ == Drag::Move) {
        const double dLon = at.lon - from.lon, dLat = at.lat - from.lat;
        // Moved whole: held within the poles.
        const double lift = std::clamp(dLat, -90 - sw.lat, 90 - ne.lat);
        scene_.box =
            std::pair{LonLat{sw.lon + dLon, sw.lat + lift}, LonLat{ne.lon + dLon, ne.lat + lift}};
      } else {
        // The handle's edges follow the pointer; corners move two, the middles one.
        static constexpr bool kNorth[] = {true, true, false, false, true, false, false, false};
        static constexpr bool kSouth[] = {false, false, true, true, false, false, true, false};
        static constexpr bool kEast[] = {false, true, true, false, false, true, false, false};
        static constexpr bool kWest[] = {true, false, false, true, false, false, false, true};
        const double lat = std::clamp(at.lat, -90.0, 90.0);
        if (kNorth[handle_]) ne.lat = lat;
        if (kSouth[handle_]) sw.lat = lat;
        if (kEast[handle_]) ne.lon = at.lon;
        if (kWest[handle_]) sw.lon = at.lon;
        scene_.box = std::pair{sw, ne};
      }
      emit BoxDrawn();
      Changed();
      return;
    }
    case Drag::None:
      break;
  }
  if (drawing_) {
    scene_.pointer = At(pos);
    Changed();
  }
  SetCursorFor(pos, event->modifiers());
  emit Hovered(StationAt(pos), At(pos));
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event) {
  const Drag drag = drag_;
  // Reset first, as SetCursorFor reads it and would keep the panning hand.
  drag_ = Drag::None;
  SetCursorFor(event->position(), event->modifiers());
  // Still pending means the pointer stayed within 4 pixels: a click. Drags have done their work in
  // the moves.
  if (drag != Drag::Pending || event->button() != Qt::LeftButton) return;
  const std::optional<std::size_t> station = StationAt(event->position());
  if (event->modifiers() & Qt::ControlModifier) {
    if (station) emit Toggled(*station);
    return;
  }
  // A click: the station under the pointer, or none; a click beside the box or polygon clears
  // it.
  scene_.picked = station;
  // A click on an empty spot inside the box keeps the box.
  if (!station && !pressedInBox_ && (scene_.box || !scene_.polygons.empty())) {
    scene_.box.reset();
    scene_.polygons.clear();
    emit BoxDrawn();
  }
  emit Picked();
  Changed();
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || space_) return;
  if (drawing_) {
    // Whether or not the double-click's second press came first, its place is the last corner.
    AddCorner(event->position());
    return EndPolygon(true);
  }
  // drag_ is left at None here, so the release that follows isn't taken for another click.
  emit DoubleClicked(StationAt(event->position()), At(event->position()));
}

void MapCanvas::keyPressEvent(QKeyEvent* event) {
  // Held down, Space turns a left drag into a pan; repeats while it is held aren't new presses.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    space_ = true;
    setCursor(Qt::OpenHandCursor);
    return;
  }
  if (drawing_) {
    if (event->key() == Qt::Key_Escape) return EndPolygon(false);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return EndPolygon(true);
    if (event->key() == Qt::Key_Backspace && !scene_.drawing.empty()) {
      scene_.drawing.pop_back();
      Changed();
      return;
    }
  }
  // Escape is taken only when there is something to clear; otherwise it goes on to the base class.
  // Everything in the scene is reset before the first signal.
  const bool chose = scene_.box || scene_.picked || !scene_.polygons.empty() ||
                     (scene_.chosenCount && *scene_.chosenCount > 0);
  if (event->key() == Qt::Key_Escape && chose) {
    scene_.box.reset();
    scene_.polygons.clear();
    scene_.picked.reset();
    emit ChoiceCleared();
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
    // A pan under way goes on without Space until the button is released.
    if (drag_ != Drag::Pan) setCursor(Qt::CrossCursor);
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void MapCanvas::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (drawing_) {
    scene_.pointer.reset();
    Changed();
  }
  // No station and no place: receivers have to test the coordinates for NaN before showing them.
  emit Hovered(std::nullopt, LonLat{std::nan(""), std::nan("")});
}

}  // namespace varnel::ui
