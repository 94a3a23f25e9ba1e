#include "ui/maprender.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>

#include "core/map/figure.h"

namespace varnel::ui {
namespace {

QColor Colour(std::string_view hex) {
  return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

// The whole turns of the world whose copies meet the longitudes west to east.
std::pair<int, int> Turns(double west, double east) {
  return {static_cast<int>(std::floor((west + 180) / 360)),
          static_cast<int>(std::floor((east + 180) / 360))};
}

// ---- Dots, copied into the image by hand: a hundred thousand in a few milliseconds ----

// A dot in device pixels: its picture, premultiplied, its centre at (half, half), and the
// pixels it covers, each with where it lies from the centre.
struct Sprite {
  struct Pixel {
    int dx, dy;
    std::uint32_t value;
  };
  QImage image;
  int half = 0;
  std::vector<Pixel> pixels;
};

using DotKey = std::tuple<QRgb, QRgb, int, int>;
std::map<DotKey, Sprite>& Dots() {
  static std::map<DotKey, Sprite> dots;
  return dots;
}

// Forgets the dots made so far when the zoom has run through many sizes: before a painting
// takes any, as it holds on to those it takes.
void ForgetManyDots() {
  if (Dots().size() > 1024) Dots().clear();
}

// A dot of `radius` device pixels filled with `fill` (none: a ring) and edged with `edge`.
const Sprite& Dot(QColor fill, double radius, QColor edge = Qt::transparent, double edgeWidth = 0) {
  const DotKey key{fill.rgba(), edge.rgba(), static_cast<int>(std::lround(radius * 64)),
                   static_cast<int>(std::lround(edgeWidth * 64))};
  std::map<DotKey, Sprite>& dots = Dots();
  if (const auto found = dots.find(key); found != dots.end()) return found->second;
  Sprite& dot = dots[key];
  dot.half = static_cast<int>(std::ceil(radius + edgeWidth)) + 1;
  const int side = 2 * dot.half + 1;
  dot.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
  dot.image.fill(Qt::transparent);
  {
    QPainter painter(&dot.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(edgeWidth > 0 ? QPen(edge, edgeWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    const double centre = dot.half + 0.5;
    painter.drawEllipse(QPointF(centre, centre), radius, radius);
  }
  for (int y = 0; y < side; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(dot.image.constScanLine(y));
    for (int x = 0; x < side; ++x)
      if (row[x] >> 24) dot.pixels.push_back({x - dot.half, y - dot.half, row[x]});
  }
  return dot;
}

// The pixels of an image, drawn into by hand.
struct Pixels {
  explicit Pixels(QImage& image)
      : bits(reinterpret_cast<std::uint32_t*>(image.bits())),
        stride(image.bytesPerLine() / 4),
        width(image.width()),
        height(image.height()) {}
  std::uint32_t* bits;
  qsizetype stride;
  int width, height;
};

// `s` over `d`, both premultiplied: source-over by the byte-wise multiplication Qt's own
// blending uses.
inline void Over(std::uint32_t& d, std::uint32_t s) {
  const std::uint32_t a = s >> 24;
  if (a == 255) {
    d = s;
    return;
  }
  const std::uint32_t inverse = 255 - a;
  std::uint32_t rb = (d & 0xFF00FF) * inverse;
  rb = ((rb + ((rb >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
  std::uint32_t ag = ((d >> 8) & 0xFF00FF) * inverse;
  ag = (ag + ((ag >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
  d = s + (rb | ag);
}

// The sprite over the pixels, its centre at device pixel (x, y).
inline void Blit(const Pixels& target, const Sprite& sprite, int x, int y) {
  if (x >= sprite.half && y >= sprite.half && x + sprite.half < target.width &&
      y + sprite.half < target.height) {
    // Wholly inside, as nearly every dot is: no pixel needs its own test.
    std::uint32_t* centre = target.bits + static_cast<qsizetype>(y) * target.stride + x;
    for (const Sprite::Pixel& pixel : sprite.pixels)
      Over(centre[pixel.dy * target.stride + pixel.dx], pixel.value);
    return;
  }
  for (const Sprite::Pixel& pixel : sprite.pixels) {
    const int px = x + pixel.dx, py = y + pixel.dy;
    if (px < 0 || py < 0 || px >= target.width || py >= target.height) continue;
    Over(target.bits[py * target.stride + px], pixel.value);
  }
}

// Calls `at(i, x, y)` for every copy of every station inside the view (and a margin of
// `margin` pixels), in logical pixels.
template <class At>
void EachStationPixel(const MapScene& s, const Projection& p, QSizeF size, double margin, At at) {
  if (!s.stations) return;
  const double turn = 360 * s.scale;
  const double first = -turn * std::ceil(margin / turn);
  for (std::size_t i = 0; i < s.stations->size(); ++i) {
    const MapStation& st = (*s.stations)[i];
    const double y = p.Y(st.latitude);
    if (y < -margin || y > size.height() + margin) continue;
    for (double x = p.X(EastOf(st.longitude, p.west)) + first; x <= size.width() + margin;
         x += turn)
      if (x >= -margin) at(i, x, y);
  }
}

bool Meets(const Bounds& b, double shift, double west, double east, double south, double north) {
  return b.east + shift >= west && b.west + shift <= east && b.north >= south && b.south <= north;
}

QFont SmallFont(double pixels) {
  QFont font;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  return font;
}

// The box a text takes on its pale ground (see HaloText).
QRectF HaloBox(const QPainter& painter, QPointF at, const QString& text, Qt::Alignment align) {
  const QFontMetricsF metrics(painter.font());
  const double w = metrics.horizontalAdvance(text), h = metrics.height();
  const double pad = h / 7;
  QPointF topLeft = at;
  if (align & Qt::AlignHCenter) topLeft.rx() -= w / 2;
  if (align & Qt::AlignRight) topLeft.rx() -= w;
  if (align & Qt::AlignVCenter) topLeft.ry() -= h / 2;
  return QRectF(topLeft - QPointF(pad, 0), QSizeF(w + 2 * pad, h));
}

// A text on a pale ground, so that it reads over land, sea and stations.
void HaloText(QPainter& painter, QPointF at, const QString& text, Qt::Alignment align) {
  const QRectF box = HaloBox(painter, at, text, align);
  painter.fillRect(box, QColor(255, 255, 255, 190));
  painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

std::vector<OutlinePiece> LandPieces(const LandOutlines& land) {
  std::vector<OutlinePiece> pieces;
  pieces.reserve(land.polygons.size());
  for (const Polygon& polygon : land.polygons) {
    OutlinePiece& piece = pieces.emplace_back();
    piece.path.setFillRule(Qt::OddEvenFill);
    for (const Ring& ring : polygon.rings) {
      piece.path.moveTo(ring.front().lon, -ring.front().lat);
      for (std::size_t i = 1; i < ring.size(); ++i)
        piece.path.lineTo(ring[i].lon, -ring[i].lat);
      piece.path.closeSubpath();
    }
    piece.bounds = polygon.bounds;
  }
  return pieces;
}

std::vector<OutlinePiece> LinePieces(const std::vector<GeoLine>& lines) {
  std::vector<OutlinePiece> pieces;
  pieces.reserve(lines.size());
  for (const GeoLine& line : lines) {
    OutlinePiece& piece = pieces.emplace_back();
    piece.path.moveTo(line.points.front().lon, -line.points.front().lat);
    for (std::size_t i = 1; i < line.points.size(); ++i)
      piece.path.lineTo(line.points[i].lon, -line.points[i].lat);
    piece.bounds = line.bounds;
  }
  return pieces;
}

namespace {

// How many times the view is zoomed in from the whole world, as a power of two, and how crowded
// the inventory is (0 for a few thousand stations, 6 for a hundred thousand).
double Zoom(const MapScene& s) {
  return std::log2(std::max(s.scale / s.worldScale, 1e-3));
}
double Crowd(const MapScene& s) {
  const double stations = s.stations ? static_cast<double>(s.stations->size()) : 0;
  return std::max(0.0, std::log2(std::max(stations, 1.0) / 2000));
}

}  // namespace

double MapScene::DotRadius() const {
  const double world = std::clamp(2.6 - 0.3 * Crowd(*this), 1.2, 2.6);
  return std::clamp(world + 0.55 * Zoom(*this), 1.2, 4.5);
}

double MapScene::DotOpacity() const {
  const double world = std::clamp(0.95 - 0.17 * Crowd(*this), 0.25, 0.95);
  return std::clamp(world + 0.2 * std::max(0.0, Zoom(*this)), world, 1.0);
}

std::vector<QPointF> BoxHandles(const MapScene& s, QSizeF size) {
  if (!s.box) return {};
  const Projection p = s.ProjectionFor(size);
  const auto [a, b] = *s.box;
  const double x1 = p.X(std::min(a.lon, b.lon)), x2 = p.X(std::max(a.lon, b.lon));
  const double y1 = p.Y(std::max(a.lat, b.lat)), y2 = p.Y(std::min(a.lat, b.lat));
  const double xm = (x1 + x2) / 2, ym = (y1 + y2) / 2;
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {xm, y1}, {x2, ym}, {xm, y2}, {x1, ym}};
}

MapCounts PaintBase(QImage& image, const MapScene& s) {
  ForgetManyDots();
  const QSizeF size = image.deviceIndependentSize();
  const double ratio = image.devicePixelRatio();
  const Projection p = s.ProjectionFor(size);
  const double east = p.west + size.width() / s.scale;
  const double south = p.north - size.height() / s.scale;
  {
    QPainter painter(&image);
    painter.fillRect(QRectF(QPointF(0, 0), size), Colour(kMapColours.sea));
    // Beyond the poles is no sea.
    const QColor beyond(0xe4, 0xe4, 0xe4);
    if (p.Y(90) > 0) painter.fillRect(QRectF(0, 0, size.width(), p.Y(90)), beyond);
    if (p.Y(-90) < size.height())
      painter.fillRect(QRectF(0, p.Y(-90), size.width(), size.height() - p.Y(-90)), beyond);

    const auto [first, last] = Turns(p.west, east);
    if (s.layers) {
      const bool fine = s.Fine() && s.fineLayers;
      const auto& land = fine ? s.layers->fineLand : s.layers->land;
      const auto& borders = fine ? s.layers->fineBorders : s.layers->borders;
      QPen coast(Colour(kMapColours.coast), 0.8);
      coast.setCosmetic(true);
      QPen border(Colour(kMapColours.border), 0.7, Qt::SolidLine);
      border.setCosmetic(true);
      // Each copy of the world the view shows is one transform; the land is filled without
      // antialiasing and its coast drawn with it over the edge: filling with it would take most
      // of the time a frame has.
      for (int k = first; k <= last; ++k) {
        const double shift = 360.0 * k;
        painter.save();
        painter.setTransform(
            QTransform(s.scale, 0, 0, s.scale, (shift - p.west) * s.scale, p.north * s.scale));
        std::vector<const OutlinePiece*> shown;
        for (const OutlinePiece& piece : land)
          if (Meets(piece.bounds, shift, p.west, east, south, p.north)) shown.push_back(&piece);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colour(kMapColours.land));
        for (const OutlinePiece* piece : shown)
          painter.drawPath(piece->path);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(border);
        for (const OutlinePiece& piece : borders)
          if (Meets(piece.bounds, shift, p.west, east, south, p.north))
            painter.drawPath(piece.path);
        painter.setPen(coast);
        for (const OutlinePiece* piece : shown)
          painter.drawPath(piece->path);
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
    for (double lat = std::ceil(std::max(-90.0, south) / step) * step;
         lat <= std::min(90.0, p.north); lat += step)
      painter.drawLine(QPointF(0, p.Y(lat)), QPointF(size.width(), p.Y(lat)));
  }

  // The stations, copied in by hand: the written ones larger and over the others.
  MapCounts counts;
  if (!s.stations) return counts;
  const double radius = s.DotRadius() * ratio;
  const int alpha = static_cast<int>(std::lround(255 * s.DotOpacity()));
  const bool coloured = s.values && s.values->size() == s.stations->size();
  // The dots of every colour, made before the hundred thousand copies: one of the ramp's steps
  // (or the one colour), plain and written.
  std::vector<const Sprite*> plain, written;
  for (std::size_t step = 0; step <= (coloured ? kRampSteps : 0); ++step) {
    QColor fill = coloured ? Colour(RampColour(step)) : Colour(kMapColours.station);
    const QColor opaque = fill;
    fill.setAlpha(alpha);
    plain.push_back(&Dot(fill, radius));
    written.push_back(coloured ? &Dot(opaque, radius + ratio, QColor(0x11, 0x11, 0x11), 1.2 * ratio)
                               : &Dot(Colour(kMapColours.selected), radius + 0.6 * ratio,
                                      Colour(kMapColours.selectedEdge), 0.8 * ratio));
  }
  // One walk over the stations: each copy in view, the written ones kept for after the others;
  // and each station counted once, however many copies of it show (its first copy east of the
  // view's left edge is inside or none is).
  const Pixels pixels(image);
  const double margin = s.DotRadius() + 3;
  const double turn = 360 * s.scale;
  const double first = -turn * std::ceil(margin / turn);
  struct Later {
    int x, y;
    std::size_t step;
  };
  std::vector<Later> later;
  for (std::size_t i = 0; i < s.stations->size(); ++i) {
    const MapStation& st = (*s.stations)[i];
    const double y = p.Y(st.latitude);
    if (y < -margin || y > size.height() + margin) continue;
    const bool isWritten = s.written && (*s.written)[i];
    const std::size_t step = coloured ? RampStep((*s.values)[i], s.colourScale) : 0;
    const double firstX = p.X(EastOf(st.longitude, p.west));
    if (firstX <= size.width() && y >= 0 && y <= size.height()) {
      ++counts.shown;
      counts.written += isWritten ? 1 : 0;
    }
    const int dy = static_cast<int>(y * ratio);
    for (double x = firstX + first; x <= size.width() + margin; x += turn) {
      if (x < -margin) continue;
      const int dx = static_cast<int>(x * ratio);
      if (isWritten) {
        later.push_back({dx, dy, step});
      } else {
        Blit(pixels, *plain[step], dx, dy);
      }
    }
  }
  for (const Later& dot : later)
    Blit(pixels, *written[dot.step], dot.x, dot.y);
  return counts;
}

void PaintOver(QImage& image, const MapScene& s, const MapCounts& counts) {
  ForgetManyDots();
  const QSizeF size = image.deviceIndependentSize();
  const double ratio = image.devicePixelRatio();
  const Projection p = s.ProjectionFor(size);
  const double turn = 360 * s.scale;
  // The stations chosen, ringed.
  if (s.chosen && s.stations && s.chosenCount && *s.chosenCount > 0) {
    const Sprite& ring =
        Dot(Qt::transparent, (s.DotRadius() + 1.6) * ratio, QColor(0x10, 0x10, 0x10), 1.1 * ratio);
    const Pixels pixels(image);
    EachStationPixel(s, p, size, s.DotRadius() + 4, [&](std::size_t i, double x, double y) {
      if ((*s.chosen)[i])
        Blit(pixels, ring, static_cast<int>(x * ratio), static_cast<int>(y * ratio));
    });
  }

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double t = s.textScale;
  painter.setFont(SmallFont(12 * t));
  const QFontMetricsF metrics(painter.font());
  const auto countLabel = [&](QPointF at, std::size_t count) {
    const QString label = QStringLiteral("%1 station%2").arg(count).arg(count == 1 ? "" : "s");
    const QRectF text(at + QPointF(4, 4) * t,
                      QSizeF(metrics.horizontalAdvance(label) + 8 * t, metrics.height() + 4 * t));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.drawRect(text);
    painter.setPen(Qt::black);
    painter.drawText(text, Qt::AlignCenter, label);
    painter.restore();
  };

  if (s.picked && s.stations && *s.picked < s.stations->size()) {
    const MapStation& st = (*s.stations)[*s.picked];
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    for (double x = p.X(EastOf(st.longitude, p.west)) - turn; x <= size.width() + 8; x += turn)
      painter.drawEllipse(QPointF(x, p.Y(st.latitude)), 6, 6);
  }

  const QPen edge(QColor(0x20, 0x20, 0x20), 1.5, Qt::DashLine);
  const QColor veil(0xff, 0xd1, 0x66, 60);
  if (s.box) {
    const auto [a, b] = *s.box;
    const double x1 = p.X(std::min(a.lon, b.lon)), x2 = p.X(std::max(a.lon, b.lon));
    const double y1 = p.Y(std::max(a.lat, b.lat)), y2 = p.Y(std::min(a.lat, b.lat));
    // The box in every copy of the world the view shows, its handles on the one drawn.
    const double kFirst = std::ceil(-x2 / turn), kLast = std::floor((size.width() - x1) / turn);
    for (double k = kFirst; k <= kLast; ++k) {
      const QRectF rect(QPointF(x1 + k * turn, y1), QPointF(x2 + k * turn, y2));
      painter.setPen(edge);
      painter.setBrush(veil);
      painter.drawRect(rect);
      if (s.chosenCount) countLabel(rect.topLeft(), s.areaCount);
    }
    painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    painter.setBrush(Qt::white);
    for (const QPointF& handle : BoxHandles(s, size))
      painter.drawRect(QRectF(handle - QPointF(3.5, 3.5), QSizeF(7, 7)));
  }
  if (!s.polygons.empty()) {
    // The count at the polygons' north-west, west of the 180th meridian for those across it.
    std::vector<LonLat> corners;
    for (const Ring& ring : s.polygons) {
      const Bounds b = BoundsOf(ring);
      corners.insert(corners.end(), {{b.west, b.south}, {b.east, b.north}});
    }
    const Frame all = FrameAround(corners, 0);
    const auto [first, last] = Turns(p.west, p.west + size.width() / s.scale);
    painter.setPen(edge);
    painter.setBrush(veil);
    for (int k = first - 1; k <= last + 1; ++k) {
      QPainterPath path;
      path.setFillRule(Qt::OddEvenFill);
      for (const Ring& ring : s.polygons) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
          const QPointF at(p.X(ring[i].lon + 360.0 * k), p.Y(ring[i].lat));
          i == 0 ? path.moveTo(at) : path.lineTo(at);
        }
        path.closeSubpath();
      }
      if (!path.boundingRect().intersects(QRectF(QPointF(0, 0), size))) continue;
      painter.drawPath(path);
      if (s.chosenCount) {
        countLabel(QPointF(p.X(all.west + 360.0 * k), p.Y(all.north)), s.areaCount);
      }
    }
  }
  if (!s.drawing.empty()) {
    QPainterPath path;
    path.moveTo(p.X(s.drawing.front().lon), p.Y(s.drawing.front().lat));
    for (std::size_t i = 1; i < s.drawing.size(); ++i)
      path.lineTo(p.X(s.drawing[i].lon), p.Y(s.drawing[i].lat));
    if (s.pointer) path.lineTo(p.X(s.pointer->lon), p.Y(s.pointer->lat));
    painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setBrush(Qt::white);
    for (const LonLat& corner : s.drawing)
      painter.drawEllipse(QPointF(p.X(corner.lon), p.Y(corner.lat)), 3, 3);
  }

  // The legend: what the marks are, and the colour bar, laid out in rows as wide as the view
  // allows (a PNG at a paper width has larger texts).
  painter.setFont(SmallFont(12 * t));
  const QFontMetricsF legend(painter.font());
  const QFont tickFont = SmallFont(10 * t);
  const QFontMetricsF tickMetrics(tickFont);
  const bool coloured = s.values && s.stations && s.values->size() == s.stations->size();
  const QColor sample = coloured ? Colour(RampColour(kRampSteps / 2)) : Colour(kMapColours.station);
  const QColor ink(0x22, 0x22, 0x22);
  // What a row holds: each item's width, its extent above and below the row's middle, and how
  // it is drawn with its left edge at x and the row's middle at y.
  struct Item {
    double width, above, below;
    std::function<void(double x, double y)> draw;
    bool breaks = false;  // begins a row of its own
  };
  std::vector<Item> items;
  const double textHalf = legend.height() / 2;
  const auto text = [&](const QString& words, bool breaks = false) {
    items.push_back({legend.horizontalAdvance(words), textHalf, textHalf,
                     [&painter, &legend, &ink, words](double x, double y) {
                       painter.setPen(ink);
                       painter.drawText(QPointF(x, y + legend.ascent() / 2 - legend.descent() / 2),
                                        words);
                     },
                     breaks});
  };
  const auto key = [&](QColor fill, QColor ring, double radius, const QString& words) {
    const double w = 14 * t + legend.horizontalAdvance(words);
    items.push_back({w, textHalf, textHalf, [=, &painter, &legend](double x, double y) {
                       painter.setPen(ring.alpha() ? QPen(ring, 1.2 * t) : QPen(Qt::NoPen));
                       painter.setBrush(fill.alpha() ? QBrush(fill) : QBrush(Qt::NoBrush));
                       painter.drawEllipse(QPointF(x + 4 * t, y), radius * t, radius * t);
                       painter.setPen(ink);
                       painter.drawText(
                           QPointF(x + 14 * t, y + legend.ascent() / 2 - legend.descent() / 2),
                           words);
                     }});
  };
  key(sample, Qt::transparent, 3.5, QStringLiteral("Stations shown: %1").arg(counts.shown));
  if (counts.written > 0) {
    key(coloured ? sample : Colour(kMapColours.selected),
        coloured ? QColor(0x11, 0x11, 0x11) : Colour(kMapColours.selectedEdge), 4,
        QStringLiteral("Written by the last search: %1").arg(counts.written));
  }
  if (s.chosenCount) {
    key(Qt::transparent, QColor(0x10, 0x10, 0x10), 5,
        QStringLiteral("Chosen on the map: %1").arg(*s.chosenCount));
  }
  if (coloured) {
    const ColourScale& cs = s.colourScale;
    const QString label = QString::fromStdString(cs.label);
    if (!cs.none.empty()) {
      text(label + ": " + QString::fromStdString(cs.none), true);
    } else {
      text(label, true);
      // The bar, its ticks' labels below it.
      const double bar = 200 * t, barHeight = 10 * t;
      const std::vector<ColourTick> ticks = Ticks(cs);
      const double overhang =
          tickMetrics.horizontalAdvance(QString::fromStdString(ticks.back().text)) / 2;
      items.push_back({bar + overhang, barHeight / 2, barHeight / 2 + 3 * t + tickMetrics.height(),
                       [=, &painter, &tickFont, &tickMetrics](double x, double y) {
                         QLinearGradient ramp(x, 0, x + bar, 0);
                         for (std::size_t k = 0; k < kRampSteps; ++k)
                           ramp.setColorAt(static_cast<double>(k) / (kRampSteps - 1),
                                           Colour(RampColour(k)));
                         painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 0.5 * t));
                         painter.setBrush(ramp);
                         painter.drawRect(QRectF(x, y - barHeight / 2, bar, barHeight));
                         painter.setFont(tickFont);
                         for (const ColourTick& tick : ticks) {
                           const double at = x + bar * (tick.value - cs.low) / (cs.high - cs.low);
                           const double below = y + barHeight / 2;
                           painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 0.8 * t));
                           painter.drawLine(QPointF(at, below), QPointF(at, below + 3 * t));
                           const QString words = QString::fromStdString(tick.text);
                           painter.setPen(ink);
                           painter.drawText(QPointF(at - tickMetrics.horizontalAdvance(words) / 2,
                                                    below + 3 * t + tickMetrics.ascent()),
                                            words);
                         }
                         painter.setFont(SmallFont(12 * t));
                       }});
    }
    key(Colour(RampColour(kRampSteps)), Qt::transparent, 3.5, QStringLiteral("no value"));
  }
  // Rows as wide as the view holds, each item after the last with a gap.
  const double gap = 14 * t, pad = 10 * t;
  const double most = std::max(80.0, size.width() - 12 - 2 * pad);
  struct Row {
    std::vector<std::pair<const Item*, double>> placed;  // and its x from the row's left
    double width = 0, above = 0, below = 0;
  };
  std::vector<Row> rows(1);
  for (const Item& item : items) {
    Row* row = &rows.back();
    if (!row->placed.empty() && (item.breaks || row->width + gap + item.width > most))
      row = &rows.emplace_back();
    const double x = row->placed.empty() ? 0 : row->width + gap;
    row->placed.emplace_back(&item, x);
    row->width = x + item.width;
    row->above = std::max(row->above, item.above);
    row->below = std::max(row->below, item.below);
  }
  double width = 0, height = pad * 0.6;
  for (const Row& row : rows) {
    width = std::max(width, row.width);
    height += row.above + row.below + 3 * t;
  }
  height += pad * 0.6 - 3 * t;
  const QRectF box(6, size.height() - height - 6, width + 2 * pad, height);
  painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
  painter.setBrush(QColor(255, 255, 255, 225));
  painter.drawRoundedRect(box, 3 * t, 3 * t);
  double top = box.top() + pad * 0.6;
  for (const Row& row : rows) {
    const double middle = top + row.above;
    for (const auto& [item, x] : row.placed)
      item->draw(box.left() + pad + x, middle);
    top = middle + row.below + 3 * t;
  }

  // The graticule's degrees along the top and left edges: each whole, clear of the last, of the
  // latitudes' corner and of the legend.
  painter.setFont(SmallFont(10 * t));
  painter.setPen(QColor(0x33, 0x33, 0x33));
  const double east = p.west + size.width() / s.scale;
  const double south = p.north - size.height() / s.scale;
  const double step = GraticuleStep(size.width() / s.scale);
  const double corner = 44 * t;
  double clear = corner;  // where the next longitude's label may begin
  for (double lon = std::ceil(p.west / step) * step; lon <= east; lon += step) {
    const QString label = QString::fromStdString(DegreesLabel(lon, false, step));
    const QRectF at = HaloBox(painter, QPointF(p.X(lon), 2 * t), label, Qt::AlignHCenter);
    if (at.left() < clear || at.right() > size.width()) continue;
    HaloText(painter, QPointF(p.X(lon), 2 * t), label, Qt::AlignHCenter);
    clear = at.right() + 4 * t;
  }
  double below = 2 * t + painter.fontMetrics().height() + 2 * t;  // the longitudes' row
  for (double lat = std::floor(std::min(90.0, p.north) / step) * step;
       lat >= std::max(-90.0, south); lat -= step) {
    const QString label = QString::fromStdString(DegreesLabel(lat, true, step));
    const QRectF at = HaloBox(painter, QPointF(3 * t, p.Y(lat)), label, Qt::AlignVCenter);
    if (at.top() < below) continue;
    if (at.bottom() > box.top() - 2 * t) break;
    HaloText(painter, QPointF(3 * t, p.Y(lat)), label, Qt::AlignVCenter);
    below = at.bottom() + 2 * t;
  }

  // The credit at the lower right, or above the legend where the two would meet.
  painter.setFont(SmallFont(10 * t));
  painter.setPen(QColor(0x44, 0x44, 0x44));
  const QRectF credit =
      HaloBox(painter, QPointF(size.width() - 4, size.height() - 16 * t), s.credit, Qt::AlignRight);
  const double creditTop =
      credit.left() > box.right() + 8 * t ? credit.top() : box.top() - credit.height() - 4 * t;
  HaloText(painter, QPointF(size.width() - 4, creditTop), s.credit, Qt::AlignRight);
}

void PaintMap(QImage& image, const MapScene& scene) {
  PaintOver(image, scene, PaintBase(image, scene));
}

}  // namespace varnel::ui
