// A search never destroys, mixes or silently loses data, whatever the files and names: links
// in place of outputs, a second run of the same name, files that are not sorted or not files.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/search.h"
#include "core/searchlock.h"
#include "ghcn2/ghcn2.h"
#include "support/fixtures.h"
#include "support/testing.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// The bundled GHCN2 sample, copied for each test, searched for Canada (403).
class HardeningTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    data_ = dir() / "data";
    fs::copy(SourceDir() / "sample" / "ghcn2", data_);
  }

  SearchOutcome Run(const std::string& name = "Canada", const std::string& code = "403") {
    return RunTyped(ghcn2::Ghcn2(), SearchMode::Country, CountryTexts(name, code), EnvFor(data_),
                    log_);
  }

  // Reverses the lines of a file; returns the number of the first line whose key lies below
  // the key of the line before it.
  std::size_t Reverse(const std::string& name) {
    std::vector<std::string> lines = SplitLines(ReadBytes(data_ / name));
    std::reverse(lines.begin(), lines.end());
    WriteBytes(data_ / name, JoinLines(lines, "\n"));
    for (std::size_t i = 1; i < lines.size(); ++i)
      if (lines[i].substr(0, 11) < lines[i - 1].substr(0, 11)) return i + 1;
    return 0;
  }

  // The files a run wrote: not its lock's.
  std::vector<std::string> Written() {
    std::vector<std::string> names = FileNames(dir());
    std::erase_if(names, [](const std::string& n) { return n.starts_with("."); });
    return names;
  }

  fs::path data_;
  RecordingLog log_;
};

TEST_F(HardeningTest, OutputsLinkedToInputsReplaceTheLinksAndLeaveTheInputs) {
  ASSERT_FALSE(Run("Plain").refused);
  const std::string mean = ReadBytes(data_ / "v2.mean");
  const std::string prcp = ReadBytes(data_ / "v2.prcp");
  fs::create_symlink(data_ / "v2.mean", "Canada_v2.temp.dat");
  fs::create_hard_link(data_ / "v2.prcp", "Canada_v2.prcp.dat");

  log_.lines.clear();
  ASSERT_FALSE(Run().refused);
  EXPECT_EQ(ReadBytes(data_ / "v2.mean"), mean);
  EXPECT_EQ(ReadBytes(data_ / "v2.prcp"), prcp);
  EXPECT_FALSE(fs::is_symlink("Canada_v2.temp.dat"));
  EXPECT_EQ(ReadBytes("Canada_v2.temp.dat"), ReadBytes("Plain_v2.temp.dat"));
  EXPECT_EQ(ReadBytes("Canada_v2.prcp.dat"), ReadBytes("Plain_v2.prcp.dat"));
  EXPECT_EQ(FileNames(dir()).size(), 2u * 19u);  // no new file left behind, no lock
}

TEST_F(HardeningTest, FailingRunLeavesNoNewFileBehind) {
  fs::remove(data_ / "v2.slp");
  EXPECT_EQ(FailureMessage<IoFailure>([&] { Run(); }), "File not found");
  // The two passes before the failing one, complete; nothing else.
  EXPECT_EQ(FileNames(dir()).size(), 6u);
  for (const auto& entry : fs::directory_iterator(dir()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(HardeningTest, SecondRunOfTheSameNameEndsAtOnceAndTouchesNothing) {
  const SearchLock running("Canada");  // a run of that name under way
  EXPECT_EQ(FailureMessage<Failure>([&] { Run(); }),
            "A search named \"Canada\" is already running in this directory");
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_EQ(Written(), std::vector<std::string>{});
  // Another name runs meanwhile.
  EXPECT_FALSE(Run("Other").refused);
  EXPECT_EQ(Written().size(), 19u);
}

TEST_F(HardeningTest, LockIsGoneWhenTheRunEnds) {
  ASSERT_FALSE(Run().refused);
  fs::remove(data_ / "v2.slp");
  EXPECT_EQ(FailureMessage<IoFailure>([&] { Run(); }), "File not found");
  const SearchLock again("Canada");  // neither run kept it
  std::vector<std::string> hidden;
  for (const auto& entry : fs::directory_iterator(dir()))
    if (entry.path().filename().string().starts_with(".")) hidden.push_back(entry.path());
  EXPECT_EQ(hidden.size(), 1u);  // this test's own lock
}

// Antarctica (700) is the last country: reversed, its lines come first and are read.
TEST_F(HardeningTest, ReversedDataFileEndsTheRunAtItsFirstStepBack) {
  const std::size_t line = Reverse("v2.mean");
  ASSERT_GT(line, 2u);  // McMurdo's records come first, in equal keys
  EXPECT_EQ(FailureMessage<OrderFailure>([&] { Run("Antarctica", "700"); }),
            "\"v2.mean\" is not sorted by station at line " + std::to_string(line));
  // The passes before the temperature pass are complete; the failing pass's outputs stay.
  EXPECT_EQ(log_.lines.back(), "Writing temperature data for Station 89606000");
  EXPECT_EQ(Written().size(), 19u);
}

TEST_F(HardeningTest, ReversedInventoryEndsTheRunAtItsFirstStepBack) {
  EXPECT_EQ(Reverse("v2.prcp.inv"), 2u);
  EXPECT_EQ(FailureMessage<OrderFailure>([&] { Run("Antarctica", "700"); }),
            "\"v2.prcp.inv\" is not sorted by station at line 2");
  EXPECT_EQ(log_.lines.back(), "Writing precipitation data for Station 89664000");
  EXPECT_EQ(Written().size(), 4u);  // the first pass's
}

TEST_F(HardeningTest, EqualKeysInARowAreInOrder) {
  // Records of one station follow each other; so may two inventory lines of one station.
  const std::vector<std::string> inv = SplitLines(ReadBytes(data_ / "v2.prcp.inv"));
  std::vector<std::string> doubled;
  for (const std::string& line : inv) {
    doubled.push_back(line);
    if (line.starts_with("403")) doubled.push_back(line);
  }
  WriteBytes(data_ / "v2.prcp.inv", JoinLines(doubled, "\n"));
  EXPECT_FALSE(Run().refused);
}

TEST_F(HardeningTest, PipeInPlaceOfAnInventoryIsRefusedWithoutWaiting) {
  fs::remove(data_ / "v2.slp.inv");
  ASSERT_EQ(::mkfifo((data_ / "v2.slp.inv").c_str(), 0600), 0);
  EXPECT_EQ(FailureMessage<IoFailure>([&] { Run(); }), "Access denied");
  EXPECT_EQ(log_.lines.back(), "No more adjusted precipitation data found for Country 403");
}

TEST_F(HardeningTest, EmptyInventorySelectsNothingAndTheRunGoesOn) {
  WriteBytes(data_ / "v2.slp.inv", "");
  ASSERT_FALSE(Run().refused);
  EXPECT_EQ(ReadBytes("Canada_v2.slp.inv"),
            JoinLines({"SEARCH CRITERIA", "Country Code = 403", " "}));
  EXPECT_EQ(log_.lines.back(), "No more temperature data found for Country 403");
}

TEST_F(HardeningTest, NulByteInTheDirectoryIsAnInvalidFilename) {
  SearchEnvironment env = EnvFor(data_);
  env.directory = [d = data_.string()] { return d + std::string("\0/elsewhere", 11); };
  EXPECT_EQ(FailureMessage<IoFailure>([&] {
              RunTyped(ghcn2::Ghcn2(), SearchMode::Country, CountryTexts("Canada", "403"), env,
                       log_);
            }),
            "Invalid filename");
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
}

}  // namespace
}  // namespace varnel
