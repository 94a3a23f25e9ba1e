#pragma once
// Helpers shared by the tests: a fresh working directory per test, files as bytes, real data.
#include <filesystem>
#include <string>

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

// Joins lines with CR LF, each line ended.
std::string CrLf(std::initializer_list<std::string> lines);

std::filesystem::path SourceDir();
// The real NOAA lines copied into tests/data/real (see its PROVENANCE.md).
std::filesystem::path RealDataDir();

}  // namespace varnel::testing
