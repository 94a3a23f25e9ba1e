// Searches over the real GHCN files: every output line must be an input line with its keys
// rewritten (leading zeros as blanks, cut to the layout's width), in the order a reader of
// the sorted files expects, apart from headers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/record.h"
#include "core/search.h"
#include "ghcn2/ghcn2.h"
#include "ghcn3/ghcn3.h"
#include "ghcn4/ghcn4.h"
#include "support/fixtures.h"
#include "support/testing.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

using Lines = std::vector<std::string>;
using Selects = std::function<bool(const std::string& inventoryLine)>;

Lines ReadLines(const fs::path& path) {
  return SplitLines(ReadBytes(path));
}

std::string Key(const std::string& line) {
  return line.substr(0, 11);
}

double Column(const std::string& line, std::size_t from, std::size_t width) {
  return std::stod(line.substr(from - 1, width));
}

// A data or flag file of a pass: its lines and the columns a record keeps.
struct Merged {
  const Lines* lines;
  std::size_t width;
};

// What one pass writes, worked out without a cursor: the selected inventory lines rewritten,
// and for each data or flag file every station line followed by all records of its key.
struct PassModel {
  std::string inventory;
  std::vector<std::string> files;
  std::vector<std::string> stations;  // the "Writing" numbers
};

// With `identifiers` (GHCN4) keys are text, written back as read and named in the progress.
PassModel Model(const Lines& header, const Lines& inventory, const Selects& selects,
                std::size_t stationWidth, const std::vector<Merged>& merged,
                bool identifiers = false) {
  // Each file's records by key, in file order.
  std::vector<std::unordered_map<std::string, std::vector<const std::string*>>> byKey(
      merged.size());
  for (std::size_t i = 0; i < merged.size(); ++i) {
    for (const std::string& record : *merged[i].lines)
      byKey[i][Key(record)].push_back(&record);
  }
  PassModel m;
  m.inventory = JoinLines(header);
  m.files.resize(merged.size());
  for (const std::string& line : inventory) {
    if (!selects(line)) continue;
    const std::string station = (identifiers ? line : Rekey(line)).substr(0, stationWidth) + "\r\n";
    m.inventory += station;
    m.stations.push_back(identifiers ? Key(line) : std::to_string(std::stol(line.substr(3, 8))));
    for (std::size_t i = 0; i < merged.size(); ++i) {
      m.files[i] += station;
      auto records = byKey[i].find(Key(line));
      if (records == byKey[i].end()) continue;
      for (const std::string* record : records->second) {
        m.files[i] += (identifiers ? *record : Rekey(*record)).substr(0, merged[i].width) + "\r\n";
      }
    }
  }
  return m;
}

// The "Writing" numbers of the pass whose opening line is `opening`.
std::vector<std::string> Written(const Lines& log, const std::string& opening) {
  std::vector<std::string> numbers;
  auto it = std::find(log.begin(), log.end(), opening);
  if (it == log.end()) return {"(no line " + opening + ")"};
  for (++it; it != log.end() && it->rfind("Writing ", 0) == 0; ++it) {
    numbers.push_back(it->substr(it->rfind(' ') + 1));
  }
  return numbers;
}

// An output of a pass that copies records: its suffix, the input lines it copies from, the
// columns a record keeps, and whether GHCN2's warning begins it.
struct ModelOutput {
  std::string suffix;
  const Lines* records;
  std::size_t width;
  bool warning = false;
};

// A pass as the model sees it: the line that opens it in the log, its inventory output and the
// inventory lines it reads, the columns of a station line, and its other outputs.
struct ModelPass {
  std::string opening;
  std::string inventorySuffix;
  const Lines* inventory;
  std::size_t stationWidth;
  std::vector<ModelOutput> outputs;
};

// Every version's check: the outputs of the search `name` in `dir` and the "Writing" lines of
// `log`, pass by pass, as the model works them out; some station must be selected.
void ExpectAsModelled(const fs::path& dir, const std::string& name,
                      const std::vector<ModelPass>& passes, const Lines& header,
                      const Selects& selects, const Lines& log, bool identifiers = false) {
  std::size_t selected = 0;
  for (const ModelPass& pass : passes) {
    SCOPED_TRACE(pass.inventorySuffix);
    std::vector<Merged> merged;
    for (const ModelOutput& output : pass.outputs)
      merged.push_back({output.records, output.width});
    const PassModel m =
        Model(header, *pass.inventory, selects, pass.stationWidth, merged, identifiers);
    EXPECT_EQ(ReadBytes(dir / (name + pass.inventorySuffix)), m.inventory);
    for (std::size_t i = 0; i < pass.outputs.size(); ++i) {
      const ModelOutput& output = pass.outputs[i];
      EXPECT_EQ(ReadBytes(dir / (name + output.suffix)),
                (output.warning ? JoinLines(kGhcn2Warning) : "") + m.files[i])
          << output.suffix;
    }
    EXPECT_EQ(Written(log, pass.opening), m.stations);
    selected += m.stations.size();
  }
  EXPECT_GT(selected, 0u);
}

// ---- GHCN2 ----

// Data lines (76 columns, two years) for every `step`-th station, and flag lines of 30
// columns (cut to 26 or 28) for others, all in the inventory's order.
Lines DataFor(const Lines& inventory, std::size_t step, std::size_t offset) {
  Lines lines;
  for (std::size_t i = offset; i < inventory.size(); i += step) {
    lines.push_back(V2Data(Key(inventory[i]), "1990", static_cast<int>(i)));
    lines.push_back(V2Data(Key(inventory[i]), "1991", -static_cast<int>(i)));
  }
  return lines;
}
Lines FlagsFor(const Lines& inventory, std::size_t step, std::size_t offset) {
  Lines lines;
  for (std::size_t i = offset; i < inventory.size(); i += step) {
    lines.push_back(Key(inventory[i]) + "0199003" + Right(std::to_string(i), 5) + " QXYZ-TAIL");
  }
  return lines;
}
Lines Every(const Lines& lines, std::size_t step) {
  Lines some;
  for (std::size_t i = 0; i < lines.size(); i += step)
    some.push_back(lines[i]);
  return some;
}

class RealGhcn2 : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The real precipitation and GISS temperature inventories; the adjusted precipitation
    // and sea-level pressure inventories are subsets of them. Data and flag files are
    // written here for their stations.
    prcpInv_ = ReadLines(RealDataDir() / "ghcn2/v2.prcp.inv");
    tempInv_ = ReadLines(RealDataDir() / "ghcn2/giss-ccc-gistemp/v2.inv");
    files_ = {
        {"v2.prcp.inv", prcpInv_},
        {"v2.prcp.failed.qc", FlagsFor(prcpInv_, 3, 0)},
        {"v2.prcp.failed.qc_pre1997", FlagsFor(prcpInv_, 4, 1)},
        {"v2.prcp", DataFor(prcpInv_, 1, 0)},
        {"v2.prcp.adj.inv", Every(prcpInv_, 2)},
        {"v2.prcp_adj", DataFor(prcpInv_, 3, 0)},
        {"v2.slp.inv", Every(tempInv_, 3)},
        {"v2.slp.failed.qc", FlagsFor(Every(tempInv_, 3), 2, 0)},
        {"v2.slp", DataFor(Every(tempInv_, 3), 1, 0)},
        {"v2.temperature.inv", tempInv_},
        {"v2.mean.failed.qc", FlagsFor(tempInv_, 5, 0)},
        {"v2.mean", DataFor(tempInv_, 1, 0)},
        {"v2.mean_adj", DataFor(tempInv_, 2, 1)},
        {"v2.max.failed.qc", FlagsFor(tempInv_, 7, 2)},
        {"v2.max", DataFor(tempInv_, 3, 0)},
        {"v2.max_adj", DataFor(tempInv_, 4, 1)},
        {"v2.min.failed.qc", FlagsFor(tempInv_, 6, 3)},
        {"v2.min", DataFor(tempInv_, 3, 2)},
        {"v2.min_adj", {}},
    };
    data_ = dir() / "ghcn2";
    WriteGhcn2(data_, files_);
    // The real inventories as they are, byte for byte.
    fs::copy_file(RealDataDir() / "ghcn2/v2.prcp.inv", data_ / "v2.prcp.inv",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(RealDataDir() / "ghcn2/giss-ccc-gistemp/v2.inv", data_ / "v2.temperature.inv",
                  fs::copy_options::overwrite_existing);
  }

  // Runs the search and checks all nineteen outputs and the "Writing" lines against the model.
  void RunAndCheck(SearchMode mode, const RequestTexts& texts, const Lines& header,
                   const Selects& selects) {
    RecordingLog log;
    testing::SearchOutcome outcome =
        RunTyped(ghcn2::Ghcn2(), mode, texts, EnvFor(data_, dir()), log);
    ASSERT_FALSE(outcome.refused) << outcome.message;
    const bool box = mode == SearchMode::Box;
    const std::vector<ModelPass> passes = {
        {"Searching precipitation data ...",
         "_v2.prcp.inv",
         &prcpInv_,
         62,
         {{"_v2.prcpflag.out", &files_.at("v2.prcp.failed.qc"), 26, true},
          {"_v2.prcpflag.out_pre1997", &files_.at("v2.prcp.failed.qc_pre1997"), 26},
          {"_v2.prcp.dat", &files_.at("v2.prcp"), 76}}},
        {"Searching adjusted precipitation data ...",
         "_v2.prcp.adj.inv",
         &files_.at("v2.prcp.adj.inv"),
         62,
         {{"_v2.prcp.adj.dat", &files_.at("v2.prcp_adj"), 76}}},
        {"Searching sea-level pressure data ...",
         "_v2.slp.inv",
         &files_.at("v2.slp.inv"),
         62,
         {{box ? "_v2.slp.failed.qc" : "_v2.slpflag.out", &files_.at("v2.slp.failed.qc"), 28, true},
          {box ? "_v2.slp" : "_v2.slp.dat", &files_.at("v2.slp"), 76}}},
        {box ? "Starching temperature data ..." : "Searching temperature data ...",
         "_v2.temp.inv",
         &tempInv_,
         101,
         {{"_v2.tempflag.out", &files_.at("v2.mean.failed.qc"), 26, true},
          {"_v2.temp.dat", &files_.at("v2.mean"), 76},
          {"_v2.temp.adj.dat", &files_.at("v2.mean_adj"), 76},
          {"_v2.maxflag.out", &files_.at("v2.max.failed.qc"), 26},
          {"_v2.max.dat", &files_.at("v2.max"), 76},
          {"_v2.max.adj.dat", &files_.at("v2.max_adj"), 76},
          {"_v2.minflag.out", &files_.at("v2.min.failed.qc"), 26},
          {"_v2.min.dat", &files_.at("v2.min"), 76},
          {"_v2.min.adj.dat", &files_.at("v2.min_adj"), 76}}},
    };
    ExpectAsModelled(dir(), texts.name, passes, header, selects, log.lines);
    EXPECT_EQ(FileNames(dir()).size(), 20u);  // and the set's record
  }

  Lines prcpInv_, tempInv_;
  FileLines files_;
  fs::path data_;
};

TEST_F(RealGhcn2, CountrySearchOfAlgeria) {
  RequestTexts t;
  t.name = "Algeria";
  t.countryCode = "101";
  RunAndCheck(SearchMode::Country, t, {"SEARCH CRITERIA", "Country Code = 101", " "},
              [](const std::string& line) { return line.starts_with("101"); });
}

TEST_F(RealGhcn2, StationSearchOfAStationWithALeadingZero) {
  RequestTexts t;
  t.name = "Mindelo";
  t.countryCode = "108";
  t.stationCode = "08583000";
  RunAndCheck(SearchMode::Station, t, {"SEARCH CRITERIA", "Station ID = 08583000", " "},
              [](const std::string& line) { return line.starts_with("10808583000"); });
  EXPECT_TRUE(ReadBytes(dir() / "Mindelo_v2.temp.inv").find("108 8583000 MINDELO") !=
              std::string::npos);
}

TEST_F(RealGhcn2, BoxSearchAcrossCountries) {
  RequestTexts t = BoxTexts("Maghreb", "37", "14.9", "15", "-25");
  t.includeElevation = true;
  t.maxElev = "1000";
  t.minElev = "-1000";
  RunAndCheck(SearchMode::Box, t,
              {"SEARCH CRITERIA", "Maximum latitude =  37.00", "Minimum latitude =  14.90",
               "Maximum longitude =   15.00", "Minimum longitude =  -25.00",
               "Maximum elevation = 1000", "Minimum elevation = -1000", " "},
              [](const std::string& line) {
                const double lat = Column(line, 43, 7), lon = Column(line, 50, 8);
                const double elev = Column(line, 58, 5);
                return lat >= 14.9 && lat <= 37 && lon >= -25 && lon <= 15 && elev >= -1000 &&
                       elev <= 1000;
              });
}

// ---- GHCN3 ----

// The Texas pair (CR LF) copied as the unadjusted edition and the the151 pair as the adjusted
// edition, under one dataset string: the real files are mean temperature (TAVG), and the
// searches run its two passes.
class RealGhcn3 : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    data_ = dir() / "ghcn3";
    fs::create_directories(data_);
    const fs::path texas = RealDataDir() / "ghcn3/rghcnv3-texas";
    const fs::path the151 = RealDataDir() / "ghcn3/zontem-the151";
    fs::copy_file(texas / "Texas.inv", data_ / "real.qcu.inv");
    fs::copy_file(texas / "Texas.dat", data_ / "real.qcu.dat");
    fs::copy_file(the151 / "the151.inv", data_ / "real.qca.inv");
    fs::copy_file(the151 / "the151.dat", data_ / "real.qca.dat");
    qcuInv_ = ReadLines(texas / "Texas.inv");
    qcuDat_ = ReadLines(texas / "Texas.dat");
    qcaInv_ = ReadLines(the151 / "the151.inv");
    qcaDat_ = ReadLines(the151 / "the151.dat");
  }

  testing::SearchOutcome Run(SearchMode mode, const RequestTexts& texts,
                             std::vector<std::string> names, RecordingLog& log,
                             std::vector<std::string> elements = {"tavg", "tavg.adj"}) {
    SearchEnvironment env = EnvFor(data_, dir(), std::move(names));
    env.elements = std::move(elements);
    return RunTyped(ghcn3::Ghcn3(), mode, texts, env, log);
  }

  // Checks the outputs of passes [first, last) against the model.
  void Check(const std::string& name, const Lines& header, const Selects& selects, const Lines& log,
             int first = 0, int last = 2) {
    const char* suffix[] = {"_v3.tavg",     "_v3.tavg.adj", "_v3.tmax",
                            "_v3.tmax.adj", "_v3.tmin",     "_v3.tmin.adj"};
    const char* words[] = {"mean",    "adjusted mean",   "maximum", "adjusted maximum",
                           "minimum", "adjusted minimum"};
    std::vector<ModelPass> passes;
    for (int p = first; p < last; ++p) {
      const bool adjusted = p % 2 == 1;
      passes.push_back({"Searching " + std::string(words[p]) + " temperature data ...",
                        suffix[p] + std::string(".inv"),
                        adjusted ? &qcaInv_ : &qcuInv_,
                        107,
                        {{suffix[p] + std::string(".dat"), adjusted ? &qcaDat_ : &qcuDat_, 115}}});
    }
    ExpectAsModelled(dir(), name, passes, header, selects, log);
  }

  const std::vector<std::string> kReal = {"real", "real", "real"};
  fs::path data_;
  Lines qcuInv_, qcuDat_, qcaInv_, qcaDat_;
};

TEST_F(RealGhcn3, CountrySearch) {
  RequestTexts t;
  t.name = "Texas";
  t.countryCode = "425";
  RecordingLog log;
  ASSERT_FALSE(Run(SearchMode::Country, t, kReal, log).refused);
  Check(
      "Texas", {"SEARCH CRITERIA", "Country Code = 425", " "},
      [](const std::string& line) { return line.starts_with("425"); }, log.lines);
  EXPECT_EQ(log.lines.end()[-2], "No more adjusted mean temperature data found for Country 425");
  EXPECT_EQ(FileNames(dir()).size(), 5u);  // and the set's record

  // The same string typed for TMAX as well: its records are not maximum temperatures.
  EXPECT_EQ(FailureMessage<Failure>([&] { Run(SearchMode::Country, t, kReal, log, {}); }),
            "\"real.qcu.dat\" holds TAVG records where TMAX is expected (line 1)");
  EXPECT_EQ(log.lines.back(), "Searching maximum temperature data ...");
}

TEST_F(RealGhcn3, StationSearchWithLeadingZeros) {
  RequestTexts t;
  t.name = "Albany";
  t.countryCode = "425";
  t.stationCode = "00410120";
  RecordingLog log;
  ASSERT_FALSE(Run(SearchMode::Station, t, kReal, log).refused);
  Check(
      "Albany", {"SEARCH CRITERIA", "Station ID = 00410120", " "},
      [](const std::string& line) { return line.starts_with("42500410120"); }, log.lines);
  EXPECT_TRUE(
      ReadBytes(dir() / "Albany_v3.tavg.dat").starts_with("425  410120  32.7294  -99.3017"));
}

TEST_F(RealGhcn3, BoxSearch) {
  RequestTexts t = BoxTexts("South", "36.5", "25", "-93.5", "-107");
  RecordingLog log;
  ASSERT_FALSE(Run(SearchMode::Box, t, kReal, log).refused);
  Check(
      "South",
      {"SEARCH CRITERIA", "Maximum latitude =  36.5000", "Minimum latitude =  25.0000",
       "Maximum longitude =  -93.5000", "Minimum longitude = -107.0000", " "},
      [](const std::string& line) {
        const double lat = Column(line, 13, 8), lon = Column(line, 22, 9);
        return lat >= 25 && lat <= 36.5 && lon >= -107 && lon <= -93.5;
      },
      log.lines);
}

TEST_F(RealGhcn3, WholeTminInventoryScannedByABoxSearch) {
  // The whole TMIN inventory as the unadjusted edition of a string whose data file is empty;
  // its adjusted edition is empty too.
  const fs::path source = RealDataDir() / "ghcn3/ghcnm.tmin.v3.3.0.20161112.qcu.inv";
  fs::copy_file(source, data_ / "tmin.qcu.inv");
  WriteBytes(data_ / "tmin.qcu.dat", "");
  WriteBytes(data_ / "tmin.qca.inv", "");
  WriteBytes(data_ / "tmin.qca.dat", "");
  const Lines inventory = ReadLines(source);

  RequestTexts t = BoxTexts("World", "90", "-90", "180", "-180");
  t.includeElevation = true;
  t.maxElev = "9000";
  t.minElev = "-999.5";  // takes in the stations whose elevation is missing (-999.0)
  RecordingLog log;
  ASSERT_FALSE(
      Run(SearchMode::Box, t, {"real", "real", "tmin"}, log, {"tmin", "tmin.adj"}).refused);

  const Lines header = {"SEARCH CRITERIA",
                        "Maximum latitude =  90.0000",
                        "Minimum latitude = -90.0000",
                        "Maximum longitude =  180.0000",
                        "Minimum longitude = -180.0000",
                        "Maximum elevation = 9000.0",
                        "Minimum elevation = -999.5",
                        " "};
  const Lines empty;
  PassModel m =
      Model(header, inventory, [](const std::string&) { return true; }, 107, {{&empty, 115}});
  EXPECT_EQ(m.stations.size(), inventory.size());
  EXPECT_EQ(ReadBytes(dir() / "World_v3.tmin.inv"), m.inventory);
  EXPECT_EQ(ReadBytes(dir() / "World_v3.tmin.dat"), m.files[0]);
  EXPECT_EQ(ReadBytes(dir() / "World_v3.tmin.adj.inv"), JoinLines(header));
  EXPECT_EQ(ReadBytes(dir() / "World_v3.tmin.adj.dat"), "");
  EXPECT_EQ(log.lines.end()[-2], "No more adjusted minimum temperature data fit search criteria");
  // Three leading zeros become three blanks, e.g. 42500011084.
  EXPECT_TRUE(m.inventory.find("\r\n425   11084 ") != std::string::npos);
}

TEST_F(RealGhcn3, V4InventoryEndsTheRunWithTheIntegerMessageAndChangesNothing) {
  fs::copy_file(RealDataDir() / "ghcn4/ghcnm.tavg.v4.0.1.20200118.qcu.inv", data_ / "v4.qcu.inv");
  WriteBytes(data_ / "v4.qcu.dat", "");
  WriteBytes(data_ / "v4.qca.inv", "");
  WriteBytes(data_ / "v4.qca.dat", "");

  RequestTexts t;
  t.name = "Texas";
  t.countryCode = "425";
  RecordingLog log;
  ASSERT_FALSE(
      Run(SearchMode::Country, t, {"real", "real", "v4"}, log, {"tavg", "tavg.adj"}).refused);
  Check(
      "Texas", {"SEARCH CRITERIA", "Country Code = 425", " "},
      [](const std::string& line) { return line.starts_with("425"); }, log.lines);
  std::vector<std::string> before;
  for (const std::string& name : FileNames(dir()))
    before.push_back(name + "\n" + ReadBytes(dir() / name));

  // The same search with the minimum temperature passes, whose inventory is GHCN4's.
  log.lines.clear();
  EXPECT_EQ(FailureMessage<ConversionFailure>([&] {
              Run(SearchMode::Country, t, {"real", "real", "v4"}, log,
                  {"tavg", "tavg.adj", "tmin", "tmin.adj"});
            }),
            "\"ACW\" is an invalid integer");
  EXPECT_EQ(log.lines.back(), "Searching minimum temperature data ...");
  std::vector<std::string> after;
  for (const std::string& name : FileNames(dir()))
    after.push_back(name + "\n" + ReadBytes(dir() / name));
  EXPECT_EQ(after, before);  // the set of the search before, exactly
}

// ---- GHCN4 ----

// NOAA's whole v4 TAVG inventory as the unadjusted edition and every third station of it as
// the adjusted one, with data lines (of 115 columns and more) the test writes for them.
class RealGhcn4 : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    data_ = dir() / "ghcn4";
    fs::create_directories(data_);
    const fs::path source = RealDataDir() / "ghcn4/ghcnm.tavg.v4.0.1.20200118.qcu.inv";
    qcuInv_ = ReadLines(source);
    qcfInv_ = Every(qcuInv_, 3);
    for (std::size_t i = 0; i < qcuInv_.size(); i += 2) {
      qcuDat_.push_back(V3Data(Key(qcuInv_[i]), "1990", static_cast<int>(i % 3000)) + "EXTRA");
      qcuDat_.push_back(V3Data(Key(qcuInv_[i]), "1991", static_cast<int>(i % 3000), true));
    }
    for (const std::string& line : qcfInv_)
      qcfDat_.push_back(V3Data(Key(line), "2000", 7));
    fs::copy_file(source, data_ / "real.qcu.inv");
    WriteBytes(data_ / "real.qcu.dat", JoinLines(qcuDat_, "\n"));
    WriteBytes(data_ / "real.qcf.inv", JoinLines(qcfInv_, "\n"));
    WriteBytes(data_ / "real.qcf.dat", JoinLines(qcfDat_, "\n"));
  }

  void RunAndCheck(SearchMode mode, const RequestTexts& texts, const Lines& header,
                   const Selects& selects) {
    RecordingLog log;
    ASSERT_FALSE(
        RunTyped(ghcn4::Ghcn4(), mode, texts, EnvFor(data_, dir(), {"real"}), log).refused);
    // The real lines are in the layout the outputs write: whole lines come back.
    ExpectAsModelled(dir(), texts.name,
                     {{"Searching mean temperature data ...",
                       "_v4.tavg.inv",
                       &qcuInv_,
                       1000,
                       {{"_v4.tavg.dat", &qcuDat_, 115}}},
                      {"Searching adjusted mean temperature data ...",
                       "_v4.tavg.adj.inv",
                       &qcfInv_,
                       1000,
                       {{"_v4.tavg.adj.dat", &qcfDat_, 115}}}},
                     header, selects, log.lines, true);
  }

  fs::path data_;
  Lines qcuInv_, qcfInv_, qcuDat_, qcfDat_;
};

TEST_F(RealGhcn4, CountrySearch) {
  RunAndCheck(SearchMode::Country, CountryTexts("Swiss", "sz"),
              {"SEARCH CRITERIA", "Country Code = SZ", " "},
              [](const std::string& line) { return line.starts_with("SZ"); });
}

TEST_F(RealGhcn4, StationSearch) {
  const std::string id = Key(qcuInv_[3 * 1000]);  // in both editions
  RunAndCheck(SearchMode::Station, StationTexts("One", " ", id),
              {"SEARCH CRITERIA", "Station ID = " + id, " "},
              [&id](const std::string& line) { return Key(line) == id; });
}

TEST_F(RealGhcn4, BoxSearch) {
  RequestTexts t = BoxTexts("Alps", "48", "45.5", "11", "5.5");
  t.includeElevation = true;
  t.maxElev = "1500";
  t.minElev = "200";
  RunAndCheck(SearchMode::Box, t,
              {"SEARCH CRITERIA", "Maximum latitude =  48.0000", "Minimum latitude =  45.5000",
               "Maximum longitude =   11.0000", "Minimum longitude =    5.5000",
               "Maximum elevation = 1500.0", "Minimum elevation =  200.0", " "},
              [](const std::string& line) {
                const double lat = Column(line, 13, 8), lon = Column(line, 22, 9);
                const double elev = Column(line, 32, 6);
                return lat >= 45.5 && lat <= 48 && lon >= 5.5 && lon <= 11 && elev >= 200 &&
                       elev <= 1500;
              });
}

// ---- GHCN4 precipitation (GMP4) ----

// NOAA's station files of 50 stations, as published, with an inventory derived from them (see
// PROVENANCE.md): read where they lie.
class RealGmp4 : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    data_ = RealDataDir() / "ghcn4p";
    inventory_ = ReadLines(data_ / "ghcn-m_v4_prcp_inventory.txt");
    for (const std::string& line : inventory_)
      for (const std::string& record : ReadLines(data_ / (Key(line) + ".csv")))
        records_.push_back(record);
  }

  // Runs the search with its tables and checks every output against the files; `distanceKm`,
  // where the search is near a point, gives the station tables' last column.
  void RunAndCheck(SearchMode mode, const RequestTexts& texts, const Lines& header,
                   const Selects& selects,
                   const std::function<double(const std::string&)>& distanceKm = {}) {
    RecordingLog log;
    SearchEnvironment env = EnvFor(dir() / "no temperature here", dir(), {""});
    env.directories = {data_.string()};
    env.elements = {"prcp"};
    env.tables = true;
    ASSERT_FALSE(RunTyped(ghcn4::Ghcn4(), mode, texts, env, log).refused);
    // Each station line its inventory line, each record its file's line, as read.
    ExpectAsModelled(dir(), texts.name,
                     {{"Searching precipitation data ...",
                       "_v4.prcp.inv",
                       &inventory_,
                       95,
                       {{"_v4.prcp.dat", &records_, 109}}}},
                     header, selects, log.lines, true);
    ExpectTables(texts.name, selects, distanceKm);
  }

  // The tables, worked out from the files' columns: a row per line of each station's file (the
  // months absent in the file absent from the table), a row per station.
  void ExpectTables(const std::string& name, const Selects& selects,
                    const std::function<double(const std::string&)>& distanceKm) {
    const auto trimmed = [](const std::string& line, std::size_t from, std::size_t width) {
      return std::string(Trimmed(line.substr(from - 1, width)));
    };
    Lines rows = {
        "station,element,year,month,value,units,trace,mflag,qcflag,sflag,source_index,"
        "latitude,longitude,elevation_m"};
    Lines stations = {
        std::string("station,name,latitude,longitude,elevation_m,state,wmo_id,first_year,"
                    "last_year,data_first_year,data_last_year,years_with_data,months_with_data") +
        (distanceKm ? ",distance_km" : "")};
    for (const std::string& station : inventory_) {
      if (!selects(station)) continue;
      const std::string wmo = trimmed(station, 81, 5), elevation = trimmed(station, 32, 6);
      stations.push_back(Key(station) + ",\"" + trimmed(station, 42, 38) + "\"," +
                         trimmed(station, 13, 8) + "," + trimmed(station, 22, 9) + "," +
                         (elevation == "-999.9" ? "" : elevation) + "," + trimmed(station, 39, 2) +
                         "," + (wmo == "99999" ? "" : wmo) + "," + trimmed(station, 87, 4) + "," +
                         trimmed(station, 92, 4));
      // Every line is a month present.
      const Lines lines = ReadLines(data_ / (Key(station) + ".csv"));
      std::set<std::string> years;
      for (const std::string& line : lines)
        years.insert(line.substr(83, 4));
      stations.back() += years.empty() ? ",,,0,0"
                                       : "," + *years.begin() + "," + *years.rbegin() + "," +
                                             std::to_string(years.size()) + "," +
                                             std::to_string(lines.size());
      if (distanceKm) {
        char km[32];
        std::snprintf(km, sizeof km, ",%.1f", distanceKm(station));
        stations.back() += km;
      }
      for (const std::string& line : lines) {
        const int value = std::stoi(line.substr(90, 6));
        const bool trace = value == -1;
        const std::string mm =
            trace ? "0.0" : std::to_string(value / 10) + "." + std::to_string(value % 10);
        const std::string lineElevation = trimmed(line, 75, 8);
        rows.push_back(
            Key(line) + ",prcp," + line.substr(83, 4) + "," +
            std::to_string(std::stoi(line.substr(87, 2))) + "," + mm + ",mm," + (trace ? "T" : "") +
            "," + trimmed(line, 98, 1) + "," + trimmed(line, 100, 1) + "," + trimmed(line, 102, 1) +
            "," + trimmed(line, 104, 6) + "," + trimmed(line, 54, 9) + "," + trimmed(line, 64, 10) +
            "," + (lineElevation == "-999.9" ? "" : lineElevation));
      }
    }
    EXPECT_EQ(ReadBytes(dir() / (name + "_v4.prcp.csv")), JoinLines(rows, "\n"));
    EXPECT_EQ(ReadBytes(dir() / (name + "_v4.prcp.stations.csv")), JoinLines(stations, "\n"));
  }

  fs::path data_;
  Lines inventory_, records_;
};

TEST_F(RealGmp4, CountrySearch) {
  RunAndCheck(SearchMode::Country, CountryTexts("Emirates", "ae"),
              {"SEARCH CRITERIA", "Country Code = AE", " "},
              [](const std::string& line) { return line.starts_with("AE"); });
}

TEST_F(RealGmp4, StationSearchOfOneWhoseNameAndPositionChange) {
  RunAndCheck(SearchMode::Station, StationTexts("Sharjah", " ", "ae000041196"),
              {"SEARCH CRITERIA", "Station ID = AE000041196", " "},
              [](const std::string& line) { return Key(line) == "AE000041196"; });
}

TEST_F(RealGmp4, BoxWithElevationOverNamesHoldingCommas) {
  RequestTexts t = BoxTexts("Caucasus", "42", "38", "48", "44");
  t.includeElevation = true;
  t.maxElev = "1000";
  t.minElev = "100";
  RunAndCheck(SearchMode::Box, t,
              {"SEARCH CRITERIA", "Maximum latitude =  42.0000", "Minimum latitude =  38.0000",
               "Maximum longitude =   48.0000", "Minimum longitude =   44.0000",
               "Maximum elevation = 1000.0", "Minimum elevation =  100.0", " "},
              [](const std::string& line) {
                const double lat = Column(line, 13, 8), lon = Column(line, 22, 9);
                const double elev = Column(line, 32, 6);
                return lat >= 38 && lat <= 42 && lon >= 44 && lon <= 48 && elev >= 100 &&
                       elev <= 1000;
              });
}

TEST_F(RealGmp4, ListOfTheLongestAndShortestRecordsAndUnknownElevations) {
  const std::vector<std::string> ids = {"AG000060390", "ASN00009201", "ACXLP312524",
                                        "ALMLP013622", "AFMLP040942", "AGM00060560"};
  std::string list = "# the longest and shortest records, elevations -999.9, a value flagged R\n";
  for (const std::string& id : ids)
    list += id + ",\n";
  WriteBytes(dir() / "chosen.txt", list);
  RequestTexts t;
  t.name = "Chosen";
  t.listFile = (dir() / "chosen.txt").string();
  RunAndCheck(
      SearchMode::List, t,
      {"SEARCH CRITERIA", "Station list = " + t.listFile, "Stations listed = 6", " "},
      [&ids](const std::string& line) { return std::ranges::find(ids, Key(line)) != ids.end(); });
}

TEST_F(RealGmp4, NearAPointInAmericanSamoa) {
  // Pago Pago: within 10 km of it, by the haversine formula on 6371 km.
  const auto distance = [](const std::string& line) {
    const double rad = 3.14159265358979323846 / 180;
    const double p1 = -14.3306 * rad, p2 = Column(line, 13, 8) * rad;
    const double dp = p2 - p1, dl = (Column(line, 22, 9) + 170.7136) * rad;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * 6371.0 * std::asin(std::sqrt(h));
  };
  RequestTexts t;
  t.name = "Tutuila";
  t.latitude = "-14.3306";
  t.longitude = "-170.7136";
  t.radiusKm = "10";
  RunAndCheck(
      SearchMode::Near, t,
      {"SEARCH CRITERIA", "Latitude = -14.3306", "Longitude = -170.7136", "Radius = 10.0 km", " "},
      [&distance](const std::string& line) { return distance(line) <= 10; }, distance);
}

}  // namespace
}  // namespace varnel
