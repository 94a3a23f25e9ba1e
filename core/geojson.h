#pragma once
// The land outlines a station map is drawn over: the polygons of a GeoJSON file (RFC 7946) such
// as Natural Earth's land layer.
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// Longitude and latitude in decimal degrees.
struct LonLat {
  double lon = 0;
  double lat = 0;
};

// Its bounding box, in degrees.
struct Bounds {
  double west = 0, east = 0, south = 0, north = 0;
};

// A polygon: its outer ring, then its holes; filled even-odd. Rings need not repeat their
// first position at their end.
struct LandPolygon {
  std::vector<std::vector<LonLat>> rings;
  Bounds bounds;
};

struct LandOutlines {
  std::vector<LandPolygon> polygons;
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

}  // namespace varnel
