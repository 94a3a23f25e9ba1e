#pragma once
// Polygons on the globe in longitude and latitude, as GeoJSON draws them, and the test whether a
// place lies in them.
#include <algorithm>
#include <cmath>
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

// Items sorted by the span of latitude each reaches: into bands, and into the pairs, fours, ...
// of bands above them up to the whole span (a segment tree). An item lies in the few largest of
// those its span covers, at most two a level, so the index grows as n log n at worst however far
// the items reach, and a latitude finds them in its band and the groups that hold it.
template <class Item>
class LatitudeIndex {
 public:
  LatitudeIndex() = default;
  // `span(item)`: its southern and northern latitude. The bands are `bands` (at least one, to a
  // power of two) from `south` to `north`.
  template <class Span>
  LatitudeIndex(std::vector<Item> items, double south, double north, std::size_t bands, Span span);

  // Calls `visit` on each item whose band or group holds `lat` (so each whose span reaches it,
  // and some beside) until one returns true; says whether one did.
  template <class Visit>
  bool Any(double lat, Visit visit) const {
    for (std::size_t node = leaves_ + Leaf(lat); node >= 1; node /= 2)
      for (std::uint32_t i = start_[node]; i < start_[node + 1]; ++i)
        if (visit(items_[i])) return true;
    return false;
  }

 private:
  std::size_t Leaf(double lat) const {
    const double k = std::floor((lat - south_) / bandHeight_);
    // Not above 0 (or no number): the first band.
    if (!(k > 0)) return 0;
    return static_cast<std::size_t>(std::min(k, static_cast<double>(leaves_ - 1)));
  }

  double south_ = 0, bandHeight_ = 1;
  std::size_t leaves_ = 1;
  std::vector<std::uint32_t> start_ = {0, 0, 0};  // node n's items: [start_[n], start_[n + 1])
  std::vector<Item> items_;                       // by node; an item in every node it lies in
};

// Polygons and the test whether a place lies in them: inside a ring or on one of its edges (a
// place on an edge two regions share lies in both), and not inside a hole. Rings lie in the
// plane of longitude and latitude, as GeoJSON draws them: one that reaches the 180th meridian
// ends there, and its other side begins at -180. Each polygon's edges, and the polygons
// themselves, are indexed by latitude, so that a test looks only at the few near the place's.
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
    LatitudeIndex<Edge> edges;
  };
  static bool InPolygon(const Indexed& polygon, LonLat place);

  std::vector<Polygon> polygons_;
  std::vector<Indexed> indexed_;
  Bounds bounds_{180, -180, 90, -90};        // of every polygon: most places lie outside
  LatitudeIndex<std::uint32_t> byLatitude_;  // of indexed_
  std::size_t vertices_ = 0;
};

template <class Item>
template <class Span>
LatitudeIndex<Item>::LatitudeIndex(std::vector<Item> items, double south, double north,
                                   std::size_t bands, Span span)
    : south_(south) {
  while (leaves_ < bands)
    leaves_ *= 2;
  bandHeight_ = north > south ? (north - south) / static_cast<double>(leaves_) : 1;
  start_.assign(2 * leaves_ + 1, 0);
  // The nodes, heap-ordered below the root 1, that cover the item's bands and no more.
  const auto nodes = [this, &span](const Item& item, auto take) {
    const auto [s, n] = span(item);
    std::size_t lo = leaves_ + Leaf(s), hi = leaves_ + Leaf(n) + 1;
    for (; lo < hi; lo /= 2, hi /= 2) {
      if (lo % 2 == 1) take(lo++);
      if (hi % 2 == 1) take(--hi);
    }
  };
  // Counted, then placed.
  for (const Item& item : items)
    nodes(item, [this](std::size_t node) { ++start_[node + 1]; });
  for (std::size_t k = 1; k < start_.size(); ++k)
    start_[k] += start_[k - 1];
  items_.resize(start_.back());
  std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
  for (const Item& item : items)
    nodes(item, [&](std::size_t node) { items_[next[node]++] = item; });
}

// A ring drawn in a view's longitudes (which may run past 180 or below -180) as the polygons of
// GeoJSON's plane: moved by whole turns to begin at or east of -180, and cut at the 180th
// meridian into the part west of it and the part east of it moved back by a turn.
std::vector<Polygon> WithinOneTurn(const Ring& ring);

}  // namespace varnel
