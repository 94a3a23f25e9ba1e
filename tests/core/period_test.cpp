// A period cut: --trim copies only the records of the years from --from to --to, in every output
// and table of every version, and still chooses every station the search chooses.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pass.h"
#include "core/record.h"
#include "core/search.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

class PeriodTest : public TempDirTest,
                   public ::testing::WithParamInterface<const RegisteredVersion*> {
 protected:
  const Version& version() const { return GetParam()->version; }

  struct Run {
    SearchSummary summary;
    RecordingLog log;
  };
  Run Search(const std::string& name, RequestTexts texts, bool tables = false) {
    const DatasetSettings settings = SampleSettings(*GetParam());
    SearchEnvironment env = EnvFor(settings, dir());
    env.tables = tables;
    texts.name = name;
    const SearchRequest request = ReadRequest(version(), SearchMode::Box, texts, env.locale);
    EXPECT_EQ(Validate(version(), request), std::nullopt);
    Run run;
    run.summary = RunSearch(version(), request, env, run.log);
    return run;
  }

  std::vector<Pass> Passes() const {
    return version().PassesFor(SearchMode::Box, SampleSettings(*GetParam()).datasetStrings);
  }

  // The station lines of a pass's inventory output: its lines after the header's blank line.
  std::vector<std::string> StationLines(const std::string& name, const Pass& pass) const {
    std::vector<std::string> lines =
        SplitLines(ReadBytes(dir() / (name + pass.inventoryOutputSuffix)));
    lines.erase(lines.begin(), std::ranges::find(lines, " ") + 1);
    return lines;
  }

  // The year of a record of `file`: a station's own files name it first in their months.
  std::optional<int> YearOf(const MergeFile& file, const std::string& record) const {
    const std::size_t column =
        file.perStation ? file.perStation->monthColumn : version().table.yearColumn;
    const std::string text = record.substr(column - 1, 4);
    if (text.find_first_not_of(" 0123456789") != std::string::npos || IsBlank(text)) return {};
    return std::stoi(text);
  }

  // An output of `name` as the output of "Plain" with only the records of the period kept: its
  // header and station lines as they are.
  std::vector<std::string> Cut(const Pass& pass, const MergeFile& file, std::optional<int> from,
                               std::optional<int> to) const {
    const std::vector<std::string> stations = StationLines("Plain", pass);
    const std::set<std::string> stationSet(stations.begin(), stations.end());
    std::vector<std::string> kept;
    const std::vector<std::string> lines =
        SplitLines(ReadBytes(dir() / ("Plain" + file.outputSuffix)));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i < file.header.size() || stationSet.contains(lines[i])) {
        kept.push_back(lines[i]);
        continue;
      }
      const std::optional<int> year = YearOf(file, lines[i]);
      if (year && (!from || *year >= *from) && (!to || *year <= *to)) kept.push_back(lines[i]);
    }
    return kept;
  }

  // Every year of the records of the passes' principal files.
  std::vector<int> Years() const {
    std::set<int> years;
    for (const Pass& pass : Passes()) {
      const std::vector<std::string> stations = StationLines("Plain", pass);
      const std::set<std::string> stationSet(stations.begin(), stations.end());
      for (const MergeFile& file : pass.files) {
        if (!file.principal) continue;
        for (const std::string& line : SplitLines(ReadBytes(dir() / ("Plain" + file.outputSuffix))))
          if (!stationSet.contains(line))
            if (const auto year = YearOf(file, line)) years.insert(*year);
      }
    }
    return {years.begin(), years.end()};
  }
};

TEST_P(PeriodTest, OnlyThePeriodsRecordsAreCopiedAndEveryStationIsChosen) {
  const RequestTexts world = BoxTexts("", "90", "-90", "180", "-180");
  const Run plain = Search("Plain", world);
  const std::vector<int> years = Years();
  ASSERT_GE(years.size(), 3u) << "the sample should span three years";
  const struct {
    std::optional<int> from, to;
  } periods[] = {
      {years[1], years[years.size() - 2]},
      {years[1], std::nullopt},            // open-ended
      {std::nullopt, years[0]},            // open-ended the other way
      {years.back() + 100, std::nullopt},  // nothing in the period
  };
  for (const auto& [from, to] : periods) {
    SCOPED_TRACE((from ? std::to_string(*from) : "any") + " to " +
                 (to ? std::to_string(*to) : "any"));
    RequestTexts texts = world;
    if (from) texts.fromYear = std::to_string(*from);
    if (to) texts.toYear = std::to_string(*to);
    texts.trim = true;
    const Run cut = Search("Cut", texts, true);
    const std::string line = "Records from " + (from ? std::to_string(*from) : "any") + " to " +
                             (to ? std::to_string(*to) : "any");
    EXPECT_NE(std::ranges::find(cut.log.lines, line), cut.log.lines.end());
    // The record asks for the cut, and its command repeats it.
    const std::string record = ReadBytes(dir() / ("Cut" + RecordSuffix(version())));
    EXPECT_NE(record.find("\"trim\": true"), std::string::npos);
    EXPECT_NE(record.find("\"--trim\""), std::string::npos);
    // No minimum record length: every station is chosen, whatever it holds in the period.
    EXPECT_EQ(cut.summary.stations, plain.summary.stations);
    EXPECT_EQ(std::ranges::find_if(
                  cut.log.lines, [](const std::string& l) { return l.starts_with("Years with"); }),
              cut.log.lines.end());
    for (const Pass& pass : Passes()) {
      std::vector<std::string> header =
          SplitLines(ReadBytes(dir() / ("Plain" + pass.inventoryOutputSuffix)));
      header.insert(std::ranges::find(header, " "), line);
      EXPECT_EQ(SplitLines(ReadBytes(dir() / ("Cut" + pass.inventoryOutputSuffix))), header);
      for (const MergeFile& file : pass.files) {
        EXPECT_EQ(SplitLines(ReadBytes(dir() / ("Cut" + file.outputSuffix))),
                  Cut(pass, file, from, to))
            << file.outputSuffix;
        if (!file.measure) continue;
        // The tables are made of what was copied: no row outside the period.
        const std::vector<std::string> rows =
            SplitLines(ReadBytes(dir() / ("Cut" + DataTableSuffix(version(), file))));
        const std::size_t yearField = version().table.duplicateColumn ? 3 : 2;
        for (std::size_t r = 1; r < rows.size(); ++r) {
          std::string field = rows[r];
          for (std::size_t k = 0; k < yearField; ++k)
            field = field.substr(field.find(',') + 1);
          const int year = std::stoi(field.substr(0, field.find(',')));
          EXPECT_TRUE((!from || year >= *from) && (!to || year <= *to)) << rows[r];
        }
      }
    }
  }
}

// With a minimum record length the period chooses the stations as it does without the cut, and
// the cut keeps only their records of the period.
TEST_P(PeriodTest, AMinimumRecordLengthChoosesAsWithoutTheCut) {
  Search("Plain", BoxTexts("", "90", "-90", "180", "-180"));
  const std::vector<int> years = Years();
  ASSERT_GE(years.size(), 3u);
  RequestTexts texts = BoxTexts("", "90", "-90", "180", "-180");
  texts.minYears = "2";
  texts.fromYear = std::to_string(years[1]);
  texts.toYear = std::to_string(years.back());
  const Run chosen = Search("Chosen", texts);
  texts.trim = true;
  const Run cut = Search("Cut", texts);
  EXPECT_EQ(cut.summary.stations, chosen.summary.stations);
  for (const Pass& pass : Passes())
    EXPECT_EQ(StationLines("Cut", pass), StationLines("Chosen", pass)) << pass.words;
  EXPECT_NE(std::ranges::find(cut.log.lines, "Years with data >= 2 (" + texts.fromYear + " to " +
                                                 texts.toYear + ")"),
            cut.log.lines.end());
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, PeriodTest, ::testing::ValuesIn(RegisteredVersions()),
                         VersionName);

TEST(PeriodRequest, ACutNeedsAYear) {
  const Version& version = Registry().front().version;
  RequestTexts texts = BoxTexts("Cut", "90", "-90", "180", "-180");
  texts.trim = true;
  EXPECT_EQ(Validate(version, ReadRequest(version, SearchMode::Box, texts, {})),
            "To copy only the years of a period, give its first year, its last year or both.");
  texts.toYear = "1990";
  EXPECT_EQ(Validate(version, ReadRequest(version, SearchMode::Box, texts, {})), std::nullopt);
}

}  // namespace
}  // namespace varnel
