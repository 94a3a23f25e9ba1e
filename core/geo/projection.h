#pragma once
// The projection of the station maps and their figures: plate carree (equirectangular), one degree
// of longitude as wide as one of latitude everywhere, longitudes continuing past 180 so that a
// view may cross it.
#include <span>
#include <string>

#include "core/geo/coordinates.h"

namespace varnel {

// Pixels of a view or figure: its left edge at longitude `west` (which may lie outside
// [-180, 180)), its top edge at latitude `north`, `scale` pixels a degree both ways.
struct Projection {
  double west = -180;
  double north = 90;
  double scale = 1;

  double X(double lon) const { return (lon - west) * scale; }
  double Y(double lat) const { return (north - lat) * scale; }
  LonLat At(double x, double y) const { return {west + x / scale, north - y / scale}; }
};

// The graticule's step in degrees for a view `span` degrees wide: 30 over much of the world,
// finer as the view narrows (down to a hundredth of a degree), so that a few lines always show.
double GraticuleStep(double span);

// A graticule line's label in whole degrees or the decimals `step` needs, north, south, east or
// west: "30°N", "0°", "122.5°W", "180°" (longitudes taken into [-180, 180]).
std::string DegreesLabel(double degrees, bool latitude, double step);

// A part of the globe: longitudes west to east (east - west at most 360, west may lie outside
// [-180, 180)), latitudes south to north.
struct Frame {
  double west = -180, east = 180, south = -90, north = 90;
};

// The frame of a figure of `points`: the smallest span of longitude holding them all (across the
// 180th meridian where that is smaller) and their latitudes, each widened by `margin` degrees
// (latitudes within -90 to 90); the whole world when there is no point or the points span more
// than 180 degrees of longitude.
Frame FrameAround(std::span<const LonLat> points, double margin = 10);

}  // namespace varnel
