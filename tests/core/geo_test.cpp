// The geometry the searches and the station map share: distances, the projection and its wrap
// at 180 degrees, the frame of a figure.
#include <vector>

#include <gtest/gtest.h>

#include "core/geo/coordinates.h"
#include "core/geo/projection.h"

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

}  // namespace
}  // namespace varnel
