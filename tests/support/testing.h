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
// ../shared/data/real from the project's root; empty when absent.
std::filesystem::path RealDataDir();

#define VARNEL_REQUIRE_REAL_DATA(sub)                                                         \
  do {                                                                                        \
    if (::varnel::testing::RealDataDir().empty() ||                                           \
        !std::filesystem::exists(::varnel::testing::RealDataDir() / (sub)))                   \
      GTEST_SKIP() << "real GHCN files not found under ../shared/data/real/" << (sub)         \
                   << " (a fresh clone has none; CI has them)";                               \
  } while (0)

}  // namespace varnel::testing
