/*
 * Builds polygon sets from GeoJSON files, either one AR6 region picked by its acronym or the
 * polygons of a file the caller names. Both ways pass through ReadFeatures, which limits the
 * vertices before parsing and reports a bad text as RequestRefused. For the AR6 file that refusal
 * is turned into Failure, so that RequestRefused is left to mean an unknown acronym. Nothing is
 * cached: each call reads and parses its file again.
 */
#include "core/geo/regions.h"

#include <algorithm>

#include "core/failure.h"
#include "core/geo/geojson.h"
#include "core/installed.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// The first value under exactly this name, as a view into the feature's own string, so the feature
// must outlive it. A missing property and an empty one look alike.
std::string_view Property(const GeoFeature& feature, std::string_view key) {
  for (const auto& [name, value] : feature.names)
    if (name == key) return value;
  return {};
}

// The features of a file read whole, refused as a polygon file is when it is none.
std::vector<GeoFeature> ReadFeatures(const std::string& path) {
  const std::string text = ReadWholeFile(path);
  // Counted before the document is built, which takes far more room than its text.
  if (CountPositions(text) > kMostVertices) {
    throw RequestRefused(Quoted(path) + " holds more than a million vertices");
  }
  try {
    return ParseGeoJson(text);
  } catch (const GeoJsonProblem& problem) {
    throw RequestRefused(Quoted(path) + " is not a GeoJSON file (" + problem.what() + ")");
  }
}

// The features of the installed AR6 regions: a file that is none is a fault of the installation,
// not of the request.
std::vector<GeoFeature> ReadReferenceFeatures(const std::string& path) {
  try {
    return ReadFeatures(path);
  } catch (const RequestRefused& e) {
    throw Failure("The AR6 regions cannot be read: " + std::string(e.what()));
  }
}

}  // namespace

std::string InstalledReferenceRegions(const std::string& programDirectory) {
  return (InstalledData(programDirectory, "regions") / kReferenceRegionsFile).string();
}

std::vector<ReferenceRegion> ReadReferenceRegions(const std::string& path) {
  const std::vector<GeoFeature> features = ReadReferenceFeatures(path);
  std::vector<ReferenceRegion> regions;
  for (const GeoFeature& feature : features) {
    const std::string_view acronym = Property(feature, "Acronym");
    if (!acronym.empty() && !feature.polygons.empty())
      regions.push_back({std::string(acronym), std::string(Property(feature, "Name"))});
  }
  if (regions.empty())
    throw Failure("The AR6 regions cannot be read: " + Quoted(path) +
                  " holds no region with an acronym");
  return regions;
}

SearchRegion ReadReferenceRegion(const std::string& path, const std::string& acronym) {
  // Only the request is trimmed and upper-cased, so " med " finds "MED"; the file's acronyms are
  // compared as they stand.
  const std::string wanted = AsciiUpper(Trimmed(acronym));
  std::vector<GeoFeature> features = ReadReferenceFeatures(path);
  for (GeoFeature& feature : features) {
    if (feature.polygons.empty() || Property(feature, "Acronym") != wanted) continue;
    return {wanted + " (" + std::string(Property(feature, "Name")) + ")",
            PolygonSet(std::move(feature.polygons)), true};
  }
  throw RequestRefused(Quoted(acronym) + " is not an AR6 region");
}

SearchRegion ReadPolygonFile(const std::string& path, const std::optional<std::string>& feature) {
  std::vector<GeoFeature> features = ReadFeatures(path);
  std::vector<Polygon> polygons;
  bool named = false;
  for (GeoFeature& f : features) {
    // A feature matches by any of three properties, case and all; with no name asked for, each
    // feature is taken.
    if (feature && Property(f, "name") != *feature && Property(f, "Name") != *feature &&
        Property(f, "Acronym") != *feature)
      continue;
    // Set even for a feature without polygons, so a name found on a mere line is refused below for
    // holding no polygon, not as unknown.
    named = true;
    // Features sharing the name are merged into one region.
    std::ranges::move(f.polygons, std::back_inserter(polygons));
  }
  if (feature && !named) {
    throw RequestRefused(Quoted(path) + " holds no feature named " + Quoted(*feature));
  }
  if (polygons.empty()) throw RequestRefused(Quoted(path) + " holds no polygon");
  return {feature ? path + " (" + *feature + ")" : path, PolygonSet(std::move(polygons))};
}

}  // namespace varnel
