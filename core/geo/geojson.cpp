#include "core/geo/geojson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include "core/failure.h"
#include "core/json.h"

namespace varnel {
namespace {

// Turns the GeoJSON objects of a document into polygons.
class Reader {
 public:
  explicit Reader(LandOutlines& out) : out_(out) {}

  // Recurses as deep as the document nests, which the parser bounds.
  void Object(const Json& value) {
    if (value.kind != Json::Kind::Object) Fail(value, "a GeoJSON object expected");
    const Json* type = value.Member("type");
    if (!type || type->kind != Json::Kind::String) Fail(value, "a GeoJSON object without a type");
    const std::string& t = type->text;
    if (t == "FeatureCollection") {
      const Json* features = value.Member("features");
      if (!features || features->kind != Json::Kind::Array) {
        Fail(value, "a FeatureCollection without its features");
      }
      for (const Json& feature : features->items)
        Object(feature);
    } else if (t == "Feature") {
      const Json* geometry = value.Member("geometry");
      if (!geometry) Fail(value, "a Feature without a geometry");
      if (geometry->kind != Json::Kind::Null) Object(*geometry);
    } else if (t == "GeometryCollection") {
      const Json* geometries = value.Member("geometries");
      if (!geometries || geometries->kind != Json::Kind::Array) {
        Fail(value, "a GeometryCollection without its geometries");
      }
      for (const Json& geometry : geometries->items)
        Object(geometry);
    } else if (t == "Polygon" || t == "MultiPolygon") {
      const Json& coordinates = Coordinates(value);
      if (t == "Polygon") {
        ReadPolygon(coordinates);
      } else {
        for (const Json& polygon : Array(coordinates, "a list of polygons").items)
          ReadPolygon(polygon);
      }
    } else if (t == "Point" || t == "MultiPoint" || t == "LineString" || t == "MultiLineString") {
      Coordinates(value);  // no land to fill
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

  void ReadPolygon(const Json& value) {
    Polygon polygon;
    for (const Json& ring : Array(value, "a list of rings").items) {
      std::vector<LonLat> points;
      for (const Json& position : Array(ring, "a ring of positions").items) {
        const auto& numbers = Array(position, "a position").items;
        if (numbers.size() < 2 || !std::all_of(numbers.begin(), numbers.end(), [](const Json& n) {
              return n.kind == Json::Kind::Number;
            })) {
          Fail(position, "a position of two numbers expected");
        }
        // Exports carry rounding at the edge of the globe (180.00000000000014).
        constexpr double kSlack = 1e-6;
        const double lon = numbers[0].number, lat = numbers[1].number;
        if (std::abs(lon) > 180 + kSlack) Fail(numbers[0], "a longitude beyond 180 degrees");
        if (std::abs(lat) > 90 + kSlack) Fail(numbers[1], "a latitude beyond 90 degrees");
        points.push_back({std::clamp(lon, -180.0, 180.0), std::clamp(lat, -90.0, 90.0)});
      }
      if (points.size() < 4) Fail(ring, "a ring of fewer than four positions");
      if (points.front().lon == points.back().lon && points.front().lat == points.back().lat) {
        points.pop_back();
      }
      polygon.rings.push_back(std::move(points));
    }
    if (polygon.rings.empty()) Fail(value, "a polygon without rings");
    polygon.bounds = BoundsOf(polygon.rings.front());
    for (const auto& ring : polygon.rings)
      out_.points += ring.size();
    out_.polygons.push_back(std::move(polygon));
  }

  LandOutlines& out_;
};

std::string Intro(const std::string& name) {
  return "The land outlines in " + Quoted(name) + " cannot be read: ";
}

}  // namespace

LandOutlines ParseLandOutlines(std::string_view text, const std::string& name) {
  LandOutlines out;
  try {
    const Json document = ParseJson(text);
    Reader(out).Object(document);
  } catch (const JsonProblem& problem) {
    throw Failure(Intro(name) + problem.what + " at " + JsonPlace(text, problem.offset));
  }
  if (out.polygons.empty()) throw Failure(Intro(name) + "it holds no polygons");
  return out;
}

LandOutlines ReadLandOutlines(const std::string& path) {
  const auto failed = [&path](int error, const char* operation) {
    return IoFailure(Intro(path) + IoMessage(error), error, operation, path);
  };
  // Only a regular file: a pipe or a device may never end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw failed(errno, "open");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw failed(EACCES, "open");
  }
  std::string text;
  char block[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw failed(error, "read");
    }
    if (n == 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ParseLandOutlines(text, path);
}

std::string LandOutlinePath(const std::string& programDirectory) {
  return (std::filesystem::path(programDirectory) / ".." / "share" / "varnel" / "maps" /
          kLandOutlineFile)
      .lexically_normal()
      .string();
}

}  // namespace varnel
