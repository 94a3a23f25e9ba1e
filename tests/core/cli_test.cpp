// varnel-cli run as a process: exit statuses, its two streams, settings files and overrides,
// and agreement with a search run directly.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/search.h"
#include "core/searchlock.h"
#include "support/cli.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"
#include "versions/registry.h"

namespace varnel {
namespace {

using namespace varnel::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kB = "10101001000";
const std::string kC = "10160390000";
const std::string kInvB = V2Inv(kB, "BRAVO", "-12.05", "-117.30", "-999");
const std::string kInvC = V2Inv(kC, "CHARLIE", "5.50", "10.25", "7");
const std::string kDesc = Left("   33U  256FLxxCO 1A 7WARM CROPS      C", 39);

const std::string kP = "42500011084";
const std::string kQ = "42572250000";
const std::string kInvP = V3Inv(kP, "32.7294", "-99.3017", "426.7", "ALBANY", std::string(39, 'a'));
const std::string kInvQ =
    V3Inv(kQ, "-9.4500", "-97.0000", "-999.0", "BROWNSVILLE", std::string(39, 'b'));

class CliTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    v2_ = dir() / "v2";
    WriteGhcn2(v2_, {{"v2.prcp.inv", {kInvB, kInvC}},
                     {"v2.prcp", {V2Data(kB, "1990", 1), V2Data(kC, "1990", 2)}},
                     {"v2.prcp.failed.qc", {kB + "0199003  123 QXTAIL"}},
                     {"v2.prcp.adj.inv", {kInvC}},
                     {"v2.slp.inv", {kInvB}},
                     {"v2.temperature.inv", {kInvB + kDesc, kInvC + kDesc}},
                     {"v2.max", {V2Data(kC, "1990", 3)}}});
    v3_ = dir() / "v3";
    for (const char* element : {"tavg", "tmax", "tmin"}) {
      WriteGhcn3Edition(v3_, std::string("ghcnm.") + element + ".v3.x", {kInvP, kInvQ},
                        {V3Data(kP, "1990", 10), V3Data(kQ, "1990", 20, true)}, {kInvQ},
                        {V3Data(kQ, "1990", 30)});
    }
    work_ = dir() / "work";
    fs::create_directory(work_);
    WriteBytes(work_ / "GHCN2.ini", JoinLines({v2_.string()}));
    WriteBytes(work_ / "GHCN3.ini",
               JoinLines({v3_.string(), "ghcnm.tavg.v3.x", "ghcnm.tmax.v3.x", "ghcnm.tmin.v3.x"}));
  }

  CliResult Run(const std::vector<std::string>& args) { return RunCli(args, work_); }

  // The files of the work directory other than the settings files and hidden files (a lock),
  // with their bytes; records as they compare between runs.
  std::map<std::string, std::string> Outputs(const fs::path& where) {
    std::map<std::string, std::string> files;
    for (const std::string& name : FileNames(where)) {
      if (name.ends_with(".ini") || name.starts_with(".")) continue;
      files[name] = ReadBytes(where / name);
      if (name.ends_with(".record.json")) files[name] = Comparable(files[name]);
    }
    return files;
  }

  // Runs `args` with varnel-cli in the work directory, and the same search typed as into its
  // window straight through the core into a directory of its own: the same files byte for
  // byte, and the same lines. Returns the files.
  std::map<std::string, std::string> ExpectCliEqualsDirect(const std::vector<std::string>& args,
                                                           SearchMode mode,
                                                           const RequestTexts& texts,
                                                           const DatasetSettings& dataset,
                                                           bool tables = false) {
    const CliResult cli = Run(args);
    EXPECT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(cli.err, "");

    const fs::path direct = dir() / "direct";
    fs::remove_all(direct);
    fs::create_directory(direct);
    RecordingLog log;
    SearchEnvironment env = EnvFor(dataset, direct);
    env.tables = tables;
    EXPECT_FALSE(RunTyped(FindVersion(args[0])->version, mode, texts, env, log).refused);
    // The summary line names the directory written into: as varnel-cli's names the work
    // directory.
    if (!log.lines.empty() && log.lines.back().ends_with(direct.string())) {
      std::string& summary = log.lines.back();
      summary.replace(summary.size() - direct.string().size(), direct.string().size(),
                      work_.string());
    }
    EXPECT_EQ(cli.out, JoinLines(log.lines, "\n"));

    const auto files = Outputs(work_);
    EXPECT_EQ(files, Outputs(direct));
    // The summary line counts every file, the tables too.
    EXPECT_NE(cli.out.find(" written to " + std::to_string(files.size()) + " files in "),
              std::string::npos)
        << cli.out;
    // The search selected something, so the comparison covers station and data lines.
    EXPECT_NE(cli.out.find("Writing "), std::string::npos);
    return files;
  }

  fs::path v2_, v3_, work_;
};

// Standard error as varnel-cli writes a message: every line after the program's name.
std::string Err(std::string_view message) {
  std::string text;
  for (const std::string& line : SplitLines(message))
    text += "varnel-cli: " + line + "\n";
  return text;
}

// A search on varnel-cli's command line and the same search typed as into its window.
struct CliSearch {
  std::string_view version;
  const char* label;
  SearchMode mode;
  std::vector<std::string> args;
  RequestTexts texts;
  std::size_t outputs;     // the fixed-width files
  std::size_t tables = 0;  // with --csv (SearchEnvironment::tables for the direct search)
};

RequestTexts Typed(RequestTexts texts, bool elevation, const char* maxElev, const char* minElev) {
  texts.includeElevation = elevation;
  texts.maxElev = maxElev;
  texts.minElev = minElev;
  return texts;
}

RequestTexts Ar6(std::string name, std::string acronym) {
  RequestTexts texts;
  texts.name = std::move(name);
  texts.ar6 = std::move(acronym);
  return texts;
}

// GHCN2 and GHCN3 search this test's own small datasets, the others their bundled samples.
const CliSearch kCliSearches[] = {
    {"GHCN1",
     "ghcn1 country",
     SearchMode::Country,
     {"ghcn1", "country", "--name", "Canada", "--code", "403"},
     CountryTexts("Canada", "403"),
     12},
    {"GHCN1",
     "ghcn1 station --csv",
     SearchMode::Station,
     {"ghcn1", "station", "--csv", "--name", "Seattle", "--code", "425", "--station", "0002423"},
     StationTexts("Seattle", "425", "0002423"),
     12,
     8},
    {"GHCN1",
     "ghcn1 region --elevation",
     SearchMode::Region,
     {"ghcn1", "region", "--name", "West", "--ar6", "WNA", "--elevation", "--max-elev", "500",
      "--min-elev", "0"},
     Typed(Ar6("West", "WNA"), true, "500", "0"),
     12},
    {"GHCN1",
     "ghcn1 box",
     SearchMode::Box,
     {"ghcn1", "box", "--name", "Cascadia", "--max-lat", "50", "--min-lat", "46", "--max-lon",
      "-119", "--min-lon", "-125", "--elevation", "--max-elev", "500", "--min-elev", "0"},
     Typed(BoxTexts("Cascadia", "50", "46", "-119", "-125"), true, "500", "0"),
     12},
    {"GHCN2",
     "ghcn2 country",
     SearchMode::Country,
     {"ghcn2", "country", "--name", "Peru", "--code", " 101"},
     CountryTexts("Peru", " 101"),
     19},
    {"GHCN2",
     "ghcn2 station",
     SearchMode::Station,
     {"ghcn2", "station", "--name=Peru", "--code= 101", "--station", "01001000"},
     StationTexts("Peru", " 101", "01001000"),
     19},
    {"GHCN2",
     "ghcn2 box",
     SearchMode::Box,
     {"ghcn2", "box", "--name", " box", "--max-lat", "40", "--min-lat", "-20", "--max-lon", "20",
      "--min-lon", "-120", "--elevation", "--max-elev", "10", "--min-elev", "-1000"},
     Typed(BoxTexts(" box", "40", "-20", "20", "-120"), true, "10", "-1000"),
     19},
    // With the tables: GHCN2's 4 inventory and 9 data outputs, GHCN3's 6 and 6, each get one.
    {"GHCN2",
     "ghcn2 box --csv",
     SearchMode::Box,
     {"ghcn2", "box", "--csv", "--name", " box", "--max-lat", "40", "--min-lat", "-20", "--max-lon",
      "20", "--min-lon", "-120", "--elevation", "--max-elev", "10", "--min-elev", "-1000"},
     Typed(BoxTexts(" box", "40", "-20", "20", "-120"), true, "10", "-1000"),
     19,
     17},
    {"GHCN3",
     "ghcn3 country",
     SearchMode::Country,
     {"ghcn3", "country", "--name", "Peru", "--code", "425"},
     CountryTexts("Peru", "425"),
     12},
    {"GHCN3",
     "ghcn3 station",
     SearchMode::Station,
     {"ghcn3", "station", "--name", "Peru", "--code", "425", "--station", "00011084"},
     StationTexts("Peru", "425", "00011084"),
     12},
    {"GHCN3",
     "ghcn3 box",
     SearchMode::Box,
     {"ghcn3", "box", "--name", " box", "--max-lat", "40", "--min-lat", "-9.45", "--max-lon", "20",
      "--min-lon", "-120", "--elevation", "--max-elev", "426.7", "--min-elev", "-1000"},
     Typed(BoxTexts(" box", "40", "-9.45", "20", "-120"), true, "426.7", "-1000"),
     12},
    {"GHCN3",
     "ghcn3 station --csv",
     SearchMode::Station,
     {"ghcn3", "station", "--name", "Peru", "--code", "425", "--station", "00011084", "--csv"},
     StationTexts("Peru", "425", "00011084"),
     12,
     15},
    {"GHCN4",
     "ghcn4 country",
     SearchMode::Country,
     {"ghcn4", "country", "--name", "Swiss", "--code", "sz"},
     CountryTexts("Swiss", "sz"),
     6},
    {"GHCN4",
     "ghcn4 station",
     SearchMode::Station,
     {"ghcn4", "station", "--name", "Seattle", "--station", "usw00024233"},
     StationTexts("Seattle", " ", "usw00024233"),
     6},
    {"GHCN4",
     "ghcn4 region",
     SearchMode::Region,
     {"ghcn4", "region", "--name", "West", "--ar6", "wna"},
     Ar6("West", "wna"),
     6},
    {"GHCN4",
     "ghcn4 box --csv",
     SearchMode::Box,
     {"ghcn4", "box", "--name", "Heights", "--max-lat", "90", "--min-lat", "-90", "--max-lon",
      "180", "--min-lon", "-180", "--elevation", "--max-elev", "9999", "--min-elev", "1000",
      "--csv"},
     Typed(BoxTexts("Heights", "90", "-90", "180", "-180"), true, "9999", "1000"),
     6,
     7},
};

TEST_F(CliTest, CliAndDirectSearchWriteTheSameFilesAndLines) {
  // The versions without a dataset of this test's own read their samples.
  for (const RegisteredVersion& row : Registry())
    if (!fs::exists(work_ / row.settingsFile))
      WriteDatasetSettings(work_.string(), row.settings(), SampleSettings(row));
  for (const RegisteredVersion* row : RegisteredVersions()) {
    for (const CliSearch* c : RowsFor(kCliSearches, row->version.name)) {
      SCOPED_TRACE(c->label);
      ASSERT_EQ(FindVersion(c->args[0]), row);
      for (const auto& [name, bytes] : Outputs(work_))
        fs::remove(work_ / name);
      const DatasetSettings dataset = ReadDatasetSettings(work_.string(), row->settings());
      const auto files = ExpectCliEqualsDirect(c->args, c->mode, c->texts, dataset, c->tables != 0);
      EXPECT_EQ(files.size(), c->outputs + c->tables + 1);  // and the set's record
      EXPECT_EQ(static_cast<std::size_t>(std::ranges::count_if(
                    files, [](const auto& f) { return f.first.ends_with(".csv"); })),
                c->tables);
    }
  }
}

TEST_F(CliTest, RefusedRequestExitsOneAndTouchesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      // An omitted text is the edit's single blank.
      {{"ghcn2", "country", "--name", "Peru"}, "Country Name and Country Code must be provided."},
      {{"ghcn2", "country", "--code", "101"}, "Country Name and Country Code must be provided."},
      {{"ghcn3", "station", "--name", "X", "--code", "425"},
       "Station Name, Station Code, and Country Code must be provided."},
      {{"ghcn2", "box", "--name", "X", "--max-lat", "1", "--min-lat", "0", "--max-lon", "1"},
       "Search Name, Maximum and Minimum Latitude, and Maximum and Minimum Longitude must be "
       "provided"},
      {{"ghcn3", "box", "--name", "X", "--max-lat", "1", "--min-lat", "0", "--max-lon", "1",
        "--min-lon", "0", "--elevation", "--max-elev", "5", "--min-elev", "-999"},
       "Search Name, Maximum and Minimum Latitude, Maximum and Minimum Longitude, and Maximum "
       "and Minimum Elevation must be provided"},
      // Texts that do not convert, the station code included, which the window converts only
      // where its run meets the country: refused before anything is made.
      {{"ghcn2", "country", "--name", "Peru", "--code", "101 "}, "\"101 \" is an invalid integer"},
      {{"ghcn3", "country", "--name", "Peru", "--code", "10x"}, "\"10x\" is an invalid integer"},
      {{"ghcn2", "station", "--name", "Peru", "--code", "101", "--station", "1001x"},
       "\"1001x\" is an invalid integer"},
      {{"ghcn2", "box", "--name", "X", "--max-lat", "1x", "--min-lat", "0", "--max-lon", "1",
        "--min-lon", "0"},
       "\"1x\" is an invalid float"},
      {{"ghcn2", "box", "--name", "X", "--max-lat", "1", "--min-lat", "0", "--max-lon", "1",
        "--min-lon", "0", "--elevation", "--max-elev", "150.5", "--min-elev", "0"},
       "\"150.5\" is an invalid integer"},
      {{"ghcn4", "station", "--name", "X", "--station", "USW0002423", "--dir", "x", "--tavg", "y"},
       "\"USW0002423\" is an invalid station ID"},
      // A pass whose files would be named after an empty dataset string.
      {{"ghcn3", "country", "--name", "X", "--code", "425", "--tmax", ""},
       "no tmax dataset string (--tmax is empty): give --tmax STRING, or leave its elements "
       "out with --elements"},
  };
  for (const Case& c : cases) {
    CliResult r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Err(c.message));
  }
  EXPECT_EQ(FileNames(work_), (std::vector<std::string>{"GHCN2.ini", "GHCN3.ini"}));
  // Without the elements of the empty string, the search runs.
  EXPECT_EQ(Run({"ghcn3", "country", "--name", "X", "--code", "425", "--tmax", "", "--elements",
                 "tavg,tmin.adj"})
                .status,
            0);
}

// Found as the run reads the list, but refused as a request is: exit 1, nothing made.
TEST_F(CliTest, ListThatNamesNoStationIsRefused) {
  WriteBytes(work_ / "table.txt", JoinLines({"ID,name", kB + ",BRAVO"}));
  WriteBytes(work_ / "none.txt", JoinLines({"# none yet", ""}));
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"table.txt",
       "Line 1 of \"table.txt\": \"ID\" is not a station ID (begin a comment line with #)"},
      {"none.txt", "\"none.txt\" lists no stations"},
  };
  for (const auto& c : cases) {
    CliResult r = Run({"ghcn2", "list", "--name", "X", "--file", c.file});
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Err(c.message));
  }
  EXPECT_EQ(Outputs(work_).size(), 2u);  // the two lists
}

TEST_F(CliTest, FailureExitsTwoWithTheMessageAndTheLinesSoFarWritingNothing) {
  // A missing file of the third pass: the first two passes' lines stay, not their outputs.
  fs::remove(v2_ / "v2.slp");
  CliResult r = Run({"ghcn2", "country", "--name", "Peru", "--code", "101"});
  EXPECT_EQ(r.status, 2);
  // The message, then the file it concerns, then what it means for the files.
  EXPECT_EQ(r.err, Err("File not found\nopen \"" + (v2_ / "v2.slp").string() +
                       "\"\nNothing written: the files of \"Peru\" are as they were"));
  EXPECT_EQ(r.out, JoinLines({" ", "Searching for country code = 101", " ",
                              "Searching precipitation data ...",
                              "Writing precipitation data for Station 1001000",
                              "Writing precipitation data for Station 60390000",
                              "No more precipitation data found for Country 101",
                              "Searching adjusted precipitation data ...",
                              "Writing adjusted precipitation data for Station 60390000",
                              "No more adjusted precipitation data found for Country 101"},
                             "\n"));
  EXPECT_EQ(FileNames(work_), (std::vector<std::string>{"GHCN2.ini", "GHCN3.ini"}));
}

TEST_F(CliTest, BadCommandLinesExitSixtyFour) {
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{}, "a version and a search mode are needed"},
      {{"ghcn2"}, "a version and a search mode are needed"},
      {{"ghcn9", "country"}, "unknown version 'ghcn9'"},
      {{"ghcn2", "polygon"}, "unknown search mode 'polygon'"},
      {{"ghcn2", "region", "--max-lat", "1"}, "unknown option '--max-lat' for ghcn2 region"},
      {{"ghcn4", "region", "--ar6", "MED", "--max-elev", "5"},
       "option '--max-elev' needs '--elevation'"},
      {{"ghcn2", "country", "--station", "1"}, "unknown option '--station' for ghcn2 country"},
      {{"ghcn2", "country", "--max-lat", "1"}, "unknown option '--max-lat' for ghcn2 country"},
      {{"ghcn2", "country", "--tavg", "x"}, "unknown option '--tavg' for ghcn2 country"},
      {{"ghcn2", "country", "--bogus", "1"}, "unknown option '--bogus'"},
      {{"ghcn2", "country", "--name"}, "option '--name' needs a value"},
      {{"ghcn2", "station", "--elevation"}, "unknown option '--elevation' for ghcn2 station"},
      {{"ghcn2", "country", "--quiet=yes"}, "option '--quiet' takes no value"},
      {{"ghcn2", "country", "--name", "A", "--name=B"}, "option '--name' given twice"},
      {{"ghcn2", "box", "--name", "X", "--max-elev", "5"},
       "option '--max-elev' needs '--elevation'"},
      {{"ghcn2", "box", "--min-elev", "5"}, "option '--min-elev' needs '--elevation'"},
      {{"ghcn2", "country", "--elements", "prcp,tavg"},
       "unknown element 'tavg' for ghcn2; its elements are prcp,prcp.adj,slp,temp"},
      {{"ghcn2", "country", "--map", "nowhere/m.svg"},
       "the map's directory 'nowhere' is not a directory"},
      {{"ghcn2", "country", "--map", "."}, "the map '.' names a directory, not a file"},
      {{"ghcn2", "country", "extra"}, "unexpected argument 'extra'"},
      // After "--" nothing is an option.
      {{"ghcn2", "country", "--", "--name", "X"}, "unexpected argument '--name'"},
  };
  for (const auto& c : cases) {
    CliResult r = Run(c.args);
    EXPECT_EQ(r.status, 64) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(Err(c.problem) + "usage:\n")) << r.err;
  }
  CliResult help = Run({"ghcn2", "country", "--bogus", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage:")) << help.out;
  EXPECT_EQ(FileNames(work_), (std::vector<std::string>{"GHCN2.ini", "GHCN3.ini"}));
  // "--" may end the options where none follow, and a value may begin with "--".
  EXPECT_EQ(Run({"--", "ghcn2", "country", "--name=--x", "--code", "101"}).status, 64);
  EXPECT_EQ(Run({"ghcn2", "country", "--name", "--x", "--code", "101", "--"}).status, 0);
  EXPECT_TRUE(fs::exists(work_ / "--x_v2.prcp.inv"));
}

// The outputs go where --output-dir says, with the search's lock and temporary files; the
// settings still come from the current directory.
TEST_F(CliTest, OutputDirectoryTakesEveryOutput) {
  const fs::path out = dir() / "elsewhere";
  fs::create_directory(out);
  CliResult r = Run({"ghcn2", "country", "--name", "Peru", "--code", "101", "--output-dir",
                     out.string(), "--csv", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 stations written to 37 files in " + out.string() + "\n");
  EXPECT_EQ(FileNames(out).size(), 37u);
  EXPECT_EQ(Outputs(work_).size(), 0u);
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();

  r = Run({"ghcn2", "country", "--name", "Peru", "--code", "101", "--output-dir", "absent"});
  EXPECT_EQ(r.status, 64);
  EXPECT_TRUE(r.err.starts_with(Err("the output directory 'absent' is not a directory"))) << r.err;

  // A name that would make a file name too long is refused before anything is made; the
  // tables' names count where they are written.
  const std::string name(255 - std::string("_v2.prcpflag.out_pre1997").size(), 'n');
  EXPECT_EQ(Run({"ghcn2", "country", "--name", name, "--code", "101", "--output-dir", out.string()})
                .status,
            0);
  r = Run({"ghcn2", "country", "--name", name, "--code", "101", "--csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Err("The search name is too long: " + name +
                       "_v2.prcp.adj.stations.csv would exceed the 255 bytes a file name may "
                       "hold."));
  EXPECT_EQ(Outputs(work_).size(), 0u);
}

// The new selections from the command line: refusals exit 1 and write nothing, options of
// another mode are usage errors, and a search runs as the core runs it.
TEST_F(CliTest, ListAndNearSearchesAndTheirRefusals) {
  WriteBytes(work_ / "list.txt", "# two\n" + kB + "\n" + kC + " charlie\n");
  WriteBytes(work_ / "bad.txt", kB + "\nnot-an-id\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"ghcn2", "list", "--name", "L", "--file", "list.txt", "--quiet"}, 0, ""},
      {{"ghcn2", "near", "--name", "N", "--lat", "0", "--lon", "0", "--nearest", "1", "--quiet"},
       0,
       ""},
      {{"ghcn2", "list", "--name", "L"}, 1, Err("Search Name and Station List must be provided.")},
      {{"ghcn2", "list", "--name", "L", "--file", "bad.txt"},
       1,
       Err("Line 2 of \"bad.txt\": \"not-an-id\" is not a station ID (begin a comment line with "
           "#)")},
      {{"ghcn2", "list", "--name", "L", "--file", "absent.txt"},
       2,
       Err("File not found\nopen \"absent.txt\"\nNothing written: the files of \"L\" are as they "
           "were")},
      {{"ghcn2", "near", "--name", "N", "--lat", "0", "--lon", "0", "--nearest", "1", "--radius-km",
        "5"},
       1,
       Err("Give a radius or a number of stations, not both.")},
      {{"ghcn2", "near", "--name", "N", "--lat", "north", "--lon", "0", "--nearest", "1"},
       1,
       Err("\"north\" is not a number.")},
      {{"ghcn2", "country", "--name", "C", "--code", "101", "--min-years", "0"},
       1,
       Err("The number of years must be a whole number of at least 1.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    for (const auto& [name, bytes] : Outputs(work_))
      if (!name.ends_with(".txt")) fs::remove(work_ / name);
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Outputs(work_).size() > 2, c.status == 0);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ghcn2", "country", "--name", "C", "--code", "1", "--across-180"},
        {"ghcn2", "near", "--name", "N", "--file", "list.txt"},
        {"ghcn2", "list", "--name", "L", "--lat", "0"}}) {
    EXPECT_EQ(Run(args).status, 64) << ::testing::PrintToString(args);
  }
}

TEST_F(CliTest, RegionSearchesAndTheirRefusals) {
  WriteDatasetSettings(work_.string(), FindVersion("ghcn4")->settings(),
                       SampleSettings(*FindVersion("ghcn4")));
  WriteBytes(work_ / "alps.geojson",
             R"({"type": "Feature", "properties": {"Name": "Alps"}, "geometry": {"type": )"
             R"("Polygon", "coordinates": [[[6, 46], [10, 46], [10, 48], [6, 48], [6, 46]]]}})");
  WriteBytes(work_ / "table.csv", "station,name\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"ghcn4", "region", "--name", "A", "--polygon", "alps.geojson", "--feature", "Alps",
        "--quiet"},
       0,
       ""},
      {{"ghcn4", "region", "--name", "A", "--ar6", "Alps"},
       1,
       Err("\"Alps\" is not an AR6 region")},
      {{"ghcn4", "region", "--name", "A", "--polygon", "alps.geojson", "--feature", "Jura"},
       1,
       Err("\"alps.geojson\" holds no feature named \"Jura\"")},
      {{"ghcn4", "region", "--name", "A", "--polygon", "table.csv"},
       1,
       Err("\"table.csv\" is not a GeoJSON file (a value expected at line 1, column 1)")},
      {{"ghcn4", "region", "--name", "A", "--polygon", "absent.geojson"},
       2,
       Err("File not found\nopen \"absent.geojson\"\nNothing written: the files of \"A\" are as "
           "they were")},
      {{"ghcn4", "region", "--name", "A"},
       1,
       Err("Search Name and an AR6 Region or a Polygon File must be provided.")},
      {{"ghcn4", "region", "--name", "A", "--ar6", "MED", "--feature", "Alps"},
       1,
       Err("A feature is named only in a polygon file.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(fs::exists(work_ / "A_v4.tavg.inv"), c.status == 0);
    fs::remove(work_ / "A_v4.tavg.inv");
  }
}

// Only the passes asked for run, in their usual order, with the summary line at the end; quiet,
// nothing else is printed.
TEST_F(CliTest, ElementsQuietAndFullIdentifiers) {
  fs::remove(v2_ / "v2.slp");  // not asked for: never opened
  CliResult r = Run({"ghcn2", "country", "--name", "Peru", "--code", "101", "--elements",
                     "temp,prcp", "--full-ids"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, JoinLines({" ", "Searching for country code = 101", " ",
                              "Searching precipitation data ...",
                              "Writing precipitation data for Station 10101001000",
                              "Writing precipitation data for Station 10160390000",
                              "No more precipitation data found for Country 101",
                              "Searching temperature data ...",
                              "Writing temperature data for Station 10101001000",
                              "Writing temperature data for Station 10160390000",
                              "No more temperature data found for Country 101",
                              "2 stations written to 15 files in " + work_.string()},
                             "\n"));
  EXPECT_EQ(Outputs(work_).size(), 15u);

  r = Run({"ghcn2", "country", "--name", "None", "--code", "555", "--quiet", "--elements", "prcp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 stations written to 5 files in " + work_.string() + "\n");
}

TEST_F(CliTest, Ghcn4TakesACountryCodeOrAnIdentifier) {
  const fs::path v4 = SourceDir() / "sample" / "ghcn4";
  const std::string tavg = "ghcnm.tavg.v4.0.1.20261201";
  struct Case {
    SearchMode mode;
    std::vector<std::string> args;
    RequestTexts texts;
  };
  const std::vector<Case> cases = {
      {SearchMode::Country,
       {"ghcn4", "country", "--name", "Swiss", "--code", "sz"},
       CountryTexts("Swiss", "sz")},
      {SearchMode::Station,
       {"ghcn4", "station", "--name", "Seattle", "--station", "usw00024233"},
       StationTexts("Seattle", " ", "usw00024233")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--dir", v4.string(), "--tavg", tavg});
    // No GHCN4.ini in the work directory: none is needed.
    EXPECT_EQ(ExpectCliEqualsDirect(args, c.mode, c.texts, {v4.string(), {tavg}}).size(), 5u);
    for (const auto& [name, bytes] : Outputs(work_))
      fs::remove(work_ / name);
  }
  // The identifier holds the country: a search by station takes no country code.
  EXPECT_EQ(
      Run({"ghcn4", "station", "--name", "S", "--code", "US", "--station", "USW00024233"}).status,
      64);
  // Without a GHCN4.ini the settings are empty: no dataset string names the files.
  CliResult r = Run({"ghcn4", "country", "--name", "Swiss", "--code", "SZ"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Err("no tavg dataset string (GHCN4.ini is missing): give --tavg STRING, or "
                       "leave its elements out with --elements"));
  // An empty line of the settings file: the one dataset of its kind in the directory, and
  // where it holds none, a refusal.
  WriteBytes(work_ / "GHCN3.ini", JoinLines({v3_.string(), "ghcnm.tavg.v3.x", "", ""}));
  const std::vector<std::string> box = {"ghcn3",     "box", "--name",    "B",
                                        "--max-lat", "90",  "--min-lat", "-90",
                                        "--max-lon", "180", "--min-lon", "-180"};
  r = Run(box);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("Using ghcnm.tmax.v3.x, the one GHCN3 TMAX unadjusted dataset in " +
                                v3_.string() +
                                "\nUsing ghcnm.tmin.v3.x, the one GHCN3 TMIN unadjusted dataset"))
      << r.out;
  for (const auto& entry : fs::directory_iterator(v3_))
    if (entry.path().filename().string().starts_with("ghcnm.tmax")) fs::remove(entry.path());
  r = Run(box);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Err("no tmax dataset string (line 3 of GHCN3.ini): give --tmax STRING, or "
                       "leave its elements out with --elements"));
}

TEST_F(CliTest, ThePrecipitationPassRunsWhereItsDirectoryIsGivenAndIsRefusedWhenAskedWithout) {
  const std::string gmp4 = (SourceDir() / "sample" / "ghcn4p").string();
  const std::vector<std::string> prcp = {"ghcn4",     "station",     "--name",     "Kent",
                                         "--station", "US1WAKG_001", "--elements", "prcp"};
  const auto refused = [&](const std::string& where) {
    return Err("no GHCN4 precipitation directory (" + where +
               "): give --prcp-dir DIR, or leave its elements out with --elements");
  };
  CliResult r = Run(prcp);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, refused("GHCN4.ini is missing"));
  // A settings file from before the precipitation directory: its two lines.
  WriteBytes(work_ / "GHCN4.ini", JoinLines({"ghcn4", "ghcnm.tavg.x"}));
  r = Run(prcp);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, refused("line 3 of GHCN4.ini"));
  std::vector<std::string> empty = prcp;
  empty.insert(empty.end(), {"--prcp-dir", ""});
  r = Run(empty);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, refused("--prcp-dir is empty"));
  EXPECT_TRUE(Outputs(work_).empty());

  // Given, by its option or by the settings file's third line, it runs; the temperature passes,
  // left out, need no dataset string.
  std::vector<std::string> given = prcp;
  given.insert(given.end(), {"--prcp-dir", gmp4});
  r = Run(given);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, JoinLines({" ", "Searching for Station = US1WAKG_001", " ",
                              "Searching precipitation data ...",
                              "Writing precipitation data for Station US1WAKG_001",
                              "No more precipitation data found for Station US1WAKG_001",
                              "1 station written to 3 files in " + work_.string()},
                             "\n"));
  const auto files = Outputs(work_);
  WriteBytes(work_ / "GHCN4.ini", JoinLines({"ghcn4", "ghcnm.tavg.x", gmp4}));
  for (const auto& [name, bytes] : files)
    fs::remove(work_ / name);
  EXPECT_EQ(Run(prcp).status, 0);
  EXPECT_EQ(Outputs(work_), files);
  // "~" is the home folder on the third line and in --prcp-dir, as in the dataset directory.
  const char* home = std::getenv("HOME");
  const std::string kept = home ? home : "";
  ::setenv("HOME", (SourceDir() / "sample").c_str(), 1);
  for (const bool option : {false, true}) {
    SCOPED_TRACE(option ? "--prcp-dir" : "line 3");
    WriteBytes(work_ / "GHCN4.ini",
               JoinLines(option ? std::vector<std::string>{"ghcn4", "ghcnm.tavg.x"}
                                : std::vector<std::string>{"ghcn4", "ghcnm.tavg.x", "~/ghcn4p"}));
    for (const auto& [name, bytes] : files)
      fs::remove(work_ / name);
    std::vector<std::string> args = prcp;
    if (option) args.insert(args.end(), {"--prcp-dir", "~/ghcn4p"});
    r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Outputs(work_), files);
  }
  home ? ::setenv("HOME", kept.c_str(), 1) : ::unsetenv("HOME");
  // Its station line, then its file's lines.
  std::vector<std::string> kent;
  for (const std::string& line :
       SplitLines(ReadBytes(fs::path(gmp4) / "ghcn-m_v4_prcp_inventory.txt")))
    if (line.starts_with("US1WAKG_001")) kent.push_back(line);
  ASSERT_EQ(kent.size(), 1u);
  EXPECT_EQ(files.at("Kent_v4.prcp.dat"),
            JoinLines(Concat(kent, SplitLines(ReadBytes(fs::path(gmp4) / "US1WAKG_001.csv")))));
}

// The exit status says how the extraction ended: lines that cannot be written are said once on
// standard error, or not at all where the reader went away.
TEST_F(CliTest, StandardOutputThatTakesNoLinesDoesNotChangeTheExtraction) {
  const std::vector<std::string> args = {"ghcn2", "country", "--name", "Peru", "--code", "101"};
  ASSERT_EQ(Run(args).status, 0);
  const auto expected = Outputs(work_);
  ASSERT_EQ(expected.size(), 20u);
  const struct {
    CliStdout out;
    std::string err;
  } cases[] = {
      {CliStdout::UnreadPipe, ""},
      {CliStdout::Closed,
       "varnel-cli: the progress lines cannot be written: standard output is closed\n"},
      {CliStdout::Full,
       "varnel-cli: the progress lines cannot be written: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.out));
    for (const auto& [name, bytes] : expected)
      fs::remove(work_ / name);
    const CliResult r = RunCli(args, work_, {.out = c.out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    // Nothing meant for standard output went into a file the run opened in its place.
    EXPECT_EQ(Outputs(work_), expected);
  }
}

TEST_F(CliTest, FileSizeLimitIsTheWriteFailureItIs) {
  const CliResult r = RunCli({"ghcn2", "country", "--name", "Peru", "--code", "101"}, work_,
                             {.fileSizeLimit = 100});
  EXPECT_EQ(r.status, 2);
  const std::string told =
      Err("Unknown Run-Time error : 027\nwrite \"Peru_v2.prcp.inv\": File too large\nNothing "
          "written: the files of "
          "\"Peru\" are as they were");
  // Standard error is a file here, which the limit cuts too.
  EXPECT_EQ(r.err, told.substr(0, 100));
  EXPECT_EQ(FileNames(work_), (std::vector<std::string>{"GHCN2.ini", "GHCN3.ini"}));
}

// A search long enough to be interrupted while it writes: GHCN2 precipitation records by the
// hundred thousand for station B.
class InterruptedCliTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    std::vector<std::string> records;
    for (int year = 0; year < 400000; ++year)
      records.push_back(V2Data(kB, std::to_string(1000 + year % 9000), year % 1000));
    records.push_back(V2Data(kC, "1990", 2));
    WriteBytes(v2_ / "v2.prcp", JoinLines(records, "\n"));
  }

  // The hidden files of the work directory: temporary files and locks.
  std::vector<std::string> Hidden() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_))
      if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path());
    return names;
  }
};

TEST_F(InterruptedCliTest, SignalRemovesTheRunsFilesAndLeavesTheEarlierSetExactly) {
  // The earlier set of the name: station B alone, with its tables; aged, one file 0600.
  ASSERT_EQ(
      Run({"ghcn2", "station", "--name", "Peru", "--code", "101", "--station", "1001000", "--csv"})
          .status,
      0);
  Age(work_, work_ / "Peru_v2.prcp.csv");
  const auto before = Snapshot(work_);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const pid_t pid =
        StartCli({"ghcn2", "country", "--name", "Peru", "--code", "101", "--csv"}, work_);
    // Until the run has begun writing.
    const auto started = std::chrono::steady_clock::now();
    while (Hidden().size() < 2 && std::chrono::steady_clock::now() - started < 10s)
      std::this_thread::sleep_for(1ms);
    ASSERT_GE(Hidden().size(), 2u);
    ::kill(pid, sig);
    const CliResult r = FinishCli(pid, work_);
    EXPECT_EQ(r.signal, sig);
    EXPECT_EQ(r.err, "");  // a signal asks for no line
    // No temporary file, no lock, and every earlier file as it was.
    EXPECT_EQ(Snapshot(work_), before);
  }
}

TEST_F(CliTest, RunOfANameAlreadyRunningEndsAtOnce) {
  const SearchLock running(work_, "Peru");
  CliResult r = Run({"ghcn2", "country", "--name", "Peru", "--code", "101"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Err("A search named \"Peru\" is already running in this directory"));
  EXPECT_EQ(Outputs(work_).size(), 0u);
}

TEST_F(CliTest, NameWithASlashIsRefused) {
  CliResult r = Run({"ghcn3", "country", "--name", "../Peru", "--code", "425"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Err("The search name must not contain \"/\"."));
  EXPECT_EQ(Outputs(work_).size(), 0u);
  EXPECT_FALSE(fs::exists(dir() / "Peru_v3.tavg.inv"));
}

TEST_F(CliTest, NulByteInASettingsLineIsAnInvalidFilename) {
  WriteBytes(work_ / "GHCN2.ini", v2_.string() + std::string("\0/x\r\n", 5));
  CliResult r = Run({"ghcn2", "country", "--name", "Peru", "--code", "101"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            Err("Invalid filename\nopen \"" + v2_.string() +
                "\\x00/x/v2.prcp.inv\"\nNothing written: the files of \"Peru\" are as they were"));
  EXPECT_EQ(Outputs(work_).size(), 0u);
}

TEST_F(CliTest, DirectoryAndDatasetStringsOverrideTheSettingsFiles) {
  // A second GHCN2 directory with only C, and GHCN2.ini naming a directory that is absent.
  const fs::path other = dir() / "other";
  WriteGhcn2(other, {{"v2.prcp.inv", {kInvC}}, {"v2.prcp", {V2Data(kC, "1990", 9)}}});
  WriteBytes(work_ / "GHCN2.ini", JoinLines({(dir() / "absent").string()}));
  CliResult missing = Run({"ghcn2", "country", "--name", "Peru", "--code", "101"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            Err("Invalid filename\nopen \"" + (dir() / "absent" / "v2.prcp.inv").string() +
                "\"\nNothing written: the files of \"Peru\" are as they were"));

  CliResult r =
      Run({"ghcn2", "country", "--name", "Peru", "--code", "101", "--dir", other.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(work_ / "Peru_v2.prcp.dat"),
            JoinLines({"10160390000 " + Left("CHARLIE", 30) + "   5.50   10.25    7",
                       Rekey(V2Data(kC, "1990", 9))}));

  // GHCN3: a TMIN string given on the command line, the rest from GHCN3.ini.
  WriteGhcn3Edition(v3_, "ghcnm.tmin.v3.y", {kInvQ}, {V3Data(kQ, "2000", 40)}, {}, {});
  r = Run({"ghcn3", "country", "--name", "T", "--code", "425", "--tmin", "ghcnm.tmin.v3.y"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SplitLines(ReadBytes(work_ / "T_v3.tmin.dat")).size(), 2u);
  EXPECT_EQ(SplitLines(ReadBytes(work_ / "T_v3.tmax.dat")).size(), 4u);
  // TMAX's adjusted edition of a stem of its own; the record's command names every string as
  // the passes took it.
  WriteGhcn3Edition(v3_, "ghcnm.tmax.v3.z", {}, {}, {kInvQ}, {V3Data(kQ, "2000", 50)});
  r = Run({"ghcn3", "country", "--name", "A", "--code", "425", "--tmax-adj", "ghcnm.tmax.v3.z"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SplitLines(ReadBytes(work_ / "A_v3.tmax.adj.dat")).size(), 2u);
  EXPECT_EQ(SplitLines(ReadBytes(work_ / "A_v3.tmax.dat")).size(), 4u);
  EXPECT_NE(ReadBytes(work_ / "A_v3.record.json")
                .find("--tmin ghcnm.tmin.v3.x --tavg-adj ghcnm.tavg.v3.x --tmax-adj "
                      "ghcnm.tmax.v3.z --tmin-adj ghcnm.tmin.v3.x"),
            std::string::npos);

  // Everything on the command line: no GHCN3.ini is needed, its optional lines left out.
  fs::remove(work_ / "GHCN3.ini");
  WriteGhcn3Edition(v3_, "ghcnm.tavg.v3.y", {kInvQ}, {V3Data(kQ, "2000", 40)}, {}, {});
  r = Run({"ghcn3", "country", "--name", "U", "--code", "425", "--dir", v3_.string(), "--tavg",
           "ghcnm.tavg.v3.y", "--tmax=ghcnm.tmax.v3.x", "--tmin", "ghcnm.tmin.v3.x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SplitLines(ReadBytes(work_ / "U_v3.tavg.dat")).size(), 2u);
  EXPECT_EQ(SplitLines(ReadBytes(work_ / "U_v3.tmin.dat")).size(), 4u);

  // Without the strings on the command line they come from GHCN3.ini, which is now missing.
  r = Run({"ghcn3", "country", "--name", "V", "--code", "425", "--dir", v3_.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, Err("File not found\nopen \"GHCN3.ini\""));
}

// The bash completion script installed with the package, run by bash over the varnel-cli built
// beside the tests.
std::string BashOutput(const std::string& script) {
  const std::string command = "PATH='" + fs::path(VARNEL_CLI).parent_path().string() +
                              "':\"$PATH\" bash -c '" + script + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

using Completion = TempDirTest;

TEST_F(Completion, ScriptIsValidBashAndCompletesFromTheRegistry) {
  const std::string script = (SourceDir() / "cli" / "completion.bash").string();
  EXPECT_EQ(BashOutput("bash -n " + script + " && echo ok"), "ok\n");
  // File names are completed in `here`, which holds one file; its parent holds one more.
  const fs::path here = dir() / "here";
  fs::create_directory(here);
  WriteBytes(here / "stations.svg", "");
  WriteBytes(dir() / "notes.txt", "");
  struct Case {
    std::string words;
    std::string candidates;
  };
  std::string commands;  // every registered version's, in the registry's order, then the others
  for (const RegisteredVersion& row : Registry())
    commands += (commands.empty() ? "" : " ") + std::string(row.command);
  commands += " verify import datasets";
  const Case cases[] = {
      {"varnel-cli \"\"", commands},
      {"varnel-cli ghcn4 \"\"", "country station box list near region"},
      // The AR6 regions installed beside varnel-cli, in the file's order.
      {"varnel-cli ghcn2 region --name X --ar6 M", "MED MDG"},
      {"varnel-cli ghcn2 region --ar6=N", "NWN NEN NCA NWS NSA NES NEU NEAF NAU NZ NPO NAO"},
      {"varnel-cli ghcn4 region --polygon =", "stations.svg"},
      {"varnel-cli ghcn4 station --name X --",
       "--name --station --min-years --from --to --trim --dir --output-dir --elements --csv "
       "--netcdf --map --quiet --full-ids --tavg --prcp-dir --tavg-adj"},
      // --trim and --netcdf take no value: the word after them is the next option.
      {"varnel-cli ghcn4 box --trim --netcdf --across-1", "--across-180"},
      {"varnel-cli ghcn4 country --prcp-dir = ../", "../here"},
      {"varnel-cli --quiet ghcn2 country --elements prcp,p", "prcp,prcp prcp,prcp.adj"},
      // The word after a flag is not its value.
      {"varnel-cli --csv ghcn4 \"\"", "country station box list near region"},
      {"varnel-cli ghcn4 box --csv --across-1", "--across-180"},
      {"varnel-cli ghcn2 country --code \"\"", ""},
      // Bash splits "--dir=/tmp" at "=" into three words.
      {"varnel-cli --dir = /tmp ghcn4 \"\"", "country station box list near region"},
      {"varnel-cli ghcn4 country --map =", "stations.svg"},
      {"varnel-cli ghcn4 country --output-dir = ../", "../here"},
      {"varnel-cli --quiet ghcn2 country --elements = prcp,p", "prcp,prcp prcp,prcp.adj"},
      {"varnel-cli ghcn2 country --code =", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        BashOutput("cd " + here.string() + " && source " + script + "; COMP_WORDS=(" + c.words +
                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _varnel_cli; "
                   "echo \"${COMPREPLY[*]}\""),
        c.candidates + "\n")
        << c.words;
  }
}

// Paths are completed as bash completes them for cd or ls: a blank quoted, a folder ending in "/"
// (bash's "filenames" option, asked for through compopt, recorded here in its stead), and verify
// offers the records of sets alone.
TEST_F(Completion, PathsAreCompletedAsPaths) {
  const std::string script = (SourceDir() / "cli" / "completion.bash").string();
  const fs::path here = dir() / "here";
  fs::create_directories(here / "my downloads");
  WriteBytes(here / "Canada_v4.record.json", "");
  WriteBytes(here / "Canada_v4.tavg.dat", "");
  struct Case {
    std::string words;
    std::string candidates;
  };
  const Case cases[] = {
      {"varnel-cli import my", "my downloads|-o filenames"},
      {"varnel-cli import C", "Canada_v4.record.json Canada_v4.tavg.dat|-o filenames"},
      {"varnel-cli import x.tar.gz --into \"\"", "my downloads|-o filenames"},
      {"varnel-cli import --", "--into|"},
      {"varnel-cli verify \"\"", "my downloads Canada_v4.record.json|-o filenames"},
      {"varnel-cli ghcn4 country --output-dir m", "my downloads|-o filenames"},
      {"varnel-cli ghcn4 list --file C", "Canada_v4.record.json Canada_v4.tavg.dat|-o filenames"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BashOutput("cd \"" + here.string() + "\" && source " + script +
                         "; compopt() { opts+=\"$*\"; }; COMP_WORDS=(" + c.words +
                         "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _varnel_cli; "
                         "echo \"${COMPREPLY[*]}|$opts\""),
              c.candidates + "\n")
        << c.words;
  }
}

}  // namespace
}  // namespace varnel
