// GHCN1 searches by country, station and box over a small dataset of all twelve files.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/search.h"
#include "ghcn1/ghcn1.h"
#include "support/fixtures.h"
#include "support/testing.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// A in country 100; B (a leading zero, a latitude of one decimal and a trailing blank, DS in
// one column) and C (no flag records, A's station number) in 101; D in 102, the highest
// country, with the smallest station number and an elevation of -999.
const std::string kA = "1006039000";
const std::string kB = "1010123456";
const std::string kC = "1016039000";
const std::string kD = "1020050000";

const std::string kInvA = V1Inv(kA, "ALPHA", "36.70", "3.60", "290", "1890", "1988", "4.5", "2");
const std::string kInvB =
    V1Inv(kB, "BRAVO STATION WITH A LONG", "-12.5 ", "-117.3", "100", "1900", "1988", "12.5", "1");
const std::string kInvC = V1Inv(kC, "CHARLIE", "5.50", "10.25", "7", "1951", "1987", "0.0", "3");
const std::string kInvD = V1Inv(kD, "DELTA", "36.72", "3.25", "-999", "1880", "1988", "99.9", "2");

// The station lines: keys as integers, reals rewritten, DS in one column.
const std::string kLineA =
    "1006039000  " + Left("ALPHA", 25) + "  36.70    3.60  290 1890 1988  4.5 2";
const std::string kLineB =
    "101 123456  BRAVO STATION WITH A LONG -12.50 -117.30  100 1900 1988 12.5 1";
const std::string kLineC =
    "1016039000  " + Left("CHARLIE", 25) + "   5.50   10.25    7 1951 1987  0.0 3";
const std::string kLineD =
    "102  50000  " + Left("DELTA", 25) + "  36.72    3.25 -999 1880 1988 99.9 2";

// Flag records: the key, a year and twelve 5-column flags.
std::string V1Flag(const std::string& key, const std::string& year, const std::string& flags) {
  std::string s = key + year;
  for (char f : flags)
    s += std::string(4, ' ') + f;
  return s;
}

const std::string kFlagA = V1Flag(kA, "1986", "   X        ");
const std::string kFlagB = V1Flag(kB, "1985", "X           ");
const std::string kFlagB2 = V1Flag(kB, "1987", "           Q");
const std::string kFlagD = V1Flag(kD, "1985", "  S         ");

// Twelve files; B's second precipitation record runs to 80 columns, and the temperature files
// end their lines with CR LF, their inventory's last line without one.
std::map<std::string, std::string> Dataset() {
  return {
      {"precip.statinv", JoinLines({kInvA, kInvB + "  EXTRA", kInvC, kInvD}, "\n")},
      {"precip.flag", JoinLines({kFlagA, kFlagB, kFlagB2, kFlagD}, "\n")},
      {"precip.data",
       JoinLines({V1Data(kA, "1985", 10), V1Data(kB, "1985", 20), V1Data(kB, "1986", 30) + "QC=OK!",
                  V1Data(kC, "1985", 40), V1Data(kD, "1985", 50)},
                 "\n")},
      {"press.sea.statinv", JoinLines({kInvB, kInvC}, "\n")},
      {"press.sea.flag", JoinLines({kFlagB}, "\n")},
      {"press.sea.data", JoinLines({V1Data(kB, "1985", 1000), V1Data(kC, "1985", 1010)}, "\n")},
      {"press.sta.statinv", JoinLines({kInvC, kInvD}, "\n")},
      {"press.sta.flag", ""},
      {"press.sta.data", JoinLines({V1Data(kC, "1985", 900), V1Data(kD, "1985", 910)}, "\n")},
      {"temp.statinv", JoinLines({kInvA, kInvB, kInvC}) + kInvD},
      {"temp.flag", JoinLines({kFlagB2})},
      {"temp.data",
       JoinLines({V1Data(kA, "1985", 100), V1Data(kB, "1985", 110), V1Data(kC, "1985", 120),
                  V1Data(kC, "1986", 130), V1Data(kD, "1985", 140)})},
  };
}

class Ghcn1Search : public VersionSearchTest {
 protected:
  Ghcn1Search() : VersionSearchTest(ghcn1::Ghcn1(), "Peru", "ghcn1") {}
  void SetUp() override {
    VersionSearchTest::SetUp();
    for (const auto& [name, bytes] : Dataset())
      WriteBytes(data_ / name, bytes);
  }
};

const char* const kWords[] = {"precipitation", "sea-level pressure", "station pressure",
                              "temperature"};

// The log of the four passes, each selecting the stations given, closing with `closing`.
std::vector<std::string> PassLog(const std::vector<std::vector<std::string>>& stations,
                                 const std::string& closing) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string words = kWords[i];
    lines.push_back("Searching " + words + " data ...");
    for (const std::string& s : stations[i])
      lines.push_back("Writing " + words + " data for Station " + s);
    lines.push_back("No more " + words + closing);
  }
  return lines;
}

TEST_F(Ghcn1Search, CountryExtractsTwelveFilesByteForByte) {
  ASSERT_FALSE(Run(SearchMode::Country, Country("101")).refused);
  EXPECT_EQ(log_.lines, Concat({" ", "Searching for country code = 101", " "},
                               Concat(PassLog({{"123456", "6039000"},
                                               {"123456", "6039000"},
                                               {"6039000"},
                                               {"123456", "6039000"}},
                                              " data found for Country 101"),
                                      {Summary(2, 13)})));

  // The station line is the inventory line three columns shorter: DS in one column.
  EXPECT_EQ(kLineB.size(), 74u);
  EXPECT_EQ(kInvB.size(), 77u);
  const std::string header = JoinLines({"SEARCH CRITERIA", "Country Code = 101", " "});
  EXPECT_EQ(Out("_v1.prcp.inv"), header + JoinLines({kLineB, kLineC}));
  // C has no flag records; B's leading zero is a blank in every record.
  EXPECT_EQ(Out("_v1.prcpflag.out"),
            JoinLines({kLineB, Rekey(kFlagB, 7), Rekey(kFlagB2, 7), kLineC}));
  EXPECT_EQ(Rekey(kFlagB, 7).substr(0, 10), "101 123456");
  // B's 80-column record loses what lies past column 74.
  EXPECT_EQ(Out("_v1.prcp.dat"),
            JoinLines({kLineB, Rekey(V1Data(kB, "1985", 20), 7), Rekey(V1Data(kB, "1986", 30), 7),
                       kLineC, Rekey(V1Data(kC, "1985", 40), 7)}));
  EXPECT_EQ(Out("_v1.slp.inv"), header + JoinLines({kLineB, kLineC}));
  EXPECT_EQ(Out("_v1.slpflag.out"), JoinLines({kLineB, Rekey(kFlagB, 7), kLineC}));
  EXPECT_EQ(Out("_v1.stp.inv"), header + JoinLines({kLineC}));
  EXPECT_EQ(Out("_v1.stpflag.out"), JoinLines({kLineC}));
  EXPECT_EQ(Out("_v1.stp.dat"), JoinLines({kLineC, Rekey(V1Data(kC, "1985", 900), 7)}));
  EXPECT_EQ(Out("_v1.tempflag.out"), JoinLines({kLineB, Rekey(kFlagB2, 7), kLineC}));
  EXPECT_EQ(Out("_v1.temp.dat"),
            JoinLines({kLineB, Rekey(V1Data(kB, "1985", 110), 7), kLineC,
                       Rekey(V1Data(kC, "1985", 120), 7), Rekey(V1Data(kC, "1986", 130), 7)}));
  EXPECT_EQ(FileNames(dir()).size(), 13u);  // and the set's record
}

TEST_F(Ghcn1Search, CountryOfTheHighestCodeReadsToTheEndOfEveryInventory) {
  // The temperature inventory's last line, D's, has no line break.
  ASSERT_FALSE(Run(SearchMode::Country, Country("102")).refused);
  EXPECT_EQ(log_.lines.end()[-2], "No more temperature data found for Country 102");
  EXPECT_EQ(Out("_v1.temp.inv"), JoinLines({"SEARCH CRITERIA", "Country Code = 102", " ", kLineD}));
  EXPECT_EQ(Out("_v1.prcpflag.out"), JoinLines({kLineD, Rekey(kFlagD, 7)}));
  EXPECT_EQ(Out("_v1.stp.dat"), JoinLines({kLineD, Rekey(V1Data(kD, "1985", 910), 7)}));
}

TEST_F(Ghcn1Search, StationTypedWithItsLeadingZeroIsFoundAsItsNumber) {
  ASSERT_FALSE(Run(SearchMode::Station, Station("101", "0123456")).refused);
  EXPECT_EQ(log_.lines, Concat({" ", "Searching for Station No. = 0123456", " "},
                               Concat(PassLog({{"123456"}, {"123456"}, {}, {"123456"}},
                                              " data found for Station 0123456"),
                                      {Summary(1, 13)})));
  const std::string header = JoinLines({"SEARCH CRITERIA", "Station ID = 0123456", " "});
  EXPECT_EQ(Out("_v1.prcp.inv"), header + JoinLines({kLineB}));
  EXPECT_EQ(Out("_v1.prcpflag.out"), JoinLines({kLineB, Rekey(kFlagB, 7), Rekey(kFlagB2, 7)}));
  EXPECT_EQ(Out("_v1.prcp.dat"), JoinLines({kLineB, Rekey(V1Data(kB, "1985", 20), 7),
                                            Rekey(V1Data(kB, "1986", 30), 7)}));
  // Not in the station pressure inventory: the header alone, no records.
  EXPECT_EQ(Out("_v1.stp.inv"), header);
  EXPECT_EQ(Out("_v1.stpflag.out"), "");
  EXPECT_EQ(Out("_v1.stp.dat"), "");

  // Without the zero, or after a blank, the same station.
  for (const std::string code : {"123456", " 0123456"}) {
    log_.lines.clear();
    ASSERT_FALSE(Run(SearchMode::Station, Station("101", code)).refused);
    EXPECT_EQ(log_.lines[4], "Writing precipitation data for Station 123456") << code;
    EXPECT_EQ(Out("_v1.prcp.inv"),
              JoinLines({"SEARCH CRITERIA", "Station ID = " + code, " ", kLineB}));
  }
}

TEST_F(Ghcn1Search, StationScanStopsAtTheFirstLinePastTheStation) {
  // C (101, 6039000): the scan ends at D's line of 102. A station number of another country
  // (A in 100 shares C's) is neither selected nor copied.
  ASSERT_FALSE(Run(SearchMode::Station, Station("101", "6039000")).refused);
  EXPECT_EQ(Out("_v1.prcp.inv"),
            JoinLines({"SEARCH CRITERIA", "Station ID = 6039000", " ", kLineC}));
  EXPECT_EQ(Out("_v1.prcp.dat"), JoinLines({kLineC, Rekey(V1Data(kC, "1985", 40), 7)}));
  EXPECT_EQ(Out("_v1.temp.dat"), JoinLines({kLineC, Rekey(V1Data(kC, "1985", 120), 7),
                                            Rekey(V1Data(kC, "1986", 130), 7)}));
  // The station is in the inventory of no pass: only headers.
  ASSERT_FALSE(Run(SearchMode::Station, Station("101", "5000000")).refused);
  EXPECT_EQ(Out("_v1.prcp.inv"), JoinLines({"SEARCH CRITERIA", "Station ID = 5000000", " "}));
  EXPECT_EQ(Out("_v1.prcp.dat"), "");
}

TEST_F(Ghcn1Search, StationCodeWithATrailingBlankFailsWhenItsCountryIsReached) {
  EXPECT_EQ(FailureMessage<ConversionFailure>(
                [&] { Run(SearchMode::Station, Station("101", "0123456 ")); }),
            "\"0123456 \" is an invalid integer");
  EXPECT_EQ(log_.lines, (std::vector<std::string>{" ", "Searching for Station No. = 0123456 ", " ",
                                                  "Searching precipitation data ..."}));
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});  // a failed run writes nothing

  // A country without lines never converts the code: every pass completes.
  log_.lines.clear();
  EXPECT_FALSE(Run(SearchMode::Station, Station("555", "0123456 ")).refused);
  EXPECT_EQ(log_.lines.end()[-2], "No more temperature data found for Station 0123456 ");
  EXPECT_EQ(log_.lines.back(), Summary(0, 13));
}

TEST_F(Ghcn1Search, BoxTakesTwoCountriesInInventoryOrder) {
  // C (101, 6039000) and then D (102, 50000, a smaller number): D's records are found.
  ASSERT_FALSE(Run(SearchMode::Box, Box("40", "0", "20", "3.25")).refused);
  EXPECT_EQ(std::vector(log_.lines.begin(), log_.lines.end() - 1),
            Concat({" ", "Searching for geographic coordinates ...", "Maximum latitude = 40.00",
                    "Minimum latitude = 0.00", "(North is positive, south is negative.", " ",
                    "Maximum longitude = 20.00", "Minimum longitude = 3.25",
                    "East is positive, west is negative.", " ", " "},
                   PassLog({{"6039000", "6039000", "50000"},
                            {"6039000"},
                            {"6039000", "50000"},
                            {"6039000", "6039000", "50000"}},
                           " data fit search criteria")));
  EXPECT_EQ(log_.lines.back(), Summary(3, 13));
  const std::string header =
      JoinLines({"SEARCH CRITERIA", "Maximum latitude =  40.00", "Minimum latitude =   0.00",
                 "Maximum longitude =   20.00", "Minimum longitude =    3.25", " "});
  EXPECT_EQ(Out("_v1.prcp.inv"), header + JoinLines({kLineA, kLineC, kLineD}));
  EXPECT_EQ(Out("_v1.prcpflag.out"),
            JoinLines({kLineA, Rekey(kFlagA, 7), kLineC, kLineD, Rekey(kFlagD, 7)}));
  EXPECT_EQ(Out("_v1.prcp.dat"), JoinLines({kLineA, Rekey(V1Data(kA, "1985", 10), 7), kLineC,
                                            Rekey(V1Data(kC, "1985", 40), 7), kLineD,
                                            Rekey(V1Data(kD, "1985", 50), 7)}));
  EXPECT_EQ(Out("_v1.stp.dat"), JoinLines({kLineC, Rekey(V1Data(kC, "1985", 900), 7), kLineD,
                                           Rekey(V1Data(kD, "1985", 910), 7)}));
}

TEST_F(Ghcn1Search, BoxElevationBoundsAreWholeMetres) {
  RequestTexts t = Box("90", "-90", "180", "-180");
  t.includeElevation = true;
  t.maxElev = "100";
  t.minElev = "0";
  ASSERT_FALSE(Run(SearchMode::Box, t).refused);
  EXPECT_EQ(log_.lines[10], "Maximum elevation = 100 meters");
  EXPECT_EQ(log_.lines[11], "Minimum elevation = 0 meters");
  // B at 100 fits, C at 7 fits, A at 290 and D at -999 do not.
  EXPECT_EQ(Out("_v1.prcp.inv"),
            JoinLines({"SEARCH CRITERIA", "Maximum latitude =  90.00", "Minimum latitude = -90.00",
                       "Maximum longitude =  180.00", "Minimum longitude = -180.00",
                       "Maximum elevation = 100", "Minimum elevation = 0", " ", kLineB, kLineC}));
}

TEST_F(Ghcn1Search, MissingFileOfALaterPassEndsTheRunAfterTheEarlierPassesWritingNothing) {
  fs::remove(data_ / "press.sta.flag");
  EXPECT_EQ(FailureMessage<IoFailure>([&] { Run(SearchMode::Country, Country("101")); }),
            "File not found");
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
  EXPECT_EQ(log_.lines.back(), "No more sea-level pressure data found for Country 101");
}

TEST_F(Ghcn1Search, EveryInventoryFieldMustConvert) {
  // MS, a carried field no search tests, with a letter.
  std::string bad = kInvC;
  bad.replace(68, 4, "1.x5");
  WriteBytes(data_ / "press.sea.statinv", JoinLines({kInvB, bad}, "\n"));
  EXPECT_EQ(FailureMessage<ConversionFailure>([&] { Run(SearchMode::Country, Country("101")); }),
            "\"1.x5\" is an invalid float");
  // B, before it, was selected; the run ends at C's line.
  EXPECT_EQ(log_.lines.back(), "Writing sea-level pressure data for Station 123456");
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
}

}  // namespace
}  // namespace varnel
