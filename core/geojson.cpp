/*
 * Turns GeoJSON text into polygons in two passes: a recursive-descent parser builds a tree of JSON
 * values, then a reader walks the tree by GeoJSON type and appends each polygon to the result.
 * Both passes report trouble by throwing a Problem with a byte offset, which ParseLandOutlines
 * turns into a Failure with line and column, so no Problem leaves the file. Reading from disk adds
 * just the loading of the whole text before that same path.
 */
#include "core/geojson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "core/failure.h"

namespace varnel {
namespace {

// A JSON value, with where it begins for messages.
struct Json {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  double number = 0;
  std::string text;
  std::vector<Json> items;        // of an array; of an object, its members' values
  std::vector<std::string> keys;  // of an object, its members' names
  // Kept for each value, so that the reader can still point into the text once parsing is over.
  std::size_t offset = 0;

  // Of members with the same name the first one wins. The pointer refers into this value and is
  // good only while the value lives unchanged.
  const Json* Member(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &items[i];
    return nullptr;
  }
};

// What the message says after "cannot be read: ", and where.
struct Problem {
  std::string what;
  std::size_t offset;
};

// Walks the text once with a single position, at_. Each method starts at the position where the
// last one stopped and leaves it just past what it consumed, so the order of calls is the grammar.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Json Document() {
    // The outermost value has depth 0, and each array or object adds 1 for what it holds. Depth 64
    // is still accepted and 65 is refused.
    Json value = Value(0);
    Blanks();
    if (at_ < text_.size()) Fail("text after the end of the document");
    return value;
  }

 private:
  // Deeper than any GeoJSON goes; a bound keeps a hostile file from exhausting the stack.
  static constexpr int kMaxDepth = 64;

  // Reports the current position. A caller that wants to point elsewhere moves at_ first, as
  // Number does to name the start of a bad number.
  [[noreturn]] void Fail(std::string what) const { throw Problem{std::move(what), at_}; }

  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  void Expect(char c) {
    Blanks();
    if (at_ >= text_.size() || text_[at_] != c) Fail(std::string("'") + c + "' expected");
    ++at_;
  }

  Json Value(int depth) {
    Blanks();
    if (at_ >= text_.size()) Fail("the text ends too early");
    if (depth > kMaxDepth) Fail("values nested too deep");
    Json value;
    value.offset = at_;
    const char c = text_[at_];
    if (c == '{') {
      value.kind = Json::Kind::Object;
      ++at_;
      Blanks();
      // The empty object is settled before the loop, because the loop demands a member on each
      // turn. That also refuses a trailing comma: in {"a":1,} the closing brace stands where a
      // name must begin.
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        return value;
      }
      while (true) {
        Blanks();
        if (at_ >= text_.size() || text_[at_] != '"') Fail("a member name expected");
        std::string key = String();
        Expect(':');
        // keys and items grow together, so that index i means the same member in both, which
        // Member relies on.
        value.keys.push_back(std::move(key));
        value.items.push_back(Value(depth + 1));
        Blanks();
        if (at_ < text_.size() && text_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ >= text_.size() || text_[at_] != '}') Fail("',' or '}' expected");
        ++at_;
        return value;
      }
    }
    if (c == '[') {
      value.kind = Json::Kind::Array;
      ++at_;
      Blanks();
      // As with objects, emptiness is settled first. In [1,] the bracket after the comma reaches
      // Number, which reports that a value is expected.
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return value;
      }
      while (true) {
        value.items.push_back(Value(depth + 1));
        Blanks();
        if (at_ < text_.size() && text_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ >= text_.size() || text_[at_] != ']') Fail("',' or ']' expected");
        ++at_;
        return value;
      }
    }
    if (c == '"') {
      value.kind = Json::Kind::String;
      value.text = String();
      return value;
    }
    // Just the prefix is compared. In truex the word true is taken, and the x then fails in
    // whoever looks for a comma, a closing bracket or the end. A Boolean keeps its kind but not
    // which of the two words it was.
    for (const auto& [word, kind] : {std::pair{std::string_view("true"), Json::Kind::Boolean},
                                     std::pair{std::string_view("false"), Json::Kind::Boolean},
                                     std::pair{std::string_view("null"), Json::Kind::Null}}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        value.kind = kind;
        return value;
      }
    }
    // Whatever matched nothing above is tried as a number, so stray characters fail there with "a
    // value expected".
    value.kind = Json::Kind::Number;
    value.number = Number();
    return value;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, as JSON writes numbers.
  double Number() {
    const std::size_t begin = at_;
    // Moves past a run of digits and tells whether there was at least one.
    const auto digits = [this] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
        ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const bool zero = at_ < text_.size() && text_[at_] == '0';
    if (!digits()) Fail("a value expected");
    // A first digit of 0 must stand alone. 0.5 and -0 pass, with lengths 1 and 2 at this point,
    // while 01 has length 2 and -01 length 3, and both are refused.
    if (zero && at_ - begin > (text_[begin] == '-' ? 2u : 1u)) {
      at_ = begin;
      Fail("a number with a leading zero");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) Fail("digits expected after '.'");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) Fail("digits expected in an exponent");
    }
    double number = 0;
    // The shape has been checked by now, so conversion must use up exactly the scanned characters.
    // What can still fail is the size, as with 1e999.
    const auto [end, error] = std::from_chars(text_.data() + begin, text_.data() + at_, number);
    if (error != std::errc() || end != text_.data() + at_ || !std::isfinite(number)) {
      at_ = begin;
      Fail("a number out of range");
    }
    return number;
  }

  // Must be called with at_ on the opening quote, which it skips unchecked. It returns the text
  // with its escapes resolved and leaves at_ past the closing quote.
  std::string String() {
    ++at_;  // the opening quote
    std::string out;
    while (true) {
      if (at_ >= text_.size()) Fail("a string without its closing '\"'");
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return out;
      }
      // The cast keeps the bytes of UTF-8 characters, negative where char is signed, from being
      // taken for control characters. They are copied as they are.
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
      if (c != '\\') {
        out += c;
        ++at_;
        continue;
      }
      ++at_;
      if (at_ >= text_.size()) Fail("a string without its closing '\"'");
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          // Names and types are ASCII: an escaped character only has to be passed over whole.
          if (at_ + 4 > text_.size() ||
              !std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(at_),
                           text_.begin() + static_cast<std::ptrdiff_t>(at_ + 4),
                           [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); })) {
            Fail("four hexadecimal digits expected after \\u");
          }
          // Each escape leaves one question mark whatever its digits, so a character written as a
          // surrogate pair leaves two.
          at_ += 4;
          out += '?';
          break;
        }
        default:
          // Steps back onto the letter after the backslash, so that the message points at it.
          --at_;
          Fail("an unknown escape in a string");
      }
    }
  }

  // A view, not a copy: the caller's text must outlive the parser.
  std::string_view text_;
  std::size_t at_ = 0;
};

// Turns the GeoJSON objects of a document into polygons.
class Reader {
 public:
  // Polygons go straight into the caller's outlines, which must outlive the reader. After a
  // Problem they may hold the polygons that came before it.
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
      // A null geometry is a feature without a place and is passed over.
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
        Polygon(coordinates);
      } else {
        for (const Json& polygon : Array(coordinates, "a list of polygons").items)
          Polygon(polygon);
      }
    } else if (t == "Point" || t == "MultiPoint" || t == "LineString" || t == "MultiLineString") {
      // Asks just that coordinates are present; their contents are not checked.
      Coordinates(value);  // no land to fill
    } else {
      // Points at the type's own text rather than at the start of the object.
      Fail(*type, "an unknown GeoJSON type \"" + t + "\"");
    }
  }

 private:
  [[noreturn]] static void Fail(const Json& at, std::string what) {
    throw Problem{std::move(what), at.offset};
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

  // Collects and checks all rings in a local polygon and hands it over last, so that a bad
  // position leaves no half-filled polygon in the outlines.
  void Polygon(const Json& value) {
    LandPolygon polygon;
    for (const Json& ring : Array(value, "a list of rings").items) {
      std::vector<LonLat> points;
      for (const Json& position : Array(ring, "a ring of positions").items) {
        const auto& numbers = Array(position, "a position").items;
        // Every entry must be a number, a third one such as a height included, though just the
        // first two are used.
        if (numbers.size() < 2 || !std::all_of(numbers.begin(), numbers.end(), [](const Json& n) {
              return n.kind == Json::Kind::Number;
            })) {
          Fail(position, "a position of two numbers expected");
        }
        // Exports carry rounding at the edge of the globe (180.00000000000014).
        constexpr double kSlack = 1e-6;
        const double lon = numbers[0].number, lat = numbers[1].number;
        // A longitude of 180.00000000000014 passes here and is clamped to 180 below, while 180.1
        // is refused.
        if (std::abs(lon) > 180 + kSlack) Fail(numbers[0], "a longitude beyond 180 degrees");
        if (std::abs(lat) > 90 + kSlack) Fail(numbers[1], "a latitude beyond 90 degrees");
        points.push_back({std::clamp(lon, -180.0, 180.0), std::clamp(lat, -90.0, 90.0)});
      }
      // Counted with the closing position still in place: a triangle has four, the last repeating
      // the first.
      if (points.size() < 4) Fail(ring, "a ring of fewer than four positions");
      // Compared after clamping, so ends at 180 and 180.00000000000014 with equal latitudes count
      // as closed. Dropping the repeat leaves a triangle with three points.
      if (points.front().lon == points.back().lon && points.front().lat == points.back().lat) {
        points.pop_back();
      }
      polygon.rings.push_back(std::move(points));
    }
    if (polygon.rings.empty()) Fail(value, "a polygon without rings");
    Bounds& b = polygon.bounds;
    // Starts inside out, with west at the far east and south at the far north, so that the first
    // point replaces all four. The outer ring alone is measured.
    b = {180, -180, 90, -90};
    for (const LonLat& p : polygon.rings.front()) {
      b.west = std::min(b.west, p.lon);
      b.east = std::max(b.east, p.lon);
      b.south = std::min(b.south, p.lat);
      b.north = std::max(b.north, p.lat);
    }
    for (const auto& ring : polygon.rings)
      out_.points += ring.size();
    out_.polygons.push_back(std::move(polygon));
  }

  LandOutlines& out_;
};

// "line L, column C" of a byte offset, counting from 1.
std::string Place(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t line = 1 + std::count(text.begin(), text.begin() + offset, '\n');
  const std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const std::size_t column =
      offset - (lineStart == std::string_view::npos || offset == 0 ? 0 : lineStart + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string Intro(const std::string& name) {
  return "The land outlines in " + Quoted(name) + " cannot be read: ";
}

}  // namespace

LandOutlines ParseLandOutlines(std::string_view text, const std::string& name) {
  LandOutlines out;
  try {
    const Json document = Parser(text).Document();
    Reader(out).Object(document);
  } catch (const Problem& problem) {
    throw Failure(Intro(name) + problem.what + " at " + Place(text, problem.offset));
  }
  // Valid GeoJSON that holds just points or lines ends here, with no position to name.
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
  // O_NONBLOCK lets the open of a pipe return without waiting for a writer, so that it can be
  // refused here. Checking the descriptor rather than the path makes sure that the file examined
  // is the one read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw failed(EACCES, "open");
  }
  std::string text;
  char block[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, block, sizeof block);
    // A read broken off by a signal before any data came is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may change errno.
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

}  // namespace varnel
