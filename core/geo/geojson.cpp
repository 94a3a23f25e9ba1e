#include "core/geo/geojson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/failure.h"
#include "core/installed.h"
#include "core/json.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// Turns the GeoJSON objects of a document into features.
class Reader {
 public:
  explicit Reader(std::vector<GeoFeature>& out) : out_(out) {}

  // Recurses as deep as the document nests, which the parser bounds. `feature`: the Feature
  // the geometry belongs to, none at the top or in a collection of features.
  void Object(const Json& value, GeoFeature* feature = nullptr) {
    if (value.kind != Json::Kind::Object) Fail(value, "a GeoJSON object expected");
    const Json* type = value.Member("type");
    if (!type || type->kind != Json::Kind::String) Fail(value, "a GeoJSON object without a type");
    const std::string& t = type->text;
    // Features only outside geometries: none is added while a geometry holds `feature`.
    if (feature && (t == "FeatureCollection" || t == "Feature")) {
      Fail(*type, "a feature inside a geometry");
    }
    if (t == "FeatureCollection") {
      const Json* features = value.Member("features");
      if (!features || features->kind != Json::Kind::Array) {
        Fail(value, "a FeatureCollection without its features");
      }
      for (const Json& item : features->items)
        Object(item);
      return;
    }
    if (t == "Feature") {
      const Json* geometry = value.Member("geometry");
      if (!geometry) Fail(value, "a Feature without a geometry");
      GeoFeature& added = out_.emplace_back();
      if (const Json* properties = value.Member("properties");
          properties && properties->kind == Json::Kind::Object) {
        for (std::size_t i = 0; i < properties->keys.size(); ++i)
          if (properties->items[i].kind == Json::Kind::String)
            added.names.emplace_back(properties->keys[i], properties->items[i].text);
      }
      if (geometry->kind != Json::Kind::Null) Object(*geometry, &added);
      return;
    }
    if (!feature) feature = &out_.emplace_back();
    if (t == "GeometryCollection") {
      const Json* geometries = value.Member("geometries");
      if (!geometries || geometries->kind != Json::Kind::Array) {
        Fail(value, "a GeometryCollection without its geometries");
      }
      for (const Json& geometry : geometries->items)
        Object(geometry, feature);
    } else if (t == "Polygon") {
      feature->polygons.push_back(ReadPolygon(Coordinates(value), feature));
    } else if (t == "MultiPolygon") {
      for (const Json& polygon : Array(Coordinates(value), "a list of polygons").items)
        feature->polygons.push_back(ReadPolygon(polygon, feature));
    } else if (t == "LineString") {
      feature->lines.push_back(ReadLine(Coordinates(value)));
    } else if (t == "MultiLineString") {
      for (const Json& line : Array(Coordinates(value), "a list of lines").items)
        feature->lines.push_back(ReadLine(line));
    } else if (t == "Point" || t == "MultiPoint") {
      Coordinates(value);  // nothing to draw or to search in
    } else {
      Fail(*type, "an unknown GeoJSON type \"" + t + "\"");
    }
  }

 private:
  [[noreturn]] static void Fail(const Json& at, std::string what) {
    throw JsonProblem{std::move(what), at.offset};
  }

  static const Json& Coordinates(const Json& geometry) {
    const Json* coordinates = geometry.Member("coordinates");
    if (!coordinates) Fail(geometry, "a geometry without coordinates");
    return *coordinates;
  }

  static const Json& Array(const Json& value, const char* what) {
    if (value.kind != Json::Kind::Array) Fail(value, std::string(what) + " expected");
    return value;
  }

  static LonLat Position(const Json& at, double lon, double lat) {
    // Exports carry rounding at the edge of the globe (180.00000000000014).
    constexpr double kSlack = 1e-6;
    if (std::abs(lon) > 180 + kSlack) Fail(at, "a longitude beyond 180 degrees");
    if (std::abs(lat) > 90 + kSlack) Fail(at, "a latitude beyond 90 degrees");
    return {std::clamp(lon, -180.0, 180.0), std::clamp(lat, -90.0, 90.0)};
  }

  // The positions of a list, read packed (see ParseJson) or one by one.
  static Ring Positions(const Json& list, const char* what) {
    Array(list, what);
    Ring points;
    if (list.stride >= 2) {
      points.reserve(list.Rows());
      for (std::size_t r = 0; r < list.Rows(); ++r) {
        Json at;
        at.offset = list.rowOffsets[r];
        points.push_back(
            Position(at, list.numbers[r * list.stride], list.numbers[r * list.stride + 1]));
      }
      return points;
    }
    if (list.stride == 1) Fail(list, "a position of two numbers expected");
    points.reserve(list.items.size());
    for (const Json& position : list.items) {
      const Json& p = Array(position, "a position");
      if (p.stride == 1 && p.numbers.size() >= 2) {
        points.push_back(Position(p, p.numbers[0], p.numbers[1]));
        continue;
      }
      if (p.items.size() < 2 || !std::all_of(p.items.begin(), p.items.end(), [](const Json& n) {
            return n.kind == Json::Kind::Number;
          })) {
        Fail(position, "a position of two numbers expected");
      }
      points.push_back(Position(p.items[0], p.items[0].number, p.items[1].number));
    }
    return points;
  }

  // RFC 7946 asks a ring that crosses the 180th meridian to be cut there; one that steps more
  // than half round the world from one position to the next was not, and is refused rather than
  // read as the ring the other way round the world its positions draw in the plane. A step along
  // a pole (Natural Earth's Antarctica, 180 to -180 at 90 S) crosses nothing.
  static void CheckCut(const Json& ring, const Ring& points, const GeoFeature* feature) {
    // The step back to the first position too, where the ring does not repeat it.
    for (std::size_t i = 1; i <= points.size(); ++i) {
      const LonLat a = points[i - 1], b = points[i % points.size()];
      if (std::abs(b.lon - a.lon) <= 180 || (a.lat == b.lat && std::abs(a.lat) == 90)) continue;
      const std::size_t k = std::min(i, points.size() - 1);
      Json at;
      at.offset = ring.stride >= 2 ? ring.rowOffsets[k] : ring.items[k].offset;
      std::string what = "a ring";
      if (feature) {
        for (const auto& [key, name] : feature->names) {
          if (key == "name" || key == "Name" || key == "Acronym") {
            what += " of the feature " + Quoted(name);
            break;
          }
        }
      }
      char step[64];
      std::snprintf(step, sizeof step, ", from %.10g to %.10g,", a.lon, b.lon);
      Fail(at, what + " crossing the 180th meridian without being cut there" + step);
    }
  }

  static Polygon ReadPolygon(const Json& value, const GeoFeature* feature) {
    Polygon polygon;
    for (const Json& ring : Array(value, "a list of rings").items) {
      Ring points = Positions(ring, "a ring of positions");
      if (points.size() < 4) Fail(ring, "a ring of fewer than four positions");
      CheckCut(ring, points, feature);
      if (points.front().lon == points.back().lon && points.front().lat == points.back().lat) {
        points.pop_back();
      }
      polygon.rings.push_back(std::move(points));
    }
    if (polygon.rings.empty()) Fail(value, "a polygon without rings");
    polygon.bounds = BoundsOf(polygon.rings.front());
    return polygon;
  }

  static GeoLine ReadLine(const Json& value) {
    GeoLine line{Positions(value, "a line of positions"), {}};
    if (line.points.size() < 2) Fail(value, "a line of fewer than two positions");
    line.bounds = BoundsOf(line.points);
    return line;
  }

  std::vector<GeoFeature>& out_;
};

// Reads a layer of the map whole; the failures of its reading and parsing say which layer.
template <class Take>
auto ReadLayer(const std::string& path, const std::string& what, Take take) {
  const std::string intro = "The " + what + " in " + Quoted(path) + " cannot be read: ";
  std::string text;
  try {
    text = ReadWholeFile(path);
  } catch (const IoFailure& e) {
    throw IoFailure(intro + e.what(), e.error(), e.operation(), e.path());
  }
  try {
    return take(ParseGeoJson(text));
  } catch (const GeoJsonProblem& problem) {
    throw Failure(intro + problem.what());
  }
}

LandOutlines PolygonsOf(std::vector<GeoFeature> features) {
  LandOutlines out;
  for (GeoFeature& feature : features) {
    for (Polygon& polygon : feature.polygons) {
      for (const Ring& ring : polygon.rings)
        out.points += ring.size();
      out.polygons.push_back(std::move(polygon));
    }
  }
  if (out.polygons.empty()) throw GeoJsonProblem("it holds no polygons");
  return out;
}

}  // namespace

std::vector<GeoFeature> ParseGeoJson(std::string_view text) {
  std::vector<GeoFeature> features;
  try {
    const Json document = ParseJson(text, /*packNumbers=*/true);
    Reader(features).Object(document);
  } catch (const JsonProblem& problem) {
    throw GeoJsonProblem(problem.what + " at " + JsonPlace(text, problem.offset));
  }
  return features;
}

std::size_t CountPositions(std::string_view text) {
  // A position is a '[' whose first item is a number; strings are passed over whole.
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c != '[') continue;
    std::size_t next = i + 1;
    while (next < text.size() &&
           (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
      ++next;
    if (next < text.size() && (text[next] == '-' || (text[next] >= '0' && text[next] <= '9')))
      ++count;
  }
  return count;
}

LandOutlines ParseLandOutlines(std::string_view text, const std::string& name) {
  try {
    return PolygonsOf(ParseGeoJson(text));
  } catch (const GeoJsonProblem& problem) {
    throw Failure("The land outlines in " + Quoted(name) + " cannot be read: " + problem.what());
  }
}

LandOutlines ReadLandOutlines(const std::string& path) {
  return ReadLayer(path, "land outlines", PolygonsOf);
}

std::vector<GeoLine> ReadBorderLines(const std::string& path) {
  return ReadLayer(path, "borders", [](std::vector<GeoFeature> features) {
    std::vector<GeoLine> lines;
    for (GeoFeature& feature : features)
      for (GeoLine& line : feature.lines)
        lines.push_back(std::move(line));
    if (lines.empty()) throw GeoJsonProblem("it holds no lines");
    return lines;
  });
}

std::string PolygonFeature(const std::vector<Polygon>& polygons, std::string_view name) {
  std::string out = "{\"type\": \"Feature\", \"properties\": {\"name\": ";
  AppendJsonString(out, name);
  out += "}, \"geometry\": {\"type\": \"MultiPolygon\", \"coordinates\": [";
  char number[32];
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    out += k == 0 ? "\n  [" : ",\n  [";
    for (std::size_t r = 0; r < polygons[k].rings.size(); ++r) {
      const Ring& ring = polygons[k].rings[r];
      out += r == 0 ? "[" : ", [";
      const auto add = [&](LonLat p) {
        std::snprintf(number, sizeof number, "[%.6f, %.6f]", p.lon, p.lat);
        if (out.back() != '[') out += ", ";
        out += number;
      };
      for (std::size_t i = 0; i <= ring.size(); ++i) {
        const LonLat& p = ring[i % ring.size()];  // closed: the first position again
        // An edge drawn more than half round the world is halved, the same line in the plane,
        // so that the file is not refused as a ring never cut at 180.
        if (const LonLat& before = ring[(i + ring.size() - 1) % ring.size()];
            i > 0 && std::abs(p.lon - before.lon) > 180) {
          add({(p.lon + before.lon) / 2, (p.lat + before.lat) / 2});
        }
        add(p);
      }
      out += "]";
    }
    out += "]";
  }
  out += "\n]}}\n";
  return out;
}

MapLayerFiles MapLayerFiles::Installed(const std::string& programDirectory) {
  const std::filesystem::path maps = InstalledData(programDirectory, "maps");
  return {(maps / kLandOutlineFile).string(), (maps / kFineLandOutlineFile).string(),
          (maps / kBorderFile).string(), (maps / kFineBorderFile).string()};
}

}  // namespace varnel
