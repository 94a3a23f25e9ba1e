// The search by region: the AR6 reference regions over NOAA's real GHCN4 inventory, polygon files
// and what they are refused for, and the region's texts, in every version.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/geo/geojson.h"
#include "core/geo/regions.h"
#include "core/json.h"
#include "core/record.h"
#include "core/search.h"
#include "core/settingsfile.h"
#include "ghcn4/ghcn4.h"
#include "support/cli.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

const fs::path kRealInventory = "ghcn4/ghcnm.tavg.v4.0.1.20200118.qcu.inv";

RequestTexts Ar6(std::string name, std::string acronym) {
  RequestTexts t;
  t.name = std::move(name);
  t.ar6 = std::move(acronym);
  return t;
}

RequestTexts PolygonFile(std::string name, const fs::path& file, std::string feature = " ") {
  RequestTexts t;
  t.name = std::move(name);
  t.polygonFile = file.string();
  t.feature = std::move(feature);
  return t;
}

// The station lines of an inventory output, after its criteria.
std::vector<std::string> StationLines(const fs::path& inventory) {
  std::vector<std::string> lines = SplitLines(ReadBytes(inventory));
  lines.erase(lines.begin(), std::ranges::find(lines, " ") + 1);
  return lines;
}

// Whether a place lies in a polygon, tested edge by edge as the definition reads: on an edge of
// one of its rings, or inside an odd number of its rings.
bool BruteForceIn(const Polygon& polygon, LonLat p) {
  bool inside = false;
  for (const Ring& ring : polygon.rings) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const LonLat a = ring[i], b = ring[(i + 1) % ring.size()];
      const bool within = std::min(a.lon, b.lon) <= p.lon && p.lon <= std::max(a.lon, b.lon) &&
                          std::min(a.lat, b.lat) <= p.lat && p.lat <= std::max(a.lat, b.lat);
      if (within && Orientation(a, b, p) == 0) return true;
      if ((a.lat > p.lat) != (b.lat > p.lat) &&
          p.lon < a.lon + (p.lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat))
        inside = !inside;
    }
  }
  return inside;
}

// The stations of each region by the count the shared data's provenance gives (Python, exact
// rational arithmetic on the edges), for NOAA's v4.0.1 TAVG inventory.
const std::map<std::string, std::size_t> kProvenanceCounts = {
    {"GIC", 63},  {"NWN", 1442}, {"NEN", 445},  {"WNA", 4607}, {"CNA", 3106}, {"ENA", 5604},
    {"NCA", 931}, {"SCA", 213},  {"CAR", 160},  {"NWS", 129},  {"NSA", 103},  {"NES", 180},
    {"SAM", 82},  {"SWS", 72},   {"SES", 289},  {"SSA", 28},   {"NEU", 1831}, {"WCE", 1478},
    {"EEU", 197}, {"MED", 964},  {"SAH", 113},  {"WAF", 159},  {"CAF", 119},  {"NEAF", 78},
    {"SEAF", 88}, {"WSAF", 110}, {"ESAF", 240}, {"MDG", 31},   {"RAR", 128},  {"WSB", 221},
    {"ESB", 303}, {"RFE", 160},  {"WCA", 418},  {"ECA", 106},  {"TIB", 51},   {"EAS", 666},
    {"ARP", 79},  {"SAS", 179},  {"SEA", 394},  {"NAU", 160},  {"CAU", 148},  {"EAU", 361},
    {"SAU", 638}, {"NZ", 26},    {"EAN", 54},   {"WAN", 40},   {"ARO", 13},   {"NPO", 199},
    {"EPO", 54},  {"SPO", 78},   {"NAO", 55},   {"EAO", 3},    {"SAO", 4},    {"ARS", 3},
    {"BOB", 6},   {"EIO", 9},    {"SIO", 13},   {"SOO", 15},
};

class ReferenceRegionTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // NOAA's inventory with no data lines: the search reads every line of it as any inventory.
    const fs::path data = dir() / "ghcn4";
    fs::create_directories(data);
    fs::copy_file(RealDataDir() / kRealInventory, data / "v4.qcu.inv");
    WriteBytes(data / "v4.qcu.dat", "");
    env_ = EnvFor(data, dir(), {"v4"});
    env_.elements = {"tavg"};
  }
  SearchEnvironment env_;
};

// Every AR6 region, searched over the real inventory, writes exactly the stations a test of each
// station against each edge of the region finds, as many as the provenance counts.
TEST_F(ReferenceRegionTest, EachRegionWritesWhatABruteForceTestFinds) {
  const std::vector<GeoFeature> features = ParseGeoJson(ReadBytes(ReferenceRegionsFile()));
  ASSERT_EQ(features.size(), 58u);
  struct Listed {
    std::string line;
    LonLat place;
  };
  std::vector<Listed> stations;
  for (const std::string& line : SplitLines(ReadBytes(RealDataDir() / kRealInventory)))
    stations.push_back({line, {ToReal(line.substr(21, 9)), ToReal(line.substr(12, 8))}});
  std::map<std::string, int> memberships;  // stations in more than one region
  for (const GeoFeature& feature : features) {
    std::string acronym;
    for (const auto& [key, value] : feature.names)
      if (key == "Acronym") acronym = value;
    SCOPED_TRACE(acronym);
    RecordingLog log;
    ASSERT_FALSE(
        RunTyped(ghcn4::Ghcn4(), SearchMode::Region, Ar6("R", acronym), env_, log).refused);
    std::vector<std::string> expected;
    for (const Listed& s : stations) {
      if (std::ranges::any_of(feature.polygons,
                              [&](const Polygon& p) { return BruteForceIn(p, s.place); })) {
        expected.push_back(s.line);
        ++memberships[s.line.substr(0, 11)];
      }
    }
    const std::vector<std::string> written = StationLines(dir() / "R_v4.tavg.inv");
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < written.size(); ++i)
      EXPECT_EQ(written[i].substr(0, 11), expected[i].substr(0, 11));
    EXPECT_EQ(written.size(), kProvenanceCounts.at(acronym));
  }
  // Every station lies in a region; those on an edge two regions share lie in both.
  EXPECT_EQ(memberships.size(), stations.size());
  EXPECT_EQ(std::ranges::count_if(memberships, [](const auto& m) { return m.second == 2; }), 31);
}

TEST_F(ReferenceRegionTest, TheRegionIsNamedByItsAcronymAndNameInTheLogAndHeader) {
  RecordingLog log;
  RequestTexts t = Ar6("Med", " med ");
  t.includeElevation = true;
  t.maxElev = "500";
  t.minElev = "0";
  t.minYears = "1";
  ASSERT_FALSE(RunTyped(ghcn4::Ghcn4(), SearchMode::Region, t, env_, log).refused);
  EXPECT_EQ(std::vector(log.lines.begin(), log.lines.begin() + 6),
            (std::vector<std::string>{
                " ", "Searching region MED (Mediterranean) ...", "Maximum elevation = 500.0 meters",
                "Minimum elevation = 0.0 meters", "Years with data >= 1 (any to any)", " "}));
  EXPECT_EQ(log.lines[7], "No more mean temperature data fit search criteria");
  const std::vector<std::string> inventory = SplitLines(ReadBytes(dir() / "Med_v4.tavg.inv"));
  EXPECT_EQ(std::vector(inventory.begin(), inventory.begin() + 6),
            (std::vector<std::string>{"SEARCH CRITERIA", "Region = MED (Mediterranean)",
                                      "Maximum elevation =  500.0", "Minimum elevation =    0.0",
                                      "Years with data >= 1 (any to any)", " "}));
}

// ---- Polygon files ----

using PolygonFileTest = TempDirTest;

std::string Feature(const std::string& name, const std::string& rings) {
  return R"({"type": "Feature", "properties": {"name": ")" + name +
         R"("}, "geometry": {"type": "Polygon", "coordinates": )" + rings + "}}";
}

// Each refusal of a file, before anything is written; and of requests that name no region.
TEST_F(PolygonFileTest, EachRefusalWritesNothing) {
  const fs::path data = dir() / "data";
  fs::copy(SourceDir() / "sample" / "ghcn4", data);
  const SearchEnvironment env = EnvFor(data, dir(), {"ghcnm.tavg.v4.0.1.20261201"});
  const std::string square = "[[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]]]";
  std::string huge = R"({"type": "LineString", "coordinates": [)";
  for (int i = 0; i <= 1'000'000; ++i)
    huge += i == 0 ? "[0,0]" : ",[0,0]";
  huge += "]}";
  const struct {
    std::string file;  // the polygon file's text
    std::string feature;
    std::string refusal;  // FILE stands for its path
  } cases[] = {
      {"station,name\n", " ",
       "\"FILE\" is not a GeoJSON file (a value expected at line 1, column 1)"},
      {R"({"features": []})", " ",
       "\"FILE\" is not a GeoJSON file (a GeoJSON object without a type at line 1, column 1)"},
      {R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 1], [0, 0]]]})", " ",
       "\"FILE\" is not a GeoJSON file (a ring of fewer than four positions at line 1, column "
       "37)"},
      {R"({"type": "Polygon", "coordinates": [[[0, 0], [190, 0], [1, 1], [0, 0]]]})", " ",
       "\"FILE\" is not a GeoJSON file (a longitude beyond 180 degrees at line 1, column 46)"},
      // Across 180 uncut, as a file drawn on a globe may be; the step along the pole is no
      // crossing, and the closing step is checked where the ring leaves it out.
      {R"({"type": "FeatureCollection", "features": [)" +
           Feature("Fiji", "[[[178, -17], [-179, -17], [-179, -16], [178, -16], [178, -17]]]") +
           "]}",
       " ",
       "\"FILE\" is not a GeoJSON file (a ring of the feature \"Fiji\" crossing the 180th meridian "
       "without being cut there, from 178 to -179, at line 1, column 157)"},
      {R"({"type": "Polygon", "coordinates": [[[-180, -90], [180, -90], [180, -80], [170, -80]]]})",
       " ",
       "\"FILE\" is not a GeoJSON file (a ring crossing the 180th meridian without being cut "
       "there, from 170 to -180, at line 1, column 75)"},
      {R"({"type": "FeatureCollection", "features": [)" + Feature("A", square) + "]}", "B",
       "\"FILE\" holds no feature named \"B\""},
      {R"({"type": "Point", "coordinates": [5, 5]})", " ", "\"FILE\" holds no polygon"},
      {R"({"type": "FeatureCollection", "features": []})", " ", "\"FILE\" holds no polygon"},
      {huge, " ", "\"FILE\" holds more than a million vertices"},
  };
  const fs::path file = dir() / "region.geojson";
  for (const auto& c : cases) {
    WriteBytes(file, c.file);
    std::string expected = c.refusal;
    expected.replace(expected.find("FILE"), 4, file.string());
    RecordingLog log;
    EXPECT_EQ(FailureMessage<RequestRefused>([&] {
                RunTyped(ghcn4::Ghcn4(), SearchMode::Region, PolygonFile("P", file, c.feature), env,
                         log);
              }),
              expected);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(FileNames(dir()), std::vector<std::string>{"region.geojson"});
  }
  // A file that cannot be read ends the run as a list that cannot be read does.
  RecordingLog log;
  const fs::path missing = dir() / "missing.geojson";
  EXPECT_EQ(FailureMessage<IoFailure>([&] {
              RunTyped(ghcn4::Ghcn4(), SearchMode::Region, PolygonFile("P", missing), env, log);
            }),
            "File not found");
  EXPECT_EQ(FailureMessage<RequestRefused>(
                [&] { RunTyped(ghcn4::Ghcn4(), SearchMode::Region, Ar6("P", "XYZ"), env, log); }),
            "\"XYZ\" is not an AR6 region");
  const Version& v = ghcn4::Ghcn4();
  const auto refusal = [&v](const RequestTexts& t) {
    return Validate(v, ReadRequest(v, SearchMode::Region, t, {}));
  };
  EXPECT_EQ(refusal(Ar6(" ", "MED")),
            "Search Name and an AR6 Region or a Polygon File must be provided.");
  RequestTexts both = Ar6("B", "MED");
  both.polygonFile = file.string();
  EXPECT_EQ(refusal(both), "Give an AR6 region or a polygon file, not both.");
  RequestTexts featureAlone = Ar6("F", "MED");
  featureAlone.feature = "A";
  EXPECT_EQ(refusal(featureAlone), "A feature is named only in a polygon file.");
  RequestTexts elevation = Ar6("E", "MED");
  elevation.includeElevation = true;
  EXPECT_EQ(refusal(elevation),
            "Search Name, an AR6 Region or a Polygon File, and Maximum and Minimum Elevation "
            "must be provided.");
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{"region.geojson"});
}

// Features of one name are taken together, holes are honoured, and the label names the file as
// typed and the feature.
TEST_F(PolygonFileTest, FeaturesOfTheNameTogetherAndHolesHonoured) {
  const fs::path data = dir() / "data";
  fs::copy(SourceDir() / "sample" / "ghcn4", data);
  const SearchEnvironment env = EnvFor(data, dir(), {"ghcnm.tavg.v4.0.1.20261201"});
  // "Cascadia": round Seattle and Vancouver, with a hole round Seattle (47.45, -122.30) alone;
  // a second "Cascadia" round Zurich; "Alps" round Geneva.
  const std::string cascadia =
      Feature("Cascadia",
              "[[[-126, 45], [-118, 45], [-118, 51], [-126, 51], [-126, 45]], "
              "[[-122.4, 47.4], [-122.2, 47.4], [-122.2, 47.5], [-122.4, 47.5], [-122.4, 47.4]]]");
  const std::string zurich = Feature("Cascadia", "[[[8, 47], [9, 47], [9, 48], [8, 48], [8, 47]]]");
  const std::string geneva = Feature("Alps", "[[[6, 46], [7, 46], [7, 47], [6, 47], [6, 46]]]");
  const fs::path file = dir() / "mine.geojson";
  WriteBytes(file, R"({"type": "FeatureCollection", "features": [)" + cascadia + "," + zurich +
                       "," + geneva + "]}");
  RecordingLog log;
  ASSERT_FALSE(
      RunTyped(ghcn4::Ghcn4(), SearchMode::Region, PolygonFile("C", file, "Cascadia"), env, log)
          .refused);
  EXPECT_EQ(log.lines[1], "Searching region " + file.string() + " (Cascadia) ...");
  std::vector<std::string> ids;
  for (const std::string& line : StationLines(dir() / "C_v4.tavg.inv"))
    ids.push_back(line.substr(0, 11));
  // Kelowna, Vancouver and Seattle's neighbours, not Seattle in its hole; Zurich.
  EXPECT_EQ(ids, (std::vector<std::string>{"CA001108000", "CA001120300", "SZ000006660",
                                           "US1WAKG0001", "USW00024234"}));
  log.lines.clear();
  ASSERT_FALSE(
      RunTyped(ghcn4::Ghcn4(), SearchMode::Region, PolygonFile("All", file), env, log).refused);
  EXPECT_EQ(log.lines[1], "Searching region " + file.string() + " ...");
  EXPECT_EQ(StationLines(dir() / "All_v4.tavg.inv").size(), 6u);
}

// The record of a region's set: the polygon file among its inputs, the region in its request,
// and a command that repeats the set.
TEST_F(PolygonFileTest, TheRecordNamesTheRegionAndItsCommandRepeatsTheSet) {
  const fs::path first = dir() / "first", again = dir() / "again";
  fs::create_directory(first);
  fs::create_directory(again);
  WriteSampleSettings(first);
  const fs::path polygon = dir() / "alps.geojson";
  WriteBytes(
      polygon,
      R"({"type": "Feature", "properties": {"Name": "Alps"}, "geometry": )"
      R"({"type": "Polygon", "coordinates": [[[6, 46], [10, 46], [10, 48], [6, 48], [6, 46]]]}})");
  const CliResult made = RunCli(
      {"ghcn4", "region", "--name", "Alps", "--polygon", polygon.string(), "--feature", "Alps",
       "--elevation", "--max-elev", "1000", "--min-elev", "0", "--map", "alps.svg", "--quiet"},
      first);
  ASSERT_EQ(made.status, 0) << made.err;
  const Json record = ParseJson(ReadBytes(first / "Alps_v4.record.json"));
  const Json& request = *record.Member("request");
  EXPECT_EQ(request.Member("mode")->text, "region");
  EXPECT_EQ(request.Member("texts")->Member("polygon")->text, polygon.string());
  EXPECT_EQ(request.Member("texts")->Member("feature")->text, "Alps");
  EXPECT_EQ(request.Member("values")->Member("region")->text, polygon.string() + " (Alps)");
  EXPECT_EQ(request.Member("values")->Member("max_elevation")->number, 1000);
  const auto& inputs = record.Member("inputs")->items;
  EXPECT_NE(std::ranges::find_if(
                inputs,
                [&](const Json& input) { return input.Member("path")->text == polygon.string(); }),
            inputs.end());
  std::vector<std::string> words;
  for (const Json& word : record.Member("command")->Member("words")->items)
    words.push_back(word.text);
  for (const char* option : {"--polygon", "--feature", "--elevation", "--max-elev", "--map"})
    EXPECT_NE(std::ranges::find(words, option), words.end()) << option;
  words.erase(words.begin());
  const CliResult repeated = RunCli(words, again);
  ASSERT_EQ(repeated.status, 0) << repeated.err;
  ExpectSameFiles(first, again);
  // The figure outlines the region.
  EXPECT_NE(ReadBytes(first / "alps.svg").find("class=\"chosen\""), std::string::npos);
}

// ---- Every version ----

class EveryVersionRegionTest : public TempDirTest,
                               public ::testing::WithParamInterface<const RegisteredVersion*> {};

// A polygon file drawing a box selects what the box selects, and the outputs hold the same
// lines after their criteria: the region merges as the other searches do, in every version.
TEST_P(EveryVersionRegionTest, APolygonOfABoxWritesWhatTheBoxWrites) {
  const Version& version = GetParam()->version;
  const DatasetSettings settings = SampleSettings(*GetParam());
  const fs::path file = dir() / "box.geojson";
  WriteBytes(file, R"({"type": "Polygon", "coordinates": )"
                   "[[[-125, 40], [-70, 40], [-70, 50], [-125, 50], [-125, 40]]]}");
  const fs::path boxOut = dir() / "box", regionOut = dir() / "region";
  fs::create_directories(boxOut);
  fs::create_directories(regionOut);
  RecordingLog log;
  RequestTexts box = BoxTexts("S", "50", "40", "-70", "-125");
  RequestTexts region = PolygonFile("S", file);
  for (RequestTexts* t : {&box, &region}) {
    t->includeElevation = true;
    t->maxElev = "1000";
    t->minElev = "0";
  }
  ASSERT_FALSE(RunTyped(version, SearchMode::Box, box, EnvFor(settings, boxOut), log).refused);
  ASSERT_FALSE(
      RunTyped(version, SearchMode::Region, region, EnvFor(settings, regionOut), log).refused);
  // The region's outputs are named as the other searches by what they choose name theirs.
  const std::vector<Pass> boxPasses = version.PassesFor(SearchMode::Box, settings.datasetStrings);
  const std::vector<Pass> regionPasses =
      version.PassesFor(SearchMode::Region, settings.datasetStrings);
  ASSERT_EQ(boxPasses.size(), regionPasses.size());
  const auto after = [](const fs::path& p) {
    std::vector<std::string> lines = SplitLines(ReadBytes(p));
    lines.erase(lines.begin(), std::ranges::find(lines, " ") + 1);
    return lines;
  };
  for (std::size_t i = 0; i < boxPasses.size(); ++i) {
    const Pass &b = boxPasses[i], &r = regionPasses[i];
    EXPECT_EQ(after(boxOut / ("S" + b.inventoryOutputSuffix)),
              after(regionOut / ("S" + r.inventoryOutputSuffix)))
        << r.inventoryOutputSuffix;
    ASSERT_EQ(b.files.size(), r.files.size());
    for (std::size_t f = 0; f < b.files.size(); ++f) {
      EXPECT_EQ(ReadBytes(boxOut / ("S" + b.files[f].outputSuffix)),
                ReadBytes(regionOut / ("S" + r.files[f].outputSuffix)))
          << r.files[f].outputSuffix;
    }
  }
  EXPECT_FALSE(after(regionOut / ("S" + regionPasses.front().inventoryOutputSuffix)).empty());
  const std::vector<std::string> header =
      SplitLines(ReadBytes(regionOut / ("S" + regionPasses.front().inventoryOutputSuffix)));
  EXPECT_EQ(header[1], "Region = " + file.string());
  EXPECT_TRUE(header[2].starts_with("Maximum elevation = ")) << header[2];
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, EveryVersionRegionTest,
                         ::testing::ValuesIn(RegisteredVersions()), VersionName);

}  // namespace
}  // namespace varnel
