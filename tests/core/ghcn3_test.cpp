// GHCN3 searches by country, station and box over three small dataset strings.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/search.h"
#include "ghcn3/ghcn3.h"
#include "support/fixtures.h"
#include "support/testing.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// R in 414; P (three leading zeros) and Q (elevation -999.0, line too long) in the searched
// country 425; S in 426 with a smaller station number than Q.
const std::string kR = "41476243000";
// The zeros are part of the key but not of the output: 00011084 is written as 11084 after three
// blanks, giving "425   11084".
const std::string kP = "42500011084";
const std::string kQ = "42572250000";
// S follows Q by whole key, although its station number 10000 is far below Q's 72250000. Searches
// that cross from 425 into 426 depend on the country being compared first.
const std::string kS = "42600010000";

// The attributes fill the last 39 columns of an inventory record. Before them come the key,
// latitude, longitude and elevation, each with a separator, and the name: 12 + 9 + 10 + 7 + 30 +
// 39 = 107.
const std::string kAttrR = Left("227S   21FLxxno-9A 1WARM GRASS/SHRUBC", 39);
const std::string kAttrP = Left("436R   -9HIxxno-9A-9WARM FIELD WOODSC", 39);
const std::string kAttrQ = Left("  6U  123FLxxCO 1A 1WARM CROPS      C", 39);
// S checks that trailing blanks are kept: its record must still be 107 columns wide although the
// last 39 are empty.
const std::string kAttrS = std::string(39, ' ');  // attributes all blank

const std::string kInvR = V3Inv(kR, "28.7000", "-100.5200", "250.0", "PIEDRAS NEGRA", kAttrR);
// The added text starts at column 108, past the end of the record, and must not appear in the
// outputs.
const std::string kInvQ =
    V3Inv(kQ, "-9.4500", "-97.0000", "-999.0", "BROWNSVILLE", kAttrQ) + "TAILTAIL";
const std::string kInvS = V3Inv(kS, "45.0000", "-98.0000", "0.0", "SOUTH", kAttrS);

// P's separator columns hold underscores; they are written back as blanks.
std::string InvP() {
  // Columns are counted from 1 and string positions from 0, hence the subtraction. The four
  // columns are those between key, latitude, longitude, elevation and name.
  std::string line = V3Inv(kP, "32.7294", "-99.3017", "426.7", "ALBANY", kAttrP);
  for (std::size_t column : {12, 21, 31, 38})
    line[column - 1] = '_';
  return line;
}

// The station records as both outputs of a pass write them.
const std::string kRecR =
    "41476243000  28.7000 -100.5200  250.0 " + Left("PIEDRAS NEGRA", 30) + kAttrR;
const std::string kRecP = "425   11084  32.7294  -99.3017  426.7 " + Left("ALBANY", 30) + kAttrP;
const std::string kRecQ =
    "42572250000  -9.4500  -97.0000 -999.0 " + Left("BROWNSVILLE", 30) + kAttrQ;
const std::string kRecS = "426   10000  45.0000  -98.0000    0.0 " + Left("SOUTH", 30) + kAttrS;

// The order is TAVG, TMAX, TMIN. kElement uses the same index, and kSuffix and kWords follow it in
// pairs, so a change of order has to be made in all of them.
const std::string kStem[] = {"ghcnm.tavg.v3.test", "ghcnm.tmax.v3.test", "ghcnm.tmin.v3.test"};

struct Edition {
  // The qcu files feed the unadjusted passes and the qca files the passes whose outputs end in
  // .adj.
  std::vector<std::string> qcuInv, qcuDat, qcaInv, qcaDat;
};

// One dataset string's files; `base` keeps the values of the three strings apart. The
// adjusted inventory lacks P, whose adjusted data line is passed over.
Edition MakeEdition(int base) {
  // Records stand in key order. Station 42580000000 is in neither inventory and lies between Q and
  // S, so a search for S has to step over it.
  return {{kInvR, InvP(), kInvQ, kInvS},
          {V3Data(kR, "1951", base), V3Data(kP, "1990", base + 10),
           V3Data(kP, "1991", base + 20, true), V3Data(kQ, "1990", base + 30) + "EXTRA",
           V3Data("42580000000", "1990", base + 40), V3Data(kS, "1990", base + 50)},
          {kInvR, kInvQ, kInvS},
          {V3Data(kP, "1990", base + 60), V3Data(kQ, "1990", base + 70),
           V3Data(kS, "1990", base + 80)}};
}

const std::vector<std::string> kNames = {kStem[0], kStem[1], kStem[2]};

class Ghcn3Search : public VersionSearchTest {
 protected:
  Ghcn3Search() : VersionSearchTest(ghcn3::Ghcn3(), "Texas", "ghcn3", kNames) {}
  void SetUp() override {
    VersionSearchTest::SetUp();
    for (int i = 0; i < 3; ++i) {
      // The bases are 100, 200 and 300 and the offsets stay at or below 80, so the ranges never
      // meet. A value such as 310 can only come from the TMIN files.
      Edition e = MakeEdition(100 * (i + 1));
      WriteGhcn3Edition(data_, kStem[i], e.qcuInv, e.qcuDat, e.qcaInv, e.qcaDat);
    }
  }
};

const char* const kElement[] = {"TAVG", "TMAX", "TMIN"};

// Even positions are unadjusted and odd ones adjusted: element i has its pair at 2 * i and 2 * i +
// 1. PassLog relies on the same alternation in kWords.
const char* const kSuffix[] = {"_v3.tavg",     "_v3.tavg.adj", "_v3.tmax",
                               "_v3.tmax.adj", "_v3.tmin",     "_v3.tmin.adj"};
const char* const kWords[] = {"mean temperature",    "adjusted mean temperature",
                              "maximum temperature", "adjusted maximum temperature",
                              "minimum temperature", "adjusted minimum temperature"};

// The log of six passes that each select the stations given for unadjusted and adjusted
// passes, closing with `closing` after the pass's words.
std::vector<std::string> PassLog(const std::vector<std::string>& unadjusted,
                                 const std::vector<std::string>& adjusted,
                                 const std::string& closing) {
  std::vector<std::string> lines;
  for (int i = 0; i < 6; ++i) {
    const std::string words = kWords[i];
    lines.push_back("Searching " + words + " data ...");
    // A pass with an empty station list is left with its opening and closing lines, which is what
    // a search logs when nothing is selected.
    for (const std::string& s : i % 2 == 0 ? unadjusted : adjusted) {
      lines.push_back("Writing " + words + " data for Station " + s);
    }
    lines.push_back("No more " + words + closing);
  }
  return lines;
}

TEST_F(Ghcn3Search, CountryExtractsSixPassesByteForByte) {
  ASSERT_FALSE(Run(SearchMode::Country, Country("425")).refused);
  // The adjusted passes leave P out because their inventories lack it. The summary's 13 files are
  // an inventory and a data file for each of six passes, plus the record.
  EXPECT_EQ(
      log_.lines,
      Concat(Concat({" ", "Searching for country code = 425", " "},
                    PassLog({"11084", "72250000"}, {"72250000"}, " data found for Country 425")),
             {Summary(2, 13)}));

  const std::string header = JoinLines({"SEARCH CRITERIA", "Country Code = 425", " "});
  for (int i = 0; i < 3; ++i) {
    const int base = 100 * (i + 1);
    const std::string u = std::string(kSuffix[2 * i]), a = std::string(kSuffix[2 * i + 1]);
    SCOPED_TRACE(u);
    EXPECT_EQ(Out(u + ".inv"), header + JoinLines({kRecP, kRecQ}));
    // P's second line keeps its three trailing blanks; Q's line loses what lies past 115.
    const char* e = kElement[i];
    // Each output must carry its own element name and values from its own base, so a pass that
    // read another element's file would not match.
    EXPECT_EQ(Out(u + ".dat"), JoinLines({kRecP, Rekey(V3Data(kP, "1990", base + 10, false, e)),
                                          Rekey(V3Data(kP, "1991", base + 20, true, e)), kRecQ,
                                          Rekey(V3Data(kQ, "1990", base + 30, false, e))}));
    EXPECT_EQ(Out(a + ".inv"), header + JoinLines({kRecQ}));
    EXPECT_EQ(Out(a + ".dat"), JoinLines({kRecQ, Rekey(V3Data(kQ, "1990", base + 70, false, e))}));
  }
  EXPECT_EQ(kRecP.size(), 107u);
  // This literal check does not go through Rekey: after the rewritten key, the year and the
  // element follow with no separator.
  EXPECT_TRUE(Out("_v3.tavg.dat").find("425   11084" + std::string("1991TAVG")) !=
              std::string::npos);
  // The line ends with a missing value and its three blank flag columns. They have to survive in
  // front of the line end, so trailing blanks must not be trimmed.
  EXPECT_TRUE(Out("_v3.tavg.dat").find("-9999   \r\n") != std::string::npos);
  EXPECT_EQ(FileNames(dir()).size(), 13u);  // and the set's record
}

TEST_F(Ghcn3Search, StationWithThreeLeadingZerosClosesWithTheCountry) {
  ASSERT_FALSE(Run(SearchMode::Station, Station("425", "00011084")).refused);
  // Only the heading repeats the typed code; the closing lines name the country. P is in none of
  // the adjusted inventories, so those passes log no Writing line.
  EXPECT_EQ(log_.lines, Concat(Concat({" ", "Searching for Station = 00011084", " "},
                                      PassLog({"11084"}, {}, " data found for Country 425")),
                               {Summary(1, 13)}));
  const std::string header = JoinLines({"SEARCH CRITERIA", "Station ID = 00011084", " "});
  EXPECT_EQ(Out("_v3.tavg.inv"), header + JoinLines({kRecP}));
  // The TMIN files have base 300, so P's records for 1990 and 1991 start from 310 and 320.
  EXPECT_EQ(Out("_v3.tmin.dat"), JoinLines({kRecP, Rekey(V3Data(kP, "1990", 310, false, "TMIN")),
                                            Rekey(V3Data(kP, "1991", 320, true, "TMIN"))}));
  // Not in the adjusted inventories: headers alone, empty data outputs.
  EXPECT_EQ(Out("_v3.tmax.adj.inv"), header);
  EXPECT_EQ(Out("_v3.tmax.adj.dat"), "");

  // Typed without its zeros or after a blank, the code names the same station.
  for (const std::string code : {"11084", " 11084"}) {
    log_.lines.clear();
    ASSERT_FALSE(Run(SearchMode::Station, Station("425", code)).refused);
    EXPECT_EQ(log_.lines[4], "Writing mean temperature data for Station 11084") << code;
    EXPECT_EQ(Out("_v3.tavg.inv"),
              JoinLines({"SEARCH CRITERIA", "Station ID = " + code, " ", kRecP}));
  }
}

TEST_F(Ghcn3Search, StationCodeThatIsNoIntegerFailsWhenItsCountryIsReached) {
  out_ = dir() / "out";
  // A blank after the digits makes the code invalid, although one before them is accepted. The
  // second code has a lower-case letter l where a digit belongs.
  for (const std::string code : {"11084 ", "1l084"}) {
    fs::remove_all(out_);
    fs::create_directory(out_);
    log_.lines.clear();
    EXPECT_EQ(
        FailureMessage<ConversionFailure>([&] { Run(SearchMode::Station, Station("425", code)); }),
        "\"" + code + "\" is an invalid integer");
    // The heading repeats the code exactly, trailing blank included. The failure comes inside the
    // first pass, after its opening line.
    EXPECT_EQ(log_.lines, (std::vector<std::string>{" ", "Searching for Station = " + code, " ",
                                                    "Searching mean temperature data ..."}));
    EXPECT_EQ(FileNames(out_), std::vector<std::string>{});  // a failed run writes nothing
  }
}

TEST_F(Ghcn3Search, BoxSelectsAcrossCountriesWithItsOwnNumberFormats) {
  // 45 typed selects S at 45.0000; Q's longitude equals the maximum.
  ASSERT_FALSE(Run(SearchMode::Box, Box("45", "-10", "-97", "-100")).refused);
  EXPECT_EQ(log_.lines,
            Concat({" ", "Searching for geographic coordinates ...", "Maximum latitude = 45.0000",
                    "Minimum latitude = -10.0000", "(North is positive, south is negative.", " ",
                    "Maximum longitude = -97.0000", "Minimum longitude = -100.0000",
                    "East is positive, west is negative.", " ", " "},
                   Concat(PassLog({"11084", "72250000", "10000"}, {"72250000", "10000"},
                                  " data fit search criteria"),
                          {Summary(3, 13)})));

  // The files right-align latitude in eight columns and longitude in nine, so -10.0000 needs one
  // blank after the equals sign and -97.0000 two.
  const std::string header =
      JoinLines({"SEARCH CRITERIA", "Maximum latitude =  45.0000", "Minimum latitude = -10.0000",
                 "Maximum longitude =  -97.0000", "Minimum longitude = -100.0000", " "});
  for (int i = 0; i < 3; ++i) {
    const int base = 100 * (i + 1);
    const std::string u = std::string(kSuffix[2 * i]), a = std::string(kSuffix[2 * i + 1]);
    SCOPED_TRACE(u);
    EXPECT_EQ(Out(u + ".inv"), header + JoinLines({kRecP, kRecQ, kRecS}));
    EXPECT_EQ(Out(a + ".inv"), header + JoinLines({kRecQ, kRecS}));
    // S (426, 10000) follows an unselected record of 425 numbered above it.
    const char* e = kElement[i];
    // The skipped record is 425 80000000. Its station number is above S's 10000, so stopping there
    // on the number alone would lose S's record.
    EXPECT_EQ(Out(u + ".dat"), JoinLines({kRecP, Rekey(V3Data(kP, "1990", base + 10, false, e)),
                                          Rekey(V3Data(kP, "1991", base + 20, true, e)), kRecQ,
                                          Rekey(V3Data(kQ, "1990", base + 30, false, e)), kRecS,
                                          Rekey(V3Data(kS, "1990", base + 50, false, e))}));
    EXPECT_EQ(Out(a + ".dat"), JoinLines({kRecQ, Rekey(V3Data(kQ, "1990", base + 70, false, e)),
                                          kRecS, Rekey(V3Data(kS, "1990", base + 80, false, e))}));
  }
}

TEST_F(Ghcn3Search, BoxElevationBoundsAroundTheMissingValue) {
  struct Case {
    std::string maxElev, minElev;
    std::vector<std::string> selected;  // mean temperature pass
    std::string maxLog, minLog, maxHeader, minHeader;
  };
  // Elevations have one decimal and both bounds are inclusive: 250 to 426.7 takes R at 250.0 and P
  // at 426.7, while moving each bound inwards by 0.1 leaves nothing. Q's -999.0 is an ordinary
  // number, inside -999.5 to 0 but below -998.9.
  const std::vector<Case> cases = {
      {"0", "-1000", {"72250000", "10000"}, "0.0", "-1000.0", "   0.0", "-1000.0"},
      {"0", "-999.5", {"72250000", "10000"}, "0.0", "-999.5", "   0.0", "-999.5"},
      {"0", "-998.9", {"10000"}, "0.0", "-998.9", "   0.0", "-998.9"},
      {"426.7", "250", {"76243000", "11084"}, "426.7", "250.0", " 426.7", " 250.0"},
      {"426.6", "250.1", {}, "426.6", "250.1", " 426.6", " 250.1"},
  };
  for (const Case& c : cases) {
    log_.lines.clear();
    RequestTexts t = Box("90", "-90", "180", "-180");
    t.includeElevation = true;
    t.maxElev = c.maxElev;
    t.minElev = c.minElev;
    ASSERT_FALSE(Run(SearchMode::Box, t).refused) << c.minElev;
    std::vector<std::string> selected;
    const std::string prefix = "Writing mean temperature data for Station ";
    for (const std::string& line : log_.lines) {
      if (line.rfind(prefix, 0) == 0) selected.push_back(line.substr(prefix.size()));
    }
    EXPECT_EQ(selected, c.selected) << c.minElev << ".." << c.maxElev;
    EXPECT_EQ(log_.lines[10], "Maximum elevation = " + c.maxLog + " meters");
    EXPECT_EQ(log_.lines[11], "Minimum elevation = " + c.minLog + " meters");
    // The elevation limits are right-aligned in six columns. A longer number such as -1000.0 takes
    // seven and is written whole.
    const std::string header = JoinLines(
        {"SEARCH CRITERIA", "Maximum latitude =  90.0000", "Minimum latitude = -90.0000",
         "Maximum longitude =  180.0000", "Minimum longitude = -180.0000",
         "Maximum elevation = " + c.maxHeader, "Minimum elevation = " + c.minHeader, " "});
    // The header goes into all six inventories, even those of passes that select no station.
    for (const char* suffix : kSuffix) {
      EXPECT_TRUE(Out(std::string(suffix) + ".inv").starts_with(header)) << suffix;
    }
  }
}

TEST_F(Ghcn3Search, MissingAdjustedDataFileEndsTheRunAfterThePassesBeforeIt) {
  // This file belongs to the adjusted TMAX pass, the fourth of six, so three passes finish first.
  fs::remove(data_ / (kStem[1] + ".qca.dat"));
  EXPECT_EQ(FailureMessage<IoFailure>([&] { Run(SearchMode::Country, Country("425")); }),
            "File not found");
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
  EXPECT_EQ(log_.lines.back(), "No more maximum temperature data found for Country 425");
  // The terms are the heading, then the mean, adjusted mean and maximum passes. An unadjusted pass
  // logs two stations and an adjusted one logs one, each with an opening and a closing line. The
  // failing pass adds nothing.
  EXPECT_EQ(log_.lines.size(), 3u + 4u + 3u + 4u);
}

TEST_F(Ghcn3Search, DatasetStringsComeFromTheEnvironmentOfEachSearch) {
  // A fourth string whose TAVG files hold only S.
  WriteGhcn3Edition(data_, "ghcnm.tavg.v3.other", {kInvS}, {V3Data(kS, "1990", 900)}, {kInvS}, {});
  std::vector<std::string> changed = kNames;
  changed[0] = "ghcnm.tavg.v3.other";  // TAVG

  // With the usual strings, S's TAVG record comes from base 100 and offset 50, hence 150. The
  // second search must give 900 from the new string, while TMAX stays at 250.
  ASSERT_FALSE(Run(SearchMode::Country, Country("426"), kNames).refused);
  EXPECT_EQ(Out("_v3.tavg.dat"), JoinLines({kRecS, Rekey(V3Data(kS, "1990", 150))}));

  ASSERT_FALSE(Run(SearchMode::Country, Country("426"), changed).refused);
  EXPECT_EQ(Out("_v3.tavg.dat"), JoinLines({kRecS, Rekey(V3Data(kS, "1990", 900))}));
  // The other string's adjusted inventory lists S but its data file has no records, so the station
  // record stands alone.
  EXPECT_EQ(Out("_v3.tavg.adj.dat"), JoinLines({kRecS}));
  EXPECT_EQ(Out("_v3.tmax.dat"), JoinLines({kRecS, Rekey(V3Data(kS, "1990", 250, false, "TMAX"))}));

  changed[2] = "ghcnm.tmin.v3.absent";  // TMIN
  // The missing TMIN files matter only at the fifth pass. The four before it finish, so the last
  // log line is the close of the adjusted maximum pass.
  EXPECT_THROW(Run(SearchMode::Country, Country("426"), changed), IoFailure);
  EXPECT_EQ(log_.lines.back(), "No more adjusted maximum temperature data found for Country 426");
}

TEST_F(Ghcn3Search, PassesOfAnEmptyDatasetStringAreSkippedWhereAsked) {
  // The environment is built here and passed to RunTyped because the test has to set the skip
  // option on it.
  SearchEnvironment env = EnvFor(data_, dir(), {kStem[0], "", kStem[2]});
  env.skipEmptyDatasetStrings = true;
  ASSERT_FALSE(RunTyped(ghcn3::Ghcn3(), SearchMode::Country, Country("426"), env, log_).refused);
  // The first nine lines are three of heading and three for each of the two mean temperature
  // passes. The summary counts 9 files: two from each of the four passes that ran, and the record.
  EXPECT_EQ(std::vector(log_.lines.begin() + 9, log_.lines.end()),
            (std::vector<std::string>{
                "Skipping maximum temperature: no dataset string",
                "Skipping adjusted maximum temperature: no dataset string",
                "Searching minimum temperature data ...",
                "Writing minimum temperature data for Station 10000",
                "No more minimum temperature data found for Country 426",
                "Searching adjusted minimum temperature data ...",
                "Writing adjusted minimum temperature data for Station 10000",
                "No more adjusted minimum temperature data found for Country 426", Summary(1, 9)}));
  EXPECT_FALSE(fs::exists(dir() / "Texas_v3.tmax.inv"));
  // Not asked to skip, such a pass looks for files named after the empty string.
  env.skipEmptyDatasetStrings = false;
  EXPECT_EQ(FailureMessage<IoFailure>(
                [&] { RunTyped(ghcn3::Ghcn3(), SearchMode::Country, Country("426"), env, log_); }),
            "File not found");
}

// A dataset string typed for the wrong element, or a file holding two elements, would fill an
// output with records of another element.
TEST_F(Ghcn3Search, RecordsOfAnotherElementEndTheRun) {
  EXPECT_EQ(FailureMessage<Failure>([&] {
              Run(SearchMode::Country, Country("425"), {kStem[0], kStem[0], kStem[2]});
            }),
            "\"ghcnm.tavg.v3.test.qcu.dat\" holds TAVG records where TMAX is expected (line 1)");
  EXPECT_EQ(log_.lines.back(), "Searching maximum temperature data ...");

  // Past the last station selected, too.
  std::vector<std::string> mixed = MakeEdition(300).qcuDat;
  // WriteBytes stores lines as they are given, so the element is set here by hand. The key takes
  // 11 columns and the year 4, which puts the element at position 15.
  for (std::string& line : mixed)
    line.replace(15, 4, "TMIN");
  mixed[4].replace(15, 4, "TMAX");
  WriteBytes(data_ / (kStem[2] + ".qcu.dat"), JoinLines(mixed, "\n"));
  EXPECT_EQ(FailureMessage<Failure>([&] { Run(SearchMode::Country, Country("414")); }),
            "\"ghcnm.tmin.v3.test.qcu.dat\" holds TMAX records where TMIN is expected (line 5)");
}

TEST_F(Ghcn3Search, TheDirectoryIsReadAtEveryPass) {
  // A window's directory edited during a run takes effect at the next pass.
  const fs::path other = dir() / "other";
  // The unadjusted lists are empty and the adjusted S record starts from 777, where data_ has 180.
  // Either pass reading the wrong directory would thus give a different output.
  WriteGhcn3Edition(other, kStem[0], {}, {}, {kInvS}, {V3Data(kS, "1990", 777)});
  int passes = 0;
  SearchEnvironment env = EnvFor(data_, dir(), kNames);
  // The counter hands out data_ on the first call and `other` from then on. This works because a
  // pass asks for the directory once; an extra call before or within the first pass would send it
  // to `other` too early.
  env.directory = [&] { return (passes++ == 0 ? data_ : other).string(); };
  env.elements = {"tavg", "tavg.adj"};  // `other` holds no TMAX or TMIN files
  EXPECT_FALSE(RunTyped(ghcn3::Ghcn3(), SearchMode::Country, Country("426"), env, log_).refused);
  EXPECT_EQ(Out("_v3.tavg.dat"), JoinLines({kRecS, Rekey(V3Data(kS, "1990", 150))}));
  EXPECT_EQ(Out("_v3.tavg.adj.dat"), JoinLines({kRecS, Rekey(V3Data(kS, "1990", 777))}));
}

}  // namespace
}  // namespace varnel
