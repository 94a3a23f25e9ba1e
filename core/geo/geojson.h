#pragma once
// The land outlines a station map is drawn over: the polygons of a GeoJSON file (RFC 7946) such
// as Natural Earth's land layer.
#include <string>
#include <string_view>
#include <vector>

#include "core/geo/polygon.h"

namespace varnel {

struct LandOutlines {
  std::vector<Polygon> polygons;
  std::size_t points = 0;
};

// The Polygon and MultiPolygon geometries of a FeatureCollection, a Feature or a geometry;
// other geometries are passed over. Raises Failure for text that is no such GeoJSON (bad
// syntax, a coordinate that is no number or lies off the globe, a ring of fewer than four
// positions, nothing to draw): "The land outlines in "NAME" cannot be read: WHAT at line L,
// column C". `name` names the source in the message.
LandOutlines ParseLandOutlines(std::string_view text, const std::string& name);

// The same for a file, read whole; a file that cannot be read raises IoFailure.
LandOutlines ReadLandOutlines(const std::string& path);

// The Natural Earth land outlines installed with the program (share/varnel/maps).
inline constexpr std::string_view kLandOutlineFile = "ne_110m_land.geojson";

// The outlines installed beside a program in `programDirectory` (its bin/), in an installed tree
// and in the build tree alike.
std::string LandOutlinePath(const std::string& programDirectory);

}  // namespace varnel
