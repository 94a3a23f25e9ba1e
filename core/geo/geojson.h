#pragma once
// GeoJSON (RFC 7946) as the program reads it: the land outlines and country borders a station map
// is drawn over (Natural Earth's layers), and the features of a file of regions.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/geo/polygon.h"

namespace varnel {

// A line of positions, such as a border, with its bounds.
struct GeoLine {
  Ring points;
  Bounds bounds;
};

// What a GeoJSON object holds: one Feature, or a geometry outside any Feature.
struct GeoFeature {
  std::vector<Polygon> polygons;  // of its Polygons and MultiPolygons
  std::vector<GeoLine> lines;     // of its LineStrings and MultiLineStrings
  // Its properties whose values are strings, by name, in the file's order.
  std::vector<std::pair<std::string, std::string>> names;
};

// What is wrong with a GeoJSON text: "a ring of fewer than four positions at line 3, column 9".
class GeoJsonProblem : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The features of a FeatureCollection, a Feature or a geometry, in the file's order; points are
// passed over. Raises GeoJsonProblem for text that is no such GeoJSON: bad syntax, a coordinate
// that is no number or lies off the globe, a ring of fewer than four positions.
std::vector<GeoFeature> ParseGeoJson(std::string_view text);

// The positions the text holds, counted without reading it as JSON: a bound on what ParseGeoJson
// would build, known before it builds it.
std::size_t CountPositions(std::string_view text);

struct LandOutlines {
  std::vector<Polygon> polygons;
  std::size_t points = 0;
};

// The polygons of every feature, raising Failure for a text ParseGeoJson refuses or one that
// holds none: "The land outlines in "NAME" cannot be read: WHAT at line L, column C". `name`
// names the source in the message.
LandOutlines ParseLandOutlines(std::string_view text, const std::string& name);

// The same for a file, read whole; a file that cannot be read raises IoFailure.
LandOutlines ReadLandOutlines(const std::string& path);

// The lines of every feature of a file, such as Natural Earth's country borders; raises as
// ReadLandOutlines does ("The borders in ...").
std::vector<GeoLine> ReadBorderLines(const std::string& path);

// A Feature of `polygons` named `name`, as a GeoJSON document: rings closed, longitudes and
// latitudes in six decimals (a tenth of a metre).
std::string PolygonFeature(const std::vector<Polygon>& polygons, std::string_view name);

// The Natural Earth layers installed with the program (share/varnel/maps): the land and the
// country borders at two scales, the finer for views zoomed in past the coarser one's detail.
inline constexpr std::string_view kLandOutlineFile = "ne_110m_land.geojson";
inline constexpr std::string_view kFineLandOutlineFile = "ne_50m_land.geojson";
inline constexpr std::string_view kFineBorderFile = "ne_50m_admin_0_boundary_lines_land.geojson";
inline constexpr std::string_view kBorderFile = "ne_110m_admin_0_boundary_lines_land.geojson";

// The coarse land outlines installed beside a program in `programDirectory` (its bin/).
std::string LandOutlinePath(const std::string& programDirectory);

}  // namespace varnel
