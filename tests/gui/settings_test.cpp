/*
 * Checks how settings files are read and rewritten and how inventory copies are made, by comparing
 * the bytes on disk. Tests work in a temporary directory that is also the current one, so relative
 * names and those built from VarnelPath meet in the same place. Failures are expected as IoFailure
 * with an exact message.
 */
#include "app/settings.h"

#include <filesystem>

#include "core/failure.h"
#include "core/textfile.h"
#include "support/testing.h"

namespace varnel::app {
namespace {

using testing::CrLf;
using testing::ReadBytes;
using testing::WriteBytes;

class SettingsTest : public testing::TempDirTest {
 protected:
  // Creates data3 but no inventory in it, so a test that needs a source file writes it itself.
  Settings InDir() {
    Settings s;
    s.VarnelPath = dir().string();
    s.GHCN3Path = "data3";
    s.GHCN3TavgName = "tavg";
    s.GHCN3TmaxName = "tmax";
    s.GHCN3TminName = "tmin";
    std::filesystem::create_directories("data3");
    return s;
  }
};

TEST_F(SettingsTest, ExtraLinesAreIgnoredAndMissingLinesReadEmpty) {
  WriteBytes("GHCN1.ini", CrLf({"/data/ghcn1 ", "some text"}));
  WriteBytes("GHCN3.ini", "/data/v3\nghcnm.tavg.v3.1.0.20120101");  // two lines, LF, no end
  Settings s;
  // Filled beforehand to prove that a line missing from the file empties its field instead of
  // leaving the old value.
  s.GHCN3TmaxName = s.GHCN3TminName = "stale";
  ReadSettings(SettingsFile::Ghcn1, s);
  ReadSettings(SettingsFile::Ghcn3, s);
  EXPECT_EQ(s.GHCN1Path, "/data/ghcn1 ");  // blanks are part of the value
  EXPECT_EQ(s.GHCN3Path, "/data/v3");
  EXPECT_EQ(s.GHCN3TavgName, "ghcnm.tavg.v3.1.0.20120101");
  EXPECT_EQ(s.GHCN3TmaxName, "");
  EXPECT_EQ(s.GHCN3TminName, "");
}

TEST_F(SettingsTest, MissingFileIsFileNotFound) {
  Settings s;
  try {
    ReadSettings(SettingsFile::Ghcn2, s);
    FAIL() << "no failure";
  } catch (const IoFailure& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
}

TEST_F(SettingsTest, RewriteHoldsExactlyTheFilesLinesWithCrLf) {
  // The old file is longer than the new one, so a rewrite that did not drop the old content would
  // leave the extra line behind.
  WriteBytes("GHCN1.ini", CrLf({"old", "extra line"}));
  Settings s;
  s.GHCN1Path = "new dir";
  s.GHCN2Path = "two";
  s.GHCN3Path = "three";
  s.GHCN3TavgName = "a";
  s.GHCN3TminName = "c";
  WriteSettings(SettingsFile::Ghcn1, s);
  WriteSettings(SettingsFile::Ghcn2, s);
  WriteSettings(SettingsFile::Ghcn3, s);
  EXPECT_EQ(ReadBytes("GHCN1.ini"), "new dir\r\n");
  EXPECT_EQ(ReadBytes("GHCN2.ini"), "two\r\n");
  EXPECT_EQ(ReadBytes("GHCN3.ini"), "three\r\na\r\n\r\nc\r\n");  // always all four lines
}

TEST_F(SettingsTest, CopiesAreNamedAfterTheStringAndTheStartupDirectory) {
  Settings s = InDir();
  // An empty string still gives a source name, made of the ending alone.
  s.GHCN3TmaxName = "";
  EXPECT_EQ(CopySource(s, InventoryCopy::Tavg), JoinPath("data3", "tavg.qcu.inv"));
  EXPECT_EQ(CopySource(s, InventoryCopy::Tmax), JoinPath("data3", ".qcu.inv"));
  EXPECT_EQ(CopyPath(s, InventoryCopy::Tmin), (dir() / "ghcnm_v3_tmin_inv.txt").string());
}

TEST_F(SettingsTest, CopyEndsEveryLineWithCrLf) {
  struct Case {
    const char* source;
    std::string copy;
  };
  // CR, LF and CR LF each end a line, so the fourth source gives a, b and an empty line. Reading
  // stops at the 0x1A character. The literal is split after it because the a and f of "after" are
  // hex digits and would join the escape.
  const Case cases[] = {
      {"", CrLf({""})},  // the end-of-file test follows the first line
      {"a\nb", CrLf({"a", "b"})},
      {"a\r\nb\r\n", CrLf({"a", "b"})},
      {"a\rb\n\n", CrLf({"a", "b", ""})},
      {"  101 x \n\x1a"
       "after",
       CrLf({"  101 x "})},
  };
  Settings s = InDir();
  for (const Case& c : cases) {
    WriteBytes("data3/tmax.qcu.inv", c.source);
    MakeCopy(s, InventoryCopy::Tmax);
    EXPECT_EQ(ReadBytes("ghcnm_v3_tmax_inv.txt"), c.copy) << c.source;
  }
  // Only the copy that was asked for is made.
  EXPECT_FALSE(std::filesystem::exists("ghcnm_v3_tavg_inv.txt"));
}

TEST_F(SettingsTest, MissingSourceFailsBeforeTheCopyIsCreated) {
  struct Case {
    const char* directory;
    const char* message;
  };
  // The message tells a missing file in an existing directory from a missing directory.
  const Case cases[] = {{"data3", "File not found"}, {"no such dir", "Invalid filename"}};
  for (const Case& c : cases) {
    Settings s = InDir();
    s.GHCN3Path = c.directory;
    try {
      MakeCopy(s, InventoryCopy::Tavg);
      // Unlike FAIL(), this does not return, so the other case still runs.
      ADD_FAILURE() << "no failure for " << c.directory;
    } catch (const IoFailure& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists("ghcnm_v3_tavg_inv.txt"));
  }
}

}  // namespace
}  // namespace varnel::app
