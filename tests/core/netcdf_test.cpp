// The netCDF files of --netcdf, read back by Debian's xarray as researchers read them and
// checked against the CSV tables of the same search: values, flags, times, station IDs and
// unknown elevations, for every data output of every version.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <hdf5.h>

#include "core/outputs/hdf5gather.h"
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

// A GHCN2 record whose duplicate byte is no digit (a damaged file) has no place among the
// duplicates: the netCDF file leaves it out, as it leaves out a year that does not read, and the
// search writes every file, the CSV table keeping the record with its byte quoted.
class Ghcn2Netcdf : public VersionSearchTest {
 protected:
  Ghcn2Netcdf() : VersionSearchTest(ghcn2::Ghcn2(), "N", "ghcn2") {
    tables_ = true;
    netcdf_ = true;
    elements_ = {"temp"};
  }
};

TEST_F(Ghcn2Netcdf, ARecordWhoseDuplicateIsNoDigitIsLeftOut) {
  if (Output(kPython + " -c 'import xarray, netCDF4, pandas' 2>/dev/null").second != 0) {
    GTEST_SKIP() << kPython << " cannot import xarray and netCDF4: install python3-xarray and "
                 << "python3-netcdf4 (scripts/deps.sh)";
  }
  const std::string t = "40371108000";
  std::string damaged = V2Data(t, "1996", 30);
  damaged[11] = '"';
  std::string dup1 = V2Data(t, "1995", 40);
  dup1[11] = '1';
  WriteGhcn2(data_, {{"v2.temperature.inv", {V2Inv(t, "VANCOUVER", "49.18", "-123.17", "3")}},
                     {"v2.mean", {V2Data(t, "1995", 10), damaged, dup1}}});
  ASSERT_FALSE(Run(SearchMode::Country, Country("403")).refused);
  EXPECT_NE(Out("_v2.temp.csv").find("\n" + t + ",\"\"\"\",temp,1996,1,3.0,degC,\n"),
            std::string::npos);
  const auto [out, status] =
      Output(kPython + " '" + (SourceDir() / "tests/python/netcdf_matches_csv.py").string() +
             "' '" + (out_ / "N_v2.temp.nc").string() + "' '" + (out_ / "N_v2.temp.csv").string() +
             "' '" + (out_ / "N_v2.temp.stations.csv").string() + "' 2>&1");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(std::atoi(out.c_str()), 24) << out;  // the months of duplicates 0 and 1 of 1995
}

// A file of two chunked variables, their chunks written as they are in turns (sizes on either
// side of the small blocks HDF5 gathers its small chunks in), one read back as written, through
// `access`.
void WriteChunkedFile(const fs::path& path, hid_t access) {
  constexpr hsize_t kStations = 1500, kTimes = 64;
  const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
  ASSERT_GE(file, 0);
  const hsize_t dims[2] = {kStations, kTimes}, chunk[2] = {1, kTimes};
  const hid_t space = H5Screate_simple(2, dims, nullptr);
  const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
  H5Pset_chunk(create, 2, chunk);
  H5Pset_deflate(create, 1);
  // Without the times HDF5 keeps of each dataset by default (as netCDF-4 leaves them out): two
  // files written across a second's turn would differ in them.
  H5Pset_obj_track_times(create, false);
  hid_t sets[2];
  for (int v = 0; v < 2; ++v) {
    sets[v] = H5Dcreate2(file, v == 0 ? "values" : "flags", H5T_NATIVE_UCHAR, space, H5P_DEFAULT,
                         create, H5P_DEFAULT);
    ASSERT_GE(sets[v], 0);
  }
  std::mt19937 random(7);
  std::vector<unsigned char> bytes, values;
  for (hsize_t s = 0; s < kStations; ++s) {
    for (int v = 0; v < 2; ++v) {
      bytes.resize(v == 0 ? 1500 + random() % 4000 : 20 + random() % 600);
      for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
      if (v == 0) values = bytes;
      const hsize_t offset[2] = {s, 0};
      ASSERT_GE(H5Dwrite_chunk(sets[v], H5P_DEFAULT, 0, offset, bytes.size(), bytes.data()), 0);
    }
    if (s == kStations / 2) {  // the chunk just written
      const hsize_t offset[2] = {s, 0};
      std::vector<unsigned char> back(values.size());
      std::uint32_t filters = 0;
      ASSERT_GE(H5Dread_chunk(sets[0], H5P_DEFAULT, offset, &filters, back.data()), 0);
      EXPECT_TRUE(back == values);
    }
  }
  for (const hid_t set : sets)
    H5Dclose(set);
  H5Pclose(create);
  H5Sclose(space);
  ASSERT_GE(H5Fclose(file), 0);
}

// The netCDF files' chunks are written through a driver that gathers HDF5's writes: the file
// holds the bytes HDF5's own driver writes.
TEST_F(TempDirTest, GatheredWritesMakeTheFileHdf5sOwnDriverMakes) {
  WriteChunkedFile(dir() / "sec2.h5", H5P_DEFAULT);
  const hid_t access = GatheringFileAccess();
  ASSERT_GE(access, 0);
  WriteChunkedFile(dir() / "gathered.h5", access);
  H5Pclose(access);
  const std::string own = ReadBytes(dir() / "sec2.h5");
  EXPECT_GT(own.size(), std::size_t{1} << 20);
  EXPECT_TRUE(ReadBytes(dir() / "gathered.h5") == own);
}

}  // namespace
}  // namespace varnel
