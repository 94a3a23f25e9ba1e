// The paired tables: an element's unadjusted and adjusted value of each month side by side, with
// each edition's flags apart, made from the search's own data outputs.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pass.h"
#include "core/search.h"
#include "ghcn2/ghcn2.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// The fields of a CSV row, quotes taken off as RFC 4180 has them.
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// A table's rows by their station, duplicate, year and month, with the fields after them; also
// in their order.
struct Rows {
  std::vector<std::string> header;
  std::map<std::vector<std::string>, std::vector<std::string>> byMonth;
  std::vector<std::vector<std::string>> keys;
};
Rows ReadRows(const fs::path& table, bool dup) {
  Rows rows;
  const std::vector<std::string> lines = SplitLines(ReadBytes(table));
  rows.header = Fields(lines.at(0));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f = Fields(lines[i]);
    // station, [dup,] element, year, month
    std::vector<std::string> key = {f[0]};
    if (dup) key.push_back(f[1]);
    const std::size_t at = dup ? 2 : 1;
    key.insert(key.end(), {f[at + 1], f[at + 2]});
    rows.keys.push_back(key);
    EXPECT_TRUE(rows.byMonth.emplace(key, std::vector(f.begin() + at + 3, f.end())).second)
        << table << ": a month twice: " << lines[i];
  }
  return rows;
}

class PairedSampleTest : public TempDirTest,
                         public ::testing::WithParamInterface<const RegisteredVersion*> {};

// Over the sample, every version that has both editions of an element: one row per month of a
// record in either edition, holding each table's value and flags, in the tables' order of
// stations.
TEST_P(PairedSampleTest, EveryMonthOfEitherEditionWithBothValuesAndTheirFlagsApart) {
  const Version& version = GetParam()->version;
  const DatasetSettings settings = SampleSettings(*GetParam());
  SearchEnvironment env = EnvFor(settings.directory, dir(), settings.datasetStrings);
  env.tables = true;
  RecordingLog log;
  RunSearch(
      version,
      ReadRequest(version, SearchMode::Box, BoxTexts("W", "90", "-90", "180", "-180"), env.locale),
      env, log);
  const bool dup = version.table.duplicateColumn != 0;
  int pairs = 0;
  for (const Pass& pass : version.PassesFor(SearchMode::Box, settings.datasetStrings)) {
    for (const MergeFile& adjusted : pass.files) {
      if (adjusted.unadjusted.empty()) continue;
      ++pairs;
      SCOPED_TRACE(adjusted.unadjusted);
      const Rows u = ReadRows(
          dir() / ("W" + std::string(version.outputStem) + "." + adjusted.unadjusted + ".csv"),
          dup);
      const Rows a = ReadRows(dir() / ("W" + DataTableSuffix(version, adjusted)), dup);
      const Rows paired = ReadRows(dir() / ("W" + PairedTableSuffix(version, adjusted)), dup);
      // value, units, then the flags or trace of the data tables.
      const std::size_t flags = u.header.size() - (dup ? 7 : 6);
      std::map<std::vector<std::string>, std::vector<std::string>> expected;
      for (const auto* edition : {&u, &a}) {
        for (const auto& [key, fields] : edition->byMonth) {
          auto [row, added] = expected.try_emplace(
              key, std::vector<std::string>(3 + 2 * flags));  // unadjusted, adjusted, units
          const std::size_t which = edition == &u ? 0 : 1;
          row->second[which] = fields[0];
          row->second[2] = fields[1];
          for (std::size_t f = 0; f < flags; ++f)
            row->second[3 + which * flags + f] = fields[2 + f];
        }
      }
      EXPECT_EQ(paired.byMonth, expected);
      EXPECT_GT(paired.byMonth.size(), u.byMonth.size() / 2);
      // The stations in the tables' order, each once in a run of rows.
      std::vector<std::string> order;
      for (const auto* edition : {&u, &a})
        for (const auto& key : edition->keys)
          if (std::ranges::find(order, key[0]) == order.end()) order.push_back(key[0]);
      std::ranges::sort(order);
      std::vector<std::string> stations;
      for (const auto& key : paired.keys)
        if (stations.empty() || stations.back() != key[0]) stations.push_back(key[0]);
      EXPECT_EQ(stations, order);
      EXPECT_EQ(paired.header[0], "station");
      EXPECT_EQ(
          std::vector(paired.header.begin() + (dup ? 5 : 4), paired.header.begin() + (dup ? 8 : 7)),
          (std::vector<std::string>{"unadjusted", "adjusted", "units"}));
    }
  }
  // GHCN1 has no adjusted edition; the others pair every adjusted one.
  EXPECT_EQ(pairs > 0, version.name != "GHCN1");
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, PairedSampleTest, ::testing::ValuesIn(RegisteredVersions()),
                         VersionName);

// GHCN2's rows pair on station, duplicate, year and month: a duplicate or a year in one edition
// only has that edition's value alone, a trace is said in its edition's column.
class Ghcn2Paired : public VersionSearchTest {
 protected:
  Ghcn2Paired() : VersionSearchTest(ghcn2::Ghcn2(), "P", "ghcn2") { tables_ = true; }

  static constexpr const char* kHeader =
      "station,dup,element,year,month,unadjusted,adjusted,units,unadjusted_trace,adjusted_trace";
  // A value in tenths as the table writes it.
  static std::string Tenths(int value) {
    return std::to_string(value / 10) + "." + std::to_string(value % 10);
  }
};

TEST_F(Ghcn2Paired, DuplicatesAndYearsPairOnlyWithTheirOwn) {
  const std::string t = "40371108000";
  const std::string inv = V2Inv(t, "VANCOUVER", "49.18", "-123.17", "3");
  std::string adjusted1996 = V2Data(t, "1996", 20);
  adjusted1996.replace(16, 5, "-8888");  // January a trace
  // Unadjusted: duplicates 0 and 1 of 1995; adjusted: duplicate 0 of 1996, then of 1995.
  std::string dup1 = V2Data(t, "1995", 40);
  dup1[11] = '1';
  WriteGhcn2(data_, {{"v2.prcp.inv", {inv}},
                     {"v2.prcp.adj.inv", {inv}},
                     {"v2.prcp", {V2Data(t, "1995", 10), dup1}},
                     {"v2.prcp_adj", {adjusted1996, V2Data(t, "1995", 12)}}});
  ASSERT_FALSE(Run(SearchMode::Country, Country("403")).refused);
  std::vector<std::string> rows = {kHeader};
  for (int m = 0; m < 12; ++m)
    rows.push_back(t + ",0,prcp,1995," + std::to_string(m + 1) + "," + Tenths(10 + m) + "," +
                   Tenths(12 + m) + ",mm,,");
  for (int m = 0; m < 12; ++m)
    rows.push_back(t + ",0,prcp,1996," + std::to_string(m + 1) + ",," +
                   (m == 0 ? std::string("0.0") : Tenths(20 + m)) + ",mm,," + (m == 0 ? "T" : ""));
  for (int m = 0; m < 12; ++m)
    rows.push_back(t + ",1,prcp,1995," + std::to_string(m + 1) + "," + Tenths(40 + m) + ",,mm,,");
  EXPECT_EQ(Out("_v2.prcp.paired.csv"), JoinLines(rows, "\n"));
}

// Records whose years do not read (a damaged file) are of no known year: they pair with nothing,
// each edition's in rows of its own, before the station's years.
TEST_F(Ghcn2Paired, RecordsWhoseYearsDoNotReadPairWithNothing) {
  const std::string t = "40371108000";
  const std::string inv = V2Inv(t, "VANCOUVER", "49.18", "-123.17", "3");
  WriteGhcn2(data_, {{"v2.prcp.inv", {inv}},
                     {"v2.prcp.adj.inv", {inv}},
                     {"v2.prcp", {V2Data(t, "1995", 10), V2Data(t, "19x5", 50)}},
                     {"v2.prcp_adj", {V2Data(t, "19y6", 60), V2Data(t, "1995", 12)}}});
  ASSERT_FALSE(Run(SearchMode::Country, Country("403")).refused);
  std::vector<std::string> rows = {kHeader};
  for (int m = 0; m < 12; ++m)
    rows.push_back(t + ",0,prcp,," + std::to_string(m + 1) + "," + Tenths(50 + m) + ",,mm,,");
  for (int m = 0; m < 12; ++m)
    rows.push_back(t + ",0,prcp,," + std::to_string(m + 1) + ",," + Tenths(60 + m) + ",mm,,");
  for (int m = 0; m < 12; ++m)
    rows.push_back(t + ",0,prcp,1995," + std::to_string(m + 1) + "," + Tenths(10 + m) + "," +
                   Tenths(12 + m) + ",mm,,");
  EXPECT_EQ(Out("_v2.prcp.paired.csv"), JoinLines(rows, "\n"));
}

}  // namespace
}  // namespace varnel
