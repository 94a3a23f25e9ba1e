/*
 * Checks how a dataset's settings file is read and rewritten, how its directory is resolved, and
 * how the inventory copies named by its settings are made. Layouts and copies are constants shared
 * by the tests, so a test varies only the bytes on disk and the DatasetSettings it passes. The
 * fixture keeps settings files and copies together in here_, with the source files one level down
 * in data3_, which a test gets by calling InDir before it writes there. Results are compared as
 * raw bytes, since line ends are part of what is promised.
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

constexpr auto kString = SettingsLine::Kind::DatasetString;
constexpr auto kDirectory = SettingsLine::Kind::Directory;
// With no further lines in the layout, such a file holds the dataset directory alone.
const SettingsLayout kOneLine{.fileName = "GHCN1.ini"};
constexpr SettingsLine kThreeStrings[] = {{kString, "a"}, {kString, "b"}, {kString, "c"}};
// The dataset directory's line is not among `lines`, so three strings make a file of four lines.
const SettingsLayout kFourLines{.fileName = "GHCN3.ini", .lines = kThreeStrings};
// A string, then two lines added later: a directory and another string.
constexpr SettingsLine kGrown[] = {
    {kString, "tavg"}, {kDirectory, "prcp", "P:", true}, {kString, "adj", {}, true}};
// SettingValue counts the dataset directory's line first, so its indexes run one ahead of
// kGrown's: 2 is "prcp" and 3 is "adj". The final `true` marks a line as optional.
const SettingsLayout kGrownLines{.fileName = "GHCN4.ini", .lines = kGrown};
// The source name is the dataset string at this index followed by `source`: string 0, "tavg",
// gives tavg.qcu.inv.
const InventoryCopy kTavg{
    .datasetString = 0, .source = ".qcu.inv", .copy = "ghcnm_v3_tavg_inv.txt"};
const InventoryCopy kTmax{
    .datasetString = 1, .source = ".qcu.inv", .copy = "ghcnm_v3_tmax_inv.txt"};

class SettingsFileTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because both paths are built from dir().
    TempDirTest::SetUp();
    here_ = dir().string();
    data3_ = dir() / "data3";
  }
  // May be called repeatedly in one test, as create_directories accepts a directory that exists.
  // The three strings match the indexes in kTavg and kTmax; `directories` stays empty.
  DatasetSettings InDir() {
    std::filesystem::create_directories(data3_);
    return {data3_.string(), {"tavg", "tmax", "tmin"}};
  }

  std::string here_;  // where the settings files and the copies are
  std::filesystem::path data3_;
};

TEST_F(SettingsFileTest, ExtraLinesAreIgnoredAndMissingLinesReadEmpty) {
  // JoinLines ends lines with CR LF by default, so the two files cover both kinds of line end.
  WriteBytes(dir() / "GHCN1.ini", JoinLines({"/data/ghcn1 ", "some text"}));
  WriteBytes(dir() / "GHCN3.ini", "/data/v3\nghcnm.tavg.v3.1.0.20120101");  // two lines, LF, no end
  const DatasetSettings one = ReadDatasetSettings(here_, kOneLine);
  const DatasetSettings four = ReadDatasetSettings(here_, kFourLines);
  EXPECT_EQ(one.directory, "/data/ghcn1 ");  // blanks are part of the value
  EXPECT_TRUE(one.datasetStrings.empty());
  EXPECT_EQ(four.directory, "/data/v3");
  // The list has the layout's length, not the file's: one string read, two filled in as empty.
  EXPECT_EQ(four.datasetStrings, (std::vector<std::string>{"ghcnm.tavg.v3.1.0.20120101", "", ""}));
}

TEST_F(SettingsFileTest, MissingFileIsFileNotFound) {
  EXPECT_EQ(FailureMessage<IoFailure>([&] { ReadDatasetSettings(here_, kOneLine); }),
            "File not found");
  // In the current directory, the file is named as the layout names it.
  const SettingsLayout absent{.fileName = ".varnel-test-absent.ini"};
  // Caught by hand because the check is on Detail(), which names the file, and not on the message.
  try {
    ReadDatasetSettings("", absent);
    ADD_FAILURE() << "read a missing file";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.Detail(), "open \".varnel-test-absent.ini\"");
  }
}

TEST_F(SettingsFileTest, RewriteHoldsExactlyTheFilesLinesWithCrLf) {
  WriteBytes(dir() / "GHCN1.ini", JoinLines({"old", "extra line"}));
  // The old file has two lines and the new one only one, so a leftover "extra line" would show
  // here.
  WriteDatasetSettings(here_, kOneLine, {"new dir", {}});
  WriteDatasetSettings(here_, kFourLines, {"three", {"a", "", "c"}});
  EXPECT_EQ(ReadBytes(dir() / "GHCN1.ini"), "new dir\r\n");
  EXPECT_EQ(ReadBytes(dir() / "GHCN3.ini"), "three\r\na\r\n\r\nc\r\n");  // always all four lines
}

TEST_F(SettingsFileTest, OptionalLinesAreWrittenOnlyUpToTheLastOneSet) {
  // A file from before the optional lines reads them empty, and is written back as it was while
  // they stay so.
  const std::string old = JoinLines({"ghcn4", "ghcnm.tavg.x"});
  WriteBytes(dir() / "GHCN4.ini", old);
  DatasetSettings s = ReadDatasetSettings(here_, kGrownLines);
  EXPECT_EQ(s.datasetStrings, (std::vector<std::string>{"ghcnm.tavg.x", ""}));
  EXPECT_EQ(s.directories, (std::vector<std::string>{""}));
  WriteDatasetSettings(here_, kGrownLines, s);
  // Both optional lines are empty, so the file ends after its second line.
  EXPECT_EQ(ReadBytes(dir() / "GHCN4.ini"), old);
  // Each line in the list of its kind; a later line set writes the empty ones before it.
  SettingValue(s, kGrown, 3) = "ghcnm.tavg.adj";
  EXPECT_EQ(s.datasetStrings[1], "ghcnm.tavg.adj");
  WriteDatasetSettings(here_, kGrownLines, s);
  // The empty third line holds its place; without it "ghcnm.tavg.adj" would be read back as the
  // directory.
  EXPECT_EQ(ReadBytes(dir() / "GHCN4.ini"),
            JoinLines({"ghcn4", "ghcnm.tavg.x", "", "ghcnm.tavg.adj"}));
  SettingValue(s, kGrown, 2) = "gmp4";
  SettingValue(s, kGrown, 3) = "";
  WriteDatasetSettings(here_, kGrownLines, s);
  EXPECT_EQ(ReadBytes(dir() / "GHCN4.ini"), JoinLines({"ghcn4", "ghcnm.tavg.x", "gmp4"}));
  EXPECT_EQ(ReadDatasetSettings(here_, kGrownLines).directories,
            (std::vector<std::string>{"gmp4"}));
  // Emptied again: the old form.
  SettingValue(s, kGrown, 2) = "";
  WriteDatasetSettings(here_, kGrownLines, s);
  EXPECT_EQ(ReadBytes(dir() / "GHCN4.ini"), old);
}

TEST(DatasetDirectoryIn, ARelativeDirectoryLiesWhereTheSettingsAre) {
  // The directory is joined as text: ".." and the trailing blank survive. An empty directory stays
  // empty and does not turn into the settings' own directory.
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
  for (const auto& c : cases)
    EXPECT_EQ(DatasetDirectoryIn(c.settings, c.directory), c.resolved) << c.directory;
}

TEST_F(SettingsFileTest, CopiesAreNamedAfterTheStringAndTheStartupDirectory) {
  DatasetSettings s = InDir();
  WriteBytes(data3_ / "tavg.qcu.inv", "t\n");
  // An empty string plus the suffix names this very file. It exists, so the absent tmax copy shows
  // that the string was skipped, not that its source was not found.
  WriteBytes(data3_ / ".qcu.inv", "empty string\n");
  s.datasetStrings[1] = "";
  MakeInventoryCopy(here_, s, kTavg);
  MakeInventoryCopy(here_, s, kTmax);
  EXPECT_EQ(ReadBytes(dir() / "ghcnm_v3_tavg_inv.txt"), JoinLines({"t"}));
  // An empty string names no element the user holds: no copy, and no failure.
  EXPECT_FALSE(std::filesystem::exists(dir() / "ghcnm_v3_tmax_inv.txt"));
}

TEST_F(SettingsFileTest, ACopyFromADirectorySettingIsMadeOnlyWhereItIsSet) {
  // Here the index picks an entry of `directories`, and `source` is the whole file name with no
  // dataset string before it.
  const InventoryCopy prcp{.directory = 0, .source = "p.txt", .copy = "p_inv.txt"};
  DatasetSettings s = InDir();
  MakeInventoryCopy(here_, s, prcp);  // no such directory setting: not held here
  s.directories = {""};
  MakeInventoryCopy(here_, s, prcp);
  EXPECT_FALSE(std::filesystem::exists(dir() / "p_inv.txt"));
  std::filesystem::create_directories(dir() / "p");
  WriteBytes(dir() / "p" / "p.txt", "station\n");
  s.directories = {(dir() / "p").string()};
  MakeInventoryCopy(here_, s, prcp);
  EXPECT_EQ(ReadBytes(dir() / "p_inv.txt"), JoinLines({"station"}));
}

TEST_F(SettingsFileTest, CopyEndsEveryLineWithCrLf) {
  struct Case {
    const char* source;
    std::string copy;
  };
  // A lone CR ends a line as CR LF and LF do, and the 0x1A character ends the text. The last
  // source is split into two literals because "\x1a" directly before "after" would take the "af"
  // as further hex digits.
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
    EXPECT_EQ(ReadBytes(dir() / "ghcnm_v3_tmax_inv.txt"), c.copy) << c.source;
  }
  EXPECT_FALSE(std::filesystem::exists(dir() / "ghcnm_v3_tavg_inv.txt"));
}

TEST_F(SettingsFileTest, CopyReplacesALinkOfItsNameAndLeavesWhatItPointedTo) {
  const DatasetSettings s = InDir();
  WriteBytes(data3_ / "tavg.qcu.inv", "copied\n");
  WriteBytes(dir() / "victim.txt", "not to be written\n");
  // The target is relative, so it resolves beside the link, to the victim.txt just written.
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
  // data3 exists but lacks tavg.qcu.inv; the other directory does not exist at all, which gives a
  // different message.
  const Case cases[] = {{"data3", "File not found"}, {"no such dir", "Invalid filename"}};
  for (const Case& c : cases) {
    DatasetSettings s = InDir();
    s.directory = (dir() / c.directory).string();
    EXPECT_EQ(FailureMessage<IoFailure>([&] { MakeInventoryCopy(here_, s, kTavg); }), c.message);
    EXPECT_FALSE(std::filesystem::exists(dir() / "ghcnm_v3_tavg_inv.txt"));
  }
}

}  // namespace
}  // namespace varnel
