// The CSV tables beside a search's outputs: each version's tables byte for byte from a small
// fixture of the fields that are easy to get wrong, a table loaded as researchers load it, and
// over every version's sample, tables that hold exactly what the outputs hold and change none.
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/pass.h"
#include "core/search.h"
#include "core/settingsfile.h"
#include "ghcn1/ghcn1.h"
#include "ghcn2/ghcn2.h"
#include "ghcn3/ghcn3.h"
#include "ghcn4/ghcn4.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// The fields of a record, written exactly as given: the fixtures spell out every column.
std::string Cat(std::initializer_list<std::string_view> fields) {
  // Nothing is padded or separated, so a literal of the wrong width shifts every later column. A
  // month takes 5 characters in the GHCN1 and GHCN2 fixtures, and 8 in GHCN3 and GHCN4: 5 for the
  // value and one for each of three flags.
  std::string s;
  for (std::string_view f : fields)
    s += f;
  return s;
}

// A table's bytes: its lines, each ended by LF.
std::string Csv(const std::vector<std::string>& lines) {
  // The separator is given because JoinLines would otherwise end the lines with CR LF.
  return JoinLines(lines, "\n");
}

// Every table in `dir` but the paired ones (see paired_test.cpp), with its bytes.
Files Tables(const fs::path& dir) {
  // Keyed by name in a sorted map, so the order in which the directory is listed does not matter.
  Files tables;
  for (const std::string& name : FileNames(dir))
    if (name.ends_with(".csv") && !name.ends_with(".paired.csv"))
      tables[name] = ReadBytes(dir / name);
  return tables;
}

// Names are compared before contents, so a table too many or too few is reported as a short list
// of names and not as a dump of bytes.
void ExpectTables(const fs::path& dir, const Files& expected) {
  const Files actual = Tables(dir);
  std::vector<std::string> actualNames, expectedNames;
  for (const auto& [name, bytes] : actual)
    actualNames.push_back(name);
  for (const auto& [name, bytes] : expected)
    expectedNames.push_back(name);
  EXPECT_EQ(actualNames, expectedNames);
  for (const auto& [name, bytes] : expected) {
    // A table that is absent has already failed the comparison of names, so it is passed over here
    // and the others are still checked.
    const auto found = actual.find(name);
    if (found != actual.end()) {
      EXPECT_EQ(found->second, bytes) << name;
    }
  }
}

const std::string kStationColumns = "station,name,latitude,longitude,elevation_m";
// Starts with a comma because it is appended to other columns. GHCN1 puts four columns of its own
// between the two parts, which is why they are kept apart.
const std::string kAvailabilityColumns =
    ",data_first_year,data_last_year,years_with_data,months_with_data";
// Built from the two strings above, so it must stay below them: constants at namespace scope in
// one file are initialised from top to bottom.
const std::string kStationHeader = kStationColumns + kAvailabilityColumns;

// ---- GHCN1 ----

// S1 in country 5 with a 1-digit station number, S2 with a quote and a comma in its name and an
// unknown elevation: both zero-padded to 3 + 7 digits in the tables.
const std::string k1S1 = "0050000007";
const std::string k1S2 = "4030000123";
// After the identifier come name, latitude, longitude, elevation, first and last year, percent
// missing and discontinuity, in the order in which the station table shows them.
const std::string k1InvS1 =
    V1Inv(k1S1, "ALERT", "82.50", "-62.33", "66", "1950", "1990", "0.0", "3");
// The quotes and the comma in the name test CSV quoting. -12.5 has one decimal here and must come
// out with two, and the elevation -999 must come out empty.
const std::string k1InvS2 =
    V1Inv(k1S2, "FORT \"OLD\", NWT", "-12.5", "-117.3", "-999", "1900", "1988", "12.5", "1");

// Writes a small dataset with an inventory, a flag file and a data file for each of four elements.
// Between them they cover records with a year, records without one, and a station that has no
// records at all.
class Ghcn1Tables : public VersionSearchTest {
 protected:
  // The base takes the version, the output name "T", from which T_v1.prcp.csv and the like are
  // formed, and a name for the dataset. The tables are switched on here, before any Run.
  Ghcn1Tables() : VersionSearchTest(ghcn1::Ghcn1(), "T", "ghcn1") { tables_ = true; }
  void SetUp() override {
    VersionSearchTest::SetUp();
    // Data values are whole tenths, right-aligned in 5 columns. press.sta has a station but no
    // data, so its data table is a header alone and its station row has no years.
    const std::map<std::string, std::vector<std::string>> files = {
        {"precip.statinv", {k1InvS1, k1InvS2}},
        {"precip.flag", {k1S1 + "1985" + "    X" + std::string(55, ' ')}},
        // Every kind of month field; then a blank year and a line cut off inside April.
        {"precip.data",
         {k1S1 + "1985" +
              Cat({"  -15", "-8888", "-9999", "   +7", "   -0", "     ", "  1x2", "12345", "    0",
                   "  120", "   -5", "   99"}),
          k1S2 + "    " + Cat({"    1", "    2", "    3", " 123"})}},
        {"press.sea.statinv", {k1InvS2}},
        {"press.sea.flag", {}},
        {"press.sea.data", {V1Data(k1S2, "1990", 10100)}},
        {"press.sta.statinv", {k1InvS1}},
        {"press.sta.flag", {}},
        {"press.sta.data", {}},
        {"temp.statinv", {k1InvS1, k1InvS2}},
        {"temp.flag", {}},
        {"temp.data",
         {k1S1 + "1985" +
          Cat({"-1234", " -305", "   -1", "-9999", "-8888", "    0", "   15", "  250", "  -50",
               "   -9", "    5", " 1000"})}},
    };
    // The input files end their lines with LF, unlike the settings files and inventory copies.
    for (const auto& [name, lines] : files)
      WriteBytes(data_ / name, JoinLines(lines, "\n"));
  }
};

TEST_F(Ghcn1Tables, TablesByteForByte) {
  // The box is the whole globe, so every station of the fixture is found and the tables depend on
  // the records alone. The assertion stops the test if the search is refused, since there would be
  // no tables to compare.
  ASSERT_FALSE(Run(SearchMode::Box, Box("90", "-90", "180", "-180")).refused);
  const std::string header = "station,element,year,month,value,units";
  // The columns in the middle come from the inventory, and the last four are counted from the
  // data. The two may disagree: S1 claims 1950 to 1990 but has data for 1985 only.
  const std::string stations = kStationColumns +
                               ",first_year,last_year,missing_percent,discontinuity" +
                               kAvailabilityColumns;
  // The part of a station's row that is the same in each table; the counted columns are appended
  // for each element.
  const std::string s1 = "0050000007,\"ALERT\",82.50,-62.33,66,1950,1990,0.0,3";
  // A quote inside the name is doubled and the whole name is quoted, so its comma does not split
  // the field. The two commas after the longitude enclose the empty elevation.
  const std::string s2 = "4030000123,\"FORT \"\"OLD\"\", NWT\",-12.50,-117.30,,1900,1988,12.5,1";
  // When each station has data, in each pass's data file: -8888 and "-0" are values, a blank, a
  // garbled or a missing month none; a record without a year counts nothing.
  const std::string none = ",,,0,0";
  // S1's precipitation record has 12 fields, of which -9999, the blank and "1x2" are no values,
  // leaving the 9 months in its station row. "   -0" is written as 0.0 without a sign. S2's April
  // is cut to " 123", four characters of five, and gives an empty value instead of 12.3. Sea-level
  // pressure rises by one tenth a month, from 10100 to 10111, hence 1010.0 to 1011.1.
  ExpectTables(dir(),
               {
                   // No trace in GHCN1: -8888 is a value like any other.
                   {"T_v1.prcp.csv", Csv({
                                         header,
                                         "0050000007,prcp,1985,1,-1.5,mm",
                                         "0050000007,prcp,1985,2,-888.8,mm",
                                         "0050000007,prcp,1985,3,,mm",
                                         "0050000007,prcp,1985,4,0.7,mm",
                                         "0050000007,prcp,1985,5,0.0,mm",
                                         "0050000007,prcp,1985,6,,mm",
                                         "0050000007,prcp,1985,7,,mm",
                                         "0050000007,prcp,1985,8,1234.5,mm",
                                         "0050000007,prcp,1985,9,0.0,mm",
                                         "0050000007,prcp,1985,10,12.0,mm",
                                         "0050000007,prcp,1985,11,-0.5,mm",
                                         "0050000007,prcp,1985,12,9.9,mm",
                                         "4030000123,prcp,,1,0.1,mm",
                                         "4030000123,prcp,,2,0.2,mm",
                                         "4030000123,prcp,,3,0.3,mm",
                                         "4030000123,prcp,,4,,mm",
                                         "4030000123,prcp,,5,,mm",
                                         "4030000123,prcp,,6,,mm",
                                         "4030000123,prcp,,7,,mm",
                                         "4030000123,prcp,,8,,mm",
                                         "4030000123,prcp,,9,,mm",
                                         "4030000123,prcp,,10,,mm",
                                         "4030000123,prcp,,11,,mm",
                                         "4030000123,prcp,,12,,mm",
                                     })},
                   {"T_v1.prcp.stations.csv", Csv({stations, s1 + ",1985,1985,1,9", s2 + none})},
                   {"T_v1.slp.csv", Csv({
                                        header,
                                        "4030000123,slp,1990,1,1010.0,hPa",
                                        "4030000123,slp,1990,2,1010.1,hPa",
                                        "4030000123,slp,1990,3,1010.2,hPa",
                                        "4030000123,slp,1990,4,1010.3,hPa",
                                        "4030000123,slp,1990,5,1010.4,hPa",
                                        "4030000123,slp,1990,6,1010.5,hPa",
                                        "4030000123,slp,1990,7,1010.6,hPa",
                                        "4030000123,slp,1990,8,1010.7,hPa",
                                        "4030000123,slp,1990,9,1010.8,hPa",
                                        "4030000123,slp,1990,10,1010.9,hPa",
                                        "4030000123,slp,1990,11,1011.0,hPa",
                                        "4030000123,slp,1990,12,1011.1,hPa",
                                    })},
                   {"T_v1.slp.stations.csv", Csv({stations, s2 + ",1990,1990,1,12"})},
                   {"T_v1.stp.csv", Csv({header})},
                   {"T_v1.stp.stations.csv", Csv({stations, s1 + none})},
                   {"T_v1.temp.csv", Csv({
                                         header,
                                         "0050000007,temp,1985,1,-123.4,degC",
                                         "0050000007,temp,1985,2,-30.5,degC",
                                         "0050000007,temp,1985,3,-0.1,degC",
                                         "0050000007,temp,1985,4,,degC",
                                         "0050000007,temp,1985,5,-888.8,degC",
                                         "0050000007,temp,1985,6,0.0,degC",
                                         "0050000007,temp,1985,7,1.5,degC",
                                         "0050000007,temp,1985,8,25.0,degC",
                                         "0050000007,temp,1985,9,-5.0,degC",
                                         "0050000007,temp,1985,10,-0.9,degC",
                                         "0050000007,temp,1985,11,0.5,degC",
                                         "0050000007,temp,1985,12,100.0,degC",
                                     })},
                   {"T_v1.temp.stations.csv", Csv({stations, s1 + ",1985,1985,1,11", s2 + none})},
               });
}

// ---- GHCN2 ----

const std::string k2T1 = "00512345000";
// Eleven digits, to which the data lines add a duplicate digit before the year.
const std::string k2T2 = "40300000123";
const std::string k2InvT1 = V2Inv(k2T1, "ALERT", "82.50", "-62.33", "66");
// Has the same pitfalls as GHCN1's second station: quotes and a comma in the name, coordinates
// with one decimal, and an elevation of -999.
const std::string k2InvT2 = V2Inv(k2T2, "ST. \"JOHN'S\", NFLD", "-12.5", "-117.3", "-999");
// Station description, brought to a fixed width of 39 and appended only to the lines of the
// temperature inventory. None of it reaches the station table.
const std::string k2Desc = Left("   33U  256FLxxCO 1A 7WARM CROPS", 39);

// Adds what GHCN2 has beyond GHCN1: a duplicate digit in each record, and traces, which are marked
// in precipitation tables but not in temperature tables.
class Ghcn2Tables : public VersionSearchTest {
 protected:
  Ghcn2Tables() : VersionSearchTest(ghcn2::Ghcn2(), "T", "ghcn2") { tables_ = true; }
  void SetUp() override {
    VersionSearchTest::SetUp();
    // The first station has precipitation and sea-level pressure records, the second adjusted
    // precipitation and mean temperature. The failed.qc line belongs to a flag file, for which no
    // table is expected.
    WriteGhcn2(data_,
               {{"v2.prcp.inv", {k2InvT1, k2InvT2}},
                {"v2.prcp.failed.qc", {k2T1 + "0199003  123 Q"}},
                // Traces and every kind of month field; then duplicate 1, cut off inside December.
                {"v2.prcp",
                 {k2T1 + "0" + "1990" +
                      Cat({"-8888", "-9999", "  -15", "   +7", "   -0", "     ", "  1 2", "12345",
                           "    0", "  120", "   -5", "-8888"}),
                  k2T1 + "1" + "1990" +
                      Cat({"   10", "   11", "   12", "   13", "   14", "   15", "   16", "   17",
                           "   18", "   19", "   20", "  12"})}},
                {"v2.prcp.adj.inv", {k2InvT2}},
                {"v2.prcp_adj",
                 {k2T2 + "0" + "19x0" +
                  Cat({"-8888", "   25", "-9999", "   30", "   31", "   32", "   33", "   34",
                       "   35", "   36", "   37", "   38"})}},
                {"v2.slp.inv", {k2InvT1}},
                {"v2.slp", {V2Data(k2T1, "1990", 10100)}},
                {"v2.temperature.inv", {k2InvT1 + k2Desc, k2InvT2 + k2Desc}},
                // -8888 in a temperature file is no trace; a tab is no blank.
                {"v2.mean",
                 {k2T2 + "0" + "1985" +
                  Cat({"-8888", "  -15", "-9999", "   -1", "  300", " -305", "   +7", "   -0",
                       "     ", "  abc", "\t 100", "  101"})}}});
  }
};

TEST_F(Ghcn2Tables, TablesByteForByte) {
  ASSERT_FALSE(Run(SearchMode::Box, Box("90", "-90", "180", "-180")).refused);
  // The trace column is present for each element, so rows outside precipitation end in a bare
  // comma.
  const std::string header = "station,dup,element,year,month,value,units,trace";
  const std::string t1 = "00512345000,\"ALERT\",82.50,-62.33,66";
  // Ends with a comma and no elevation. With \",,,0,0\" appended, the row reads as empty
  // elevation, empty first year, empty last year, and two zero counts.
  const std::string t2 = "40300000123,\"ST. \"\"JOHN'S\"\", NFLD\",-12.50,-117.30,";
  // Not const, because the tables without records are added below and one entry is used again
  // after the second search. The -8888 of precipitation becomes 0.0 with a T, while in v2.mean it
  // is the plain value -888.8. Of the 12 temperature fields, -9999, the blank, "  abc" and the one
  // with a tab give nothing, leaving the 8 months of the station row.
  Files expected = {
      {"T_v2.prcp.csv", Csv({
                            header,
                            "00512345000,0,prcp,1990,1,0.0,mm,T",
                            "00512345000,0,prcp,1990,2,,mm,",
                            "00512345000,0,prcp,1990,3,-1.5,mm,",
                            "00512345000,0,prcp,1990,4,0.7,mm,",
                            "00512345000,0,prcp,1990,5,0.0,mm,",
                            "00512345000,0,prcp,1990,6,,mm,",
                            "00512345000,0,prcp,1990,7,,mm,",
                            "00512345000,0,prcp,1990,8,1234.5,mm,",
                            "00512345000,0,prcp,1990,9,0.0,mm,",
                            "00512345000,0,prcp,1990,10,12.0,mm,",
                            "00512345000,0,prcp,1990,11,-0.5,mm,",
                            "00512345000,0,prcp,1990,12,0.0,mm,T",
                            "00512345000,1,prcp,1990,1,1.0,mm,",
                            "00512345000,1,prcp,1990,2,1.1,mm,",
                            "00512345000,1,prcp,1990,3,1.2,mm,",
                            "00512345000,1,prcp,1990,4,1.3,mm,",
                            "00512345000,1,prcp,1990,5,1.4,mm,",
                            "00512345000,1,prcp,1990,6,1.5,mm,",
                            "00512345000,1,prcp,1990,7,1.6,mm,",
                            "00512345000,1,prcp,1990,8,1.7,mm,",
                            "00512345000,1,prcp,1990,9,1.8,mm,",
                            "00512345000,1,prcp,1990,10,1.9,mm,",
                            "00512345000,1,prcp,1990,11,2.0,mm,",
                            "00512345000,1,prcp,1990,12,,mm,",
                        })},
      // Duplicate 1 holds the months duplicate 0 lacks: every month of 1990 once.
      {"T_v2.prcp.stations.csv", Csv({kStationHeader, t1 + ",1990,1990,1,12", t2 + ",,,0,0"})},
      {"T_v2.prcp.adj.csv", Csv({
                                header,
                                "40300000123,0,prcp.adj,,1,0.0,mm,T",
                                "40300000123,0,prcp.adj,,2,2.5,mm,",
                                "40300000123,0,prcp.adj,,3,,mm,",
                                "40300000123,0,prcp.adj,,4,3.0,mm,",
                                "40300000123,0,prcp.adj,,5,3.1,mm,",
                                "40300000123,0,prcp.adj,,6,3.2,mm,",
                                "40300000123,0,prcp.adj,,7,3.3,mm,",
                                "40300000123,0,prcp.adj,,8,3.4,mm,",
                                "40300000123,0,prcp.adj,,9,3.5,mm,",
                                "40300000123,0,prcp.adj,,10,3.6,mm,",
                                "40300000123,0,prcp.adj,,11,3.7,mm,",
                                "40300000123,0,prcp.adj,,12,3.8,mm,",
                            })},
      {"T_v2.prcp.adj.stations.csv", Csv({kStationHeader, t2 + ",,,0,0"})},
      // The box search's sea-level pressure output is T_v2.slp.
      {"T_v2.slp.csv", Csv({
                           header,
                           "00512345000,0,slp,1990,1,1010.0,hPa,",
                           "00512345000,0,slp,1990,2,1010.1,hPa,",
                           "00512345000,0,slp,1990,3,1010.2,hPa,",
                           "00512345000,0,slp,1990,4,1010.3,hPa,",
                           "00512345000,0,slp,1990,5,1010.4,hPa,",
                           "00512345000,0,slp,1990,6,1010.5,hPa,",
                           "00512345000,0,slp,1990,7,1010.6,hPa,",
                           "00512345000,0,slp,1990,8,1010.7,hPa,",
                           "00512345000,0,slp,1990,9,1010.8,hPa,",
                           "00512345000,0,slp,1990,10,1010.9,hPa,",
                           "00512345000,0,slp,1990,11,1011.0,hPa,",
                           "00512345000,0,slp,1990,12,1011.1,hPa,",
                       })},
      {"T_v2.slp.stations.csv", Csv({kStationHeader, t1 + ",1990,1990,1,12"})},
      {"T_v2.temp.csv", Csv({
                            header,
                            "40300000123,0,temp,1985,1,-888.8,degC,",
                            "40300000123,0,temp,1985,2,-1.5,degC,",
                            "40300000123,0,temp,1985,3,,degC,",
                            "40300000123,0,temp,1985,4,-0.1,degC,",
                            "40300000123,0,temp,1985,5,30.0,degC,",
                            "40300000123,0,temp,1985,6,-30.5,degC,",
                            "40300000123,0,temp,1985,7,0.7,degC,",
                            "40300000123,0,temp,1985,8,0.0,degC,",
                            "40300000123,0,temp,1985,9,,degC,",
                            "40300000123,0,temp,1985,10,,degC,",
                            "40300000123,0,temp,1985,11,,degC,",
                            "40300000123,0,temp,1985,12,10.1,degC,",
                        })},
      {"T_v2.temp.stations.csv", Csv({kStationHeader, t1 + ",,,0,0", t2 + ",1985,1985,1,8"})},
  };
  // These five have no records, so only the header is left. No station tables are added for them:
  // they share the temperature inventory, whose single station table is T_v2.temp.stations.csv.
  for (const char* empty : {"temp.adj", "max", "max.adj", "min", "min.adj"})
    expected[std::string("T_v2.") + empty + ".csv"] = Csv({header});
  // Has to come before the second search, whose C_ tables land in the same directory and would
  // count as unexpected.
  ExpectTables(dir(), expected);

  // A search by country names its sea-level pressure output C_v2.slp.dat: the same table.
  ASSERT_FALSE(Run(SearchMode::Country, CountryTexts("C", "5")).refused);
  // Country 5 holds the station 00512345000, the only one with sea-level pressure records, so the
  // narrower search must give the same bytes. The table's name drops \".dat\" and so does not
  // depend on how the output itself is named.
  EXPECT_EQ(ReadBytes(dir() / "C_v2.slp.csv"), expected["T_v2.slp.csv"]);
}

// ---- GHCN3 ----

const std::string k3Q1 = "00512345000";
// This station is in both the unadjusted and the adjusted inventory; the other one is in the
// unadjusted inventory only.
const std::string k3Q2 = "42500011084";
const std::string k3Rest = Left("  33U  256FLxxCO 1A 7WARM CROPS", 39);
// The latitude and elevation are given with fewer decimals than the table shows: 82.5 becomes
// 82.5000 and 66 becomes 66.0.
const std::string k3InvQ1 = V3Inv(k3Q1, "82.5", "-62.33", "66", "ALERT", k3Rest);
const std::string k3InvQ2 = V3Inv(k3Q2, "-9.45", "-97", "-999.0", "BROWNSVILLE \"B\", TX", k3Rest);

// Writes three editions, of which only tavg has content. Values are hundredths of a degree here,
// and each is followed by a DM, a QC and a DS flag.
class Ghcn3Tables : public VersionSearchTest {
 protected:
  // The three dataset strings are the stems under which SetUp writes the files, in the order tavg,
  // tmax, tmin. They must agree with the names used there, or the search would look for other
  // files.
  Ghcn3Tables()
      : VersionSearchTest(ghcn3::Ghcn3(), "T", "ghcn3",
                          {"ghcnm.tavg.v3.x", "ghcnm.tmax.v3.x", "ghcnm.tmin.v3.x"}) {
    tables_ = true;
  }
  void SetUp() override {
    VersionSearchTest::SetUp();
    // After the stem come the unadjusted inventory and data, then the adjusted inventory and data.
    // In \" 2512D ,\" the value is 2512, the DM flag D, the QC flag blank and the DS flag a comma.
    WriteGhcn3Edition(
        data_, "ghcnm.tavg.v3.x", {k3InvQ1, k3InvQ2},
        // Every kind of value and flag, a source flag ',' among them; then a blank year and a
        // line that ends after October's DM flag.
        {k3Q1 + "1990TAVG" +
             Cat({"   -5   ", "-1234  G", "-9999   ", "-9999aOG", "-8888  G", "       G",
                  "  1x2  G", "   +7  G", "   -0  G", " 2512D ,", "  100\" 3", "    0   "}),
         k3Q2 + "    TAVG" +
             Cat({"  101  U", "  102  U", "  103  U", "  104  U", "  105  U", "  106  U",
                  "  107  U", "  108  U", "  109  U", "  123D"})},
        {k3InvQ2},
        {k3Q2 + "1991TAVG" +
         Cat({"-9999 M ", "  -50 A ", "    1   ", "    2   ", "    3   ", "    4   ", "    5   ",
              "    6   ", "    7   ", "    8   ", "    9   ", "   10   "})});
    // These editions exist but hold no stations and no records, so that the search finds its
    // inputs and writes tables that are headers alone.
    for (const char* stem : {"ghcnm.tmax.v3.x", "ghcnm.tmin.v3.x"})
      WriteGhcn3Edition(data_, stem, {}, {}, {}, {});
  }
};

TEST_F(Ghcn3Tables, TablesByteForByte) {
  ASSERT_FALSE(Run(SearchMode::Box, Box("90", "-90", "180", "-180")).refused);
  const std::string header = "station,element,year,month,value,units,dmflag,qcflag,dsflag";
  // Coordinates have four decimals and the elevation one, where GHCN1 and GHCN2 show two and none.
  const std::string q1 = "00512345000,\"ALERT\",82.5000,-62.3300,66.0";
  // Stops at the comma before the elevation, which is unknown; whatever is appended starts with
  // the comma that closes the empty field.
  const std::string q2 = "42500011084,\"BROWNSVILLE \"\"B\"\", TX\",-9.4500,-97.0000,";
  // Flags outlive their value: \"-9999aOG\" gives an empty value followed by a,O,G. The second
  // station's line ends after \"  123D\", so October keeps 1.23 and its D while its other flags,
  // November and December are empty. The first station has 8 months, being 12 less two -9999
  // fields, a blank and \"1x2\".
  Files expected = {
      {"T_v3.tavg.csv", Csv({
                            header,
                            "00512345000,tavg,1990,1,-0.05,degC,,,",
                            "00512345000,tavg,1990,2,-12.34,degC,,,G",
                            "00512345000,tavg,1990,3,,degC,,,",
                            "00512345000,tavg,1990,4,,degC,a,O,G",
                            "00512345000,tavg,1990,5,-88.88,degC,,,G",
                            "00512345000,tavg,1990,6,,degC,,,G",
                            "00512345000,tavg,1990,7,,degC,,,G",
                            "00512345000,tavg,1990,8,0.07,degC,,,G",
                            "00512345000,tavg,1990,9,0.00,degC,,,G",
                            // A comma is a CSV field only in quotes.
                            "00512345000,tavg,1990,10,25.12,degC,D,,\",\"",
                            // A double quote too, doubled.
                            "00512345000,tavg,1990,11,1.00,degC,\"\"\"\",,3",
                            "00512345000,tavg,1990,12,0.00,degC,,,",
                            "42500011084,tavg,,1,1.01,degC,,,U",
                            "42500011084,tavg,,2,1.02,degC,,,U",
                            "42500011084,tavg,,3,1.03,degC,,,U",
                            "42500011084,tavg,,4,1.04,degC,,,U",
                            "42500011084,tavg,,5,1.05,degC,,,U",
                            "42500011084,tavg,,6,1.06,degC,,,U",
                            "42500011084,tavg,,7,1.07,degC,,,U",
                            "42500011084,tavg,,8,1.08,degC,,,U",
                            "42500011084,tavg,,9,1.09,degC,,,U",
                            "42500011084,tavg,,10,1.23,degC,D,,",
                            "42500011084,tavg,,11,,degC,,,",
                            "42500011084,tavg,,12,,degC,,,",
                        })},
      {"T_v3.tavg.stations.csv", Csv({kStationHeader, q1 + ",1990,1990,1,8", q2 + ",,,0,0"})},
      {"T_v3.tavg.adj.csv", Csv({
                                header,
                                "42500011084,tavg.adj,1991,1,,degC,,M,",
                                "42500011084,tavg.adj,1991,2,-0.50,degC,,A,",
                                "42500011084,tavg.adj,1991,3,0.01,degC,,,",
                                "42500011084,tavg.adj,1991,4,0.02,degC,,,",
                                "42500011084,tavg.adj,1991,5,0.03,degC,,,",
                                "42500011084,tavg.adj,1991,6,0.04,degC,,,",
                                "42500011084,tavg.adj,1991,7,0.05,degC,,,",
                                "42500011084,tavg.adj,1991,8,0.06,degC,,,",
                                "42500011084,tavg.adj,1991,9,0.07,degC,,,",
                                "42500011084,tavg.adj,1991,10,0.08,degC,,,",
                                "42500011084,tavg.adj,1991,11,0.09,degC,,,",
                                "42500011084,tavg.adj,1991,12,0.10,degC,,,",
                            })},
      {"T_v3.tavg.adj.stations.csv", Csv({kStationHeader, q2 + ",1991,1991,1,11"})},
  };
  // Unlike GHCN2, each element and each edition has a station table of its own, so both kinds are
  // expected even when empty.
  for (const char* empty : {"tmax", "tmax.adj", "tmin", "tmin.adj"}) {
    expected[std::string("T_v3.") + empty + ".csv"] = Csv({header});
    expected[std::string("T_v3.") + empty + ".stations.csv"] = Csv({kStationHeader});
  }
  ExpectTables(dir(), expected);
}

// ---- GHCN4 ----

// Identifiers with letters and '-'; both unknown elevations, 9999.0 (the files) and -999.0 (the
// readme); a name with a quote and a comma.
const std::string k4G1 = "BR00B6-0360";
// The only station that is in both the unadjusted and the adjusted inventory below.
const std::string k4G2 = "USW00094728";
const std::string k4G3 = "ZI000067775";
// The dataset string given to the search and the stem of the files written by Write, so the two
// cannot drift apart.
const std::string k4Name = "ghcnm.tavg.v4.0.1.20240101";

// Writes one edition as four files under a single stem. Records have the layout of GHCN3, but the
// identifiers are not all digits, so any code that treats a station as a number fails here.
class Ghcn4Tables : public VersionSearchTest {
 protected:
  // One dataset string is enough: this version's fixture has average temperature only.
  Ghcn4Tables() : VersionSearchTest(ghcn4::Ghcn4(), "T", "ghcn4", {k4Name}) { tables_ = true; }
  void SetUp() override {
    VersionSearchTest::SetUp();
    // Used in both inventories, so that the two station tables must describe the station alike and
    // differ only in the years and months counted.
    const std::string invG2 = V3Inv(k4G2, "40.7789", "-73.9692", "-999.0", "NY CNTRL PK TWR", "");
    // The elevation 9999.0 of the first station must come out empty just as the -999.0 of the
    // second does; 1471.0 shows that an ordinary one is kept.
    Write(".qcu.inv", {V3Inv(k4G1, "-22.9", "-43.17", "9999.0", "RIO \"GALEAO\", RJ", ""), invG2,
                       V3Inv(k4G3, "-17.83", "31.02", "1471.0", "HARARE", "")});
    // Every kind of value and flag; a garbled year; a line cut off inside June's value.
    Write(".qcu.dat",
          {k4G1 + "1990TAVG" +
               Cat({"   -5   ", "-1234  Q", "-9999   ", "-9999aRE", "-8888  E", "       E",
                    "12-34  E", "   +7  E", "   -0  E", " 2512  E", "  100  E", "    0  E"}),
           k4G2 + "19x0TAVG" +
               Cat({"  101  W", "  102  W", "  103  W", "  104  W", "  105  W", "  106  W",
                    "  107  W", "  108  W", "  109  W", "  110  W", "  111  W", "  112  W"}),
           k4G3 + "2000TAVG" +
               Cat({" 2010  K", " 2020  K", " 2030  K", " 2040  K", " 2050  K", "  12"})});
    Write(".qcf.inv", {invG2});
    // The first month has a QC flag but no value. The second has a double quote as its DS flag,
    // which the table must show as four quotes: two around the field and the quote itself doubled.
    Write(".qcf.dat",
          {k4G2 + "1990TAVG" +
           Cat({"-9999 X ", "   -1  \"", "   -2   ", "   -3   ", "   -4   ", "   -5   ", "   -6   ",
                "   -7   ", "   -8   ", "   -9   ", "  -10   ", "  -11   "})});
  }

  // Lines end with LF, and the suffix tells the unadjusted files (.qcu) from the adjusted ones
  // (.qcf).
  void Write(const std::string& suffix, const std::vector<std::string>& lines) {
    WriteBytes(data_ / (k4Name + suffix), JoinLines(lines, "\n"));
  }
};

TEST_F(Ghcn4Tables, TablesByteForByte) {
  ASSERT_FALSE(Run(SearchMode::Box, Box("90", "-90", "180", "-180")).refused);
  const std::string header = "station,element,year,month,value,units,dmflag,qcflag,dsflag";
  // Ends before the unknown elevation and is shared by both station tables, which append different
  // counts to it.
  const std::string g2 = "USW00094728,\"NY CNTRL PK TWR\",40.7789,-73.9692,";
  // The second station's year \"19x0\" is no number: its rows keep their values but have an empty
  // year, and its station row counts nothing. The third station's June is cut to \"  12\", so June
  // to December are empty and 5 months count. The first has 8 months, since two -9999 fields, a
  // blank and \"12-34\" give no value.
  ExpectTables(
      dir(),
      {
          {"T_v4.tavg.csv", Csv({
                                header,
                                "BR00B6-0360,tavg,1990,1,-0.05,degC,,,",
                                "BR00B6-0360,tavg,1990,2,-12.34,degC,,,Q",
                                "BR00B6-0360,tavg,1990,3,,degC,,,",
                                "BR00B6-0360,tavg,1990,4,,degC,a,R,E",
                                "BR00B6-0360,tavg,1990,5,-88.88,degC,,,E",
                                "BR00B6-0360,tavg,1990,6,,degC,,,E",
                                "BR00B6-0360,tavg,1990,7,,degC,,,E",
                                "BR00B6-0360,tavg,1990,8,0.07,degC,,,E",
                                "BR00B6-0360,tavg,1990,9,0.00,degC,,,E",
                                "BR00B6-0360,tavg,1990,10,25.12,degC,,,E",
                                "BR00B6-0360,tavg,1990,11,1.00,degC,,,E",
                                "BR00B6-0360,tavg,1990,12,0.00,degC,,,E",
                                "USW00094728,tavg,,1,1.01,degC,,,W",
                                "USW00094728,tavg,,2,1.02,degC,,,W",
                                "USW00094728,tavg,,3,1.03,degC,,,W",
                                "USW00094728,tavg,,4,1.04,degC,,,W",
                                "USW00094728,tavg,,5,1.05,degC,,,W",
                                "USW00094728,tavg,,6,1.06,degC,,,W",
                                "USW00094728,tavg,,7,1.07,degC,,,W",
                                "USW00094728,tavg,,8,1.08,degC,,,W",
                                "USW00094728,tavg,,9,1.09,degC,,,W",
                                "USW00094728,tavg,,10,1.10,degC,,,W",
                                "USW00094728,tavg,,11,1.11,degC,,,W",
                                "USW00094728,tavg,,12,1.12,degC,,,W",
                                "ZI000067775,tavg,2000,1,20.10,degC,,,K",
                                "ZI000067775,tavg,2000,2,20.20,degC,,,K",
                                "ZI000067775,tavg,2000,3,20.30,degC,,,K",
                                "ZI000067775,tavg,2000,4,20.40,degC,,,K",
                                "ZI000067775,tavg,2000,5,20.50,degC,,,K",
                                "ZI000067775,tavg,2000,6,,degC,,,",
                                "ZI000067775,tavg,2000,7,,degC,,,",
                                "ZI000067775,tavg,2000,8,,degC,,,",
                                "ZI000067775,tavg,2000,9,,degC,,,",
                                "ZI000067775,tavg,2000,10,,degC,,,",
                                "ZI000067775,tavg,2000,11,,degC,,,",
                                "ZI000067775,tavg,2000,12,,degC,,,",
                            })},
          {"T_v4.tavg.stations.csv",
           Csv({kStationHeader,
                "BR00B6-0360,\"RIO \"\"GALEAO\"\", RJ\",-22.9000,-43.1700,,1990,1990,1,8",
                g2 + ",,,0,0", "ZI000067775,\"HARARE\",-17.8300,31.0200,1471.0,2000,2000,1,5"})},
          {"T_v4.tavg.adj.csv", Csv({
                                    header,
                                    "USW00094728,tavg.adj,1990,1,,degC,,X,",
                                    "USW00094728,tavg.adj,1990,2,-0.01,degC,,,\"\"\"\"",
                                    "USW00094728,tavg.adj,1990,3,-0.02,degC,,,",
                                    "USW00094728,tavg.adj,1990,4,-0.03,degC,,,",
                                    "USW00094728,tavg.adj,1990,5,-0.04,degC,,,",
                                    "USW00094728,tavg.adj,1990,6,-0.05,degC,,,",
                                    "USW00094728,tavg.adj,1990,7,-0.06,degC,,,",
                                    "USW00094728,tavg.adj,1990,8,-0.07,degC,,,",
                                    "USW00094728,tavg.adj,1990,9,-0.08,degC,,,",
                                    "USW00094728,tavg.adj,1990,10,-0.09,degC,,,",
                                    "USW00094728,tavg.adj,1990,11,-0.10,degC,,,",
                                    "USW00094728,tavg.adj,1990,12,-0.11,degC,,,",
                                })},
          {"T_v4.tavg.adj.stations.csv", Csv({kStationHeader, g2 + ",1990,1990,1,11"})},
      });
}

// Debian's python, where python3-pandas puts pandas (a python3 earlier on PATH may lack it).
const std::string kPython = "/usr/bin/python3";

// Loaded as the help shows it: the identifier kept as text, missing months NaN, and each value
// the float its text names, not one a fast parser rounds differently.
TEST_F(Ghcn4Tables, PandasLoadsATableAsWritten) {
  // Output gives the command's standard output and its exit status. The import is tried first so
  // that a machine without pandas skips the test instead of failing it.
  if (Output(kPython + " -c 'import pandas' 2>/dev/null").second != 0)
    GTEST_SKIP() << kPython << " cannot import pandas: install python3-pandas (scripts/deps.sh)";
  // The box covers the globe, so all three stations are in the table that is loaded.
  ASSERT_FALSE(Run(SearchMode::Box, Box("90", "-90", "180", "-180")).refused);
  // The script stands in single quotes for the shell, so it may contain double quotes but no
  // single ones. The table's path is its argument. Errors go to a file outside the compared
  // output, and that file is shown if a check fails.
  const auto [out, status] =
      Output(kPython +
             " -c 'import sys, pandas as pd\n"
             "t = pd.read_csv(sys.argv[1], dtype={\"station\": str})\n"
             "print(t.station.unique().tolist())\n"
             "print(t.value.dtype, int(t.value.isna().sum()), int(t.year.isna().sum()))\n"
             "print(t.value.tolist())' '" +
             (dir() / "T_v4.tavg.csv").string() + "' 2>'" + (dir() / "python.err").string() + "'");
  EXPECT_EQ(status, 0) << ReadBytes(dir() / "python.err");
  // Of the 36 rows, 11 have no value: 4 of the first station and 7 of the third. The 12 rows
  // without a year are those of the second station, whose year is garbled. The column must be
  // float64, since one field read as text would make it an object column.
  EXPECT_EQ(out,
            "['BR00B6-0360', 'USW00094728', 'ZI000067775']\n"
            "float64 11 12\n"
            "[-0.05, -12.34, nan, nan, -88.88, nan, nan, 0.07, 0.0, 25.12, 1.0, 0.0, "
            "1.01, 1.02, 1.03, 1.04, 1.05, 1.06, 1.07, 1.08, 1.09, 1.1, 1.11, 1.12, "
            "20.1, 20.2, 20.3, 20.4, 20.5, nan, nan, nan, nan, nan, nan, nan]\n")
      << ReadBytes(dir() / "python.err");
}

// ---- Every version over its sample ----

// Where each version's records hold their year, and whether their column 12 is a duplicate
// digit, as NOAA documents them.
struct RecordColumns {
  // Matched against the version's name, so the spelling must agree with the registered one.
  std::string_view version;
  std::size_t year;  // its first column, counting from 1
  // Where set, the digit stands between the 11 columns of the station and the year, which is why
  // GHCN2's year starts at 13 and not at 12.
  bool duplicate;
};

// A year starts right after the station, or after the duplicate digit: 10 + 1 = 11 for GHCN1, 11 +
// 1 + 1 = 13 for GHCN2, and 11 + 1 = 12 for GHCN3 and GHCN4. A newly registered version needs a
// row here before its tests can run.
const RecordColumns kRecordColumns[] = {
    {"GHCN1", 11, false},
    {"GHCN2", 13, true},
    {"GHCN3", 12, false},
    {"GHCN4", 12, false},
};

// The bundled sample of a version, copied for each test, searched for the whole world.
class SampleTablesTest : public TempDirTest,
                         public ::testing::WithParamInterface<const RegisteredVersion*> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Looks the row up by name. A failed assertion in SetUp keeps the test body from running, so
    // columns_ is not used unset.
    const auto row = std::ranges::find(kRecordColumns, version().name, &RecordColumns::version);
    ASSERT_NE(row, std::end(kRecordColumns)) << "no record columns for " << version().name;
    columns_ = *row;
    // Read from the sample's own settings file, so the dataset strings are those the bundled files
    // are named after.
    settings_ = ReadDatasetSettings((SourceDir() / "sample").string(), GetParam()->settings());
    data_ = dir() / "data";
    // Without further options the copy takes the files directly in the directory and does not
    // descend into subdirectories.
    fs::copy(SourceDir() / "sample" / settings_.directory, data_);
  }

  const Version& version() const { return GetParam()->version; }

  // Runs one search over the whole globe and writes its outputs to dir() under `name`. Several
  // runs share that directory, so their names must differ. `elements` limits the passes by key;
  // left empty, it sets no limit.
  SearchSummary Run(const std::string& name, bool tables, RecordingLog& log,
                    std::vector<std::string> elements = {}) {
    // Reads from the test's copy of the data and not from the sample itself.
    SearchEnvironment env = EnvFor(data_, dir(), settings_.datasetStrings);
    env.directories = SampleSettings(*GetParam()).directories;
    env.tables = tables;
    env.elements = std::move(elements);
    // The request is read from texts, as a user would type them, and uses the environment's
    // locale.
    const SearchRequest request = ReadRequest(
        version(), SearchMode::Box, BoxTexts(name, "90", "-90", "180", "-180"), env.locale);
    return RunSearch(version(), request, env, log);
  }

  // The tables a run under `name` writes for `pass`: the station table of its inventory output,
  // then a data table for each data output, with the output it tables. Flag outputs (GHCN1
  // ".flag", GHCN2 "failed.qc" inputs) have none.
  static std::vector<std::pair<std::string, std::string>> TablesOf(const std::string& name,
                                                                   const Pass& pass) {
    // An output's name is the search's name followed by a suffix that the pass or file supplies.
    const std::string inventory = name + pass.inventoryOutputSuffix;
    // Cuts off a four-character extension before adding the new one. This entry must stay first:
    // the test takes element 0 as the station table and the rest as data tables.
    std::vector<std::pair<std::string, std::string>> tables = {
        {inventory.substr(0, inventory.size() - 4) + ".stations.csv", inventory}};
    for (const MergeFile& file : pass.files) {
      if (file.input.ends_with(".flag") || file.input.find(".failed.qc") != std::string::npos)
        continue;
      // Unlike the inventory's name, this one may have no extension to cut: T_v2.slp becomes
      // T_v2.slp.csv, and C_v2.slp.dat becomes C_v2.slp.csv.
      const std::string output = name + file.outputSuffix;
      tables.emplace_back(
          (output.ends_with(".dat") ? output.substr(0, output.size() - 4) : output) + ".csv",
          output);
    }
    return tables;
  }

  // The station as the tables name it: the key columns of its station line, zero-padded.
  std::string TableId(std::string_view line) const {
    // Blanks within the key become zeros, so a GHCN1 line that starts \"  5      7\" gives
    // 0050000007. Records go through the same function, which makes them comparable with station
    // lines.
    std::string id(line.substr(0, version().key.columns()));
    std::ranges::replace(id, ' ', '0');
    return id;
  }

  // Twelve rows per record of `output`, in its order, each naming the record's station, its
  // duplicate digit, the element `key`, the record's year and the month; nothing else. Records of
  // one month a line (`perStation`) give one row each, of their month.
  void ExpectRecordRows(const std::string& output, const std::string& table, const std::string& key,
                        const std::vector<std::string>& stationLines,
                        const StationFileLayout* perStation) {
    // Walks the output and the table side by side, one cursor in each. A failed assertion leaves
    // only this function, so the caller still goes on to its next table.
    const std::vector<std::string> rows = SplitLines(ReadBytes(dir() / table));
    std::size_t row = 1;  // after the header
    // Index of the station line expected next, not of the current one; `id` holds the current
    // station's identifier.
    std::size_t station = 0;
    std::string id;
    long records = 0;
    for (const std::string& line : SplitLines(ReadBytes(dir() / output))) {
      // A line counts as a station line only if it equals the next expected one exactly. The
      // stations must therefore come in the same order as in the inventory output, and anything
      // else is taken for a record.
      if (station < stationLines.size() && line == stationLines[station]) {
        id = TableId(line);
        ++station;
        continue;
      }
      ASSERT_FALSE(id.empty()) << output << ": a record before any station line";
      // Catches a record filed under the wrong station, and also a station line out of order,
      // since that falls through to here and names another station.
      ASSERT_EQ(TableId(line), id) << output;
      ++records;
      std::string head = id + ",";
      if (perStation) {
        // monthColumn counts from 1. Four digits of year are followed by two of month, and stoi
        // drops the leading zero: \"199003\" gives \"1990,3,\".
        const std::size_t month = perStation->monthColumn - 1;
        head += key + "," + std::to_string(std::stoi(line.substr(month, 4))) + "," +
                std::to_string(std::stoi(line.substr(month + 4, 2))) + ",";
        // Asserted before the row is read, since a table that is too short would otherwise be
        // indexed past its end.
        ASSERT_LT(row, rows.size()) << table << ": too few rows";
        EXPECT_TRUE(rows[row++].starts_with(head)) << table << ": " << line;
        continue;
      }
      // Column 12 counting from 1, hence offset 11.
      if (columns_.duplicate) head += line.substr(11, 1) + ",";
      // stoi throws on a year that is not a number, so this check relies on the sample having a
      // proper year in each record.
      head += key + "," + std::to_string(std::stoi(line.substr(columns_.year - 1, 4))) + ",";
      // Both counters advance together: 12 rows are consumed for each record, whether or not its
      // months have values.
      for (int month = 1; month <= 12; ++month, ++row) {
        ASSERT_LT(row, rows.size()) << table << ": too few rows";
        // The comma after the month keeps month 1 from matching a row of month 10, 11 or 12. It is
        // an assertion because after one misplaced row the following ones would fail as well.
        ASSERT_TRUE(rows[row].starts_with(head + std::to_string(month) + ","))
            << table << " row " << row << ": " << rows[row] << "\nfor record: " << line;
      }
    }
    // Each station must have turned up in the data output, even one without records.
    EXPECT_EQ(station, stationLines.size()) << output;
    // The cursor started at 1 for the header, so after the last record it equals the number of
    // lines if nothing is left over.
    EXPECT_EQ(row, rows.size()) << table << ": rows beyond the records";
    // Without records the loop above would compare no rows and still pass.
    EXPECT_GT(records, 0) << output << ": the sample should give every data output records";
  }

  RecordColumns columns_;
  // The sample's settings as read from its file; `directory` is used only to find what to copy,
  // and the searches read data_.
  DatasetSettings settings_;
  fs::path data_;
};

// Runs the same search without and with tables and compares the outputs, then checks the tables
// against the outputs they were made from, and finally runs a single pass to see that only its
// tables appear.
TEST_P(SampleTablesTest, TablesHoldEveryCopiedRecordAndStationAndChangeNoOutput) {
  RecordingLog plainLog, worldLog;
  // Both searches write to the same directory, so their files are told apart by name.
  const SearchSummary plain = Run("Plain", false, plainLog);
  const SearchSummary world = Run("World", true, worldLog);

  // The fixed-width outputs and the progress lines are those of the search without tables;
  // the summary line counts the tables.
  std::set<std::string> plainSuffixes, worldSuffixes, worldTables;
  // \"Plain\" and \"World\" both have five letters, so substr(5) leaves suffixes that can be
  // compared directly. Names of another length would need another offset.
  for (const std::string& name : FileNames(dir())) {
    if (name.starts_with("Plain")) plainSuffixes.insert(name.substr(5));
    if (!name.starts_with("World")) continue;
    if (name.ends_with(".csv")) {
      worldTables.insert(name);
    } else if (name.ends_with(".record.json")) {
      worldSuffixes.insert(name.substr(5));  // the records name their searches
    } else {
      worldSuffixes.insert(name.substr(5));
      // Compared byte for byte with the file of the same suffix from the search without tables.
      // Tables and record files are left out by the branches above.
      EXPECT_EQ(ReadBytes(dir() / name), ReadBytes(dir() / ("Plain" + name.substr(5)))) << name;
    }
  }
  // Catches an output that only one of the two searches wrote, which the comparison of contents
  // might not show by itself.
  EXPECT_EQ(worldSuffixes, plainSuffixes);
  EXPECT_EQ(world.stations, plain.stations);
  // The paired tables end in .csv too, so they are in worldTables and are part of the count.
  EXPECT_EQ(world.files, plain.files + static_cast<int>(worldTables.size()));
  ASSERT_FALSE(worldLog.lines.empty());
  // The summary is the last line. It is checked on its own and then dropped from both logs,
  // because its count of files differs between the two searches.
  EXPECT_EQ(worldLog.lines.back(), SummaryLine(world));
  plainLog.lines.pop_back();
  worldLog.lines.pop_back();
  EXPECT_EQ(worldLog.lines, plainLog.lines);

  // Takes the same mode and dataset strings as Run, so these are the passes that the two searches
  // went through.
  const std::vector<Pass> passes = version().PassesFor(SearchMode::Box, settings_.datasetStrings);
  std::set<std::string> expected;
  for (const Pass& pass : passes) {
    const auto tables = TablesOf("World", pass);
    // The station lines: the inventory output's lines after its header, which a blank line ends.
    std::vector<std::string> stationLines = SplitLines(ReadBytes(dir() / tables[0].second));
    // The line that ends the header holds a single blank and is not empty, so the search is for \"
    // \".
    const auto blank = std::ranges::find(stationLines, " ");
    ASSERT_NE(blank, stationLines.end()) << tables[0].second;
    // Removes the header together with the blank line, leaving one line for each station.
    stationLines.erase(stationLines.begin(), blank + 1);
    ASSERT_FALSE(stationLines.empty()) << tables[0].second;

    const std::vector<std::string> stationRows = SplitLines(ReadBytes(dir() / tables[0].first));
    // One header row and then one row for each station. It is asserted because the loop below
    // indexes the rows by station.
    ASSERT_EQ(stationRows.size(), 1 + stationLines.size()) << tables[0].first;
    // The identifier is followed by a comma and an opening quote, because names are quoted even
    // when they hold no comma.
    for (std::size_t i = 0; i < stationLines.size(); ++i)
      EXPECT_TRUE(stationRows[1 + i].starts_with(TableId(stationLines[i]) + ",\""))
          << tables[0].first << ": " << stationRows[1 + i];
    // Starts at 1, as element 0 is the station table checked just above.
    for (std::size_t t = 1; t < tables.size(); ++t) {
      const auto& [table, output] = tables[t];
      // NAME_vN.KEY.csv
      std::string key = table.substr(table.find('.') + 1);
      // The key is what lies between the first dot and the extension: World_v3.tavg.adj.csv gives
      // tavg.adj, which is also the element in that table's rows.
      key.resize(key.size() - 4);
      // Goes back from the output's name to its MergeFile, which is needed for the layout of files
      // with one month a line.
      const auto file = std::ranges::find_if(
          pass.files, [&](const MergeFile& f) { return output.ends_with(f.outputSuffix); });
      ASSERT_NE(file, pass.files.end()) << output;
      ExpectRecordRows(output, table, key, stationLines, file->perStation);
    }
    for (const auto& [table, output] : tables)
      expected.insert(table);
    // A file that names an unadjusted counterpart has a paired table as well. All passes ran here,
    // so no further condition is needed, unlike for the single pass below.
    for (const MergeFile& file : pass.files)
      if (!file.unadjusted.empty()) expected.insert("World" + PairedTableSuffix(version(), file));
  }
  // Equality of the sets shows both that no expected table is absent and that no other was
  // written.
  EXPECT_EQ(worldTables, expected);

  // Passes that do not run write no table: only the last one runs here.
  RecordingLog log;
  // The files of the two earlier searches are still in the directory, so the new tables are picked
  // out by their prefix.
  Run("Last", true, log, {std::string(PassKey(passes.back()))});
  std::set<std::string> lastTables, lastExpected;
  for (const std::string& name : FileNames(dir()))
    if (name.starts_with("Last") && name.ends_with(".csv")) lastTables.insert(name);
  for (const auto& [table, output] : TablesOf("Last", passes.back()))
    lastExpected.insert(table);
  // A paired table only where both editions ran.
  for (const MergeFile& file : passes.back().files) {
    if (file.unadjusted.empty()) continue;
    // Only the last pass ran, so the unadjusted edition counts as available only if one of this
    // pass's own files has the key that `file.unadjusted` names.
    if (std::ranges::any_of(passes.back().files, [&](const MergeFile& unadjusted) {
          return DataKey(version(), unadjusted) == file.unadjusted;
        })) {
      lastExpected.insert("Last" + PairedTableSuffix(version(), file));
    }
  }
  EXPECT_EQ(lastTables, lastExpected);
}

// Makes one instance for each registered version, so a new version is covered as soon as it is
// registered, provided that it has a sample and a row in kRecordColumns.
INSTANTIATE_TEST_SUITE_P(EveryVersion, SampleTablesTest, ::testing::ValuesIn(RegisteredVersions()),
                         VersionName);

}  // namespace
}  // namespace varnel
