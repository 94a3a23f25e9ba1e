#pragma once
// Helpers shared by the tests: a fresh directory per test, files as bytes, real data.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/geo/polygon.h"

namespace varnel::testing {

// Gives the test a new empty directory of its own, removed afterwards. Tests name their files
// under it and give their searches it as the output directory: none changes the process's
// current directory, which all tests share.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// A set's record with what tells two runs of one search apart blanked: its times, and the folders
// it ran in and wrote to.
std::string Comparable(const std::string& record);

// Every file of a directory (hidden ones, temporary files and locks, included) as it stands:
// its bytes, permissions and modification time, by name. Two equal snapshots: nothing changed.
struct FileState {
  std::string bytes;
  std::filesystem::perms permissions;
  std::filesystem::file_time_type modified;
  bool operator==(const FileState&) const = default;
};
std::map<std::string, FileState> Snapshot(const std::filesystem::path& dir);
// Gives every file of `dir` an old modification time and `file` the mode 0600, so that a
// snapshot tells a file left alone from one written again as it was.
void Age(const std::filesystem::path& dir, const std::filesystem::path& file);

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// The lines, each ended by `end`: CR LF as the program writes them, or LF as NOAA's files have.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view end = "\r\n");

// The message of the failure of type F that `call` raises, or "(no failure)". A failure of
// another type is not caught.
template <class F>
std::string FailureMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const F& failure) {
    return failure.what();
  }
  return "(no failure)";
}

// The land a station map's figure (an SVG document the program wrote) draws, in longitudes and
// latitudes again: the paths of its "land" group read through the frame of its "map" group.
PolygonSet FigureLand(std::string_view svg);

std::filesystem::path SourceDir();
// The real NOAA lines copied into tests/data/real (see its PROVENANCE.md).
std::filesystem::path RealDataDir();

// What `command` prints on standard output, and its exit status.
inline std::pair<std::string, int> Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {out, -1};
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  return {out, ::pclose(pipe)};
}

}  // namespace varnel::testing
