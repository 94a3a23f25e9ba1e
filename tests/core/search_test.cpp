/*
 * Drives the search engine end to end with a made-up two-pass version, so that order, matching and
 * failure rules are checked on a handful of lines instead of a real dataset. The fixture writes
 * the inputs into a subdirectory, a test alters them or the environment, and a run then leaves two
 * things to compare: the recorded log lines and the output files. Failing runs are judged by both,
 * since the last log line tells how far the run got and the absent outputs tell that nothing was
 * put in place. The last test needs no files and checks how a box request is read and logged for
 * two real versions.
 */
#include "core/search.h"

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/record.h"
#include "core/version.h"
#include "ghcn2/ghcn2.h"
#include "ghcn3/ghcn3.h"
#include "support/fixtures.h"
#include "support/testing.h"

namespace varnel {
namespace {

using testing::FailureMessage;
using testing::JoinLines;
using testing::ReadBytes;
using testing::WriteBytes;

// A small version of its own: inventory "CCCSSSS LATxxxLONxxxxxELEVx", data keys 3 + 4
// columns with a rest of 4; two passes, the second with two data files. Its station search
// logs the request as GHCN1 does.
bool ReadTiny(std::string_view line, const StationFilter& selects, Station& s, StationLine& line_) {
  // The selected station's line is rebuilt here from the parsed values, not copied from the input.
  std::string& out = line_.text;
  // Each EatChars takes its columns off the front of the line, so these calls must stay in column
  // order. "1010007  45.50 -100.25  300" splits into 101, 0007, a blank, " 45.50", " -100.25" and
  // "  300".
  s.country = ToInteger(EatChars(line, 3));
  s.station = ToInteger(EatChars(line, 4));
  EatChars(line, 1);
  s.latitude = ToReal(EatChars(line, 6));
  s.longitude = ToReal(EatChars(line, 8));
  s.elevation = ToInteger(EatChars(line, 5));
  // The filter is asked after every field has been converted, so a malformed line fails the run
  // even when its country was not requested. Nothing is appended for a station that is turned
  // down.
  if (!selects(s)) return false;
  // Numbers are padded with blanks, not zeros: input key 1020003 comes out as "102   3".
  AppendInt(out, s.country, 3);
  AppendInt(out, s.station, 4);
  out += ' ';
  AppendFixed(out, s.latitude, 6, 2);
  AppendFixed(out, s.longitude, 8, 2);
  AppendInt(out, static_cast<std::int64_t>(s.elevation), 5);
  return true;
}

// Both arguments are ignored, so each search mode gets the same two passes. Only a.dat has a
// leading line, "HEAD", which is why an empty result still differs between the two passes' data
// files.
std::vector<Pass> TinyPasses(SearchMode, std::span<const std::string>) {
  return {
      {.words = "alpha",
       .inventory = "a.inv",
       .inventoryOutputSuffix = "_a.inv",
       .readStation = &ReadTiny,
       .files = {{"a.dat", "_a.dat", 4, {"HEAD"}}}},
      {.words = "beta",
       .inventory = "b.inv",
       .inventoryOutputSuffix = "_b.inv",
       .readStation = &ReadTiny,
       .files = {{"b.flag", "_b.flag", 4}, {"b.dat", "_b.dat", 4}}},
  };
}

// The header widths show in the expected criteria lines: latitude 45.5 in 6 columns gives " 45.50"
// and longitude 20 in 7 columns gives "  20.00". The station rules make the closing line quote the
// code as it was typed.
const Version kTiny{
    .name = "TINY",
    .outputStem = "",
    .key = {.countryColumns = 3, .stationColumns = 4},
    .realElevation = false,
    .logDecimals = 2,
    .headerDecimals = 2,
    .headerLatitudeWidth = 6,
    .headerLongitudeWidth = 7,
    .station = {.requestText = "Searching for Station No. = ",
                .closing = ClosingCode::StationAsTyped,
                .form = MergeForm::WithinCountryEntry,
                .stop = StopRule::StationOrLaterCountry},
    .passes = &TinyPasses,
};

class SearchTest : public testing::TempDirTest {
 protected:
  // The base SetUp has to come first, because dir() is used right after it. Inputs go to ds and
  // outputs to its parent, so a check for an output cannot find an input.
  void SetUp() override {
    TempDirTest::SetUp();
    ds_ = dir() / "ds";
    std::filesystem::create_directory(ds_);
    // The values sit on edges the tests use: station 7 and station 3 lie on the box bounds, and
    // -999 stands as an elevation lower than any real one. Station 3 alone is in both passes.
    WriteBytes(ds_ / "a.inv",
               "1010007  45.50 -100.25  300\n"
               "1020003  10.00   20.00 -999\n"
               "1020009  -5.00   20.00   10\n");
    WriteBytes(ds_ / "a.dat", "1010007x1\n1020003y1\n1020003y2\n1020009z1\n");
    WriteBytes(ds_ / "b.inv", "1020003  10.00   20.00 -999\n");
    WriteBytes(ds_ / "b.flag", "1020003f1\n");
    WriteBytes(ds_ / "b.dat", "1020003d1\n");
    env_ = testing::EnvFor(ds_, dir());
  }

  // The log is not cleared between runs, so a test that runs twice must clear it before checking
  // positions from the front.
  testing::SearchOutcome Run(SearchMode mode, const RequestTexts& texts) {
    return RunTyped(kTiny, mode, texts, env_, log_);
  }
  // An output of the runs.
  std::string Out(const std::string& name) const { return ReadBytes(dir() / name); }
  bool Made(const std::string& name) const { return std::filesystem::exists(dir() / name); }

  std::filesystem::path ds_;
  SearchEnvironment env_;
  testing::RecordingLog log_;
};

RequestTexts Country(std::string name, std::string code) {
  return testing::CountryTexts(std::move(name), std::move(code));
}

// The bounds go maximum before minimum, latitude before longitude. The name is fixed, so outputs
// start with "Box" and a second run in the same test replaces the first one's.
RequestTexts Box(std::string maxLat, std::string minLat, std::string maxLon, std::string minLon) {
  return testing::BoxTexts("Box", std::move(maxLat), std::move(minLat), std::move(maxLon),
                           std::move(minLon));
}

TEST_F(SearchTest, CountrySearchRunsEveryPassInOrder) {
  ASSERT_FALSE(Run(SearchMode::Country, Country("Land", " 102")).refused);
  // The summary's 2 counts station 3 once although both passes write it. Its 6 is one more than
  // the five files the passes name, just as pass b alone, with three files, gives 4.
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{
                " ", "Searching for country code = 102", " ", "Searching alpha data ...",
                "Writing alpha data for Station 3", "Writing alpha data for Station 9",
                "No more alpha data found for Country 102", "Searching beta data ...",
                "Writing beta data for Station 3", "No more beta data found for Country 102",
                testing::Summary(dir(), 2, 6)}));
  const std::string s3 = "102   3  10.00   20.00 -999";
  const std::string s9 = "102   9  -5.00   20.00   10";
  EXPECT_EQ(Out("Land_a.inv"), JoinLines({"SEARCH CRITERIA", "Country Code = 102", " ", s3, s9}));
  // The leading line comes once, then each station's inventory line followed by its data records,
  // whose keys are rewritten in the blank-padded form.
  EXPECT_EQ(Out("Land_a.dat"), JoinLines({"HEAD", s3, "102   3y1", "102   3y2", s9, "102   9z1"}));
  EXPECT_EQ(Out("Land_b.flag"), JoinLines({s3, "102   3f1"}));
  EXPECT_EQ(Out("Land_b.dat"), JoinLines({s3, "102   3d1"}));
}

TEST_F(SearchTest, LinesPastTheEndOfTheScanAreReadAndChecked) {
  // The scan for 101 ends at 102, yet an unsorted line after it ends the run after the stations
  // selected before it, with no closing line and nothing written.
  WriteBytes(
      ds_ / "a.inv",
      "1010007  45.50 -100.25  300\n1020003  10.00   20.00 -999\n1010001   1.00    2.00    3\n");
  EXPECT_EQ(FailureMessage<OrderFailure>([&] { Run(SearchMode::Country, Country("L", "101")); }),
            "\"a.inv\" is not sorted by station at line 3");
  EXPECT_EQ(log_.lines.back(), "Writing alpha data for Station 7");
  EXPECT_FALSE(Made("L_a.dat"));

  // So is a field that does not convert.
  WriteBytes(ds_ / "a.inv",
             "1010007  45.50 -100.25  300\n1020003  10.00   20.00 -999\n1030001 bad\n");
  EXPECT_EQ(
      FailureMessage<ConversionFailure>([&] { Run(SearchMode::Country, Country("L", "101")); }),
      "\"bad\" is an invalid float");

  // And a data record that no selected station reaches.
  WriteBytes(ds_ / "a.inv", "1010007  45.50 -100.25  300\n");
  // Station 7 takes the first record and no other station is selected. 1010008 after 1020003 is
  // still found out of order, so the rest of the file must be read even when nothing is left to
  // merge.
  WriteBytes(ds_ / "a.dat", "1010007x1\n1020003y1\n1010008y2\n");
  EXPECT_EQ(FailureMessage<OrderFailure>([&] { Run(SearchMode::Country, Country("L", "101")); }),
            "\"a.dat\" is not sorted by station at line 3");
  EXPECT_FALSE(Made("L_a.dat"));
}

TEST_F(SearchTest, EmptyInventorySelectsNothing) {
  // An inventory that exists but has no lines is a valid, empty pass: its criteria header is still
  // written and its data files are created empty.
  WriteBytes(ds_ / "b.inv", "");
  ASSERT_FALSE(Run(SearchMode::Country, Country("L", "102")).refused);
  EXPECT_EQ(Out("L_b.inv"), JoinLines({"SEARCH CRITERIA", "Country Code = 102", " "}));
  EXPECT_EQ(Out("L_b.dat"), "");
}

TEST_F(SearchTest, StationSearchMatchesTheCodeAsAnInteger) {
  RequestTexts t = Country("Stn", "102");
  // The typed " 0009" matches station 9 by value, while the log and the criteria header keep the
  // typed text, hence the two blanks after "=".
  t.stationCode = " 0009";
  ASSERT_FALSE(Run(SearchMode::Station, t).refused);
  EXPECT_EQ(log_.lines[1], "Searching for Station No. =  0009");
  EXPECT_EQ(log_.lines[4], "Writing alpha data for Station 9");
  EXPECT_EQ(log_.lines[5], "No more alpha data found for Station  0009");
  EXPECT_EQ(Out("Stn_a.inv"), JoinLines({"SEARCH CRITERIA", "Station ID =  0009", " ",
                                         "102   9  -5.00   20.00   10"}));
}

TEST_F(SearchTest, StationCodeConvertsOnlyAtTheRequestedCountry) {
  RequestTexts t = Country("Stn", "102");
  // "9x" passes the reading of the request. The 101 line is skipped without converting it, and the
  // first 102 line makes the run throw.
  t.stationCode = "9x";
  EXPECT_THROW(Run(SearchMode::Station, t), ConversionFailure);
  // At the first line of the country in the first pass.
  EXPECT_EQ(log_.lines.back(), "Searching alpha data ...");
  EXPECT_FALSE(Made("Stn_a.inv"));

  // No line of the country: every pass completes.
  log_.lines.clear();
  t.countryCode = "500";
  EXPECT_FALSE(Run(SearchMode::Station, t).refused);
  // The last log line is the summary, so the final pass's closing line is the one before it.
  EXPECT_EQ(log_.lines.end()[-2], "No more beta data found for Station 9x");
  EXPECT_EQ(log_.lines.back(), testing::Summary(dir(), 0, 6));
}

TEST_F(SearchTest, BoxSelectsInclusiveBoundsAcrossCountries) {
  // Station 7 lies exactly on the maximum latitude and minimum longitude, station 3 on the other
  // two bounds. Station 9, at latitude -5, falls outside.
  ASSERT_FALSE(Run(SearchMode::Box, Box("45.5", "10", "20", "-100.25")).refused);
  EXPECT_EQ(Out("Box_a.inv"),
            JoinLines({"SEARCH CRITERIA", "Maximum latitude =  45.50", "Minimum latitude =  10.00",
                       "Maximum longitude =   20.00", "Minimum longitude = -100.25", " ",
                       "101   7  45.50 -100.25  300", "102   3  10.00   20.00 -999"}));
  EXPECT_EQ(log_.lines.end()[-2], "No more beta data fit search criteria");
}

TEST_F(SearchTest, BoxElevationRangeComparesMissingCodesAsNumbers) {
  RequestTexts t = Box("90", "-90", "180", "-180");
  t.includeElevation = true;
  // With a minimum of -1000 the elevation -999 is in range and station 3 is selected; raising the
  // minimum to 10 drops it. Stations 9 and 7, at 10 and 300, then sit on the two bounds and stay.
  t.maxElev = "300";
  t.minElev = "-1000";
  ASSERT_FALSE(Run(SearchMode::Box, t).refused);
  EXPECT_NE(Out("Box_a.inv").find("102   3"), std::string::npos);
  t.minElev = "10";
  ASSERT_FALSE(Run(SearchMode::Box, t).refused);
  std::string inv = Out("Box_a.inv");
  EXPECT_EQ(inv.find("102   3"), std::string::npos);
  EXPECT_NE(inv.find("102   9"), std::string::npos);
  EXPECT_NE(inv.find("101   7"), std::string::npos);
}

TEST_F(SearchTest, MissingInputOfALaterPassEndsTheRunWritingNothing) {
  std::filesystem::remove(ds_ / "b.dat");
  EXPECT_EQ(FailureMessage<IoFailure>([&] { Run(SearchMode::Country, Country("L", "102")); }),
            "File not found");
  EXPECT_FALSE(Made("L_a.dat"));  // the pass before it ran, but its outputs are not put in place
  EXPECT_FALSE(Made("L_b.inv"));
  // The second pass has announced nothing yet, so its missing input is noticed before its
  // "Searching" line is logged.
  EXPECT_EQ(log_.lines.back(), "No more alpha data found for Country 102");
}

TEST_F(SearchTest, ElementsRunOnlyTheirPassesInTheUsualOrder) {
  // The elements are named in reverse to show that the version's pass order decides, not the order
  // of the request.
  env_.elements = {"b", "a"};
  env_.fullIds = true;
  ASSERT_FALSE(Run(SearchMode::Country, Country("L", "102")).refused);
  EXPECT_EQ(log_.lines[3], "Searching alpha data ...");
  // The whole identifier: country and station zero-padded to their columns.
  EXPECT_EQ(log_.lines[4], "Writing alpha data for Station 1020003");

  log_.lines.clear();
  // fullIds is still set from the run above, so the log again shows 1020003. The new name M keeps
  // the earlier run's L files out of the check for a missing inventory output.
  env_.elements = {"b"};
  std::filesystem::remove(ds_ / "a.inv");  // an element not asked for needs no files
  ASSERT_FALSE(Run(SearchMode::Country, Country("M", "102")).refused);
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{
                " ", "Searching for country code = 102", " ", "Searching beta data ...",
                "Writing beta data for Station 1020003", "No more beta data found for Country 102",
                testing::Summary(dir(), 1, 4)}));
  EXPECT_FALSE(Made("M_a.inv"));
  EXPECT_EQ(ElementKeys(kTiny), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SearchTest, StopFlagEndsTheRunAtTheNextLineWritingNothing) {
  // The environment holds a pointer to this flag, so the flag must outlive the run. Being set
  // beforehand, it lets the pass announce itself and stops the run before any station is logged.
  std::atomic<bool> stop = true;
  env_.stop = &stop;
  EXPECT_EQ(FailureMessage<SearchStopped>([&] { Run(SearchMode::Country, Country("L", "102")); }),
            "Search stopped");
  EXPECT_EQ(log_.lines.back(), "Searching alpha data ...");
  EXPECT_FALSE(Made("L_a.inv"));
}

TEST(RequestLog, CoordinateBlockUsesTheLocaleAndTheVersionsFormats) {
  RequestTexts t = Box("45,5", "-10", "20", "-100,25");
  t.includeElevation = true;
  t.maxElev = "1500";
  t.minElev = "-5";
  NumberLocale comma{',', '.'};
  // ReadRequest turns the typed text into numbers and RequestLog formats them again, so "45,5"
  // comes back as "45,50" with this version's two decimals.
  SearchRequest r2 = ReadRequest(ghcn2::Ghcn2(), SearchMode::Box, t, comma);
  EXPECT_EQ(RequestLog(ghcn2::Ghcn2(), r2, comma),
            (std::vector<std::string>{
                " ", "Searching for geographic coordinates ...", "Maximum latitude = 45,50",
                "Minimum latitude = -10,00", "(North is positive, south is negative.", " ",
                "Maximum longitude = 20,00", "Minimum longitude = -100,25",
                "East is positive, west is negative.", " ", "Maximum elevation = 1500 meters",
                "Minimum elevation = -5 meters", " "}));
  // A fractional elevation suits this version, which logs elevations with one decimal: the
  // unchanged "-5" becomes "-5,0". Latitudes get four decimals here.
  t.maxElev = "250,5";
  SearchRequest r3 = ReadRequest(ghcn3::Ghcn3(), SearchMode::Box, t, comma);
  std::vector<std::string> log3 = RequestLog(ghcn3::Ghcn3(), r3, comma);
  EXPECT_EQ(log3[2], "Maximum latitude = 45,5000");
  EXPECT_EQ(log3[10], "Maximum elevation = 250,5 meters");
  EXPECT_EQ(log3[11], "Minimum elevation = -5,0 meters");
  // 12.5 is not a number where the separator is ','.
  t.maxLat = "12.5";
  EXPECT_THROW(ReadRequest(ghcn2::Ghcn2(), SearchMode::Box, t, comma), ConversionFailure);
}

}  // namespace
}  // namespace varnel
