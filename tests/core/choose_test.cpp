// Choosing stations as researchers ask: a list of IDs, the stations near a point, boxes across
// the 180th meridian, and a minimum record length; every version, through the core.
#include "core/choose.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/search.h"
#include "core/settingsfile.h"
#include "ghcn2/ghcn2.h"
#include "ghcn4/ghcn4.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// ---- Refusals ----

RequestTexts Near(std::string lat, std::string lon, std::string radius, std::string nearest) {
  RequestTexts t;
  // Seen only by the refusal cases: Stations and RunIn put their own name in its place.
  t.name = "N";
  t.latitude = std::move(lat);
  t.longitude = std::move(lon);
  // A radius and a number of stations exclude each other, so a caller passes " " for the one it
  // does not give; a single blank counts as not given.
  t.radiusKm = std::move(radius);
  t.nearest = std::move(nearest);
  return t;
}

RequestTexts Years(SearchMode mode, std::string n, std::string from, std::string to) {
  // The base request is complete and valid in either mode, so a refusal can come only from the
  // three year texts set below. Any mode but Near gets the texts of a country search, so the mode
  // given here must be the one passed to ReadRequest.
  RequestTexts t =
      mode == SearchMode::Near ? Near("10", "10", "100", " ") : CountryTexts("C", "101");
  t.minYears = std::move(n);
  t.fromYear = std::move(from);
  t.toYear = std::move(to);
  return t;
}

// Refused in the order every text is checked: numbers, what must be given, the name, the mode's
// ranges, the record length.
TEST(Refusals, EveryRefusalOfTheNewSelections) {
  const Version& v = ghcn2::Ghcn2();
  // Only the name is set; the missing list file is what gets refused.
  RequestTexts list;
  list.name = "L";
  // BoxTexts takes maximum before minimum, so this box runs from -170 up to 170. That is a plain
  // box, which contradicts the across180 flag set next.
  RequestTexts across = BoxTexts("B", "10", "-10", "170", "-170");
  across.across180 = true;
  RequestTexts slashed = Near("1", "2", "3", " ");
  slashed.name = "a/b";
  // Several rows hold more than one fault to pin which is reported first. "x" with longitude 200
  // and no radius is refused for the number; 91 with both a radius and a count is refused for
  // giving both, not for the latitude. -90 passes, as the limits are inclusive, so that row
  // reaches the longitude check.
  const struct {
    SearchMode mode;
    RequestTexts texts;
    std::string refusal;
  } cases[] = {
      {SearchMode::List, list, "Search Name and Station List must be provided."},
      {SearchMode::Near, Near("x", "200", " ", " "), "\"x\" is not a number."},
      {SearchMode::Near, Near(" ", "2", "3", " "),
       "Search Name, Latitude, Longitude, and a Radius or a Number of Stations must be provided."},
      {SearchMode::Near, Near("1", "2", " ", " "),
       "Search Name, Latitude, Longitude, and a Radius or a Number of Stations must be provided."},
      {SearchMode::Near, slashed, "The search name must not contain \"/\"."},
      {SearchMode::Near, Near("91", "200", "3", "4"),
       "Give a radius or a number of stations, not both."},
      {SearchMode::Near, Near("90.5", "200", "3", " "), "Latitude must lie between -90 and 90."},
      {SearchMode::Near, Near("-90", "-180.5", "3", " "),
       "Longitude must lie between -180 and 180."},
      {SearchMode::Near, Near("0", "0", "0", " "), "The radius must be greater than 0."},
      {SearchMode::Near, Near("0", "0", " ", "2.5"),
       "The number of stations must be a whole number of at least 1."},
      {SearchMode::Near, Near("0", "0", " ", "0"),
       "The number of stations must be a whole number of at least 1."},
      {SearchMode::Box, across,
       "With Across the 180th meridian, the Minimum longitude must be greater than the Maximum "
       "longitude."},
      {SearchMode::Country, Years(SearchMode::Country, "many", " ", " "),
       "\"many\" is not a number."},
      {SearchMode::Country, Years(SearchMode::Country, "0", " ", " "),
       "The number of years must be a whole number of at least 1."},
      {SearchMode::Near, Years(SearchMode::Near, "30.5", " ", " "),
       "The number of years must be a whole number of at least 1."},
      {SearchMode::Country, Years(SearchMode::Country, " ", "1950.5", " "),
       "A year must be a whole number."},
      {SearchMode::Country, Years(SearchMode::Country, "3", "2000", "1999"),
       "The first year must not be after the last year."},
  };
  for (const auto& c : cases) {
    const SearchRequest r = ReadRequest(v, c.mode, c.texts, {});
    // Validate returns an optional text, so a request accepted by mistake fails here too: an empty
    // optional equals no string.
    EXPECT_EQ(Validate(v, r), c.refusal) << c.refusal;
  }
  // A whole number may be written as one: 30, +30, 30.0; a year bound alone asks for one year.
  for (const char* n : {"30", "+30", "30.0"})
    EXPECT_EQ(Validate(v, ReadRequest(v, SearchMode::Country,
                                      Years(SearchMode::Country, n, " ", " "), {})),
              std::nullopt)
        << n;
}

// ---- Searches over the bundled sample, every version ----

// A search of the sample, with its outputs in the test's directory.
class SampleChoiceTest : public TempDirTest,
                         public ::testing::WithParamInterface<const RegisteredVersion*> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The sample's own settings file supplies the directory and dataset strings, so the same tests
    // fit versions whose files are named differently.
    settings_ = ReadDatasetSettings((SourceDir() / "sample").string(), GetParam()->settings());
    data_ = SourceDir() / "sample" / settings_.directory;
  }

  const Version& version() const { return GetParam()->version; }

  // The station lines of a search's first inventory output, and what it logged.
  std::vector<std::string> Stations(SearchMode mode, RequestTexts texts, const std::string& name) {
    // The name is also the prefix of the output file read below. Calls within one test use
    // different names, so a result cannot come from an earlier search's file.
    texts.name = name;
    const SearchEnvironment env = EnvFor(data_, dir(), settings_.datasetStrings);
    // Leaves only this search's lines in log_, so a test can index them from 0 after the call.
    log_.lines.clear();
    const SearchOutcome outcome = RunTyped(version(), mode, texts, env, log_);
    EXPECT_FALSE(outcome.refused) << outcome.message;
    const Pass first = version().PassesFor(mode, settings_.datasetStrings).front();
    std::vector<std::string> lines =
        SplitLines(ReadBytes(dir() / (name + first.inventoryOutputSuffix)));
    // The criteria end with a line holding one blank, and everything up to and including it goes.
    // What remains is station lines alone, which can be compared between searches whose names and
    // criteria differ.
    lines.erase(lines.begin(), std::ranges::find(lines, " ") + 1);  // the criteria
    return lines;
  }

  DatasetSettings settings_;
  fs::path data_;
  RecordingLog log_;
};

// The box across 180 takes what two plain boxes meeting there take.
TEST_P(SampleChoiceTest, BoxAcross180EqualsTwoPlainBoxes) {
  // Maximum longitude -100 and minimum 100: with the flag set, the box runs east from 100 through
  // 180 to -100.
  RequestTexts across = BoxTexts("", "90", "-90", "-100", "100");
  across.across180 = true;
  std::vector<std::string> both = Stations(SearchMode::Box, across, "Across");
  // Checked before the next Stations call, which clears log_.
  EXPECT_NE(std::ranges::find(log_.lines, "Across the 180th meridian"), log_.lines.end());
  // The same area in two halves: 100 to 180 here, -180 to -100 below.
  std::vector<std::string> parts =
      Stations(SearchMode::Box, BoxTexts("", "90", "-90", "180", "100"), "East");
  for (const std::string& line :
       Stations(SearchMode::Box, BoxTexts("", "90", "-90", "-100", "-180"), "West"))
    parts.push_back(line);
  // The single search lists both sides mixed in file order, while parts holds the east and then
  // the west, so both are sorted before comparing.
  std::ranges::sort(both);
  std::ranges::sort(parts);
  EXPECT_EQ(both, parts);
  // Two empty results would also be equal; this makes sure the comparison covered real stations.
  EXPECT_FALSE(both.empty());
  // Unticked, such a box selects nothing.
  EXPECT_TRUE(Stations(SearchMode::Box, BoxTexts("", "90", "-90", "-100", "100"), "Plain").empty());
}

// Within a radius: every station no farther than it, in file order.
TEST_P(SampleChoiceTest, NearAPointTakesTheStationsWithinTheRadiusOrTheNearest) {
  // Vancouver (49.19, -123.18): Seattle is about 204 km away, Kelowna about 287 km.
  std::vector<std::string> within =
      Stations(SearchMode::Near, Near("49.19", "-123.18", "250", " "), "R");
  // Looks for the name anywhere in a line, so it does not depend on the column layout, which
  // differs between versions.
  const auto has = [](const std::vector<std::string>& lines, std::string_view name) {
    return std::ranges::any_of(
        lines, [name](const std::string& l) { return l.find(name) != std::string::npos; });
  };
  // 250 km lies between the two distances above, so Seattle must be in and Kelowna out.
  EXPECT_TRUE(has(within, "VANCOUVER"));
  EXPECT_TRUE(has(within, "SEATTLE SOUND"));
  EXPECT_FALSE(has(within, "KELOWNA"));
  EXPECT_EQ(log_.lines[4], "Within 250.0 km");
  // The nearest two of each pass's own inventory.
  std::vector<std::string> nearest =
      Stations(SearchMode::Near, Near("49.19", "-123.18", " ", "2"), "N");
  EXPECT_EQ(nearest.size(), 2u);
  EXPECT_TRUE(has(nearest, "VANCOUVER"));
  EXPECT_EQ(log_.lines[4], "Nearest 2 stations");
}

// Runs each TEST_P of the suite once for each entry of RegisteredVersions(). A version added there
// is tested without a change here, but its sample must hold the stations named above.
INSTANTIATE_TEST_SUITE_P(EveryVersion, SampleChoiceTest, ::testing::ValuesIn(RegisteredVersions()),
                         VersionName);

// ---- Fixtures of their own ----

const std::string kA = "10100000001";
// kA and kB share the country code 101 and kC has 102, so a country search for 101 can take the
// first two but not the third.
const std::string kB = "10100000002";
const std::string kC = "10200000003";

class ChoiceTest : public VersionSearchTest {
 protected:
  ChoiceTest() : VersionSearchTest(ghcn2::Ghcn2(), "Pick", "ghcn2") {}

  // Every run is named "Pick", so a later run in the same test replaces the files of the one
  // before. log_ is not cleared here; a test that runs more than once does that itself.
  SearchOutcome RunIn(SearchMode mode, RequestTexts texts) {
    texts.name = "Pick";
    const SearchEnvironment env = EnvFor(data_, dir());
    return RunTyped(ghcn2::Ghcn2(), mode, texts, env, log_);
  }
  // The whole output of the latest run, criteria lines included, unlike Stations above.
  std::string Inventory() { return ReadBytes(dir() / "Pick_v2.prcp.inv"); }
};

TEST_F(ChoiceTest, ListTakesItsStationsOnceSkipsCommentsAndSaysWhatItDidNotFind) {
  WriteGhcn2(data_, {{"v2.prcp.inv",
                      {V2Inv(kA, "ALPHA", "1", "1", "1"), V2Inv(kB, "BRAVO", "2", "2", "2"),
                       V2Inv(kC, "CHARLIE", "3", "3", "3")}}});
  const fs::path list = dir() / "stations.txt";
  // Covers a comment, an empty line, leading blanks, and a blank, comma or tab after the ID. kC
  // appears twice but counts once, so kC, kA and the unknown 10199999999 make the 3 stations
  // listed.
  WriteBytes(list, "# my paper's stations\n\n  " + kC + " charlie\n" + kA + ",alpha\n" + kC +
                       "\t again\n10199999999\n");
  RequestTexts t;
  t.listFile = list.string();
  ASSERT_FALSE(RunIn(SearchMode::List, t).refused);
  EXPECT_EQ(std::vector(log_.lines.begin(), log_.lines.begin() + 4),
            (std::vector<std::string>{" ", "Searching for the stations listed in " + list.string(),
                                      "3 stations listed", " "}));
  // File order, not list order.
  EXPECT_EQ(Inventory(),
            JoinLines({"SEARCH CRITERIA", "Station list = " + list.string(), "Stations listed = 3",
                       " ", Rekey(V2Inv(kA, "ALPHA", "1.00", "1.00", "1")),
                       Rekey(V2Inv(kC, "CHARLIE", "3.00", "3.00", "3"))}));
  // Second from the end, because the summary line comes last.
  EXPECT_EQ(log_.lines.end()[-2], "Not found in any inventory: 10199999999");
  EXPECT_EQ(log_.lines[4], "Searching precipitation data ...");
  EXPECT_EQ(log_.lines[7], "No more precipitation data fit search criteria");
}

TEST_F(ChoiceTest, ListRefusalsWriteNothing) {
  WriteGhcn2(data_, {});
  const struct {
    std::string content;
    std::string refusal;
  } cases[] = {
      {"name,station\n" + kA + "\n",
       "Line 1 of \"LIST\": \"name\" is not a station ID (begin a comment line with #)"},
      {kA + "\n1010000000\n",
       "Line 2 of \"LIST\": \"1010000000\" is not a station ID (begin a comment line with #)"},
      // A header is the first line only.
      {kA + "\nstation,name\n",
       "Line 2 of \"LIST\": \"station\" is not a station ID (begin a comment line with #)"},
      {"station,name\n", "\"LIST\" lists no stations"},
      {"# nothing\n\n", "\"LIST\" lists no stations"},
  };
  const fs::path list = dir() / "list.txt";
  for (const auto& c : cases) {
    WriteBytes(list, c.content);
    RequestTexts t;
    t.listFile = list.string();
    std::string expected = c.refusal;
    expected.replace(expected.find("LIST"), 4, list.string());
    EXPECT_EQ(FailureMessage<RequestRefused>([&] { RunIn(SearchMode::List, t); }), expected);
    EXPECT_TRUE(log_.lines.empty());
  }
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{"list.txt"});
}

using StationListTest = TempDirTest;

TEST_F(StationListTest, Ghcn4IdsInLowerCaseAreTakenAsUpper) {
  WriteBytes(dir() / "l.txt", "usw00094728\nUS1NY-A0001 a\n");
  const std::vector<ListedStation> listed =
      ReadStationList((dir() / "l.txt").string(), ghcn4::Ghcn4().key).stations;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, "USW00094728");
  EXPECT_EQ(listed[1].id, "US1NY-A0001");
}

// A station table Varnel wrote is a list as it stands, also after a spreadsheet saved it again:
// its header line and a byte-order mark before it are skipped; an ID is never taken for a header.
TEST_F(StationListTest, TheFirstLineMayBeATablesHeaderAfterAByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string content;
    std::vector<std::string> ids;
    std::optional<std::string> header;
  } cases[] = {
      {"station,name,latitude,longitude,elevation_m\nUSW00094728,NEW YORK,40.7,-74.0,40.0\n",
       {"USW00094728"},
       "station,name,latitude,longitude,elevation_m"},
      {bom + "Station;Name\r\nusw00094728;x\r\n", {"USW00094728"}, "Station;Name"},
      {bom + "STATION_ID\tNAME\nUSW00094728\n", {"USW00094728"}, "STATION_ID\tNAME"},
      {bom + "USW00094728\n", {"USW00094728"}, std::nullopt},
      {bom + "# a comment\nUSW00094728\n", {"USW00094728"}, std::nullopt},
      // Comments and blank lines before the header, as a list with a note at its top has them.
      {"# my paper's stations\n\nstation,name\nUSW00094728,x\n", {"USW00094728"}, "station,name"},
      // Eleven characters an ID may hold: an ID, however it begins.
      {"STATION0001\nUSW00094728\n", {"STATION0001", "USW00094728"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    WriteBytes(dir() / "l.csv", c.content);
    const StationList list = ReadStationList((dir() / "l.csv").string(), ghcn4::Ghcn4().key);
    std::vector<std::string> ids;
    for (const ListedStation& station : list.stations)
      ids.push_back(station.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(list.header, c.header);
  }
}

TEST_F(ChoiceTest, ATablesHeaderLineIsSkippedAndSaidInTheLog) {
  WriteGhcn2(data_, {{"v2.prcp.inv", {V2Inv(kA, "ALPHA", "1", "1", "1")}}});
  const fs::path list = dir() / "Pick_v2.prcp.stations.csv";
  WriteBytes(list, "station,name,latitude,longitude,elevation_m\n" + kA + ",ALPHA,1.0,1.0,1\n");
  RequestTexts t;
  t.listFile = list.string();
  ASSERT_FALSE(RunIn(SearchMode::List, t).refused);
  EXPECT_EQ(std::vector(log_.lines.begin(), log_.lines.begin() + 5),
            (std::vector<std::string>{
                " ", "Searching for the stations listed in " + list.string(), "1 station listed",
                " ", "Skipping the header line \"station,name,latitude,longitude,elevation_m\""}));
  EXPECT_NE(Inventory().find("ALPHA"), std::string::npos);
}

TEST_F(ChoiceTest, NearestTiesAtTheLastPlaceGoToTheEarlierLine) {
  // B and C lie as far from the point as each other, A nearer; the nearest two are A and B.
  WriteGhcn2(data_,
             {{"v2.prcp.inv",
               {V2Inv(kA, "ALPHA", "0.50", "0.00", "1"), V2Inv(kB, "BRAVO", "1.00", "0.00", "2"),
                V2Inv(kC, "CHARLIE", "-1.00", "0.00", "3")}}});
  // From 0, 0 ALPHA is half a degree away, about 55.6 km, while BRAVO and CHARLIE are each one
  // degree away, 111.195 km. ALPHA takes the first place and the tie for the second goes to BRAVO,
  // whose line comes first.
  ASSERT_FALSE(RunIn(SearchMode::Near, Near("0", "0", " ", "2")).refused);
  const std::vector<std::string> lines = SplitLines(Inventory());
  // Five criteria lines (heading, latitude, longitude, selection, blank), then the two stations.
  ASSERT_EQ(lines.size(), 5u + 2u);
  EXPECT_EQ(lines[1], "Latitude =   0.00");
  EXPECT_EQ(lines[2], "Longitude =    0.00");
  EXPECT_EQ(lines[3], "Nearest stations = 2");
  EXPECT_NE(lines[5].find("ALPHA"), std::string::npos);
  EXPECT_NE(lines[6].find("BRAVO"), std::string::npos);
}

// The inventory the nearest stations are chosen from is read as the pass reads it: in order, and
// a line repeating its station's key is that station again.
TEST_F(ChoiceTest, NearestTakesARepeatedLineOnceAndFailsOnDisorderBeforeChoosing) {
  const std::string a = V2Inv(kA, "ALPHA", "0.50", "0.00", "1");
  const std::string b = V2Inv(kB, "BRAVO", "1.00", "0.00", "2");
  WriteGhcn2(data_, {{"v2.prcp.inv", {a, a, b}}});
  for (const char* nearest : {"1", "2"}) {
    SCOPED_TRACE(nearest);
    log_.lines.clear();
    ASSERT_FALSE(RunIn(SearchMode::Near, Near("0", "0", " ", nearest)).refused);
    std::vector<std::string> lines = SplitLines(Inventory());
    lines.erase(lines.begin(), lines.begin() + 5);
    std::vector<std::string> expected = {Rekey(V2Inv(kA, "ALPHA", "0.50", "0.00", "1"))};
    if (std::string(nearest) == "2") {
      expected.push_back(Rekey(V2Inv(kB, "BRAVO", "1.00", "0.00", "2")));
    }
    EXPECT_EQ(lines, expected);
  }
  WriteGhcn2(data_, {{"v2.prcp.inv", {b, a}}});
  log_.lines.clear();
  EXPECT_EQ(
      FailureMessage<OrderFailure>([&] { RunIn(SearchMode::Near, Near("0", "0", " ", "1")); }),
      "\"v2.prcp.inv\" is not sorted by station at line 2");
  EXPECT_TRUE(std::ranges::find(log_.lines, "Searching precipitation data ...") ==
              log_.lines.end());
}

// Years that count: distinct, within the bounds, holding at least one value that is not -9999.
TEST_F(ChoiceTest, MinimumRecordLengthCountsYearsWithDataAtItsBounds) {
  std::vector<std::string> records = {V2Data(kA, "1990", 1), V2Data(kA, "1991", 1),
                                      V2Data(kA, "1991", 5)};  // 1991 twice: one year
  // A record built by hand: the ID, one more digit, the year, then twelve values of five
  // characters, each the missing value -9999.
  std::string missing = kA + "0" + "1992";
  for (int m = 0; m < 12; ++m)
    missing += "-9999";
  records.push_back(missing);  // no value: no year
  records.push_back(V2Data(kA, "1993", 1));
  WriteGhcn2(data_, {{"v2.prcp.inv", {V2Inv(kA, "ALPHA", "1", "1", "1")}}, {"v2.prcp", records}});
  // The years that count are 1990, 1991 and 1993. From 1992 to 1993 only 1993 is left, so asking
  // for 2 fails there, while 1991 to 1993 still holds 2.
  const struct {
    std::string n, from, to;
    bool selected;
  } cases[] = {
      {"3", " ", " ", true},  // 1990, 1991, 1993
      {"4", " ", " ", false},
      {"2", "1991", "1993", true},  // bounds inclusive
      {"2", "1992", "1993", false},
      {" ", "1992", "1992", false},  // a bound alone asks for one year
      {" ", "1993", " ", true},
  };
  for (const auto& c : cases) {
    RequestTexts t = CountryTexts("Pick", "101");
    t.minYears = c.n;
    t.fromYear = c.from;
    t.toYear = c.to;
    // Without this the check after the loop would read the first row's lines instead of the
    // last's.
    log_.lines.clear();
    ASSERT_FALSE(RunIn(SearchMode::Country, t).refused);
    EXPECT_EQ(Inventory().find("ALPHA") != std::string::npos, c.selected)
        << c.n << " " << c.from << "-" << c.to;
    // A station that is not selected leaves none of its records.
    EXPECT_EQ(ReadBytes(dir() / "Pick_v2.prcp.dat").empty(), !c.selected);
  }
  // From the last row: the blank number of years is shown as the 1 it stands for, and the blank
  // last year as "any".
  EXPECT_EQ(log_.lines[2], "Years with data >= 1 (1993 to any)");
}

// Numbers beyond any year a file holds, or any count of stations, select as such bounds would
// and are shown as typed.
TEST_F(ChoiceTest, NumbersBeyondAnyFileSelectAsSuchBoundsAndShowAsTyped) {
  WriteGhcn2(data_, {{"v2.prcp.inv",
                      {V2Inv(kA, "ALPHA", "1", "1", "1"), V2Inv(kB, "BRAVO", "2", "2", "2"),
                       V2Inv(kC, "CHARLIE", "3", "3", "3")}},
                     {"v2.prcp", {V2Data(kA, "1990", 1), V2Data(kB, "1991", 1)}}});
  // 5000000000 does not fit in 32 bits nor 1e20 in 64, so a value that wrapped round would select
  // wrongly or be shown wrongly. Bounds of -5000000000 and 5e9 enclose every year in the records
  // and select, while a first year above them or a last year below them leaves nothing.
  const struct {
    std::string n, from, to;
    bool selected;
    std::string line;
  } cases[] = {
      {"5000000000", " ", " ", false, "Years with data >= 5000000000 (any to any)"},
      {"1e20", " ", " ", false, "Years with data >= 100000000000000000000 (any to any)"},
      {" ", "-5000000000", "5e9", true, "Years with data >= 1 (-5000000000 to 5000000000)"},
      {" ", "5000000000", " ", false, "Years with data >= 1 (5000000000 to any)"},
      {" ", " ", "-5000000000", false, "Years with data >= 1 (any to -5000000000)"},
  };
  for (const auto& c : cases) {
    RequestTexts t = CountryTexts("Pick", "101");
    t.minYears = c.n;
    t.fromYear = c.from;
    t.toYear = c.to;
    log_.lines.clear();
    ASSERT_FALSE(RunIn(SearchMode::Country, t).refused) << c.line;
    const std::vector<std::string> lines = SplitLines(Inventory());
    // Stops the test before lines[2] is read from an output that is too short.
    ASSERT_GE(lines.size(), 4u) << c.line;
    EXPECT_EQ(lines[2], c.line);
    EXPECT_EQ(log_.lines[2], c.line);
    // Four criteria lines (heading, country, years, blank), plus ALPHA and BRAVO when selected.
    // CHARLIE belongs to country 102 and is not in either count.
    EXPECT_EQ(lines.size(), c.selected ? 6u : 4u) << c.line;
  }

  log_.lines.clear();
  // More stations asked for than exist: all three are taken, CHARLIE too, since a search near a
  // point is not limited to a country.
  ASSERT_FALSE(RunIn(SearchMode::Near, Near("0", "0", " ", "1e20")).refused);
  const std::vector<std::string> lines = SplitLines(Inventory());
  ASSERT_EQ(lines.size(), 5u + 3u);
  EXPECT_EQ(lines[3], "Nearest stations = 100000000000000000000");
  EXPECT_EQ(log_.lines[4], "Nearest 100000000000000000000 stations");
  for (const std::string name : {"ALPHA", "BRAVO", "CHARLIE"})
    EXPECT_NE(Inventory().find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace varnel
