#pragma once
// Helpers shared by the tests: a fresh working directory per test, files as bytes, real data.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnel::testing {

// Runs the test inside a new empty directory (outputs land in the current directory) and
// returns to the previous one afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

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

std::filesystem::path SourceDir();
// The real NOAA lines copied into tests/data/real (see its PROVENANCE.md).
std::filesystem::path RealDataDir();

}  // namespace varnel::testing
