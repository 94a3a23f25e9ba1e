// GHCN2 searches by country, station and box over a small dataset of all nineteen files.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/search.h"
#include "ghcn2/ghcn2.h"
#include "support/fixtures.h"
#include "support/testing.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// Four stations in three countries: A before the searched country 101, B with a leading zero
// in its station number, C with A's station number, D in a later country with the smallest
// station number.
const std::string kA = "10060390000";
// A key is eleven digits: three for the country, eight for the station. Outputs write the station
// as a number right-aligned in its eight columns, so 101 and 01001000 become "101 1001000".
const std::string kB = "10101001000";
const std::string kC = "10160390000";
// By whole key D comes last, but its station number 500000 is below the 60390000 of A and C. Code
// that compares station numbers without the country would therefore misplace it.
const std::string kD = "10200500000";

// The description columns that follow the 62 station columns in the temperature inventory. Each
// text must fill exactly 39 columns, because 62 + 39 makes the 101 columns that the temperature
// outputs keep.
const std::string kDescA = Left("   18U  107HIxxCO 1x-9WARM DECIDUOUS  C", 39);
const std::string kDescB = Left("   33U  256FLxxCO 1A 7WARM CROPS      C", 39);
const std::string kDescC = Left("   34U 1365FLxxCO10A 6WARM CROPS      C", 39);
const std::string kDescD = Left("  -9R   -9HIxxno-9x-9COOL CONIFER     B", 39);

// Objects at namespace scope in one file are initialized in the order of their definitions. The
// keys and descriptions must stay above the lines built from them, or these would be built from
// strings not yet constructed.
const std::string kInvA = V2Inv(kA, "ALPHA               ALGERIA", "36.70", "3.60", "290");
// B has an elevation of -999, which the box search compares like any other number, and negative
// coordinates that fill the widest columns of the station line.
const std::string kInvB = V2Inv(kB, "BRAVO", "-12.05", "-117.30", "-999");
const std::string kInvC = V2Inv(kC, "CHARLIE", "5.50", "10.25", "7");
const std::string kInvD = V2Inv(kD, "DELTA", "36.72", "3.25", "25");

// The station lines as every output of a pass writes them.
const std::string kLineA =
    "10060390000 " + Left("ALPHA               ALGERIA", 30) + "  36.70    3.60  290";
// The layout is eleven key columns and a blank, 30 columns of name, then latitude, longitude and
// elevation right-aligned in 7, 8 and 5 columns: 12 + 30 + 7 + 8 + 5 = 62.
const std::string kLineB = "101 1001000 " + Left("BRAVO", 30) + " -12.05 -117.30 -999";
const std::string kLineC = "10160390000 " + Left("CHARLIE", 30) + "   5.50   10.25    7";
const std::string kLineD = "102  500000 " + Left("DELTA", 30) + "  36.72    3.25   25";

// The tests pick records by index: 0 is A, 1 and 2 are B, 3 is C and 4 is D. A record inserted in
// the middle would shift them. The last argument differs in each record, so one copied under the
// wrong station shows up.
const std::vector<std::string> kPrcp = {V2Data(kA, "1990", 10), V2Data(kB, "1990", 20),
                                        V2Data(kB, "1991", 30) + "TAIL", V2Data(kC, "1990", 40),
                                        V2Data(kD, "1990", 50)};
// The key's 11 columns and the 15 kept after it make 26; TAIL begins at column 27 and must not
// reach the output.
const std::string kPrcpFlagB = kB + "0199003  123 QX" + "TAIL";  // 15 columns kept
const std::string kPrcpFlagC = kC + "01990 1";                   // shorter: written whole
const std::string kPre1997C = kC + "0198505-9999  X";
// Pressure flag lines keep two columns more than precipitation ones: 11 + 17 = 28, so the final Y
// stays and ZZ goes.
const std::string kSlpFlagB = kB + "0199001 10132 QXY" + "ZZ";  // 17 columns kept
const std::string kMeanFlagC = kC + "0199005  999 M";
const std::string kMinFlagB = kB + "0199002 -123 N";

// All nineteen files; the station lines come from inventories that hold the description
// columns only where the pass reads them.
FileLines Dataset() {
  // Contents are given for seventeen inputs. The flagged and adjusted maximum temperature inputs
  // get none, which is why the country search expects maxflag.out and max.adj.dat to hold station
  // lines alone.
  return {
      {"v2.prcp.inv", {kInvA, kInvB + "EXTRA", kInvC, kInvD}},
      {"v2.prcp.failed.qc", {kPrcpFlagB, kPrcpFlagC}},
      {"v2.prcp.failed.qc_pre1997", {kPre1997C}},
      {"v2.prcp", kPrcp},
      {"v2.prcp.adj.inv", {kInvA, kInvC, kInvD}},
      {"v2.prcp_adj", {V2Data(kB, "1990", 60), V2Data(kC, "1990", 70)}},
      {"v2.slp.inv", {kInvB, kInvC}},
      {"v2.slp.failed.qc", {kSlpFlagB}},
      {"v2.slp", {V2Data(kB, "1990", 1000), V2Data(kC, "1990", 1010)}},
      {"v2.temperature.inv",
       {kInvA + kDescA, kInvB + kDescB, kInvC + kDescC, kInvD + kDescD + "  12"}},
      {"v2.mean.failed.qc", {kMeanFlagC}},
      {"v2.mean", {V2Data(kB, "1990", 100), V2Data(kC, "1990", 110)}},
      {"v2.mean_adj", {V2Data(kC, "1990", 120)}},
      {"v2.max", {V2Data(kC, "1990", 130)}},
      {"v2.min.failed.qc", {kMinFlagB}},
      {"v2.min", {V2Data(kB, "1990", -20), V2Data(kC, "1990", -10)}},
      // An unselected station of 101 numbered above D's lies between A's and D's records.
      {"v2.min_adj",
       {V2Data(kA, "1990", 140), V2Data("10170000000", "1990", 145), V2Data(kD, "1990", 150)}},
  };
}

// GoogleTest builds a new fixture object and calls SetUp for each test, so a test may delete or
// rewrite an input without disturbing the others.
class Ghcn2Search : public VersionSearchTest {
 protected:
  // "Peru" starts the name of each output, as in Peru_v2.slp.dat. The tests pass Out just the part
  // after it.
  Ghcn2Search() : VersionSearchTest(ghcn2::Ghcn2(), "Peru", "ghcn2") {}
  void SetUp() override {
    // An overriding SetUp does not run the base version by itself. It is called first so that the
    // base fixture is ready before anything is written under data_.
    VersionSearchTest::SetUp();
    WriteGhcn2(data_, Dataset());
  }
};

TEST_F(Ghcn2Search, CountryExtractsEveryFileOfTheCountryByteForByte) {
  // B and C are the stations of 101. A pass takes its stations from its own inventory and then
  // writes, for each one, the station line followed by the matching records.
  testing::SearchOutcome outcome = Run(SearchMode::Country, Country("101"));
  ASSERT_FALSE(outcome.refused) << outcome.message;

  // The log is compared whole, so the order and wording of each line count. It has seven Writing
  // lines, yet the summary says two stations, because B and C count once however many passes
  // select them. The 20 files are nineteen outputs and the record.
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            " ",
                            "Searching for country code = 101",
                            " ",
                            "Searching precipitation data ...",
                            "Writing precipitation data for Station 1001000",
                            "Writing precipitation data for Station 60390000",
                            "No more precipitation data found for Country 101",
                            "Searching adjusted precipitation data ...",
                            "Writing adjusted precipitation data for Station 60390000",
                            "No more adjusted precipitation data found for Country 101",
                            "Searching sea-level pressure data ...",
                            "Writing sea-level pressure data for Station 1001000",
                            "Writing sea-level pressure data for Station 60390000",
                            "No more sea-level pressure data found for Country 101",
                            "Searching temperature data ...",
                            "Writing temperature data for Station 1001000",
                            "Writing temperature data for Station 60390000",
                            "No more temperature data found for Country 101",
                            Summary(2, 20),
                        }));

  // Precipitation: the inventory line of B was longer than 62 columns, its second data line
  // longer than 76 and its flag line longer than 26.
  EXPECT_EQ(Out("_v2.prcp.inv"),
            JoinLines({"SEARCH CRITERIA", "Country Code = 101", " ", kLineB, kLineC}));
  // The warning block comes first, then each station line with its records. B's flag line of 30
  // columns is cut to 26, while C's has just 18 and is copied without padding.
  EXPECT_EQ(Out("_v2.prcpflag.out"),
            JoinLines(Concat(kGhcn2Warning, {kLineB, "101 1001000" + std::string("0199003  123 QX"),
                                             kLineC, "10160390000" + std::string("01990 1")})));
  // This flag output has no warning block. B has no record in the input but still gets its station
  // line.
  EXPECT_EQ(Out("_v2.prcpflag.out_pre1997"),
            JoinLines({kLineB, kLineC, "10160390000" + std::string("0198505-9999  X")}));
  // Both records of B stand under a single station line, and the second ends at column 76, without
  // TAIL.
  EXPECT_EQ(Out("_v2.prcp.dat"), JoinLines({kLineB, Rekey(kPrcp[1]), Rekey(kPrcp[2].substr(0, 76)),
                                            kLineC, Rekey(kPrcp[3])}));
  // Most expected data goes through Rekey, so its result is pinned here against a literal: the
  // leading zero turns into a blank and the key stays eleven columns wide. An error in the helper
  // could otherwise hide behind matching expectations.
  EXPECT_EQ(Rekey(kPrcp[1]).substr(0, 11), "101 1001000");

  // Adjusted precipitation selects from its own inventory, which lacks B; B's data line is
  // passed over.
  EXPECT_EQ(Out("_v2.prcp.adj.inv"),
            JoinLines({"SEARCH CRITERIA", "Country Code = 101", " ", kLineC}));
  EXPECT_EQ(Out("_v2.prcp.adj.dat"), JoinLines({kLineC, Rekey(V2Data(kC, "1990", 70))}));

  EXPECT_EQ(Out("_v2.slp.inv"),
            JoinLines({"SEARCH CRITERIA", "Country Code = 101", " ", kLineB, kLineC}));
  // C has no flagged pressure record, so its station line ends the file with nothing below it.
  EXPECT_EQ(Out("_v2.slpflag.out"),
            JoinLines(Concat(kGhcn2Warning,
                             {kLineB, "101 1001000" + std::string("0199001 10132 QXY"), kLineC})));
  EXPECT_EQ(Out("_v2.slp.dat"), JoinLines({kLineB, Rekey(V2Data(kB, "1990", 1000)), kLineC,
                                           Rekey(V2Data(kC, "1990", 1010))}));

  // Temperature: 101 columns (D's extra columns would be cut; D is not selected here), the
  // same station lines in all ten outputs whether or not a file holds records for them.
  const std::string tB = kLineB + kDescB;
  const std::string tC = kLineC + kDescC;
  // This checks the expected text itself: if a description were not 39 columns wide, the
  // comparisons that follow would test the wrong cut.
  EXPECT_EQ(tB.size(), 101u);
  EXPECT_EQ(Out("_v2.temp.inv"), JoinLines({"SEARCH CRITERIA", "Country Code = 101", " ", tB, tC}));
  EXPECT_EQ(Out("_v2.tempflag.out"), JoinLines(Concat(kGhcn2Warning, {tB, tC, Rekey(kMeanFlagC)})));
  EXPECT_EQ(Out("_v2.temp.dat"),
            JoinLines({tB, Rekey(V2Data(kB, "1990", 100)), tC, Rekey(V2Data(kC, "1990", 110))}));
  EXPECT_EQ(Out("_v2.temp.adj.dat"), JoinLines({tB, tC, Rekey(V2Data(kC, "1990", 120))}));
  // Of the three temperature flag outputs, just tempflag.out opens with the warning block;
  // maxflag.out and minflag.out begin at the first station line.
  EXPECT_EQ(Out("_v2.maxflag.out"), JoinLines({tB, tC}));
  EXPECT_EQ(Out("_v2.max.dat"), JoinLines({tB, tC, Rekey(V2Data(kC, "1990", 130))}));
  EXPECT_EQ(Out("_v2.max.adj.dat"), JoinLines({tB, tC}));
  EXPECT_EQ(Out("_v2.minflag.out"), JoinLines({tB, Rekey(kMinFlagB), tC}));
  EXPECT_EQ(Out("_v2.min.dat"),
            JoinLines({tB, Rekey(V2Data(kB, "1990", -20)), tC, Rekey(V2Data(kC, "1990", -10))}));
  EXPECT_EQ(Out("_v2.min.adj.dat"), JoinLines({tB, tC}));

  EXPECT_EQ(FileNames(dir()).size(), 20u);  // and the set's record
}

// A station number alone is not unique, since A and C share 60390000, so the request gives the
// country as well.
TEST_F(Ghcn2Search, StationExtractsOneStationTypedWithItsLeadingZero) {
  testing::SearchOutcome outcome = Run(SearchMode::Station, Station("101", "01001000"));
  ASSERT_FALSE(outcome.refused) << outcome.message;

  // The heading and the closing lines repeat the code as typed, 01001000, while the Writing lines
  // show the station as a number, 1001000. A pass that finds nothing logs just its opening and
  // closing lines, as the adjusted precipitation pass does here.
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            " ",
                            "Searching for Station = 01001000",
                            " ",
                            "Searching precipitation data ...",
                            "Writing precipitation data for Station 1001000",
                            "No more precipitation data found for Station 01001000",
                            "Searching adjusted precipitation data ...",
                            "No more adjusted precipitation data found for Station 01001000",
                            "Searching sea-level pressure data ...",
                            "Writing sea-level pressure data for Station 1001000",
                            "No more sea-level pressure data found for Station 01001000",
                            "Searching temperature data ...",
                            "Writing temperature data for Station 1001000",
                            "No more temperature data found for Station 01001000",
                            Summary(1, 20),
                        }));
  // The criteria block ends with a line holding one blank, and station lines follow directly. It
  // also repeats the code as typed.
  const std::string header = JoinLines({"SEARCH CRITERIA", "Station ID = 01001000", " "});
  EXPECT_EQ(Out("_v2.prcp.inv"), header + JoinLines({kLineB}));
  EXPECT_EQ(
      Out("_v2.prcpflag.out"),
      JoinLines(Concat(kGhcn2Warning, {kLineB, "101 1001000" + std::string("0199003  123 QX")})));
  EXPECT_EQ(Out("_v2.prcpflag.out_pre1997"), JoinLines({kLineB}));
  EXPECT_EQ(Out("_v2.prcp.dat"),
            JoinLines({kLineB, Rekey(kPrcp[1]), Rekey(kPrcp[2].substr(0, 76))}));
  // Not in the adjusted inventory: the header alone, and nothing from its data file.
  EXPECT_EQ(Out("_v2.prcp.adj.inv"), header);
  EXPECT_EQ(Out("_v2.prcp.adj.dat"), "");
  EXPECT_EQ(
      Out("_v2.slpflag.out"),
      JoinLines(Concat(kGhcn2Warning, {kLineB, "101 1001000" + std::string("0199001 10132 QXY")})));
  EXPECT_EQ(Out("_v2.slp.dat"), JoinLines({kLineB, Rekey(V2Data(kB, "1990", 1000))}));
  const std::string tB = kLineB + kDescB;
  EXPECT_EQ(Out("_v2.temp.inv"), header + JoinLines({tB}));
  EXPECT_EQ(Out("_v2.tempflag.out"), JoinLines(Concat(kGhcn2Warning, {tB})));
  // Temperature stations come from the inventory, not from the data files, so B's line is written
  // even though no record follows it.
  EXPECT_EQ(Out("_v2.max.dat"), JoinLines({tB}));  // absent from v2.max
  EXPECT_EQ(Out("_v2.min.dat"), JoinLines({tB, Rekey(V2Data(kB, "1990", -20))}));
}

// The typed code is matched as a number: all three spellings convert to 1001000. Only the texts
// that repeat the code differ between the rounds.
TEST_F(Ghcn2Search, StationCodeTypedAnyWaySelectsTheSameStation) {
  for (const std::string code : {"1001000", " 1001000", "01001000"}) {
    log_.lines.clear();
    ASSERT_FALSE(Run(SearchMode::Station, Station("101", code)).refused);
    EXPECT_EQ(log_.lines[4], "Writing precipitation data for Station 1001000") << code;
    EXPECT_EQ(log_.lines[5], "No more precipitation data found for Station " + code);
    EXPECT_EQ(Out("_v2.prcp.inv"),
              JoinLines({"SEARCH CRITERIA", "Station ID = " + code, " ", kLineB}));
  }
}

TEST_F(Ghcn2Search, StationCodeWithLettersFailsAtTheFirstLineOfTheCountry) {
  // Country 100's line is read without converting the code; B's line of 101 converts it.
  EXPECT_EQ(
      FailureMessage<ConversionFailure>([&] { Run(SearchMode::Station, Station("101", "10A")); }),
      "\"10A\" is an invalid integer");
  // The run stops inside the first pass, after its opening line and before any Writing line.
  EXPECT_EQ(log_.lines, (std::vector<std::string>{" ", "Searching for Station = 10A", " ",
                                                  "Searching precipitation data ..."}));
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});  // a failed run writes nothing

  // A country without lines never converts the code: every pass completes.
  log_.lines.clear();
  EXPECT_FALSE(Run(SearchMode::Station, Station("555", "10A")).refused);
  // The summary is the last line, so the one before it closes the temperature pass, the fourth and
  // last. Finding it there shows that the run got through to the end.
  EXPECT_EQ(log_.lines.end()[-2], "No more temperature data found for Station 10A");
}

// The limits are given as maximum and minimum latitude, then maximum and minimum longitude. A
// (36.70, 3.60), C (5.50, 10.25) and D (36.72, 3.25) fit; B (-12.05, -117.30) is outside both
// ranges.
TEST_F(Ghcn2Search, BoxSelectsAcrossCountriesInInventoryOrder) {
  // A (100), C (101) and D (102, the smallest station number) lie in the box; B does not.
  testing::SearchOutcome outcome = Run(SearchMode::Box, Box("40", "0", "20", "-20.5"));
  ASSERT_FALSE(outcome.refused) << outcome.message;

  // The limits are logged with two decimals and without padding, so -20.5 becomes -20.50. Two
  // equal Writing lines in a row are not a repeat: A and C have the same number in different
  // countries, and the log leaves the country out.
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            " ",
                            "Searching for geographic coordinates ...",
                            "Maximum latitude = 40.00",
                            "Minimum latitude = 0.00",
                            "(North is positive, south is negative.",
                            " ",
                            "Maximum longitude = 20.00",
                            "Minimum longitude = -20.50",
                            "East is positive, west is negative.",
                            " ",
                            " ",
                            "Searching precipitation data ...",
                            "Writing precipitation data for Station 60390000",
                            "Writing precipitation data for Station 60390000",
                            "Writing precipitation data for Station 500000",
                            "No more precipitation data fit search criteria",
                            "Searching adjusted precipitation data ...",
                            "Writing adjusted precipitation data for Station 60390000",
                            "Writing adjusted precipitation data for Station 60390000",
                            "Writing adjusted precipitation data for Station 500000",
                            "No more adjusted adjusted precipitation data fit search criteria",
                            "Searching sea-level pressure data ...",
                            "Writing sea-level pressure data for Station 60390000",
                            "No more sea-level pressure data fit search criteria",
                            "Starching temperature data ...",
                            "Writing temperature data for Station 60390000",
                            "Writing temperature data for Station 60390000",
                            "Writing temperature data for Station 500000",
                            "No more temperature data fit search criteria",
                            Summary(3, 20),
                        }));

  // In the files the limits are right-aligned, latitude in six columns and longitude in seven.
  // That gives two blanks before 40.00 and three before 20.00, where the log has one.
  const std::string header =
      JoinLines({"SEARCH CRITERIA", "Maximum latitude =  40.00", "Minimum latitude =   0.00",
                 "Maximum longitude =   20.00", "Minimum longitude =  -20.50", " "});
  EXPECT_EQ(Out("_v2.prcp.inv"), header + JoinLines({kLineA, kLineC, kLineD}));
  EXPECT_EQ(Out("_v2.prcp.dat"),
            JoinLines({kLineA, Rekey(kPrcp[0]), kLineC, Rekey(kPrcp[3]), kLineD, Rekey(kPrcp[4])}));
  // B's flag record comes first in the input but B is not selected, so it is passed over and C's
  // record still lands under C.
  EXPECT_EQ(Out("_v2.prcpflag.out"),
            JoinLines(Concat(kGhcn2Warning, {kLineA, kLineC, Rekey(kPrcpFlagC), kLineD})));
  EXPECT_EQ(Out("_v2.prcpflag.out_pre1997"), JoinLines({kLineA, kLineC, Rekey(kPre1997C), kLineD}));
  EXPECT_EQ(Out("_v2.prcp.adj.dat"),
            JoinLines({kLineA, kLineC, Rekey(V2Data(kC, "1990", 70)), kLineD}));

  // The box search's own names for the sea-level pressure outputs.
  EXPECT_FALSE(fs::exists(dir() / "Peru_v2.slpflag.out"));
  EXPECT_FALSE(fs::exists(dir() / "Peru_v2.slp.dat"));
  EXPECT_EQ(Out("_v2.slp.inv"), header + JoinLines({kLineC}));
  EXPECT_EQ(Out("_v2.slp.failed.qc"), JoinLines(Concat(kGhcn2Warning, {kLineC})));
  EXPECT_EQ(Out("_v2.slp"), JoinLines({kLineC, Rekey(V2Data(kC, "1990", 1010))}));

  // D (102, station 500000) follows C (101, station 60390000): its records are still found,
  // and its line loses the columns past 101.
  const std::string tA = kLineA + kDescA, tC = kLineC + kDescC, tD = kLineD + kDescD;
  EXPECT_EQ(Out("_v2.temp.inv"), header + JoinLines({tA, tC, tD}));
  // The input runs 100 60390000, 101 70000000, 102 500000. Compared by station number alone,
  // 70000000 would seem to lie past D and the search for D would end too soon. With the country
  // compared first, the middle record is skipped and D's is found.
  EXPECT_EQ(Out("_v2.min.adj.dat"), JoinLines({tA, Rekey(V2Data(kA, "1990", 140)), tC, tD,
                                               Rekey(V2Data(kD, "1990", 150))}));
  EXPECT_EQ(Out("_v2.min.dat"), JoinLines({tA, tC, Rekey(V2Data(kC, "1990", -10)), tD}));
  EXPECT_EQ(FileNames(dir()).size(), 20u);  // and the set's record
}

TEST_F(Ghcn2Search, BoxElevationBoundsAreInclusiveIntegers) {
  struct Case {
    std::string maxElev, minElev;
    std::vector<std::string> stations;  // "Writing precipitation" numbers
  };
  // Elevations are compared as plain numbers, and -999 gets no special treatment: it lies within
  // -1000 to 0 but not within -998 to 0. In the second case 289 and 8 shut out A at 290 and C at 7
  // by one metre each, which leaves D at 25.
  const std::vector<Case> cases = {
      {"290", "7", {"60390000", "60390000", "500000"}},  // A at 290, C at 7: both bounds
      {"289", "8", {"500000"}},
      {"0", "-1000", {"1001000"}},  // B's -999 lies in a range below it
      {"0", "-998", {}},
  };
  for (const Case& c : cases) {
    log_.lines.clear();
    // The widest possible limits let all four stations through on position, so elevation alone
    // decides the result.
    RequestTexts t = Box("90", "-90", "180", "-180");
    t.includeElevation = true;
    t.maxElev = c.maxElev;
    t.minElev = c.minElev;
    ASSERT_FALSE(Run(SearchMode::Box, t).refused);
    std::vector<std::string> selected;
    for (const std::string& line : log_.lines) {
      const std::string prefix = "Writing precipitation data for Station ";
      // Searching from position 0 finds the prefix only at the start of the line. Lines of the
      // adjusted pass start with "Writing adjusted" and are left out of the list.
      if (line.rfind(prefix, 0) == 0) selected.push_back(line.substr(prefix.size()));
    }
    EXPECT_EQ(selected, c.stations) << c.minElev << ".." << c.maxElev;
    // Ten lines of the heading come before the elevation limits, so these sit at indexes 10 and
    // 11, ahead of the blank line that closes the heading.
    EXPECT_EQ(log_.lines[10], "Maximum elevation = " + c.maxElev + " meters");
    EXPECT_EQ(log_.lines[11], "Minimum elevation = " + c.minElev + " meters");
    const std::string header =
        JoinLines({"SEARCH CRITERIA", "Maximum latitude =  90.00", "Minimum latitude = -90.00",
                   "Maximum longitude =  180.00", "Minimum longitude = -180.00",
                   "Maximum elevation = " + c.maxElev, "Minimum elevation = " + c.minElev, " "});
    // Only the start is compared, because the station lines after the header differ from case to
    // case. The elevation limits in it are not padded.
    EXPECT_TRUE(Out("_v2.prcp.inv").starts_with(header));
  }
}

TEST_F(Ghcn2Search, NothingSelectedLeavesHeadersAndWarningBlocks) {
  struct Case {
    SearchMode mode;
    RequestTexts texts;
    std::string slpFlag;
  };
  // Country 555 is above every country in the dataset and 99 below. In the third case country 100
  // exists, but the station number belongs to 101. The box asks for latitudes of at least 1 and at
  // most 0, which no station can meet.
  const std::vector<Case> cases = {
      {SearchMode::Country, Country("555"), "_v2.slpflag.out"},
      {SearchMode::Country, Country("99"), "_v2.slpflag.out"},
      {SearchMode::Station, Station("100", "01001000"), "_v2.slpflag.out"},
      {SearchMode::Box, Box("0", "1", "180", "-180"), "_v2.slp.failed.qc"},  // min > max
  };
  out_ = dir() / "out";
  for (const Case& c : cases) {
    // A box run names two pressure outputs differently from the other modes, so files left from an
    // earlier case would spoil the count of 20. On the first round the directory does not exist
    // yet; remove_all then removes nothing and reports no error.
    fs::remove_all(out_);
    fs::create_directory(out_);
    log_.lines.clear();
    ASSERT_FALSE(Run(c.mode, c.texts).refused);
    for (const std::string& name : FileNames(out_)) {
      const std::string bytes = ReadBytes(out_ / name);
      // The record's contents are not compared here, though the file still counts among the 20.
      if (name.ends_with(".record.json")) continue;
      if (name.ends_with(".inv")) {
        // The search-criteria block alone: it ends with the line of one blank.
        std::vector<std::string> lines = SplitLines(bytes);
        EXPECT_EQ(lines.front(), "SEARCH CRITERIA") << name;
        EXPECT_EQ(lines.back(), " ") << name;
        // A box header has the title, four limits and the blank line, six in all. The other modes
        // have the title, one code and the blank line.
        EXPECT_EQ(lines.size(), c.mode == SearchMode::Box ? 6u : 3u) << name;
      } else if (name == "Peru_v2.prcpflag.out" || name == "Peru" + c.slpFlag ||
                 name == "Peru_v2.tempflag.out") {
        EXPECT_EQ(bytes, JoinLines(kGhcn2Warning)) << name;
      } else {
        EXPECT_EQ(bytes, "") << name;
      }
    }
    EXPECT_EQ(FileNames(out_).size(), 20u);
    // The heading takes 11 lines for a box without elevation and 3 otherwise. Each of the four
    // passes adds an opening and a closing line, which makes 8, and the summary adds one.
    EXPECT_EQ(log_.lines.size(), (c.mode == SearchMode::Box ? 11u : 3u) + 8u + 1u);
    EXPECT_EQ(log_.lines.back(), Summary(0, 20));
  }
}

TEST_F(Ghcn2Search, MissingInputOfALaterPassEndsTheRunWritingNothing) {
  // This input belongs to the third of the four passes, so two passes have finished by the time it
  // is needed.
  fs::remove(data_ / "v2.slp.failed.qc");
  EXPECT_EQ(FailureMessage<IoFailure>([&] { Run(SearchMode::Country, Country("101")); }),
            "File not found");
  // Precipitation and adjusted precipitation ran; their outputs are not put in place either.
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
  // The log ends with the close of the second pass: the missing file is noticed before the
  // pressure pass logs its own opening line.
  EXPECT_EQ(log_.lines.back(), "No more adjusted precipitation data found for Country 101");
}

TEST_F(Ghcn2Search, CountryCodeWithALeadingBlankOrZeroSelectsTheCountry) {
  // Both spellings convert to 101. Unlike a station code, the country is logged and written as the
  // converted number, not as typed.
  for (const std::string code : {" 101", "0101"}) {
    log_.lines.clear();
    ASSERT_FALSE(Run(SearchMode::Country, Country(code)).refused);
    EXPECT_EQ(log_.lines[1], "Searching for country code = 101");
    EXPECT_EQ(Out("_v2.prcp.inv"),
              JoinLines({"SEARCH CRITERIA", "Country Code = 101", " ", kLineB, kLineC}));
  }
}

TEST_F(Ghcn2Search, BadKeyInADataFileEndsTheRun) {
  // The second line has the full 76 columns, 11 of key and 65 of digits, so the only thing wrong
  // with it is the country part "10x".
  WriteBytes(data_ / "v2.prcp",
             JoinLines({V2Data(kB, "1990", 20), "10x01001000" + std::string(65, '1')}, "\n"));
  EXPECT_EQ(FailureMessage<ConversionFailure>([&] { Run(SearchMode::Country, Country("101")); }),
            "\"10x\" is an invalid integer");
  // It ends while B's records are copied, after the first of them.
  EXPECT_EQ(log_.lines.back(), "Searching precipitation data ...");
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
}

TEST_F(Ghcn2Search, RunningTheSameSearchAgainReplacesEveryOutput) {
  ASSERT_FALSE(Run(SearchMode::Country, Country("101")).refused);
  const std::string first = Out("_v2.prcp.dat");
  // Only the precipitation inventory now has stations of 101, and the inputs not named here are
  // expected to be empty. Any record or station line left over from the first run would therefore
  // show in the outputs compared below.
  WriteGhcn2(data_, {{"v2.prcp.inv", {kInvA, kInvB, kInvC, kInvD}},
                     {"v2.prcp.adj.inv", {kInvA}},
                     {"v2.slp.inv", {kInvA}},
                     {"v2.temperature.inv", {kInvA + kDescA}}});
  ASSERT_FALSE(Run(SearchMode::Country, Country("101")).refused);
  EXPECT_NE(Out("_v2.prcp.dat"), first);
  // B and C are still selected, but there are no records to put under their lines.
  EXPECT_EQ(Out("_v2.prcp.dat"), JoinLines({kLineB, kLineC}));
  EXPECT_EQ(Out("_v2.temp.dat"), "");
  EXPECT_EQ(Out("_v2.slpflag.out"), JoinLines(kGhcn2Warning));
}

}  // namespace
}  // namespace varnel
