#pragma once
// The station map as it is drawn: the scene (the view, the stations and what colours them, the
// land and borders, what is chosen) and its painting into an image, the same for the screen and
// for a PNG of any size.
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/geo/geojson.h"
#include "core/geo/polygon.h"
#include "core/geo/projection.h"
#include "core/map/records.h"
#include "core/map/stations.h"

namespace varnel::ui {

// An outline ready to draw: a path in degrees (x the longitude, y minus the latitude) and its
// bounds, so that a view draws only the pieces it meets.
struct OutlinePiece {
  QPainterPath path;
  Bounds bounds;
};

// The land (filled, its coast stroked) and the country borders at Natural Earth's two scales.
struct MapLayers {
  std::vector<OutlinePiece> land, fineLand;
  std::vector<OutlinePiece> borders, fineBorders;
};
std::vector<OutlinePiece> LandPieces(const LandOutlines& land);
std::vector<OutlinePiece> LinePieces(const std::vector<GeoLine>& lines);

// What is drawn. Pointers are the window's, and outlive the scene's use.
struct MapScene {
  const std::vector<MapStation>* stations = nullptr;
  const std::vector<std::uint8_t>* written = nullptr;  // per station: the last search wrote it
  const std::vector<std::uint8_t>* chosen = nullptr;   // per station: the map's choice holds it
  // Per station the value it is coloured by, on the scale; none: one colour for all.
  const std::vector<double>* values = nullptr;
  ColourScale colourScale;
  const MapLayers* layers = nullptr;
  bool fineLayers = false;  // the finer land and borders are there to draw
  double centerLon = 0, centerLat = 0;
  double scale = 1;       // pixels a degree
  double worldScale = 1;  // the scale at which the whole world fits: dots grow past it
  std::optional<std::size_t> picked;
  // The choice: a box between two corners in the view's longitudes, or polygons (their rings in
  // GeoJSON's longitudes), and how many stations are chosen: in all, and of those in the box or
  // polygons (the count drawn beside them, without those Ctrl+click added outside).
  std::optional<std::pair<LonLat, LonLat>> box;
  std::vector<Ring> polygons;
  std::optional<std::size_t> chosenCount;
  std::size_t areaCount = 0;
  // A polygon being drawn: its corners in the view's longitudes, and where the pointer is.
  Ring drawing;
  std::optional<LonLat> pointer;
  QString credit = QStringLiteral("Made with Natural Earth");
  // The texts' sizes over the screen's: larger for a PNG at a paper width, so that they print at
  // a size a reader can read.
  double textScale = 1;

  Projection ProjectionFor(QSizeF size) const {
    return {centerLon - size.width() / 2 / scale, centerLat + size.height() / 2 / scale, scale};
  }
  // The dots' radius and opacity at this scale: small and translucent at the world's, so that
  // density reads as density, larger and opaque zoomed in.
  double DotRadius() const;
  double DotOpacity() const;
  // Whether the view is zoomed in past the coarse outlines' detail.
  bool Fine() const { return scale > kFineOutlineScale; }
};

// The pixels of the box's handles, in order: its four corners, then the middles of its edges.
std::vector<QPointF> BoxHandles(const MapScene& scene, QSizeF size);

// The stations inside the view, each once, and of them those the last search wrote.
struct MapCounts {
  std::size_t shown = 0, written = 0;
};

// Draws the scene into `image`, whose device pixel ratio says how many pixels a view's pixel
// takes (the screen's, or more for a PNG): the map and its stations (PaintBase), then what goes
// over them (PaintOver): the choice, the picked station, the graticule's degrees along the top
// and left edges, and the legend with its colour bar. A window keeps the base while only the
// choice changes.
MapCounts PaintBase(QImage& image, const MapScene& scene);
void PaintOver(QImage& image, const MapScene& scene, const MapCounts& counts);
void PaintMap(QImage& image, const MapScene& scene);

}  // namespace varnel::ui
