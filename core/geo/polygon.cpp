#include "core/geo/polygon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace varnel {
namespace {

// An exact sum of doubles as a nonoverlapping expansion, its components growing in magnitude
// (Shewchuk's expansion arithmetic): its sign is its largest component's.
class ExactSum {
 public:
  void Add(double b) {
    double q = b;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      // Two-sum: q + parts_[i] = x + y exactly.
      const double x = q + parts_[i];
      const double bVirtual = x - q;
      const double aVirtual = x - bVirtual;
      const double y = (q - aVirtual) + (parts_[i] - bVirtual);
      q = x;
      if (y != 0) parts_[kept++] = y;
    }
    size_ = kept;
    if (q != 0) parts_[size_++] = q;
  }
  // a * b exactly, as the rounded product and its error.
  void AddProduct(double a, double b) {
    const double p = a * b;
    Add(std::fma(a, b, -p));
    Add(p);
  }
  int Sign() const { return size_ == 0 ? 0 : parts_[size_ - 1] > 0 ? 1 : -1; }

 private:
  // Twelve terms give at most twelve components, and each Add keeps at most one more.
  std::array<double, 16> parts_{};
  std::size_t size_ = 0;
};

// Sutherland and Hodgman's clip of a ring to the half-plane west (`west`) or east of `lon`.
Ring ClipAt(const Ring& ring, double lon, bool west) {
  const auto inside = [&](const LonLat& p) { return west ? p.lon <= lon : p.lon >= lon; };
  Ring out;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const LonLat& a = ring[i];
    const LonLat& b = ring[(i + 1) % ring.size()];
    if (inside(a)) out.push_back(a);
    if (inside(a) != inside(b) && a.lon != lon && b.lon != lon) {
      out.push_back({lon, a.lat + (b.lat - a.lat) * (lon - a.lon) / (b.lon - a.lon)});
    }
  }
  return out;
}

}  // namespace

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

int Orientation(LonLat a, LonLat b, LonLat c) {
  // The determinant (a - c) x (b - c), rounded; where rounding could have changed its sign
  // (Shewchuk's first error bound), it is summed exactly from the coordinates themselves.
  const double left = (a.lon - c.lon) * (b.lat - c.lat);
  const double right = (a.lat - c.lat) * (b.lon - c.lon);
  const double det = left - right;
  constexpr double kEpsilon = std::numeric_limits<double>::epsilon() / 2;
  constexpr double kBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
  if (std::abs(det) > kBound * (std::abs(left) + std::abs(right))) return det > 0 ? 1 : -1;
  // (ax - cx)(by - cy) - (ay - cy)(bx - cx): the cx*cy terms cancel.
  ExactSum sum;
  sum.AddProduct(a.lon, b.lat);
  sum.AddProduct(-a.lon, c.lat);
  sum.AddProduct(-c.lon, b.lat);
  sum.AddProduct(-a.lat, b.lon);
  sum.AddProduct(a.lat, c.lon);
  sum.AddProduct(c.lat, b.lon);
  return sum.Sign();
}

PolygonSet::PolygonSet(std::vector<Polygon> polygons) : polygons_(std::move(polygons)) {
  // A few edges or polygons a band: the bands are as many as a quarter of them, up to 16384.
  const auto bands = [](std::size_t items) { return std::clamp<std::size_t>(items / 4, 1, 16384); };
  indexed_.reserve(polygons_.size());
  Bounds& all = bounds_;
  for (const Polygon& polygon : polygons_) {
    Indexed& index = indexed_.emplace_back();
    std::vector<Edge> edges;
    index.bounds = {180, -180, 90, -90};
    for (const Ring& ring : polygon.rings) {
      vertices_ += ring.size();
      const Bounds b = BoundsOf(ring);
      index.bounds = {std::min(index.bounds.west, b.west), std::max(index.bounds.east, b.east),
                      std::min(index.bounds.south, b.south), std::max(index.bounds.north, b.north)};
      for (std::size_t i = 0; i < ring.size(); ++i)
        edges.push_back({ring[i], ring[(i + 1) % ring.size()]});
    }
    all = {std::min(all.west, index.bounds.west), std::max(all.east, index.bounds.east),
           std::min(all.south, index.bounds.south), std::max(all.north, index.bounds.north)};
    const std::size_t count = edges.size();
    index.edges = LatitudeIndex<Edge>(
        std::move(edges), index.bounds.south, index.bounds.north, bands(count), [](const Edge& e) {
          return std::pair{std::min(e.a.lat, e.b.lat), std::max(e.a.lat, e.b.lat)};
        });
  }
  std::vector<std::uint32_t> order(indexed_.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    order[k] = static_cast<std::uint32_t>(k);
  byLatitude_ = LatitudeIndex<std::uint32_t>(
      std::move(order), all.south, all.north, bands(indexed_.size()), [this](std::uint32_t k) {
        return std::pair{indexed_[k].bounds.south, indexed_[k].bounds.north};
      });
}

bool PolygonSet::InPolygon(const Indexed& polygon, LonLat p) {
  if (!polygon.bounds.Contains(p)) return false;
  bool inside = false;
  const bool onEdge = polygon.edges.Any(p.lat, [&inside, p](const Edge& e) {
    const auto& [a, b] = e;
    if (p.lat < std::min(a.lat, b.lat) || p.lat > std::max(a.lat, b.lat)) return false;
    if (p.lon > std::max(a.lon, b.lon)) return false;  // east of the edge: no crossing, not on it
    if (a.lat == b.lat) return p.lon >= std::min(a.lon, b.lon);  // on a level edge, or west of it
    // Crossings of a ray from the place eastward, each edge taken with its southern end and
    // without its northern one, so that a vertex on the ray is crossed once or not at all.
    const bool straddles = (a.lat > p.lat) != (b.lat > p.lat);
    if (p.lon < std::min(a.lon, b.lon)) {
      inside ^= straddles;
      return false;
    }
    const int side = Orientation(a, b, p);
    if (side == 0) return true;  // on the edge
    if (straddles && (side > 0) == (b.lat > a.lat)) inside = !inside;
    return false;
  });
  return onEdge || inside;
}

bool PolygonSet::Contains(LonLat place) const {
  if (!bounds_.Contains(place)) return false;
  return byLatitude_.Any(place.lat,
                         [this, place](std::uint32_t k) { return InPolygon(indexed_[k], place); });
}

std::vector<Polygon> WithinOneTurn(const Ring& ring) {
  if (ring.empty()) return {};
  const Bounds b = BoundsOf(ring);
  const double shift = EastOf(b.west, -180) - b.west;
  Ring moved;
  for (const LonLat& p : ring)
    moved.push_back({p.lon + shift, p.lat});
  std::vector<Polygon> parts;
  const auto add = [&parts](Ring part, double by) {
    if (part.size() < 3) return;
    for (LonLat& p : part)
      p.lon = std::clamp(p.lon + by, -180.0, 180.0);
    parts.push_back({{part}, BoundsOf(part)});
  };
  if (b.east + shift <= 180) {
    add(std::move(moved), 0);
  } else {
    add(ClipAt(moved, 180, true), 0);
    add(ClipAt(ClipAt(moved, 180, false), 540, true), -360);
  }
  return parts;
}

}  // namespace varnel
