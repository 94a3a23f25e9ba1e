// The geometry the searches and the station map share: distances, places in polygons, the
// projection and its wrap at 180 degrees, the frame of a figure.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/geo/coordinates.h"
#include "core/geo/geojson.h"
#include "core/geo/polygon.h"
#include "core/geo/projection.h"
#include "core/json.h"

namespace varnel {
namespace {

TEST(Distance, GreatCircleOnASphereOf6371Km) {
  const struct {
    double lat1, lon1, lat2, lon2, km;
  } cases[] = {
      {0, 0, 1, 0, 111.195},           // one degree along a meridian
      {45, 10, 46, 10, 111.195},       // anywhere along it
      {90, 0, -90, 0, 20015.087},      // pole to pole
      {0, 179.5, 0, -179.5, 111.195},  // 1 degree apart, on either side of 180
      {0, -179.5, 0, 179.5, 111.195}, {51.5, -0.13, 51.5, -0.13, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(DistanceKm(c.lat1, c.lon1, c.lat2, c.lon2), c.km, 0.001)
        << c.lat1 << "," << c.lon1 << " to " << c.lat2 << "," << c.lon2;
}

// The shortcut over latitude decides as the formula does, at the radius's very edge too.
TEST(Distance, WithinARadiusAgreesWithTheDistance) {
  std::uint64_t x = 0x2545F4914F6CDD1DULL;
  const auto unit = [&x] {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return static_cast<double>(x >> 11) * 0x1.0p-53;
  };
  for (int i = 0; i < 20000; ++i) {
    const double lat1 = 180 * unit() - 90, lon1 = 360 * unit() - 180;
    const double lat2 = 180 * unit() - 90, lon2 = 360 * unit() - 180;
    const double d = DistanceKm(lat1, lon1, lat2, lon2);
    for (const double radius : {d, std::nextafter(d, 0.0), 500.0, 20015.1}) {
      EXPECT_EQ(WithinKm(lat1, lon1, lat2, lon2, radius), d <= radius)
          << lat1 << "," << lon1 << " to " << lat2 << "," << lon2 << " within " << radius;
    }
  }
  // Along a meridian the distance is the latitudes' arc itself.
  EXPECT_TRUE(WithinKm(10, 20, 11, 20, DistanceKm(10, 20, 11, 20)));
}

TEST(Projection, LongitudesWrapByWholeTurnsAndPixelsRoundTrip) {
  const struct {
    double lon, from, east;
  } wraps[] = {
      {10, -180, 10},    {180, -180, -180}, {-180, -180, -180}, {190, -180, -170},
      {-190, -180, 170}, {-170, 160, 190},  {170, 160, 170},    {530, 0, 170},
  };
  for (const auto& w : wraps) {
    EXPECT_DOUBLE_EQ(EastOf(w.lon, w.from), w.east) << w.lon << " from " << w.from;
  }
  EXPECT_DOUBLE_EQ(NormalLongitude(181), -179);
  // A view whose left edge lies past 180: the point one degree east of 180 is one degree right.
  const Projection view{170, 60, 4};
  EXPECT_DOUBLE_EQ(view.X(180), 40);
  EXPECT_DOUBLE_EQ(view.X(EastOf(-179, view.west)), 44);
  EXPECT_DOUBLE_EQ(view.Y(50), 40);
  const LonLat back = view.At(44, 40);
  EXPECT_DOUBLE_EQ(back.lon, 181);
  EXPECT_DOUBLE_EQ(back.lat, 50);
}

// The frame across the 180th meridian, worked out by hand.
TEST(Frame, TheSmallestSpanOfLongitudeWithTenDegreesAround) {
  const struct {
    std::vector<LonLat> points;
    Frame frame;
  } cases[] = {
      {{}, {-180, 180, -90, 90}},
      {{{-122.3, 47.45}}, {-132.3, -112.3, 37.45, 57.45}},
      {{{166.67, -77.85}, {-123.18, 49.19}, {-122.3, 47.45}}, {156.67, 247.7, -87.85, 59.19}},
      {{{-170, 85}, {170, 80}}, {160, 200, 70, 90}},
      // Three points a third of the turn apart span 240 degrees: the whole world.
      {{{0, 0}, {120, 0}, {-120, 0}}, {-180, 180, -90, 90}},
  };
  for (const auto& c : cases) {
    const Frame f = FrameAround(c.points);
    EXPECT_NEAR(f.west, c.frame.west, 1e-9);
    EXPECT_NEAR(f.east, c.frame.east, 1e-9);
    EXPECT_NEAR(f.south, c.frame.south, 1e-9);
    EXPECT_NEAR(f.north, c.frame.north, 1e-9);
  }
}

// The graticule's step leaves a few lines in any view, and its labels name the hemispheres.
TEST(Graticule, StepsAndDegreeLabels) {
  EXPECT_EQ(GraticuleStep(360), 30);
  EXPECT_EQ(GraticuleStep(60), 10);
  EXPECT_EQ(GraticuleStep(5), 1);
  EXPECT_EQ(GraticuleStep(1), 0.2);
  EXPECT_EQ(GraticuleStep(0.001), 0.01);
  const struct {
    double degrees;
    bool latitude;
    double step;
    const char* label;
  } cases[] = {
      {30, true, 30, "30\u00b0N"},    {-60, true, 30, "60\u00b0S"},
      {0, true, 30, "0\u00b0"},       {-122.5, false, 0.5, "122.5\u00b0W"},
      {180, false, 30, "180\u00b0"},  {-180, false, 30, "180\u00b0"},
      {200, false, 10, "160\u00b0W"}, {0.05, false, 0.05, "0.05\u00b0E"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DegreesLabel(c.degrees, c.latitude, c.step), c.label) << c.degrees;
}

// ---- GeoJSON ----

// Positions are read whether a ring packs (all of one length) or not, properties with them.
TEST(GeoJson, RingsOfPositionsOfAnyLengthAndTheFeaturesNames) {
  const std::vector<GeoFeature> features = ParseGeoJson(
      R"({"type": "FeatureCollection", "features": [)"
      R"({"type": "Feature", "properties": {"name": "A", "n": 1, "Acronym": "AA"}, "geometry": )"
      R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0, 5], [1, 1], [0, 0]]]}},)"
      R"({"type": "Feature", "properties": null, "geometry": {"type": "MultiLineString", )"
      R"("coordinates": [[[0, 0], [2, 2]], [[3, 3, 1], [4, 4, 1], [5, 5, 1]]]}}]})");
  ASSERT_EQ(features.size(), 2u);
  ASSERT_EQ(features[0].polygons.size(), 1u);
  const Ring& ring = features[0].polygons[0].rings[0];
  ASSERT_EQ(ring.size(), 3u);  // the closing position is dropped
  EXPECT_EQ(ring[1].lon, 1);
  EXPECT_EQ(ring[2].lat, 1);
  EXPECT_EQ(features[0].names,
            (std::vector<std::pair<std::string, std::string>>{{"name", "A"}, {"Acronym", "AA"}}));
  ASSERT_EQ(features[1].lines.size(), 2u);
  EXPECT_EQ(features[1].lines[1].points.size(), 3u);
  EXPECT_EQ(features[1].lines[1].bounds.east, 5);
  // Packed, a ring is its numbers row after row; an array that does not pack keeps its items.
  const Json packed = ParseJson("[[1, 2], [3, 4]]", true);
  EXPECT_EQ(packed.stride, 2u);
  EXPECT_EQ(packed.numbers, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_TRUE(packed.items.empty());
  const Json mixed = ParseJson("[[1, 2], [3], \"x\"]", true);
  EXPECT_EQ(mixed.stride, 0u);
  ASSERT_EQ(mixed.items.size(), 3u);
  EXPECT_EQ(mixed.items[0].items.size(), 2u);
  EXPECT_EQ(mixed.items[1].numbers, std::vector<double>{3});
  EXPECT_EQ(mixed.items[2].text, "x");
  EXPECT_EQ(ParseJson("[[1, 2]]").items[0].items[1].number, 2);  // not packed unless asked
}

// ---- Places in polygons ----

Ring Square(double west, double south, double east, double north) {
  return {{west, south}, {east, south}, {east, north}, {west, north}};
}

Polygon Of(std::vector<Ring> rings) {
  const Bounds b = BoundsOf(rings.front());
  return {std::move(rings), b};
}

// Inside a ring or on its edge, not inside a hole, at every kind of place a ring has.
TEST(PlacesInPolygons, InsideOrOnAnEdgeAndNotInAHole) {
  // 0-10 square with a 4-6 hole, and a triangle beside it whose vertex touches the ray's line.
  const PolygonSet set(
      {Of({Square(0, 0, 10, 10), Square(4, 4, 6, 6)}), Of({{{20, 0}, {30, 5}, {20, 10}}})});
  const struct {
    LonLat place;
    bool in;
    const char* where;
  } cases[] = {
      {{2, 2}, true, "inside"},
      {{5, 5}, false, "in the hole"},
      {{4, 5}, true, "on the hole's edge"},
      {{6, 6}, true, "on the hole's corner"},
      {{0, 5}, true, "on the west edge"},
      {{10, 10}, true, "on the north-east corner"},
      {{5, 0}, true, "on the south edge"},
      {{10.000000000000002, 5}, false, "just east of the east edge"},
      {{-1, 5}, false, "west of it"},
      {{5, 10.5}, false, "north of it"},
      {{25, 2.5}, true, "on the triangle's sloping edge"},
      {{25, 2.4999999999999996}, false, "just below it, outside"},
      {{25, 5}, true, "inside the triangle"},
      {{15, 5}, false, "between the two, level with the triangle's vertex"},
      {{30, 5}, true, "on the triangle's vertex"},
      {{15, 10}, false, "level with the square's top and the triangle's corner"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(set.Contains(c.place), c.in) << c.where;
  EXPECT_EQ(set.vertices(), 11u);
}

// Rings as the AR6 file draws those that cross 180: two polygons meeting there, and a band
// round the pole from -180 to 180; a ring drawn across 180 on a map is cut into such parts.
TEST(PlacesInPolygons, Across180AsTheReferenceRegionsDrawIt) {
  const PolygonSet pacific({Of({Square(170, -10, 180, 10)}), Of({Square(-180, -10, -170, 10)})});
  for (const double lon : {175.0, 180.0, -180.0, -175.0, -170.0})
    EXPECT_TRUE(pacific.Contains({lon, 0})) << lon;
  for (const double lon : {169.0, -169.0, 0.0})
    EXPECT_FALSE(pacific.Contains({lon, 0})) << lon;
  const PolygonSet polar({Of({{{-180, -90}, {180, -90}, {180, -60}, {-180, -60}}})});
  EXPECT_TRUE(polar.Contains({0, -90}));
  EXPECT_TRUE(polar.Contains({179.9, -70}));
  EXPECT_FALSE(polar.Contains({10, -59}));

  const std::vector<Polygon> cut = WithinOneTurn(Square(170, -10, 190, 10));
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].bounds.west, 170);
  EXPECT_EQ(cut[0].bounds.east, 180);
  EXPECT_EQ(cut[1].bounds.west, -180);
  EXPECT_EQ(cut[1].bounds.east, -170);
  const PolygonSet drawn(cut);
  for (const double lon : {175.0, 180.0, -180.0, -175.0})
    EXPECT_TRUE(drawn.Contains({lon, 0}));
  EXPECT_FALSE(drawn.Contains({-165, 0}));
  // A ring drawn a turn away is the same ring.
  const std::vector<Polygon> away = WithinOneTurn(Square(-340, 40, -330, 50));
  ASSERT_EQ(away.size(), 1u);
  EXPECT_EQ(away[0].bounds.west, 20);
}

// Edges that each reach nearly every latitude (a saw of 200,000 teeth from 80 S to 80 N) and
// many small polygons (40,000 squares): indexed in room and time that grow with the edges, not
// their square, and tested as a plain count of crossings over every edge says.
TEST(PlacesInPolygons, ManyLongEdgesAndManyPolygonsAgreeWithEveryEdgeCounted) {
  Ring saw;
  constexpr int kTeeth = 200000;
  for (int i = 0; i < kTeeth; ++i)
    saw.push_back({-179 + 358.0 * i / kTeeth, i % 2 == 0 ? -80.0 : 80.0});
  saw.push_back({179, -85});
  saw.push_back({-179, -85});
  std::vector<Polygon> squares;
  for (int i = 0; i < 200; ++i)
    for (int j = 0; j < 200; ++j)
      squares.push_back(
          Of({Square(-180 + 1.8 * i, -90 + 0.9 * j, -179 + 1.8 * i, -89.5 + 0.9 * j)}));
  const std::vector<Ring> sawRings{saw};
  const PolygonSet sawSet({Of(sawRings)});
  const PolygonSet squareSet(squares);
  // Even-odd over every edge, for places on no edge.
  const auto crossings = [](const std::vector<Ring>& rings, LonLat p) {
    bool inside = false;
    for (const Ring& ring : rings) {
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const LonLat a = ring[i], b = ring[(i + 1) % ring.size()];
        if ((a.lat > p.lat) != (b.lat > p.lat) &&
            p.lon < a.lon + (b.lon - a.lon) * (p.lat - a.lat) / (b.lat - a.lat))
          inside = !inside;
      }
    }
    return inside;
  };
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  int inSaw = 0, inSquares = 0;
  for (int k = 0; k < 400; ++k) {
    const LonLat p{-180 + 360 * next(), -90 + 180 * next()};
    const bool sawIn = crossings(sawRings, p);
    EXPECT_EQ(sawSet.Contains(p), sawIn) << p.lon << " " << p.lat;
    const bool squareIn = std::ranges::any_of(
        squares, [&](const Polygon& polygon) { return crossings(polygon.rings, p); });
    EXPECT_EQ(squareSet.Contains(p), squareIn) << p.lon << " " << p.lat;
    inSaw += sawIn;
    inSquares += squareIn;
  }
  // Both sides of each were tried.
  EXPECT_GT(inSaw, 50);
  EXPECT_LT(inSaw, 350);
  EXPECT_GT(inSquares, 20);
  EXPECT_LT(inSquares, 380);
}

// The side of a line is decided exactly, where the rounded determinant cannot tell.
TEST(PlacesInPolygons, TheSideOfALineIsExact) {
  // Nearly on the line: the rounded determinant says -4.5e-13, the exact one is positive.
  EXPECT_EQ(Orientation({-62.01, 87.67}, {101.77, -28.96}, {-27.11997994875032, 62.82433484810569}),
            1);
  EXPECT_EQ(
      Orientation({-39.74, -41.11}, {-164.02, -55.03}, {-127.5271402974586, -50.94261178742053}),
      -1);
  EXPECT_EQ(Orientation({0, 0}, {3, 3}, {1, 1}), 0);
  EXPECT_EQ(Orientation({0, 0}, {1, 0}, {0.5, 1e-300}), 1);
  // A station on a meridian edge of many decimals, and one a rounding away.
  const double lon = -105.00000000000001;
  EXPECT_EQ(Orientation({lon, 40}, {lon, 50}, {lon, 45}), 0);
  EXPECT_EQ(Orientation({lon, 40}, {lon, 50}, {-105, 45}), -1);
}

}  // namespace
}  // namespace varnel
