// GHCN4's precipitation pass (GMP4) over a small directory of its own: an inventory and a file
// of each station's own.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/outputs/setrecord.h"
#include "core/search.h"
#include "ghcn4/ghcn4.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"
#include "versions/registry.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// In byte order: '-' before the digits, the digits before the letters, '_' after them. UX has
// no file; UA's elevation is unknown.
const std::string kB = "BR00B4-0010";
const std::string kU0 = "US10BOX0012";
const std::string kUA = "US10BOXA001";
// '_' is 0x5F, above 'Z' at 0x5A, so this identifier sorts after US10BOXA001, and 'W' after '1'
// puts the two USW stations behind it. Inventories built from these constants must keep that order
// or the search ends with an order failure.
const std::string kU_ = "US10BOX_001";
const std::string kUW = "USW00024233";
const std::string kUX = "USW00094728";

// The arguments run identifier, latitude, longitude, elevation, state, name, WMO number, first
// year, last year. The state is empty here, and the WMO number 99999 stands for none: the stations
// table leaves that column blank.
const std::string kInvB =
    PrcpInv(kB, "-22.9500", "-43.2100", "31.0", "", "RIO DE JANEIRO", "99999", "2015", "2015");
const std::string kInvU0 =
    PrcpInv(kU0, "41.1000", "-96.1000", "350.0", "NE", "BOX ZERO", "99999", "2000", "2005");
// The elevation -999.9 marks an unknown one. The box test relies on it fitting no range, and the
// tables on it being written as an empty column.
const std::string kInvUA =
    PrcpInv(kUA, "41.2000", "-96.2000", "-999.9", "NE", "BOX A", "99999", "2015", "2015");
// The comma in the name is deliberate: the CSV tables must quote it, and the station file's
// columns must not shift because of it.
const std::string kInvU_ =
    PrcpInv(kU_, "47.3700", "-122.2200", "12.0", "WA", "KENT 1.2 SE, WA", "99999", "2015", "2016");
const std::string kInvUW =
    PrcpInv(kUW, "47.4500", "-122.3000", "137.0", "WA", "SEATTLE SOUND", "72793", "2015", "2015");
// The inventory gives 1990 to 2020, yet no station file is written for this identifier, so tests
// can tell years claimed by the inventory from years with data.
const std::string kInvUX =
    PrcpInv(kUX, "40.7800", "-73.9700", "40.0", "NY", "NEW YORK PARK", "72505", "1990", "2020");

// After the position come year and month, the value in tenths of a millimetre, three flag
// characters and a source index. The flags go in order to mflag, qcflag and sflag, so "  R" sets
// just the last.
const std::string kLineB =
    PrcpLine(kB, "RIO DE JANEIRO", "-22.9500", "-43.2100", "31.0", "201507", 1520, "  R", "098123");
// Three lines in three different years, 2000, 2001 and 2005, with gaps between them; the year
// counts tested further down depend on exactly these dates.
const std::vector<std::string> kLinesU0 = {
    PrcpLine(kU0, "BOX ZERO", "41.1000", "-96.1000", "350.0", "200001", 5),
    PrcpLine(kU0, "BOX ZERO", "41.1000", "-96.1000", "350.0", "200112", 7),
    PrcpLine(kU0, "BOX ZERO", "41.1000", "-96.1000", "350.0", "200506", 9)};
const std::string kLineUA =
    PrcpLine(kUA, "BOX A", "41.2000", "-96.2000", "-999.9", "201502", 30, "A D");
// February absent, March a trace, the name with a comma, the position changing in 2016.
const std::vector<std::string> kLinesU_ = {
    PrcpLine(kU_, "KENT 1.2 SE, WA", "47.3700", "-122.2200", "12.0", "201501", 1234, "BKD"),
    PrcpLine(kU_, "KENT 1.2 SE, WA", "47.3700", "-122.2200", "12.0", "201503", -1),
    PrcpLine(kU_, "KENT 1.3 SE, WA", "47.3800", "-122.2100", "14.0", "201601", 0)};
// 99920 tenths are 9992.0 mm, a value of five digits that must come through as an ordinary amount.
// The flags " RM" give a blank mflag, qcflag R and sflag M.
const std::string kLineUW = PrcpLine(kUW, "SEATTLE SOUND", "47.4500", "-122.3000", "137.0",
                                     "201505", 99920, " RM", "115702");

// Each test starts from a fresh inventory of six stations and files for five of them, then
// overwrites what it needs before calling Run. Searches go through the inherited Run, which leaves
// its lines in log_ and its outputs in dir(), where Out reads them by suffix. The set is named
// "Rain", hence output names such as Rain_v4.prcp.dat.
class Gmp4Search : public VersionSearchTest {
 protected:
  Gmp4Search() : VersionSearchTest(ghcn4::Ghcn4(), "Rain", "ghcn4", {"ghcnm.tavg.x"}) {}
  void SetUp() override {
    VersionSearchTest::SetUp();
    // The inputs sit in a subdirectory of dir(), apart from the outputs, so the tests can compare
    // FileNames(dir()) with the output names alone.
    prcp_ = dir() / "gmp4";
    fs::create_directories(prcp_);
    directories_ = {prcp_.string()};
    // With prcp as the one element the temperature passes do not run, which is why the logs
    // expected below hold no temperature lines and no temperature files have to be written here.
    elements_ = {"prcp"};
    WriteInventory({kInvB, kInvU0, kInvUA, kInvU_, kInvUW, kInvUX});
    WriteStation(kB, {kLineB});
    WriteStation(kU0, kLinesU0);
    WriteStation(kUA, {kLineUA});
    WriteStation(kU_, kLinesU_);
    // What follows column 109 is dropped.
    WriteStation(kUW, {kLineUW + ",EXTRA"});
  }

  // Replaces the whole inventory. The file name matters: the search looks for it under this name
  // and repeats it in its order message.
  void WriteInventory(const std::vector<std::string>& lines) {
    WriteBytes(prcp_ / "ghcn-m_v4_prcp_inventory.txt", JoinLines(lines, "\n"));
  }
  // Replaces one station's file, named by its identifier plus ".csv". Other stations' files stay
  // as they are.
  void WriteStation(const std::string& id, const std::vector<std::string>& lines) {
    WriteBytes(prcp_ / (id + ".csv"), JoinLines(lines, "\n"));
  }
  // The country text is a blank because the identifier already begins with its country.
  RequestTexts Station(std::string id) const {
    return VersionSearchTest::Station(" ", std::move(id));
  }
  // The pass's lines for the stations written, each with a line "No precipitation file" where
  // it has none.
  static std::vector<std::string> PassLog(const std::vector<std::string>& ids,
                                          const std::string& closing) {
    std::vector<std::string> lines = {"Searching precipitation data ..."};
    for (const std::string& id : ids) {
      lines.push_back("Writing precipitation data for Station " + id);
      // UX is the fixture's one station without a file, so its "Writing" line is followed at once
      // by the notice. Giving another station no file would need this condition widened.
      if (id == kUX) lines.push_back("No precipitation file for Station " + id);
    }
    lines.push_back("No more precipitation data" + closing);
    return lines;
  }

  fs::path prcp_;
};

TEST_F(Gmp4Search, CountryWritesEachStationLineThenItsFileAsRead) {
  ASSERT_FALSE(Run(SearchMode::Country, Country("us")).refused);
  // Five stations start with US; B, the Brazilian one, is left out. The 3 in the summary counts
  // the inventory, the data file and the set's record.
  EXPECT_EQ(log_.lines, Concat(Concat({" ", "Searching for country code = US", " "},
                                      PassLog({kU0, kUA, kU_, kUW, kUX}, " found for Country US")),
                               {Summary(5, 3)}));
  EXPECT_EQ(Out("_v4.prcp.inv"), JoinLines({"SEARCH CRITERIA", "Country Code = US", " ", kInvU0,
                                            kInvUA, kInvU_, kInvUW, kInvUX}));
  // The station without a file has its station line and nothing after it.
  EXPECT_EQ(
      Out("_v4.prcp.dat"),
      JoinLines(Concat(Concat(Concat({kInvU0}, kLinesU0), Concat({kInvUA, kLineUA}, {kInvU_})),
                       Concat(kLinesU_, {kInvUW, kLineUW, kInvUX}))));
  EXPECT_EQ(FileNames(dir()), (std::vector<std::string>{"Rain_v4.prcp.dat", "Rain_v4.prcp.inv",
                                                        "Rain_v4.record.json"}));
  // Every station file opened is an input of the record; the one that is not there is one it
  // looked for, absent.
  const std::string record = ReadBytes(dir() / "Rain_v4.record.json");
  for (const std::string& id : {kU0, kUA, kU_, kUW})
    EXPECT_NE(record.find((prcp_ / (id + ".csv")).string()), std::string::npos) << id;
  // The match includes the line break and the six blanks of indentation in the JSON, so a change
  // in how the record is laid out fails here too.
  EXPECT_NE(record.find("\"path\": \"" + (prcp_ / (kUX + ".csv")).string() +
                        "\",\n      \"absent\": true"),
            std::string::npos);
  // B was not selected, so its file was not opened and must not appear among the inputs.
  EXPECT_EQ(record.find(kB + ".csv"), std::string::npos);
  // Its file come since, the set is no longer what the files make.
  EXPECT_EQ(VerifySet((dir() / "Rain_v4.record.json").string()).differ, 0u);
  // An empty file is enough: its mere presence contradicts the recorded absence, and differ goes
  // from 0 to 1.
  WriteBytes(prcp_ / (kUX + ".csv"), "");
  const Verification v = VerifySet((dir() / "Rain_v4.record.json").string());
  EXPECT_EQ(v.differ, 1u);
  EXPECT_NE(std::ranges::find(v.lines, "input " + (prcp_ / (kUX + ".csv")).string() +
                                           ": there now, absent when the search ran"),
            v.lines.end());
}

TEST_F(Gmp4Search, EveryModeChoosesFromTheInventoryAsTheTemperaturePassesDo) {
  // Gathers the identifiers from the "Writing" lines, taking the last 11 characters, the length of
  // an identifier. It then clears the log so the next search is seen alone; any check on log_ must
  // therefore come before the call.
  const auto written = [this] {
    std::vector<std::string> ids;
    for (const std::string& line : log_.lines)
      if (line.starts_with("Writing ")) ids.push_back(line.substr(line.size() - 11));
    log_.lines.clear();
    return ids;
  };
  // An identifier with '_', typed in lower case.
  ASSERT_FALSE(Run(SearchMode::Station, Station("us10box_001")).refused);
  EXPECT_EQ(written(), (std::vector<std::string>{kU_}));
  EXPECT_EQ(Out("_v4.prcp.dat"), JoinLines(Concat({kInvU_}, kLinesU_)));

  // An elevation of -999.9 fits no range, not even one that holds it.
  RequestTexts box = Box("90", "-90", "180", "-180");
  // The range is -1000 to 200 m. UA's -999.9 lies inside it as a number but is left out as
  // unknown; U0 at 350.0 is too high; the other four, from 12.0 to 137.0, fit.
  box.includeElevation = true;
  box.maxElev = "200";
  box.minElev = "-1000";
  ASSERT_FALSE(Run(SearchMode::Box, box).refused);
  EXPECT_EQ(written(), (std::vector<std::string>{kB, kU_, kUW, kUX}));

  // The arguments are maximum and minimum latitude, then maximum and minimum longitude. Crossing
  // 180 degrees, the box holds longitudes from 100 up to 180 and from -180 to -100: -122.22 and
  // -122.30 are in, while U0 at -96.1 is just outside.
  RequestTexts across = Box("60", "-30", "-100", "100");
  across.across180 = true;
  ASSERT_FALSE(Run(SearchMode::Box, across).refused);
  EXPECT_EQ(written(), (std::vector<std::string>{kU_, kUW}));

  // The list mixes a lower-case identifier, one followed by other text, and one in no inventory.
  // U_ is listed before B, but the output follows the inventory's order.
  WriteBytes(dir() / "mine.txt", "us10box_001\nBR00B4-0010 Rio\nZZ000000001\n");
  RequestTexts list;
  list.name = "Rain";
  list.listFile = (dir() / "mine.txt").string();
  ASSERT_FALSE(Run(SearchMode::List, list).refused);
  EXPECT_EQ(log_.lines.back(), Summary(2, 3));
  EXPECT_EQ(log_.lines[log_.lines.size() - 2], "Not found in any inventory: ZZ000000001");
  EXPECT_EQ(written(), (std::vector<std::string>{kB, kU_}));

  RequestTexts near;
  near.name = "Rain";
  near.latitude = "47.4";
  near.longitude = "-122.3";
  // UW, 0.05 degrees north of the point, is nearer than U_, yet U_ is expected first: the nearest
  // stations are chosen by distance and written in inventory order.
  near.nearest = "2";
  ASSERT_FALSE(Run(SearchMode::Near, near).refused);
  EXPECT_EQ(written(), (std::vector<std::string>{kU_, kUW}));
}

TEST_F(Gmp4Search, AYearCountsWhereOneOfItsMonthsIsThere) {
  // U0 has lines in 2000, 2001 and 2005; the station without a file has none, and goes without
  // a word, as a station without records does.
  RequestTexts t = Box("90", "-90", "180", "-180");
  // U0 has three years with data and passes; U_ comes closest with two, 2015 and 2016, and fails.
  t.minYears = "3";
  ASSERT_FALSE(Run(SearchMode::Box, t).refused);
  EXPECT_EQ(Out("_v4.prcp.dat"), JoinLines(Concat({kInvU0}, kLinesU0)));
  EXPECT_EQ(
      std::ranges::count_if(
          log_.lines, [](const std::string& l) { return l.starts_with("No precipitation file"); }),
      0);
  // Within 2001 to 2010 U0 still has 2001 and 2005, which makes two. U_ has no line before 2015,
  // so none of its years count.
  t.minYears = "2";
  t.fromYear = "2001";
  t.toYear = "2010";
  ASSERT_FALSE(Run(SearchMode::Box, t).refused);
  EXPECT_EQ(Out("_v4.prcp.inv").find(kInvU_), std::string::npos);
  EXPECT_NE(Out("_v4.prcp.inv").find(kInvU0), std::string::npos);
  // Widened to 2015, the range takes in one year of B, UA, U_ and UW. UX stays out although its
  // inventory years overlap the range, since the count comes from station files.
  t.minYears = "1";
  t.toYear = "2015";
  ASSERT_FALSE(Run(SearchMode::Box, t).refused);
  EXPECT_EQ(Out("_v4.prcp.inv"),
            JoinLines({"SEARCH CRITERIA", "Maximum latitude =  90.0000",
                       "Minimum latitude = -90.0000", "Maximum longitude =  180.0000",
                       "Minimum longitude = -180.0000", "Years with data >= 1 (2001 to 2015)", " ",
                       kInvB, kInvU0, kInvUA, kInvU_, kInvUW}));
}

// Values are divided by ten, so 1234 becomes 123.4. The value -1 is a trace, written as 0.0 with T
// in the trace column, which keeps it apart from a true 0. U_'s 2016 line keeps its own latitude
// 47.3800, while the stations table shows the inventory's 47.3700.
TEST_F(Gmp4Search, TablesGiveMillimetresTracesFlagsAndEachLinesOwnPosition) {
  tables_ = true;
  ASSERT_FALSE(Run(SearchMode::Country, Country("US")).refused);
  // The two CSV tables bring the file count from 3 to 5.
  EXPECT_EQ(log_.lines.back(), Summary(5, 5));
  // first_year and last_year repeat the inventory; the data_ columns and the two counts come from
  // the station's file. U_ thus shows 2 years and 3 months with data.
  EXPECT_EQ(
      Out("_v4.prcp.stations.csv"),
      JoinLines({"station,name,latitude,longitude,elevation_m,state,wmo_id,first_year,"
                 "last_year,data_first_year,data_last_year,years_with_data,months_with_data",
                 "US10BOX0012,\"BOX ZERO\",41.1000,-96.1000,350.0,NE,,2000,2005,2000,2005,3,3",
                 "US10BOXA001,\"BOX A\",41.2000,-96.2000,,NE,,2015,2015,2015,2015,1,1",
                 "US10BOX_001,\"KENT 1.2 SE, WA\",47.3700,-122.2200,12.0,WA,,2015,2016,2015,"
                 "2016,2,3",
                 "USW00024233,\"SEATTLE SOUND\",47.4500,-122.3000,137.0,WA,72793,2015,2015,2015,"
                 "2015,1,1",
                 // No file: no month present.
                 "USW00094728,\"NEW YORK PARK\",40.7800,-73.9700,40.0,NY,72505,1990,2020,,,0,0"},
                "\n"));
  // Only the months there; the position of each line.
  EXPECT_EQ(Out("_v4.prcp.csv"),
            JoinLines({"station,element,year,month,value,units,trace,mflag,qcflag,sflag,"
                       "source_index,latitude,longitude,elevation_m",
                       "US10BOX0012,prcp,2000,1,0.5,mm,,,,D,001204,41.1000,-96.1000,350.0",
                       "US10BOX0012,prcp,2001,12,0.7,mm,,,,D,001204,41.1000,-96.1000,350.0",
                       "US10BOX0012,prcp,2005,6,0.9,mm,,,,D,001204,41.1000,-96.1000,350.0",
                       "US10BOXA001,prcp,2015,2,3.0,mm,,A,,D,001204,41.2000,-96.2000,",
                       "US10BOX_001,prcp,2015,1,123.4,mm,,B,K,D,001204,47.3700,-122.2200,12.0",
                       "US10BOX_001,prcp,2015,3,0.0,mm,T,,,D,001204,47.3700,-122.2200,12.0",
                       "US10BOX_001,prcp,2016,1,0.0,mm,,,,D,001204,47.3800,-122.2100,14.0",
                       "USW00024233,prcp,2015,5,9992.0,mm,,,R,M,115702,47.4500,-122.3000,137.0"},
                      "\n"));
}

TEST_F(Gmp4Search, DamagedFilesEndTheRunWithTheirMessage) {
  const std::string kent = kLinesU_[0];
  // Year and month fill offsets 83 to 88 of a line, so offset 87 turns 201503 into 201513. That
  // still sorts after 201501, which lets the line reach the month check instead of failing on
  // order.
  std::string month13 = kLinesU_[1];
  month13.replace(87, 2, "13");
  std::string badValue = kLinesU_[1];
  // The value fills the six characters from offset 90; the replacement keeps that width so the
  // columns after it do not move.
  badValue.replace(90, 6, "  1x2 ");
  std::string badMonth = kLinesU_[1];
  badMonth.replace(83, 6, "2015-3");
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    std::string message;
  };
  // Each damaged set is for U_'s file, and the message must give the file name and the line number
  // counted from 1. Months have to increase strictly, so a repeated month fails like one out of
  // order. Cutting a line to 96 columns ends it right after the value, short of the flags and
  // source index.
  const Case cases[] = {
      {"another station's line",
       {kent, kLineUW},
       "\"US10BOX_001.csv\" holds records of USW00024233 at line 2"},
      {"months out of order",
       {kLinesU_[1], kent},
       "\"US10BOX_001.csv\" is not sorted by month at line 2"},
      {"a month twice", {kent, kent}, "\"US10BOX_001.csv\" is not sorted by month at line 2"},
      {"month 13", {kent, month13}, "\"US10BOX_001.csv\" holds month 13 at line 2"},
      {"a month that is no number",
       {badMonth},
       "\"US10BOX_001.csv\" holds an invalid month \"2015-3\" at line 1"},
      {"a value that does not convert",
       {kent, badValue},
       "\"US10BOX_001.csv\" holds an invalid value \"  1x2 \" at line 2"},
      {"a short line",
       {kent, kLinesU_[1].substr(0, 96)},
       "\"US10BOX_001.csv\" holds a line of 96 columns (109 needed) at line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteStation(kU_, c.lines);
    // U0 and UA come earlier in the inventory and their files are sound, so the run has already
    // accepted stations when U_ stops it.
    EXPECT_EQ(FailureMessage<Failure>([&] { Run(SearchMode::Country, Country("US")); }), c.message);
    EXPECT_TRUE(FileNames(dir()).empty());  // nothing written
  }
  // Every selected station's file is read and checked, the inventory's years notwithstanding.
  WriteStation(kU0, {kLinesU0[1], kLinesU0[0]});
  WriteStation(kU_, kLinesU_);
  EXPECT_EQ(FailureMessage<OrderFailure>([&] { Run(SearchMode::Station, Station(kU0)); }),
            "\"US10BOX0012.csv\" is not sorted by month at line 2");

  // The inventory is read to its end, in order, whatever the search takes.
  WriteStation(kU0, kLinesU0);
  WriteInventory({kInvB, kInvU0, kInvU_, kInvUA});
  EXPECT_EQ(FailureMessage<OrderFailure>([&] { Run(SearchMode::Station, Station(kB)); }),
            "\"ghcn-m_v4_prcp_inventory.txt\" is not sorted by station at line 4");
  // Cut to 90 columns, the line has nothing left where an integer is expected, hence the empty
  // text in the message.
  WriteInventory({kInvB, kInvU0.substr(0, 90)});
  EXPECT_EQ(FailureMessage<ConversionFailure>([&] { Run(SearchMode::Station, Station(kB)); }),
            "\"\" is an invalid integer");
  // The elevation fills six characters from offset 31; here a letter O replaces the digit 0 in
  // 350.0, and the field is quoted whole, leading blank included.
  std::string badElevation = kInvU0;
  badElevation.replace(31, 6, " 35O.0");
  WriteInventory({kInvB, badElevation});
  EXPECT_EQ(FailureMessage<ConversionFailure>([&] { Run(SearchMode::Station, Station(kB)); }),
            "\" 35O.0\" is an invalid float");
}

// The sample's GHCN4 searched with its precipitation directory and without: without, the
// outputs and lines of the temperature passes alone, as before there was a third pass; with, the
// same files and lines and the pass's own.
TEST(Gmp4Sample, APrecipitationDirectoryAddsItsPassAndChangesNothingElse) {
  const RegisteredVersion& row = *FindVersion("ghcn4");
  const DatasetSettings sample = SampleSettings(row);
  // Without a precipitation directory in the settings both runs would be alike and the comparison
  // would prove nothing.
  ASSERT_FALSE(sample.directories.at(0).empty());
  // The process number keeps test processes running at the same time out of each other's
  // directory.
  const fs::path out = fs::temp_directory_path() / ("varnel-gmp4-" + std::to_string(::getpid()));
  struct Run {
    RecordingLog log;
    std::map<std::string, std::string> files;
  };
  // Runs one search in an emptied directory and returns its log and files in memory, since the
  // directory is removed again. Both runs of a pair use the same path and set name, so neither can
  // cause a difference between them.
  const auto run = [&](const std::string& name, bool precipitation, SearchMode mode,
                       RequestTexts texts) {
    fs::remove_all(out);
    fs::create_directories(out);
    SearchEnvironment env = EnvFor(sample, out);
    if (!precipitation) env.directories = {};
    texts.name = name;
    Run r;
    EXPECT_FALSE(RunTyped(row.version, mode, texts, env, r.log).refused);
    for (const std::string& file : FileNames(out))
      r.files[file] = ReadBytes(out / file);
    fs::remove_all(out);
    return r;
  };
  const std::pair<SearchMode, RequestTexts> searches[] = {
      {SearchMode::Country, CountryTexts("", "us")},
      {SearchMode::Station, StationTexts("", " ", "USW00024233")},
      {SearchMode::Box, BoxTexts("", "90", "-90", "180", "-180")},
  };
  for (const auto& [mode, texts] : searches) {
    const Run without = run("Same", false, mode, texts);
    const Run with = run("Same", true, mode, texts);
    std::map<std::string, std::string> temperature = with.files, earlier = without.files;
    // The record is dropped along with the precipitation files because its command and inputs
    // rightly differ between the two runs.
    const auto notTemperature = [](const auto& f) {
      return f.first.find(".prcp.") != std::string::npos || f.first.ends_with(".record.json");
    };
    std::erase_if(temperature, notTemperature);
    std::erase_if(earlier, notTemperature);
    // An inventory and a data file for each of the two temperature passes make 4; with
    // precipitation, its own two and the record bring the total to 7.
    EXPECT_EQ(earlier.size(), 4u);
    EXPECT_EQ(temperature, earlier);
    EXPECT_EQ(with.files.size(), 7u);
    // Without the directory, the record reads none of precipitation, and its command gives the
    // directory empty, so that it runs no precipitation pass wherever it runs; with it, its
    // command names the directory and its inputs the files read there.
    const std::string& recordWithout = without.files.at("Same_v4.record.json");
    EXPECT_NE(recordWithout.find("\"--prcp-dir\",\n      \"\""), std::string::npos);
    EXPECT_EQ(recordWithout.find("ghcn4p"), std::string::npos);
    const std::string& recordWith = with.files.at("Same_v4.record.json");
    EXPECT_NE(recordWith.find("\"--prcp-dir\""), std::string::npos);
    EXPECT_NE(recordWith.find("ghcn-m_v4_prcp_inventory.txt"), std::string::npos);
    // The lines before the third pass, then its own, then the summary with its two files more.
    ASSERT_GT(with.log.lines.size(), without.log.lines.size());
    // Everything except the last line of the shorter log, its summary, must open the longer one
    // unchanged; the third pass begins at the index where that summary stood.
    const std::vector<std::string> before(
        with.log.lines.begin(),
        with.log.lines.begin() + static_cast<std::ptrdiff_t>(without.log.lines.size() - 1));
    EXPECT_EQ(before,
              std::vector<std::string>(without.log.lines.begin(), without.log.lines.end() - 1));
    EXPECT_EQ(with.log.lines[without.log.lines.size() - 1], "Searching precipitation data ...");
    // Up to " written" the summaries must agree, so the third pass may not alter the station
    // count; what follows names the number of files, which does differ.
    EXPECT_EQ(without.log.lines.back().substr(0, without.log.lines.back().find(" written")),
              with.log.lines.back().substr(0, with.log.lines.back().find(" written")));
    EXPECT_NE(with.log.lines.back().find(" written to 7 files in "), std::string::npos);
  }
}

}  // namespace
}  // namespace varnel
