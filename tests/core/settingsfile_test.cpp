/*
 * Checks how settings files are read and rewritten, how a relative dataset directory is resolved,
 * and how inventory copies are made. The fixture's temporary directory stands for the directory
 * that holds the settings files and the copies, and its data3 subdirectory for the dataset. Most
 * tests write raw bytes, call one function and compare the bytes read back, so line ends count
 * too. data3 exists only once InDir() has run, so a copying test calls that before it writes a
 * source.
 */
#include "core/settingsfile.h"

#include <filesystem>

#include "core/failure.h"
#include "core/textfile.h"
#include "support/testing.h"

namespace varnel {
namespace {

using testing::FailureMessage;
using testing::JoinLines;
using testing::ReadBytes;
using testing::WriteBytes;

const SettingsLayout kOneLine{.fileName = "GHCN1.ini"};
constexpr std::string_view kThreeStrings[] = {"a", "b", "c"};
const SettingsLayout kFourLines{.fileName = "GHCN3.ini", .datasetStrings = kThreeStrings};
// The number picks the dataset string: 0 is "tavg" in InDir()'s settings, so the source is
// data3/tavg.qcu.inv.
const InventoryCopy kTavg{0, ".qcu.inv", "ghcnm_v3_tavg_inv.txt"};
const InventoryCopy kTmax{1, ".qcu.inv", "ghcnm_v3_tmax_inv.txt"};

class SettingsFileTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    here_ = dir().string();
    data3_ = dir() / "data3";
  }
  // Calling this again is harmless, since create_directories accepts a directory that exists.
  DatasetSettings InDir() {
    std::filesystem::create_directories(data3_);
    return {data3_.string(), {"tavg", "tmax", "tmin"}};
  }

  std::string here_;  // where the settings files and the copies are
  std::filesystem::path data3_;
};

TEST_F(SettingsFileTest, ExtraLinesAreIgnoredAndMissingLinesReadEmpty) {
  WriteBytes(dir() / "GHCN1.ini", JoinLines({"/data/ghcn1 ", "some text"}));
  WriteBytes(dir() / "GHCN3.ini", "/data/v3\nghcnm.tavg.v3.1.0.20120101");  // two lines, LF, no end
  const DatasetSettings one = ReadDatasetSettings(here_, kOneLine);
  const DatasetSettings four = ReadDatasetSettings(here_, kFourLines);
  EXPECT_EQ(one.directory, "/data/ghcn1 ");  // blanks are part of the value
  EXPECT_TRUE(one.datasetStrings.empty());
  EXPECT_EQ(four.directory, "/data/v3");
  // The absent third and fourth lines read as "", not as the layout's "b" and "c".
  EXPECT_EQ(four.datasetStrings, (std::vector<std::string>{"ghcnm.tavg.v3.1.0.20120101", "", ""}));
}

TEST_F(SettingsFileTest, MissingFileIsFileNotFound) {
  EXPECT_EQ(FailureMessage<IoFailure>([&] { ReadDatasetSettings(here_, kOneLine); }),
            "File not found");
  // In the current directory, the file is named as the layout names it.
  const SettingsLayout absent{.fileName = ".varnel-test-absent.ini"};
  try {
    ReadDatasetSettings("", absent);
    // Reached only when nothing was thrown; without it a successful read would pass unnoticed.
    ADD_FAILURE() << "read a missing file";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.Detail(), "open \".varnel-test-absent.ini\"");
  }
}

TEST_F(SettingsFileTest, RewriteHoldsExactlyTheFilesLinesWithCrLf) {
  // The old file is longer than the new one, so bytes left over from it would show.
  WriteBytes(dir() / "GHCN1.ini", JoinLines({"old", "extra line"}));
  WriteDatasetSettings(here_, kOneLine, {"new dir", {}});
  WriteDatasetSettings(here_, kFourLines, {"three", {"a", "", "c"}});
  EXPECT_EQ(ReadBytes(dir() / "GHCN1.ini"), "new dir\r\n");
  EXPECT_EQ(ReadBytes(dir() / "GHCN3.ini"), "three\r\na\r\n\r\nc\r\n");  // always all four lines
}

TEST(DatasetDirectoryIn, ARelativeDirectoryLiesWhereTheSettingsAre) {
  const struct {
    const char* settings;
    const char* directory;
    const char* resolved;
  } cases[] = {
      {"/home/u/Varnel", "ghcn2", "/home/u/Varnel/ghcn2"},
      {"/home/u/Varnel", "../data/ghcn2 ", "/home/u/Varnel/../data/ghcn2 "},
      {"/home/u/Varnel", "/data/ghcn2", "/data/ghcn2"},
      {"/home/u/Varnel", "", ""},
      {"", "ghcn2", "ghcn2"},
  };
  // The join is plain text: ".." and a trailing blank survive, and an empty directory stays empty
  // instead of becoming the settings directory.
  for (const auto& c : cases)
    EXPECT_EQ(DatasetDirectoryIn(c.settings, c.directory), c.resolved) << c.directory;
}

TEST_F(SettingsFileTest, CopiesAreNamedAfterTheStringAndTheStartupDirectory) {
  DatasetSettings s = InDir();
  WriteBytes(data3_ / "tavg.qcu.inv", "t\n");
  // This is the name an empty string plus the suffix would give. With the file present, a missing
  // copy proves the string was skipped, not that its source was absent.
  WriteBytes(data3_ / ".qcu.inv", "empty string\n");
  s.datasetStrings[1] = "";
  MakeInventoryCopy(here_, s, kTavg);
  MakeInventoryCopy(here_, s, kTmax);
  EXPECT_EQ(ReadBytes(dir() / "ghcnm_v3_tavg_inv.txt"), JoinLines({"t"}));
  // An empty string names no element the user holds: no copy, and no failure.
  EXPECT_FALSE(std::filesystem::exists(dir() / "ghcnm_v3_tmax_inv.txt"));
}

TEST_F(SettingsFileTest, CopyEndsEveryLineWithCrLf) {
  struct Case {
    const char* source;
    std::string copy;
  };
  // CR, LF and CRLF each end a line, and byte 0x1A ends the text. The last literal is split
  // because the "af" of "after" would otherwise be read as more hex digits.
  const Case cases[] = {
      {"", JoinLines({""})},  // the end-of-file test follows the first line
      {"a\nb", JoinLines({"a", "b"})},
      {"a\r\nb\r\n", JoinLines({"a", "b"})},
      {"a\rb\n\n", JoinLines({"a", "b", ""})},
      {"  101 x \n\x1a"
       "after",
       JoinLines({"  101 x "})},
  };
  const DatasetSettings s = InDir();
  for (const Case& c : cases) {
    WriteBytes(data3_ / "tmax.qcu.inv", c.source);
    MakeInventoryCopy(here_, s, kTmax);
    // The same copy is rewritten on each turn, so remains of a longer earlier copy would fail
    // here.
    EXPECT_EQ(ReadBytes(dir() / "ghcnm_v3_tmax_inv.txt"), c.copy) << c.source;
  }
  EXPECT_FALSE(std::filesystem::exists(dir() / "ghcnm_v3_tavg_inv.txt"));
}

TEST_F(SettingsFileTest, CopyReplacesALinkOfItsNameAndLeavesWhatItPointedTo) {
  const DatasetSettings s = InDir();
  WriteBytes(data3_ / "tavg.qcu.inv", "copied\n");
  WriteBytes(dir() / "victim.txt", "not to be written\n");
  // The relative target is resolved from the link's own directory, so the link points at the
  // victim.txt written above.
  std::filesystem::create_symlink("victim.txt", dir() / "ghcnm_v3_tavg_inv.txt");
  MakeInventoryCopy(here_, s, kTavg);
  EXPECT_EQ(ReadBytes(dir() / "victim.txt"), "not to be written\n");
  EXPECT_FALSE(std::filesystem::is_symlink(dir() / "ghcnm_v3_tavg_inv.txt"));
  EXPECT_EQ(ReadBytes(dir() / "ghcnm_v3_tavg_inv.txt"), JoinLines({"copied"}));
}

TEST_F(SettingsFileTest, MissingSourceFailsBeforeTheCopyIsCreated) {
  struct Case {
    const char* directory;
    const char* message;
  };
  const Case cases[] = {{"data3", "File not found"}, {"no such dir", "Invalid filename"}};
  // The source is absent both times: data3 exists but is empty, while the other directory does not
  // exist, which gives a different message.
  for (const Case& c : cases) {
    DatasetSettings s = InDir();
    s.directory = (dir() / c.directory).string();
    EXPECT_EQ(FailureMessage<IoFailure>([&] { MakeInventoryCopy(here_, s, kTavg); }), c.message);
    EXPECT_FALSE(std::filesystem::exists(dir() / "ghcnm_v3_tavg_inv.txt"));
  }
}

}  // namespace
}  // namespace varnel
