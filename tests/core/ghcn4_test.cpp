// GHCN4 searches by country, station and box over a small dataset of its four files.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/search.h"
#include "ghcn4/ghcn4.h"
#include "support/fixtures.h"
#include "support/testing.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// Sorted by identifier in byte order: '-' before the digits, the digits before the letters.
// B has a '-'; U1 (digits) comes before UC and UW (letters); UW and UX differ only in their
// last character; UX's elevation is unknown; UC's inventory line carries a mark in column 69.
const std::string kB = "BR00B6-0360";
const std::string kU1 = "US1NYNY0001";
const std::string kUC = "USC00011084";
const std::string kUW = "USW00094728";
const std::string kUX = "USW00094729";

// Lines already in the layout the outputs write, so each station line is its inventory line.
const std::string kInvB = V3Inv(kB, "-22.9000", "-43.1700", "5.0", "RIO DE JANEIRO", "");
const std::string kInvU1 = V3Inv(kU1, "40.7500", "-73.9900", "10.0", "NEW YORK CITY", "");
const std::string kInvUC = V3Inv(kUC, "32.7294", "-99.3017", "426.7", "ALBANY", "*");
const std::string kInvUW = V3Inv(kUW, "40.7789", "-73.9692", "39.6", "NY CNTRL PK TWR", "");
const std::string kInvUX = V3Inv(kUX, "40.7800", "-73.9700", "9999.0", "NY PARK NORTH", "");

const std::string kName = "ghcnm.tavg.v4.0.1.20240101";

class Ghcn4Search : public VersionSearchTest {
 protected:
  Ghcn4Search() : VersionSearchTest(ghcn4::Ghcn4(), "Peru", "ghcn4", {kName}) {}
  void SetUp() override {
    VersionSearchTest::SetUp();
    Write(".qcu.inv", {kInvB, kInvU1, kInvUC, kInvUW, kInvUX});
    Write(".qcu.dat", {V3Data(kB, "1990", 100), V3Data(kU1, "1990", 110),
                       V3Data(kUC, "1990", 120) + "EXTRA COLUMNS", V3Data(kUC, "1991", 130, true),
                       V3Data(kUW, "1990", 140), V3Data(kUX, "1990", 150)});
    Write(".qcf.inv", {kInvUC, kInvUW});
    Write(".qcf.dat",
          {V3Data(kUC, "1990", 220), V3Data(kUW, "1990", 240), V3Data(kUX, "1990", 250)});
  }

  void Write(const std::string& suffix, const std::vector<std::string>& lines) {
    WriteBytes(data_ / (kName + suffix), JoinLines(lines, "\n"));
  }

  // The identifier holds the country: no country code is typed.
  RequestTexts Station(std::string id) const {
    return VersionSearchTest::Station(" ", std::move(id));
  }
};

// The log of the two passes, each selecting the stations given.
std::vector<std::string> PassLog(const std::vector<std::string>& unadjusted,
                                 const std::vector<std::string>& adjusted,
                                 const std::string& closing) {
  std::vector<std::string> lines;
  for (const auto& [words, ids] : {std::pair{std::string("mean temperature"), unadjusted},
                                   std::pair{std::string("adjusted mean temperature"), adjusted}}) {
    lines.push_back("Searching " + words + " data ...");
    for (const std::string& id : ids)
      lines.push_back("Writing " + words + " data for Station " + id);
    lines.push_back("No more " + words + closing);
  }
  return lines;
}

TEST_F(Ghcn4Search, CountryCodeTypedInLowerCaseSelectsTheCountry) {
  ASSERT_FALSE(Run(SearchMode::Country, Country(" us")).refused);
  EXPECT_EQ(log_.lines,
            Concat(Concat({" ", "Searching for country code = US", " "},
                          PassLog({kU1, kUC, kUW, kUX}, {kUC, kUW}, " data found for Country US")),
                   {Summary(4, 5)}));
  const std::string header = JoinLines({"SEARCH CRITERIA", "Country Code = US", " "});
  // Every station line is its inventory line, the mark of column 69 included; every record
  // is its data line, cut after column 115, the blanks of a missing December kept.
  EXPECT_EQ(Out("_v4.tavg.inv"), header + JoinLines({kInvU1, kInvUC, kInvUW, kInvUX}));
  EXPECT_EQ(Out("_v4.tavg.dat"),
            JoinLines({kInvU1, V3Data(kU1, "1990", 110), kInvUC, V3Data(kUC, "1990", 120),
                       V3Data(kUC, "1991", 130, true), kInvUW, V3Data(kUW, "1990", 140), kInvUX,
                       V3Data(kUX, "1990", 150)}));
  EXPECT_EQ(Out("_v4.tavg.adj.inv"), header + JoinLines({kInvUC, kInvUW}));
  // UX's adjusted line has no inventory line of its edition: passed over.
  EXPECT_EQ(Out("_v4.tavg.adj.dat"),
            JoinLines({kInvUC, V3Data(kUC, "1990", 220), kInvUW, V3Data(kUW, "1990", 240)}));
  EXPECT_EQ(FileNames(dir()).size(), 5u);  // and the set's record
}

TEST_F(Ghcn4Search, StationTakesItsIdentifierAloneAndNotItsNeighbour) {
  ASSERT_FALSE(Run(SearchMode::Station, Station("usw00094728")).refused);
  EXPECT_EQ(log_.lines, Concat(Concat({" ", "Searching for Station = USW00094728", " "},
                                      PassLog({kUW}, {kUW}, " data found for Station USW00094728")),
                               {Summary(1, 5)}));
  const std::string header = JoinLines({"SEARCH CRITERIA", "Station ID = USW00094728", " "});
  EXPECT_EQ(Out("_v4.tavg.inv"), header + JoinLines({kInvUW}));
  EXPECT_EQ(Out("_v4.tavg.dat"), JoinLines({kInvUW, V3Data(kUW, "1990", 140)}));
  EXPECT_EQ(Out("_v4.tavg.adj.dat"), JoinLines({kInvUW, V3Data(kUW, "1990", 240)}));

  // A station that is not there: headers only; the scan ends at the first greater identifier.
  ASSERT_FALSE(Run(SearchMode::Station, Station("USW00094727")).refused);
  EXPECT_EQ(Out("_v4.tavg.inv"), JoinLines({"SEARCH CRITERIA", "Station ID = USW00094727", " "}));
  EXPECT_EQ(Out("_v4.tavg.dat"), "");
  // The scan ends there, but the rest of the inventory is still read: a line that does not
  // read ends the run after the station was written.
  Write(".qcu.inv", {kInvB, kInvU1, kInvUC, kInvUW, "bad line"});
  EXPECT_EQ(
      FailureMessage<ConversionFailure>([&] { Run(SearchMode::Station, Station("USW00094728")); }),
      "\"bad line\" is an invalid station ID");
  // The run failed: the files of the search before it stand as they were.
  EXPECT_EQ(Out("_v4.tavg.dat"), "");
  EXPECT_EQ(Out("_v4.tavg.inv"), JoinLines({"SEARCH CRITERIA", "Station ID = USW00094727", " "}));
}

TEST_F(Ghcn4Search, BoxSelectsAcrossCountriesAndUnknownElevationFitsNoRange) {
  // Every station, UX with it, without an elevation range.
  ASSERT_FALSE(Run(SearchMode::Box, Box("90", "-90", "180", "-180")).refused);
  EXPECT_EQ(
      Out("_v4.tavg.inv"),
      JoinLines({"SEARCH CRITERIA", "Maximum latitude =  90.0000", "Minimum latitude = -90.0000",
                 "Maximum longitude =  180.0000", "Minimum longitude = -180.0000", " ", kInvB,
                 kInvU1, kInvUC, kInvUW, kInvUX}));
  // With one, UX's 9999.0 is unknown: not even a range up to 10000 takes it.
  RequestTexts t = Box("90", "-90", "180", "-180");
  t.includeElevation = true;
  t.maxElev = "10000";
  t.minElev = "0";
  log_.lines.clear();
  ASSERT_FALSE(Run(SearchMode::Box, t).refused);
  EXPECT_EQ(log_.lines[10], "Maximum elevation = 10000.0 meters");
  const std::vector<std::string> written = {log_.lines.begin() + 14, log_.lines.begin() + 18};
  EXPECT_EQ(written,
            (std::vector<std::string>{"Writing mean temperature data for Station " + kB,
                                      "Writing mean temperature data for Station " + kU1,
                                      "Writing mean temperature data for Station " + kUC,
                                      "Writing mean temperature data for Station " + kUW}));
  EXPECT_EQ(log_.lines[18], "No more mean temperature data fit search criteria");
}

TEST_F(Ghcn4Search, MissingAdjustedFileEndsTheRunAfterTheFirstPassWritingNothing) {
  fs::remove(data_ / (kName + ".qcf.dat"));
  EXPECT_EQ(FailureMessage<IoFailure>([&] { Run(SearchMode::Country, Country("US")); }),
            "File not found");
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
  EXPECT_EQ(log_.lines.back(), "No more mean temperature data found for Country US");
}

TEST_F(Ghcn4Search, IdentifiersInTheFilesAreTakenAsTheyStand) {
  // A lower-case identifier in a data line is no identifier: the files are never upper-cased.
  Write(".qcu.dat", {V3Data(kU1, "1990", 110), V3Data("usc00011084", "1990", 120)});
  EXPECT_EQ(FailureMessage<ConversionFailure>([&] { Run(SearchMode::Country, Country("US")); }),
            "\"usc00011084\" is an invalid station ID");
  // In the inventory the identifier is checked before the numbers.
  Write(".qcu.inv", {kInvB, "US#00011084 x"});
  EXPECT_EQ(FailureMessage<ConversionFailure>([&] { Run(SearchMode::Country, Country("US")); }),
            "\"US#00011084\" is an invalid station ID");
  // A file out of byte order ends the run.
  Write(".qcu.dat", {});
  Write(".qcu.inv", {kInvUC, kInvU1});
  EXPECT_EQ(FailureMessage<OrderFailure>([&] { Run(SearchMode::Country, Country("US")); }),
            "\"" + kName + ".qcu.inv\" is not sorted by station at line 2");
}

}  // namespace
}  // namespace varnel
