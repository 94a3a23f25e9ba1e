#include "support/testing.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace varnel::testing {

void TempDirTest::SetUp() {
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() /
         ("varnel-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
}

void TempDirTest::TearDown() {
  std::error_code ec;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir_, ec);
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view end) {
  std::string s;
  for (const std::string& line : lines) {
    s += line;
    s += end;
  }
  return s;
}

std::filesystem::path SourceDir() {
  return VARNEL_SOURCE_DIR;
}

std::filesystem::path RealDataDir() {
  return SourceDir() / "tests" / "data" / "real";
}

std::string Comparable(const std::string& record) {
  std::string out = record;
  for (const std::string_view key : {"\"started\": \"", "\"finished\": \"",
                                     "\"working_directory\": \"", "\"output_directory\": \""}) {
    const std::size_t at = out.find(key);
    if (at == std::string::npos) continue;
    const std::size_t from = at + key.size(), end = out.find('"', from);
    if (end != std::string::npos) out.erase(from, end - from);
  }
  return out;
}

std::map<std::string, FileState> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, FileState> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    files[entry.path().filename().string()] = {
        ReadBytes(entry.path()), entry.status().permissions(), entry.last_write_time()};
  }
  return files;
}

void Age(const std::filesystem::path& dir, const std::filesystem::path& file) {
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) std::filesystem::last_write_time(entry.path(), old);
  std::filesystem::permissions(file, std::filesystem::perms(0600));
}

namespace {

// The value of the attribute `name` of the first element of `svg` that holds `marker`.
std::string AttributeNear(std::string_view svg, std::string_view marker, std::string_view name) {
  const std::size_t at = svg.find(marker);
  if (at == std::string_view::npos) return {};
  const std::size_t begin = svg.rfind('<', at), end = svg.find('>', at);
  const std::string_view element = svg.substr(begin, end - begin);
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t from = element.find(key);
  if (from == std::string_view::npos) return {};
  const std::size_t value = from + key.size();
  return std::string(element.substr(value, element.find('"', value) - value));
}

}  // namespace

PolygonSet FigureLand(std::string_view svg) {
  const double west = std::stod(AttributeNear(svg, "class=\"map\"", "data-west"));
  const double east = std::stod(AttributeNear(svg, "class=\"map\"", "data-east"));
  const double north = std::stod(AttributeNear(svg, "class=\"map\"", "data-north"));
  const double scale = std::stod(AttributeNear(svg, "class=\"sea\"", "width")) / (east - west);
  std::vector<Polygon> polygons;
  const std::size_t begin = svg.find("<g class=\"land\"");
  if (begin == std::string_view::npos) return PolygonSet();
  const std::string_view land = svg.substr(begin, svg.find("</g>", begin) - begin);
  for (std::size_t at = land.find(" d=\""); at != std::string_view::npos;
       at = land.find(" d=\"", at + 1)) {
    const std::size_t from = at + 4;
    const std::string path(land.substr(from, land.find('"', from) - from));
    Polygon& polygon = polygons.emplace_back();
    const char* p = path.c_str();
    while (*p) {
      const char command = *p++;
      if (command == 'Z') continue;
      char* end = nullptr;
      const double x = std::strtod(p, &end);
      const double y = std::strtod(end, &end);
      p = end;
      if (command == 'M') polygon.rings.emplace_back();
      polygon.rings.back().push_back({west + x / scale, north - y / scale});
    }
    polygon.bounds = BoundsOf(polygon.rings.front());
  }
  return PolygonSet(std::move(polygons));
}

}  // namespace varnel::testing
