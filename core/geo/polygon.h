#pragma once
// Polygons on the globe in longitude and latitude, as GeoJSON draws them, and the test whether a
// place lies in them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/geo/coordinates.h"

namespace varnel {

// A bounding box, in degrees.
struct Bounds {
  double west = 0, east = 0, south = 0, north = 0;
  bool Contains(LonLat p) const {
    return west <= p.lon && p.lon <= east && south <= p.lat && p.lat <= north;
  }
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

// The side of the line from `a` through `b` on which `c` lies, decided exactly for any
// coordinates: 1 to the left (a, b, c counterclockwise in longitude and latitude), -1 to the
// right, 0 on the line.
int Orientation(LonLat a, LonLat b, LonLat c);

// Polygons and the test whether a place lies in them: inside a ring or on one of its edges (a
// place on an edge two regions share lies in both), and not inside a hole. Rings lie in the
// plane of longitude and latitude, as GeoJSON draws them: one that reaches the 180th meridian
// ends there, and its other side begins at -180. Each polygon's edges are sorted into bands of
// latitude, so that a test looks only at the few edges near the place's latitude.
class PolygonSet {
 public:
  PolygonSet() = default;
  explicit PolygonSet(std::vector<Polygon> polygons);

  bool Contains(LonLat place) const;

  const std::vector<Polygon>& polygons() const { return polygons_; }
  std::size_t vertices() const { return vertices_; }
  bool empty() const { return polygons_.empty(); }

 private:
  struct Edge {
    LonLat a, b;
  };
  struct Indexed {
    Bounds bounds;  // of every ring
    double bandHeight = 1;
    std::vector<std::uint32_t> bandStart;  // band k's edges: [bandStart[k], bandStart[k + 1])
    std::vector<Edge> edges;               // by band; an edge in every band it reaches
    std::size_t Band(double lat) const;
  };
  static bool InPolygon(const Indexed& polygon, LonLat place);

  std::vector<Polygon> polygons_;
  std::vector<Indexed> indexed_;
  std::size_t vertices_ = 0;
};

// A ring drawn in a view's longitudes (which may run past 180 or below -180) as the polygons of
// GeoJSON's plane: moved by whole turns to begin at or east of -180, and cut at the 180th
// meridian into the part west of it and the part east of it moved back by a turn.
std::vector<Polygon> WithinOneTurn(const Ring& ring);

}  // namespace varnel
