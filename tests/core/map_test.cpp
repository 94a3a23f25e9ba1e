// The station map's core: the projection and its wrap at 180 degrees, the box it selects with,
// the name finder, the frame of a figure, the land outlines, and varnel-cli --map.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/choose.h"
#include "core/failure.h"
#include "core/geo/regions.h"
#include "core/map/figure.h"
#include "core/map/records.h"
#include "core/settingsfile.h"
#include "ghcn2/ghcn2.h"
#include "ghcn4/ghcn4.h"
#include "support/cli.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// ---- A small XML reader: the figure must be well-formed XML for any tool to read it. ----

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // its character data, entities resolved
  std::string Attribute(const std::string& key) const {
    const auto at = attributes.find(key);
    return at == attributes.end() ? std::string() : at->second;
  }
};

// Every element of a document in document order; `error` says what is not well-formed.
std::vector<XmlElement> ParseXml(std::string_view doc, std::string& error) {
  std::vector<XmlElement> elements;
  std::vector<std::size_t> open;  // indices of the elements not yet closed
  std::size_t at = 0;
  int roots = 0;
  const auto fail = [&](const std::string& what) {
    if (error.empty()) error = what + " at byte " + std::to_string(at);
    return elements;
  };
  const auto isName = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
           c == '.';
  };
  // Character data with its entities resolved; false on a bare '<' or an unknown entity.
  const auto decode = [](std::string_view raw, std::string& out) {
    static const std::map<std::string, char> kEntities = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '<') return false;
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const std::size_t end = raw.find(';', i);
      if (end == std::string_view::npos) return false;
      const auto entity = kEntities.find(std::string(raw.substr(i + 1, end - i - 1)));
      if (entity == kEntities.end()) return false;
      out += entity->second;
      i = end;
    }
    return true;
  };
  if (doc.starts_with("<?xml")) {
    at = doc.find("?>");
    if (at == std::string_view::npos) return fail("an unclosed declaration");
    at += 2;
  }
  while (at < doc.size()) {
    const std::size_t lt = doc.find('<', at);
    const std::string_view data = doc.substr(at, lt - at);
    std::string text;
    if (!decode(data, text)) return fail("bad character data");
    if (open.empty() && text.find_first_not_of(" \r\n\t") != std::string::npos)
      return fail("text outside the root");
    if (!open.empty()) elements[open.back()].text += text;
    if (lt == std::string_view::npos) break;
    at = lt + 1;
    if (doc.substr(at).starts_with("!--")) {
      at = doc.find("-->", at);
      if (at == std::string_view::npos) return fail("an unclosed comment");
      at += 3;
      continue;
    }
    const bool closing = at < doc.size() && doc[at] == '/';
    if (closing) ++at;
    const std::size_t nameStart = at;
    while (at < doc.size() && isName(doc[at]))
      ++at;
    const std::string name(doc.substr(nameStart, at - nameStart));
    if (name.empty()) return fail("a tag without a name");
    if (closing) {
      if (open.empty() || elements[open.back()].name != name)
        return fail("</" + name + "> unopened");
      open.pop_back();
      if (at >= doc.size() || doc[at] != '>') return fail("'>' expected");
      ++at;
      continue;
    }
    if (open.empty() && ++roots > 1) return fail("a second root");
    XmlElement element{name, {}, {}};
    while (true) {
      while (at < doc.size() && std::isspace(static_cast<unsigned char>(doc[at])))
        ++at;
      if (at >= doc.size()) return fail("an unclosed tag");
      if (doc[at] == '>' || doc.substr(at).starts_with("/>")) break;
      const std::size_t keyStart = at;
      while (at < doc.size() && isName(doc[at]))
        ++at;
      const std::string key(doc.substr(keyStart, at - keyStart));
      if (key.empty() || at + 1 >= doc.size() || doc[at] != '=' ||
          (doc[at + 1] != '"' && doc[at + 1] != '\''))
        return fail("an attribute without a quoted value");
      const char quote = doc[at + 1];
      const std::size_t end = doc.find(quote, at + 2);
      if (end == std::string_view::npos) return fail("an unclosed attribute value");
      std::string value;
      if (!decode(doc.substr(at + 2, end - at - 2), value)) return fail("a bad attribute value");
      if (!element.attributes.emplace(key, value).second) return fail("a repeated attribute");
      at = end + 1;
    }
    const bool empty = doc[at] == '/';
    at += empty ? 2 : 1;
    elements.push_back(std::move(element));
    if (!empty) open.push_back(elements.size() - 1);
  }
  if (!open.empty()) return fail("<" + elements[open.back()].name + "> unclosed");
  if (roots != 1) return fail("no root");
  return elements;
}

std::vector<const XmlElement*> WithClass(const std::vector<XmlElement>& elements,
                                         std::string_view name, std::string_view cls) {
  std::vector<const XmlElement*> found;
  for (const XmlElement& e : elements)
    if (e.name == name && e.Attribute("class") == cls) found.push_back(&e);
  return found;
}

// A box drawn between two corners, as the box window takes it and as the search reads it.
TEST(MapBox, CornersGiveTheBoundsTheBoxWindowTakes) {
  const struct {
    const Version* version;
    LonLat a, b;
    const char *maxLat, *minLat, *maxLon, *minLon;
    bool across;
    char point;
  } cases[] = {
      // Outward to the version's decimals, drawn either way.
      {&ghcn2::Ghcn2(),
       {-125.004, 50.001},
       {-119.2, 46.123},
       "50.01",
       "46.12",
       "-119.20",
       "-125.01",
       false,
       '.'},
      {&ghcn2::Ghcn2(),
       {-119.2, 46.123},
       {-125.004, 50.001},
       "50.01",
       "46.12",
       "-119.20",
       "-125.01",
       false,
       '.'},
      {&ghcn4::Ghcn4(),
       {-125.00004, 50},
       {-119.2, 46},
       "50.0000",
       "46.0000",
       "-119.2000",
       "-125.0001",
       false,
       '.'},
      // Across 180: the minimum east of the maximum, in either of the view's turns.
      {&ghcn4::Ghcn4(),
       {170, 70},
       {190, 50},
       "70.0000",
       "50.0000",
       "-170.0000",
       "170.0000",
       true,
       '.'},
      {&ghcn4::Ghcn4(),
       {-190, 70},
       {-170, 50},
       "70.0000",
       "50.0000",
       "-170.0000",
       "170.0000",
       true,
       '.'},
      // Up to 180 exactly is no crossing; a whole turn is every longitude; poles hold.
      {&ghcn2::Ghcn2(), {170, 10}, {180, -10}, "10.00", "-10.00", "180.00", "170.00", false, '.'},
      {&ghcn2::Ghcn2(),
       {-200, 95},
       {170, -100},
       "90.00",
       "-90.00",
       "180.00",
       "-180.00",
       false,
       '.'},
      // In the user's decimals.
      {&ghcn2::Ghcn2(), {5.5, 47.25}, {10, 45}, "47,25", "45,00", "10,00", "5,50", false, ','},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.lon) + " " + std::to_string(c.b.lon));
    const MapBox box = BoxBetween(*c.version, c.a, c.b, {c.point, c.point == ',' ? '.' : ','});
    EXPECT_EQ(box.maxLat, c.maxLat);
    EXPECT_EQ(box.minLat, c.minLat);
    EXPECT_EQ(box.maxLon, c.maxLon);
    EXPECT_EQ(box.minLon, c.minLon);
    EXPECT_EQ(box.across180, c.across);
    EXPECT_EQ(box.request.across180, c.across);
    // What the search by coordinates reads from the texts, which it accepts.
    SearchRequest typed = box.request;
    typed.name = "x";
    EXPECT_EQ(Validate(*c.version, typed), std::nullopt);
  }
}

// ---- The sample datasets: what the map shows of them, and what varnel-cli writes ----

class SampleMapTest : public TempDirTest,
                      public ::testing::WithParamInterface<const RegisteredVersion*> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    settings_ = ReadDatasetSettings((SourceDir() / "sample").string(), row().settings());
    data_ = SourceDir() / "sample" / settings_.directory;
    fs::create_directory(dir() / "cli");
  }
  const RegisteredVersion& row() const { return *GetParam(); }
  const Version& version() const { return row().version; }

  // The stations of the version's first pass, as the map window shows them by default.
  std::vector<MapStation> Shown() {
    const Pass first = version().PassesFor(SearchMode::Country, settings_.datasetStrings).front();
    return ReadMapStations(version(), first, data_.string());
  }

  // varnel-cli `mode` with `args`, the sample's directory and dataset strings.
  CliResult Cli(const std::string& mode, std::vector<std::string> args) {
    args.insert(args.begin(), {std::string(row().command), mode, "--dir", data_.string()});
    const auto names = row().version.SettingNames(SettingsLine::Kind::DatasetString);
    for (std::size_t i = 0; i < settings_.datasetStrings.size(); ++i) {
      args.push_back("--" + std::string(names[i]));
      args.push_back(settings_.datasetStrings[i]);
    }
    return RunCli(args, dir() / "cli");
  }

  // "N" of the summary line "N stations written to M files in DIR".
  static long Written(const CliResult& r) {
    EXPECT_EQ(r.status, 0) << r.err;
    return std::stol(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1));
  }

  DatasetSettings settings_;
  fs::path data_;
};

// The count under a dragged box is what the search by coordinates writes for the box's bounds,
// also across the 180th meridian.
TEST_P(SampleMapTest, CountUnderADraggedBoxIsWhatTheBoxSearchWrites) {
  const std::vector<MapStation> stations = Shown();
  ASSERT_FALSE(stations.empty());
  const struct {
    LonLat a, b;
  } drags[] = {
      {{-130, 60}, {-60.004, 30}},  // North America
      {{160, 60}, {240, -90}},      // from McMurdo across 180 to the Pacific coast
      {{-200, 60}, {-120, -90}},    // the same, drawn in the view's turn west of -180
      {{5.5, 47.3}, {9.4, 46.2}},   // Switzerland, by its stations' positions
  };
  std::size_t acrossCount = 0;
  for (const auto& d : drags) {
    const MapBox box = BoxBetween(version(), d.a, d.b);
    SCOPED_TRACE(box.minLon + " " + box.maxLon);
    std::vector<std::string> args = {"--name",    "drag",     "--max-lat", box.maxLat,
                                     "--min-lat", box.minLat, "--max-lon", box.maxLon,
                                     "--min-lon", box.minLon, "--quiet"};
    if (box.across180) args.push_back("--across-180");
    const std::size_t count = CountInBox(stations, box);
    EXPECT_EQ(static_cast<long>(count), Written(Cli("box", args)));
    if (box.across180) acrossCount = count;
  }
  EXPECT_GE(acrossCount, 2u) << "the box across 180 takes stations on both sides";
}

TEST_P(SampleMapTest, StationsAreReadWithTheVersionsReader) {
  const std::vector<MapStation> stations = Shown();
  // GHCN2's name field runs on into the country's name.
  const auto denver = std::ranges::find_if(
      stations, [](const MapStation& s) { return s.name.starts_with("DENVER PLAINS"); });
  ASSERT_NE(denver, stations.end());
  EXPECT_EQ(denver->latitude, 39.77);
  EXPECT_EQ(denver->longitude, -104.87);
  EXPECT_EQ(denver->elevation, 1611);
  EXPECT_EQ(denver->id, version().key.text                  ? "USW00023062"
                        : version().key.stationColumns == 7 ? "4257256500"
                                                            : "42572565000");
  // An unknown elevation (-999, 9999) is none.
  const auto tamanrasset = std::ranges::find_if(
      stations, [](const MapStation& s) { return s.name.starts_with("TAMANRASSET OUEST"); });
  ASSERT_NE(tamanrasset, stations.end());
  EXPECT_TRUE(std::isnan(tamanrasset->elevation));
}

// What varnel-cli --map draws: a mark per station shown, the written ones apart, the frame on
// them and the box that chose them with 10 degrees around, a legend that counts them.
TEST_P(SampleMapTest, MapOfASearchHoldsAMarkPerStationShownAndWritten) {
  const std::vector<MapStation> stations = Shown();
  const std::string country = version().key.text ? "CA" : "403";
  const struct {
    std::string what, mode;
    std::vector<std::string> args;
    bool world;
    std::vector<LonLat> box = {};  // its corners, in the frame's longitudes
  } searches[] = {
      {"by country", "country", {"--code", country}, false},
      {"across 180",
       "box",
       {"--max-lat", "60", "--min-lat", "-90", "--max-lon", "-120", "--min-lon", "160",
        "--across-180"},
       false,
       {{160, -90}, {240, 60}}},
      {"nothing selected", "country", {"--code", version().key.text ? "ZZ" : "999"}, true},
      {"more than half the world",
       "box",
       {"--max-lat", "90", "--min-lat", "-90", "--max-lon", "180", "--min-lon", "-180"},
       true},
  };
  for (const auto& s : searches) {
    SCOPED_TRACE(s.what);
    std::vector<std::string> args = {"--name", "M", "--map", "../m.svg", "--quiet"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    const long written = Written(Cli(s.mode, args));
    std::string error;
    const std::vector<XmlElement> svg = ParseXml(ReadBytes(dir() / "m.svg"), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(svg.front().name, "svg");
    const std::vector<const XmlElement*> maps = WithClass(svg, "g", "map");
    ASSERT_EQ(maps.size(), 1u);
    const Frame f{
        std::stod(maps[0]->Attribute("data-west")), std::stod(maps[0]->Attribute("data-east")),
        std::stod(maps[0]->Attribute("data-south")), std::stod(maps[0]->Attribute("data-north"))};
    const auto selected = WithClass(svg, "circle", "station selected");
    const auto plain = WithClass(svg, "circle", "station");
    EXPECT_EQ(static_cast<long>(selected.size()), written);
    // One mark for each station of the inventory inside the frame, none twice.
    std::vector<std::string> marked;
    for (const auto* circle : selected)
      marked.push_back(svg[static_cast<std::size_t>(circle - svg.data()) + 1].text);
    for (const auto* circle : plain)
      marked.push_back(svg[static_cast<std::size_t>(circle - svg.data()) + 1].text);
    std::vector<std::string> inside;
    std::vector<const MapStation*> chosen;
    for (const MapStation& st : stations) {
      if (EastOf(st.longitude, f.west) <= f.east && st.latitude >= f.south &&
          st.latitude <= f.north)
        inside.push_back(st.id + " " + st.name);
    }
    for (const auto* circle : selected) {
      const std::string id = svg[static_cast<std::size_t>(circle - svg.data()) + 1].text;
      chosen.push_back(&*std::ranges::find(stations, id.substr(0, id.find(' ')), &MapStation::id));
    }
    std::ranges::sort(marked);
    std::ranges::sort(inside);
    EXPECT_EQ(marked, inside);
    const auto text = [&](const char* cls) {
      const auto found = WithClass(svg, "text", cls);
      return found.size() == 1 ? found[0]->text : std::string("(none)");
    };
    EXPECT_EQ(text("shown"), "Stations shown: " + std::to_string(inside.size()));
    EXPECT_EQ(text("selected"), "Stations selected: " + std::to_string(written));
    EXPECT_EQ(text("credit"), "Made with Natural Earth");
    EXPECT_FALSE(WithClass(svg, "g", "land").empty());
    EXPECT_EQ(WithClass(svg, "path", "chosen").size(), s.mode == "box" ? 1u : 0u);
    if (s.world) {
      EXPECT_EQ(f.west, -180);
      EXPECT_EQ(f.east, 180);
      EXPECT_EQ(f.south, -90);
      EXPECT_EQ(f.north, 90);
      EXPECT_EQ(inside.size(), stations.size());
      continue;
    }
    // The frame: the selection and 10 degrees around it, the selection touching that margin on
    // each side (but where it meets a pole), half the world at most.
    EXPECT_LE(f.east - f.west, 200);
    double west = 1e9, east = -1e9, south = 90, north = -90;
    std::vector<LonLat> framed = s.box;
    for (const MapStation* st : chosen)
      framed.push_back({st->longitude, st->latitude});
    for (const LonLat& at : framed) {
      const double lon = EastOf(at.lon, f.west);
      west = std::min(west, lon);
      east = std::max(east, lon);
      south = std::min(south, at.lat);
      north = std::max(north, at.lat);
    }
    EXPECT_NEAR(west - f.west, 10, 1e-9);
    EXPECT_NEAR(f.east - east, 10, 1e-9);
    EXPECT_NEAR(f.south, std::max(-90.0, south - 10), 1e-9);
    EXPECT_NEAR(f.north, std::min(90.0, north + 10), 1e-9);
  }
}

// The figure draws the country borders, and the land of its scale: framed on the Ross Sea,
// finer than the coarse layers' detail, the finer land, which holds Ross Island (McMurdo's);
// framed on the world, the coarse land, which has no Ross Island.
TEST_P(SampleMapTest, TheFigureDrawsBordersAndTheLandOfItsScale) {
  const struct {
    const char* what;
    std::vector<std::string> box;
    bool fine;
  } cases[] = {
      {"the Ross Sea",
       {"--max-lat", "-70", "--min-lat", "-85", "--max-lon", "-170", "--min-lon", "150",
        "--across-180"},
       true},
      {"the world",
       {"--max-lat", "90", "--min-lat", "-90", "--max-lon", "180", "--min-lon", "-180"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--name", "M", "--map", "../m.svg", "--quiet"};
    args.insert(args.end(), c.box.begin(), c.box.end());
    EXPECT_GE(Written(Cli("box", args)), 1);
    const std::string text = ReadBytes(dir() / "m.svg");
    std::string error;
    const std::vector<XmlElement> svg = ParseXml(text, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(WithClass(svg, "path", "borders").size(), 1u);
    EXPECT_EQ(FigureLand(text).Contains({167.15, -77.53}), c.fine);  // Mount Erebus
    // The record names the layers the figure was drawn over.
    const std::string record = ReadBytes(dir() / "cli" / ("M" + RecordSuffix(version())));
    const std::string scale = c.fine ? "ne_50m_" : "ne_110m_";
    EXPECT_NE(record.find(scale + "land.geojson"), std::string::npos);
    EXPECT_NE(record.find(scale + "admin_0_boundary_lines_land.geojson"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, SampleMapTest, ::testing::ValuesIn(RegisteredVersions()),
                         VersionName);

// ---- What colours the stations ----

using RecordsTest = TempDirTest;

// One read of the principal data file: distinct years holding a value, the last of them;
// duplicates and years of -9999 only do not count, stations without records have none.
TEST_F(RecordsTest, YearsWithDataAndTheLastYearOfEachStation) {
  const fs::path data = dir() / "ghcn2";
  const std::string a = "10100000001", b = "10100000002", c = "10200000003";
  std::string missing = a + "0" + "1995";
  for (int m = 0; m < 12; ++m)
    missing += "-9999";
  std::string duplicate = V2Data(a, "1991", 1);
  duplicate[11] = '1';
  WriteGhcn2(
      data,
      {{"v2.prcp.inv",
        {V2Inv(a, "ALPHA", "1", "1", "1"), V2Inv(b, "BRAVO", "2", "2", "2"),
         V2Inv(c, "CHARLIE", "3", "3", "3")}},
       {"v2.prcp",
        {V2Data(a, "1990", 1), V2Data(a, "1991", 1), duplicate, missing, V2Data(c, "1880", 1)}}});
  const Version& v = ghcn2::Ghcn2();
  const Pass pass = v.PassesFor(SearchMode::Country, {}).front();
  const std::vector<MapStation> stations = ReadMapStations(v, pass, data.string());
  std::vector<double> shares;
  const std::vector<StationRecords> records = ReadStationRecords(
      v, pass, data.string(), stations, [&](double share) { shares.push_back(share); });
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].yearsWithData, 2);
  EXPECT_EQ(records[0].lastYear, 1991);
  EXPECT_EQ(records[1].yearsWithData, 0);
  EXPECT_EQ(records[2].lastYear, 1880);
  EXPECT_EQ(shares.back(), 1);
  const std::vector<double> lengths = ColourValues(ColourBy::RecordLength, stations, records);
  EXPECT_EQ(lengths[0], 2);
  EXPECT_TRUE(std::isnan(lengths[1]));  // grey
  EXPECT_EQ(ColourValues(ColourBy::Elevation, stations, {})[2], 3);
}

// Where each station has a file of its own (GHCN4's precipitation), each station's file is read:
// every line a month with data; a station without a file has none.
TEST_F(RecordsTest, EachStationsOwnFileWhereItHasOne) {
  const fs::path sample = SourceDir() / "sample" / "ghcn4p";
  const fs::path data = dir() / "ghcn4p";
  fs::create_directories(data);
  const Version& v = ghcn4::Ghcn4();
  const std::vector<std::string> strings = {"ghcnm.tavg.v4"};
  const std::vector<Pass> passes = v.PassesFor(SearchMode::Country, strings);
  const auto pass =
      std::ranges::find_if(passes, [](const Pass& p) { return p.directory.has_value(); });
  ASSERT_NE(pass, passes.end());
  std::string inventory;
  for (const std::string& line : SplitLines(ReadBytes(sample / pass->inventory))) {
    if (line.starts_with("SZ000006680") || line.starts_with("BR00B4-0010") ||
        line.starts_with("USW00024233"))
      inventory += line + "\n";
  }
  WriteBytes(data / pass->inventory, inventory);
  for (const char* id : {"SZ000006680", "BR00B4-0010"})
    fs::copy_file(sample / (std::string(id) + ".csv"), data / (std::string(id) + ".csv"));
  const std::vector<MapStation> stations = ReadMapStations(v, *pass, data.string());
  ASSERT_EQ(stations.size(), 3u);
  const std::vector<StationRecords> records = ReadStationRecords(v, *pass, data.string(), stations);
  for (std::size_t i = 0; i < stations.size(); ++i) {
    // The distinct years of the month column, counted here from the file itself.
    std::set<int> years;
    const fs::path file = data / (stations[i].id + ".csv");
    if (fs::exists(file)) {
      for (const std::string& line : SplitLines(ReadBytes(file)))
        years.insert(std::stoi(line.substr(83, 4)));
    }
    EXPECT_EQ(records[i].yearsWithData, static_cast<int>(years.size())) << stations[i].id;
    EXPECT_EQ(records[i].lastYear, years.empty() ? 0 : *years.rbegin()) << stations[i].id;
  }
  EXPECT_GT(records[0].yearsWithData + records[1].yearsWithData, 0);
}

// The ramp spans the 2nd to the 98th percentile in round steps; values beyond it take its ends.
TEST(ColourScales, ThePercentilesInRoundStepsAndTheRampsEnds) {
  std::vector<double> years;
  for (int i = 0; i <= 100; ++i)
    years.push_back(i == 100 ? 400 : 20 + i);  // one record far longer than the rest
  years.push_back(std::nan(""));
  const ColourScale scale = ScaleOf(ColourBy::RecordLength, years);
  EXPECT_EQ(scale.label, "Years with data");
  EXPECT_EQ(scale.low, 20);
  EXPECT_EQ(scale.high, 120);
  EXPECT_EQ(RampStep(400, scale), kRampSteps - 1);
  EXPECT_EQ(RampStep(-5, scale), 0u);
  EXPECT_EQ(RampStep(std::nan(""), scale), kRampSteps);
  EXPECT_EQ(RampColour(0), "#440154");
  EXPECT_EQ(RampColour(kRampSteps - 1), "#fde725");
  EXPECT_EQ(scale.none, "");
  // The bar's ticks: its ends, and round steps between them not crowding an end.
  const auto ticks = [](const ColourScale& s) {
    std::vector<std::string> texts;
    for (const ColourTick& tick : Ticks(s))
      texts.push_back(tick.text);
    return texts;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(ticks(scale), (Texts{"20", "40", "60", "80", "100", "120"}));
  EXPECT_EQ(ticks({1880, 2020, "", ""}), (Texts{"1880", "1950", "2020"}));
  EXPECT_EQ(ticks({-500, 4500, "", ""}), (Texts{"-500", "1000", "2000", "3000", "4500"}));
  EXPECT_EQ(ticks({0, 1, "", ""}), (Texts{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
  // Without a value, the legend says so rather than show a ramp of nothing.
  const std::vector<double> none = {std::nan(""), std::nan("")};
  EXPECT_EQ(ScaleOf(ColourBy::RecordLength, none).none, "no station has records");
  EXPECT_EQ(ScaleOf(ColourBy::Elevation, none).none, "no station has an elevation");
}

// A figure coloured by a value: each station in its step's colour, titled; the colour bar with
// its label and ends; the region outlined, and its credit.
TEST(MapFigures, ColouredStationsTitlesColourBarAndRegion) {
  std::vector<MapStation> stations(3);
  const char* ids[] = {"A1", "B2", "C3"};
  for (std::size_t i = 0; i < stations.size(); ++i) {
    stations[i].id = ids[i];
    stations[i].name = std::string("STATION & ") + ids[i];
    stations[i].longitude = 10.0 * static_cast<double>(i);
    stations[i].latitude = 45;
  }
  const std::vector<double> values = {0, 50, std::nan("")};
  const std::vector<std::uint8_t> selected = {0, 1, 0};
  const std::vector<Polygon> region = {
      {{{{-5, 40}, {25, 40}, {25, 50}, {-5, 50}}}, {-5, 25, 40, 50}}};
  MapFigure figure;
  figure.stations = stations;
  figure.selected = selected;
  figure.values = values;
  figure.scale = {0, 50, "Years with data", ""};
  figure.polygons = region;
  figure.credit = std::string(kReferenceRegionsCredit);
  figure.frame = {-20, 40, 30, 60};
  std::string error;
  const std::vector<XmlElement> svg = ParseXml(MapSvg(figure), error);
  ASSERT_EQ(error, "");
  std::vector<std::string> titles, fills;
  for (std::size_t i = 0; i + 1 < svg.size(); ++i) {
    if (svg[i].name != "circle" || svg[i].Attribute("class").find("station") == std::string::npos)
      continue;
    titles.push_back(svg[i + 1].text);
  }
  std::ranges::sort(titles);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"A1 STATION & A1", "B2 STATION & B2", "C3 STATION & C3"}));
  EXPECT_EQ(WithClass(svg, "circle", "station selected").size(), 1u);
  const auto groups = WithClass(svg, "g", "colour-bar");
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::string> texts;
  for (const XmlElement& e : svg)
    if (e.name == "text") texts.push_back(e.text);
  for (const char* text :
       {"Years with data", "0", "50", "no value", "40\u00b0N", "10\u00b0E", "0\u00b0"})
    EXPECT_NE(std::ranges::find(texts, text), texts.end()) << text;
  EXPECT_EQ(WithClass(svg, "path", "chosen").size(), 1u);
  EXPECT_TRUE(
      WithClass(svg, "text", "credit")[0]->text.ends_with("Iturbide et al. (2020), CC BY 4.0"));
  // Each value in its step's colour: the grey of none among the groups' fills.
  bool grey = false;
  for (const XmlElement& e : svg)
    grey = grey || (e.name == "g" && e.Attribute("fill") == RampColour(kRampSteps));
  EXPECT_TRUE(grey);
}

// The figure's texts stand apart however narrow it is: the credit has a row of its own, the
// graticule's labels lie whole inside the figure, the latitudes' within the map's height (clear
// of the longitudes' row at its corners); the colour bar has ticks between its ends.
TEST(MapFigures, TheTextsStandApartInNarrowAndWideFigures) {
  const std::vector<MapStation> stations(1);
  const std::vector<double> values = {1900};
  const std::vector<Polygon> region = {{{{{-75, -50}, {-65, -50}, {-65, -10}, {-75, -10}}}, {}}};
  for (const Frame& frame : {Frame{-80, -60, -60, 0}, Frame{140, 200, -90, -60}}) {
    SCOPED_TRACE(frame.west);
    MapFigure figure;
    figure.stations = stations;
    figure.values = values;
    figure.scale = {1880, 2020, "Last year with data", ""};
    figure.polygons = region;
    figure.credit = std::string(kReferenceRegionsCredit);
    figure.title = "A title";
    figure.frame = frame;
    std::string error;
    const std::vector<XmlElement> svg = ParseXml(MapSvg(figure), error);
    ASSERT_EQ(error, "");
    const double width = std::stod(svg[0].Attribute("width"));
    const double height = std::stod(svg[0].Attribute("height"));
    const XmlElement* border = WithClass(svg, "rect", "border").at(0);
    const double mapTop = std::stod(border->Attribute("y"));
    const double mapBottom = mapTop + std::stod(border->Attribute("height"));
    const XmlElement* credit = WithClass(svg, "text", "credit").at(0);
    std::vector<std::string> texts;
    for (const XmlElement& e : svg) {
      if (e.name != "text") continue;
      texts.push_back(e.text);
      const double x = std::stod(e.Attribute("x")), y = std::stod(e.Attribute("y"));
      EXPECT_LE(y, height - 4) << e.text;
      if (&e != credit) {
        EXPECT_NE(y, std::stod(credit->Attribute("y"))) << e.text;
      }
      // Degrees: a latitude's right of its end, a longitude's about its middle; a character of
      // the labels' 10 pixels is at most 6.5 wide.
      const bool degrees = e.text.find("\u00b0") != std::string::npos;
      if (degrees && e.Attribute("text-anchor") == "end") {
        EXPECT_GE(y - 8, mapTop - 0.5) << e.text;
        EXPECT_LE(y, mapBottom) << e.text;
      } else if (degrees) {
        EXPECT_LE(x + 3.25 * static_cast<double>(e.text.size() - 1), width) << e.text;
      }
    }
    for (const char* tick : {"1880", "1950", "2020"})
      EXPECT_NE(std::ranges::find(texts, tick), texts.end()) << tick;
  }
}

// What the map chooses: the box or polygons within the elevation range, Ctrl+clicks flipping.
TEST(MapChoices, TheSearchesTestsAndTheToggles) {
  std::vector<MapStation> stations(4);
  const double places[][3] = {{10, 45, 100}, {20, 45, 2000}, {30, 45, 100}, {10, 60, 100}};
  for (std::size_t i = 0; i < stations.size(); ++i) {
    stations[i].longitude = places[i][0];
    stations[i].latitude = places[i][1];
    stations[i].searchedElevation = places[i][2];
  }
  const PolygonSet area({{{{{5, 40}, {25, 40}, {25, 50}, {5, 50}}}, {5, 25, 40, 50}}});
  MapChoice choice;
  choice.area = &area;
  choice.elevations = ElevationRange{0, 1000};
  const std::vector<std::size_t> toggled = {2, 0};  // one added, one taken
  choice.toggled = toggled;
  EXPECT_EQ(Choose(stations, choice), (std::vector<std::uint8_t>{0, 0, 1, 0}));
  choice.area = nullptr;
  choice.box = GeoBox{40, 70, 0, 15};
  choice.elevations.reset();
  choice.toggled = {};
  EXPECT_EQ(Choose(stations, choice), (std::vector<std::uint8_t>{1, 0, 0, 1}));
}

// A polygon the map saves reads back as the region it was, and a list it saves as its stations.
TEST_F(RecordsTest, SavedPolygonsAndListsReadBack) {
  const std::vector<Polygon> drawn = WithinOneTurn({{170, -10}, {190, -10}, {190, 10}, {170, 10}});
  const fs::path file = dir() / "drawn.geojson";
  WriteBytes(file, PolygonFeature(drawn, "drawn \"here\""));
  const SearchRegion read = ReadPolygonFile(file.string(), std::string("drawn \"here\""));
  ASSERT_EQ(read.area.polygons().size(), 2u);
  for (const double lon : {175.0, 180.0, -175.0})
    EXPECT_TRUE(read.area.Contains({lon, 0})) << lon;
  EXPECT_FALSE(read.area.Contains({-165, 0}));
  // Drawn across most of the world: its long edges are written halved, so that the file is not
  // refused as a ring never cut at 180, and hold what they held.
  const std::vector<Polygon> wide = WithinOneTurn({{-170, -10}, {170, -10}, {170, 10}, {-170, 10}});
  WriteBytes(file, PolygonFeature(wide, "wide"));
  const SearchRegion wideRead = ReadPolygonFile(file.string(), std::nullopt);
  for (const LonLat p : {LonLat{0, 0}, LonLat{-170, 10}, LonLat{169, -9}, LonLat{175, 0}})
    EXPECT_EQ(wideRead.area.Contains(p), PolygonSet(wide).Contains(p)) << p.lon << " " << p.lat;
  EXPECT_TRUE(wideRead.area.Contains({0, 0}));
  const std::vector<std::string> header = {"chosen on the map"};
  const std::vector<std::string> ids = {"USW00024233", "CA001108000"};
  WriteBytes(dir() / "list.txt", StationListText(header, ids));
  const std::vector<ListedStation> listed =
      ReadStationList((dir() / "list.txt").string(), ghcn4::Ghcn4().key).stations;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].id, "CA001108000");
}

TEST(MapFinder, PartOfANameInAnyCaseBeginningsFirst) {
  std::vector<MapStation> stations;
  for (const auto& [id, name] : {std::pair{"USW00024233", "SEATTLE SOUND"},
                                 {"USW00094728", "NEW YORK PARK"},
                                 {"USW00024234", "SEATTLE FIELD"},
                                 {"CA006162400", "TORONTO LAKESHORE"},
                                 {"US1WAKG0001", "KENT VALLEY NEAR SEATTLE"}}) {
    MapStation& station = stations.emplace_back();
    station.id = id;
    station.name = name;
  }
  const auto names = [&](std::string_view part, std::size_t limit = 200) {
    std::vector<std::string> found;
    for (std::size_t i : FindStations(stations, part, limit))
      found.push_back(stations[i].name);
    return found;
  };
  EXPECT_EQ(names("seattle"), (std::vector<std::string>{"SEATTLE FIELD", "SEATTLE SOUND",
                                                        "KENT VALLEY NEAR SEATTLE"}));
  EXPECT_EQ(names(" York "), std::vector<std::string>{"NEW YORK PARK"});
  EXPECT_EQ(names("ca0061"), std::vector<std::string>{"TORONTO LAKESHORE"});  // by its ID
  EXPECT_EQ(names("SEATTLE", 1), std::vector<std::string>{"SEATTLE FIELD"});
  EXPECT_TRUE(names("  ").empty());
  EXPECT_TRUE(names("zurich").empty());
}

// ---- The land outlines ----

TEST(LandOutlines, TheInstalledNaturalEarthLayerReads) {
  const LandOutlines land =
      ReadLandOutlines((SourceDir() / "data" / "maps" / kLandOutlineFile).string());
  EXPECT_EQ(land.polygons.size(), 127u);
  // Its 5,143 positions, less the position that closes each of its 128 rings.
  EXPECT_EQ(land.points, 5143u - 128u);
  for (const Polygon& polygon : land.polygons) {
    EXPECT_GE(polygon.bounds.west, -180);
    EXPECT_LE(polygon.bounds.east, 180);
  }
}

TEST(LandOutlines, ADamagedFileIsRefusedSayingWhereAndWhy) {
  const std::string square =
      R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]})";
  EXPECT_EQ(ParseLandOutlines(square, "x").polygons.size(), 1u);
  EXPECT_EQ(ParseLandOutlines(R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                              R"("properties":null,"geometry":)" +
                                  square + "}]}",
                              "x")
                .points,
            4u);
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {square.substr(0, 40), "the text ends too early at line 1, column 41"},
      {"{\"type\":\"Polygon\",\n\"coordinates\":[[[0,0],[1,0] [1,1]]]}",
       "',' or ']' expected at line 2, column 29"},
      {R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,"1"],[0,1]]]})",
       "a position of two numbers expected at line 1, column 47"},
      {R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[0,0]]]})",
       "a ring of fewer than four positions at line 1, column 34"},
      {R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,91],[0,0]]]})",
       "a latitude beyond 90 degrees at line 1, column 47"},
      {R"({"type":"Poligon","coordinates":[]})",
       "an unknown GeoJSON type \"Poligon\" at line 1, column 9"},
      {R"({"coordinates":[]})", "a GeoJSON object without a type at line 1, column 1"},
      {R"({"type":"FeatureCollection","features":[]})", "it holds no polygons"},
      {square + "x", "text after the end of the document at line 1, column 67"},
      {"", "the text ends too early at line 1, column 1"},
      {std::string(100, '['), "values nested too deep at line 1, column 66"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureMessage<Failure>([&] { ParseLandOutlines(c.text, "land.geojson"); }),
              "The land outlines in \"land.geojson\" cannot be read: " + c.message)
        << c.text;
  }
}

// ---- A map without land ----

class MapWithoutLandTest : public TempDirTest {};

// A damaged or missing outline file costs the map its land, not its stations.
TEST_F(MapWithoutLandTest, TheStationsAreDrawnAndTheReasonGiven) {
  const Version& v = ghcn4::Ghcn4();
  const SearchEnvironment env{
      .directory = [] { return (SourceDir() / "sample" / "ghcn4").string(); },
      .datasetStrings = {"ghcnm.tavg.v4.0.1.20261201"},
      .locale = {},
      .outputDirectory = dir().string()};
  const SearchRequest request =
      ReadRequest(v, SearchMode::Country, {.name = "Canada", .countryCode = "CA"}, env.locale);
  WriteBytes(dir() / "damaged.geojson", R"({"type":"Polygon","coordinates":[[[0,0],[1,0)");
  const std::string svgPath = (dir() / "canada.svg").string();
  for (const fs::path& land : {dir() / "damaged.geojson", dir() / "missing.geojson"}) {
    SearchEnvironment mapped = env;
    mapped.mapFile = svgPath;
    mapped.mapLayers.land = land.string();
    RecordingLog log;
    const std::optional<std::string> problem = RunSearch(v, request, mapped, log).mapWithoutLand;
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(
        problem->starts_with("The land outlines in \"" + land.string() + "\" cannot be read: "))
        << *problem;
    std::string error;
    const std::vector<XmlElement> svg = ParseXml(ReadBytes(svgPath), error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(WithClass(svg, "g", "land").empty());
    EXPECT_EQ(WithClass(svg, "circle", "station selected").size(), 5u);
  }
}

}  // namespace
}  // namespace varnel
