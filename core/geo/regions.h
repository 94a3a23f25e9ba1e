#pragma once
// The regions a search by region chooses stations in: the IPCC AR6 reference regions installed
// with the program, or the polygons of a GeoJSON file of the user's own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geo/polygon.h"

namespace varnel {

// A region and what its criteria call it: "MED (Mediterranean)", the file as typed, or
// "FILE (FEATURE)".
struct SearchRegion {
  std::string label;
  PolygonSet area;
  bool reference = false;  // an AR6 reference region, whose licence asks to be credited
};

// The AR6 reference regions (Iturbide et al., 2020; version 4, 58 regions), installed in
// share/varnel/regions.
inline constexpr std::string_view kReferenceRegionsFile = "IPCC-WGI-reference-regions-v4.geojson";

// That file beside the program (`programDirectory` its bin/).
std::string InstalledReferenceRegions(const std::string& programDirectory);

// What a map or figure of them says, as their licence (CC BY 4.0) asks.
inline constexpr std::string_view kReferenceRegionsCredit =
    "AR6 regions: Iturbide et al. (2020), CC BY 4.0";

// A region of that file as the window and the completion offer it.
struct ReferenceRegion {
  std::string acronym;  // "MED"
  std::string name;     // "Mediterranean"
};

// More than a polygon file may hold: its test would no longer be quick.
inline constexpr std::size_t kMostVertices = 1'000'000;

// The regions of the file, in its order. A file that cannot be read raises IoFailure, one that
// is no file of such regions Failure.
std::vector<ReferenceRegion> ReadReferenceRegions(const std::string& path);

// The reference region whose acronym is `acronym` (blanks around it and case aside); raises
// RequestRefused `"X" is not an AR6 region` where none is.
SearchRegion ReadReferenceRegion(const std::string& path, const std::string& acronym);

// Every polygon of a GeoJSON file (a Polygon, MultiPolygon, Feature or FeatureCollection), or
// with `feature` those of the features whose name, Name or Acronym property equals it, taken
// together. `path` is the file as typed. Raises RequestRefused for a file that is no GeoJSON
// (`"FILE" is not a GeoJSON file (WHY)`), holds more than a million vertices, no feature of the
// name, or no polygon; a file that cannot be read raises IoFailure.
SearchRegion ReadPolygonFile(const std::string& path, const std::optional<std::string>& feature);

}  // namespace varnel
