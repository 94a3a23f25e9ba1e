// The netCDF files of --netcdf, read back by Debian's xarray as researchers read them and
// checked against the CSV tables of the same search: values, flags, times, station IDs and
// unknown elevations, for every data output of every version.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/pass.h"
#include "core/search.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// Debian's python, where python3-xarray and python3-netcdf4 put their modules (a python3 earlier
// on PATH may lack them).
const std::string kPython = "/usr/bin/python3";

class NetcdfTest : public TempDirTest,
                   public ::testing::WithParamInterface<const RegisteredVersion*> {};

TEST_P(NetcdfTest, XarrayReadsWhatTheTablesHold) {
  if (Output(kPython + " -c 'import xarray, netCDF4, pandas' 2>/dev/null").second != 0) {
    GTEST_SKIP() << kPython << " cannot import xarray and netCDF4: install python3-xarray and "
                 << "python3-netcdf4 (scripts/deps.sh)";
  }
  const Version& version = GetParam()->version;
  const DatasetSettings settings = SampleSettings(*GetParam());
  SearchEnvironment env = EnvFor(settings, dir());
  env.tables = true;
  env.netcdf = true;
  RecordingLog log;
  const SearchSummary summary = RunSearch(
      version,
      ReadRequest(version, SearchMode::Box, BoxTexts("W", "90", "-90", "180", "-180"), env.locale),
      env, log);
  int files = 0;
  for (const Pass& pass : version.PassesFor(SearchMode::Box, settings.datasetStrings)) {
    for (const MergeFile& file : pass.files) {
      if (!file.measure) continue;
      ++files;
      const fs::path nc = dir() / ("W" + NetcdfSuffix(version, file));
      ASSERT_TRUE(fs::exists(nc)) << nc;
      const auto [out, status] = Output(
          kPython + " '" + (SourceDir() / "tests/python/netcdf_matches_csv.py").string() + "' '" +
          nc.string() + "' '" + (dir() / ("W" + DataTableSuffix(version, file))).string() + "' '" +
          (dir() / ("W" + StationTableSuffix(version, pass))).string() + "' 2>&1");
      EXPECT_EQ(status, 0) << nc << ":\n" << out;
      EXPECT_GT(std::atoi(out.c_str()), 0) << nc << ": no row checked";
    }
  }
  EXPECT_GT(files, 0);
  // Every file is one of the set, named in its record.
  const std::string record = ReadBytes(dir() / ("W" + RecordSuffix(version)));
  for (const std::string& name : FileNames(dir())) {
    if (name.ends_with(".nc")) {
      EXPECT_NE(record.find("\"" + name + "\""), std::string::npos) << name;
    }
  }
  EXPECT_GT(summary.files, files);
  // The command that repeats the search asks for them too.
  EXPECT_NE(record.find("\"--csv\",\n      \"--netcdf\""), std::string::npos) << record;
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, NetcdfTest, ::testing::ValuesIn(RegisteredVersions()),
                         VersionName);

}  // namespace
}  // namespace varnel
