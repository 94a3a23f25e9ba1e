#pragma once
// Tests that run once per registered version take their parameters from here, and the
// settings that point at a version's bundled sample.
#include <algorithm>
#include <filesystem>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/settingsfile.h"
#include "support/testing.h"
#include "versions/registry.h"

namespace varnel::testing {

inline std::vector<const RegisteredVersion*> RegisteredVersions() {
  std::vector<const RegisteredVersion*> rows;
  for (const RegisteredVersion& row : Registry())
    rows.push_back(&row);
  return rows;
}

// The rows registered after the version named: tests written for the versions up to it add
// these rows' share of what they expect.
inline std::vector<const RegisteredVersion*> RowsAfter(std::string_view version) {
  std::vector<const RegisteredVersion*> rows = RegisteredVersions();
  const auto named = std::ranges::find(rows, version, [](auto* row) { return row->version.name; });
  if (named == rows.end()) ADD_FAILURE() << version << " is not registered";
  return {named == rows.end() ? rows.end() : named + 1, rows.end()};
}

// The settings of the version's bundled sample, its directories absolute.
inline DatasetSettings SampleSettings(const RegisteredVersion& row) {
  const std::string sample = (SourceDir() / "sample").string();
  DatasetSettings settings = ReadDatasetSettings(sample, row.settings());
  settings.directory = DatasetDirectoryIn(sample, settings.directory);
  for (std::string& directory : settings.directories)
    directory = DatasetDirectoryIn(sample, directory);
  return settings;
}

// Writes into `dir` the settings file of every registered version, naming its bundled sample:
// searches from there read the samples.
inline void WriteSampleSettings(const std::filesystem::path& dir) {
  for (const RegisteredVersion& row : Registry())
    WriteDatasetSettings(dir.string(), row.settings(), SampleSettings(row));
}

// The rows of `table` whose `version` is the version's name. A table without one fails the test
// that asked: a version added to the registry is not passed over without a word.
template <class Table>
auto RowsFor(const Table& table, std::string_view version) {
  std::vector<const std::ranges::range_value_t<Table>*> rows;
  for (const auto& row : table)
    if (row.version == version) rows.push_back(&row);
  if (rows.empty()) ADD_FAILURE() << "no row for " << version << " in this test's table";
  return rows;
}

// Names each instance after its version: EveryVersion/RequestTest.X/GHCN2.
inline std::string VersionName(const ::testing::TestParamInfo<const RegisteredVersion*>& param) {
  return std::string(param.param->version.name);
}

}  // namespace varnel::testing
