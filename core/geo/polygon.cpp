#include "core/geo/polygon.h"

#include <algorithm>

namespace varnel {

Bounds BoundsOf(const Ring& ring) {
  Bounds b{180, -180, 90, -90};
  for (const LonLat& p : ring) {
    b.west = std::min(b.west, p.lon);
    b.east = std::max(b.east, p.lon);
    b.south = std::min(b.south, p.lat);
    b.north = std::max(b.north, p.lat);
  }
  return b;
}

}  // namespace varnel
