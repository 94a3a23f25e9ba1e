// Reads the fuzzed bytes as land outlines: a file is refused with the reader's message or gives
// polygons on the globe, a region of them answers for any place, and the figure drawn over them,
// coloured and outlined, is whole.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/geo/geojson.h"
#include "core/geo/polygon.h"
#include "core/map/figure.h"
#include "fuzz_support.h"

namespace {

using varnel::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  varnel::LandOutlines land;
  try {
    land = varnel::ParseLandOutlines(text, "land.geojson");
  } catch (const varnel::Failure& failure) {
    const std::string message = failure.what();
    Check(message.starts_with("The land outlines in \"land.geojson\" cannot be read: "),
          "a refusal says what it refuses");
    return 0;
  }
  Check(!land.polygons.empty(), "outlines read hold a polygon");
  std::size_t points = 0;
  for (const varnel::Polygon& polygon : land.polygons) {
    Check(!polygon.rings.empty(), "a polygon has its outer ring");
    for (const auto& ring : polygon.rings) {
      Check(ring.size() >= 3, "a ring has three corners at least");
      points += ring.size();
      for (const varnel::LonLat& p : ring) {
        Check(p.lon >= -180 && p.lon <= 180 && p.lat >= -90 && p.lat <= 90, "on the globe");
      }
    }
    const varnel::Bounds& b = polygon.bounds;
    Check(b.west <= b.east && b.south <= b.north, "bounds in order");
  }
  Check(points == land.points, "the points counted");
  // As a region: every place lies in it or not, and a place on a vertex lies in it.
  const varnel::PolygonSet region(land.polygons);
  for (const varnel::LonLat place : {varnel::LonLat{0, 0}, varnel::LonLat{180, 90},
                                     varnel::LonLat{-180, -90}, varnel::LonLat{12.5, -33.25}})
    static_cast<void>(region.Contains(place));
  Check(region.Contains(land.polygons.front().rings.front().front()), "a vertex is on an edge");
  // The figure over them, in a frame across 180, coloured and outlined: one document, ended.
  const std::vector<varnel::MapStation> stations(2);
  const std::vector<std::uint8_t> selected = {1, 0};
  const std::vector<double> values = {1, std::nan("")};
  varnel::MapFigure figure;
  figure.stations = stations;
  figure.selected = selected;
  figure.values = values;
  figure.scale = {0, 1, "Years with data"};
  figure.land = &land;
  figure.polygons = land.polygons;
  figure.frame = {170, 200, -20, 40};
  const std::string svg = varnel::MapSvg(figure);
  Check(svg.ends_with("</svg>\n"), "the figure is whole");
  return 0;
}
