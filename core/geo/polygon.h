#pragma once
// Polygons on the globe in longitude and latitude, as GeoJSON draws them.
#include <vector>

#include "core/geo/coordinates.h"

namespace varnel {

// A bounding box, in degrees.
struct Bounds {
  double west = 0, east = 0, south = 0, north = 0;
};

// Positions in order; a ring need not repeat its first position at its end.
using Ring = std::vector<LonLat>;

// A polygon: its outer ring, then its holes; filled even-odd.
struct Polygon {
  std::vector<Ring> rings;
  Bounds bounds;  // of the outer ring
};

// The bounds of the positions; of none, west 180, east -180, south 90, north -90.
Bounds BoundsOf(const Ring& ring);

}  // namespace varnel
