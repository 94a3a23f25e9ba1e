// NOAA's downloads imported as they are: archives made here from the sample with NOAA's member
// paths, then a search with no other step; and every hostile or broken download refused with
// nothing left behind.
#include <archive.h>
#include <archive_entry.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/datasets/import.h"
#include "core/datasets/status.h"
#include "core/failure.h"
#include "core/json.h"
#include "core/outputs/digest.h"
#include "core/search.h"
#include "support/cli.h"
#include "support/fixtures.h"
#include "support/versions.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace testing;

struct Member {
  std::string path;
  std::string bytes;
  enum Kind { File, Symlink, Hardlink, Fifo } kind = File;
  std::string target = {};  // of a link
};

// A tar archive as NOAA's, gzip-compressed unless `gzip` is false.
void WriteTar(const fs::path& path, const std::vector<Member>& members, bool gzip = true) {
  archive* a = archive_write_new();
  if (gzip) archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.path.c_str());
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 1704067200, 0);
    switch (m.kind) {
      case Member::File:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes.size()));
        break;
      case Member::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, m.target.c_str());
        break;
      case Member::Hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, m.target.c_str());
        break;
      case Member::Fifo:
        archive_entry_set_filetype(e, AE_IFIFO);
        break;
    }
    archive_write_header(a, e);
    if (m.kind == Member::File) archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

const fs::path kSample = SourceDir() / "sample";
constexpr const char* kSampleStem4 = "ghcnm.tavg.v4.0.1.20261201";

// GHCN4's archive of one edition ("qcu", "qcf") as NOAA publishes it, dated `date`.
void WriteGhcn4Archive(const fs::path& path, const std::string& edition, const std::string& date) {
  const std::string stem = "ghcnm.tavg.v4.0.1." + date;
  const std::string folder = "ghcnm.v4.0.1." + date + "/";
  std::vector<Member> members;
  for (const char* kind : {".dat", ".inv"}) {
    const std::string name = "." + edition + kind;
    members.push_back(
        {folder + stem + name, ReadBytes(kSample / "ghcn4" / (std::string(kSampleStem4) + name))});
  }
  WriteTar(path, members);
}

class ImportTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    home_ = dir() / "home";
    fs::create_directory(home_);
  }
  // Imports into home_, whose settings files it writes.
  void Import(const std::vector<fs::path>& files) {
    ImportRequest request;
    for (const fs::path& f : files)
      request.files.push_back(f.string());
    request.settingsDirectory = home_.string();
    log_.lines.clear();
    ImportDownloads(ImportTargets(), request, log_);
  }
  fs::path home_;
  RecordingLog log_;
};

TEST_F(ImportTest, Ghcn4ArchiveThenASearchWithNoOtherStep) {
  WriteGhcn4Archive(dir() / "ghcnm.tavg.latest.qcu.tar.gz", "qcu", "20240101");
  WriteGhcn4Archive(dir() / "ghcnm.tavg.latest.qcf.tar.gz", "qcf", "20240101");
  // Renamed as a browser may: the content says what it is.
  fs::rename(dir() / "ghcnm.tavg.latest.qcf.tar.gz", dir() / "download (1)");
  Import({dir() / "ghcnm.tavg.latest.qcu.tar.gz", dir() / "download (1)"});
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{
                "Imported GHCN4 unadjusted ghcnm.tavg.v4.0.1.20240101: 20 stations, 80 records, "
                "2015-2018",
                "Imported GHCN4 adjusted ghcnm.tavg.v4.0.1.20240101: 12 stations, 48 records, "
                "2015-2018",
                "GHCN4.ini names ghcn4, ghcnm.tavg.v4.0.1.20240101"}));
  EXPECT_EQ(ReadBytes(home_ / "GHCN4.ini"), JoinLines({"ghcn4", "ghcnm.tavg.v4.0.1.20240101"}));
  for (const char* name : {".qcu.dat", ".qcu.inv", ".qcf.dat", ".qcf.inv"}) {
    EXPECT_EQ(ReadBytes(home_ / "ghcn4" / ("ghcnm.tavg.v4.0.1.20240101" + std::string(name))),
              ReadBytes(kSample / "ghcn4" / (std::string(kSampleStem4) + name)));
  }
  // The record says where each file came from.
  const Json record = ParseJson(ReadBytes(home_ / "ghcn4" / "varnel-import.json"));
  ASSERT_EQ(record.Member("imports")->items.size(), 2u);
  const Json& first = record.Member("imports")->items[0];
  EXPECT_EQ(first.Member("archive")->text, "ghcnm.tavg.latest.qcu.tar.gz");
  EXPECT_EQ(first.Member("sha256")->text,
            DigestOfFile((dir() / "ghcnm.tavg.latest.qcu.tar.gz").string()).Sha256Hex());
  EXPECT_EQ(first.Member("members")->items.size(), 2u);

  // A search at once, whose record names the download of every input.
  const RegisteredVersion& row = *FindVersion("ghcn4");
  const DatasetSettings settings = ReadDatasetSettings(home_.string(), row.settings());
  RecordingLog searched;
  SearchEnvironment env = EnvFor(home_ / "ghcn4", home_, settings.datasetStrings);
  RunTyped(row.version, SearchMode::Country, CountryTexts("Canada", "CA"), env, searched);
  const Json search = ParseJson(ReadBytes(home_ / "Canada_v4.record.json"));
  for (const Json& input : search.Member("inputs")->items) {
    ASSERT_NE(input.Member("archive"), nullptr) << input.Member("path")->text;
    EXPECT_TRUE(input.Member("archive")->Member("name")->text.starts_with(
        input.Member("path")->text.find(".qcu.") != std::string::npos ? "ghcnm.tavg.latest.qcu"
                                                                      : "download (1)"));
  }
  EXPECT_EQ(StatusOf(TargetOf(row), DirectoriesIn(home_.string(), settings)).line,
            "20 stations, qcu and qcf 2024-01-01, 2015-2018");

  // Again: the files are there and the same, and stay as they are.
  Import({dir() / "ghcnm.tavg.latest.qcu.tar.gz"});
  EXPECT_EQ(log_.lines[1], "Already there, the same: " +
                               (home_ / "ghcn4" / "ghcnm.tavg.v4.0.1.20240101.qcu.dat").string());
}

TEST_F(ImportTest, Ghcn3SixArchivesAndGhcn2CompressedFiles) {
  std::vector<fs::path> files;
  for (const char* element : {"tavg", "tmax", "tmin"}) {
    for (const char* edition : {"qcu", "qca"}) {
      const std::string sample = std::string("ghcnm.") + element + ".v3.3.0.20261201";
      const std::string stem = std::string("ghcnm.") + element + ".v3.3.0.20161112";
      std::vector<Member> members;
      for (const char* kind : {".dat", ".inv"}) {
        const std::string name = std::string(".") + edition + kind;
        members.push_back({"ghcnm.v3.3.0.20161112/" + stem + name,
                           ReadBytes(kSample / "ghcn3" / (sample + name))});
      }
      files.push_back(dir() / (std::string("ghcnm.") + element + ".latest." + edition + ".tar.gz"));
      WriteTar(files.back(), members);
    }
  }
  // GHCN2 as NOAA served it: each file alone, some compressed.
  for (const auto& entry : fs::directory_iterator(kSample / "ghcn2")) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".inv")) {
      fs::copy_file(entry.path(), dir() / name);
      files.push_back(dir() / name);
      continue;
    }
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_raw(a);
    const fs::path gz = dir() / (name + ".gz");
    ASSERT_EQ(archive_write_open_filename(a, gz.c_str()), ARCHIVE_OK);
    archive_entry* e = archive_entry_new();
    archive_entry_set_filetype(e, AE_IFREG);
    const std::string bytes = ReadBytes(entry.path());
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    files.push_back(gz);
  }
  Import(files);
  EXPECT_EQ(ReadBytes(home_ / "GHCN3.ini"),
            JoinLines({"ghcn3", "ghcnm.tavg.v3.3.0.20161112", "ghcnm.tmax.v3.3.0.20161112",
                       "ghcnm.tmin.v3.3.0.20161112"}));
  EXPECT_EQ(ReadBytes(home_ / "GHCN2.ini"), JoinLines({"ghcn2"}));
  for (const auto& entry : fs::directory_iterator(kSample / "ghcn2"))
    EXPECT_EQ(ReadBytes(home_ / "ghcn2" / entry.path().filename()), ReadBytes(entry.path()));
  for (const char* line : {"Imported GHCN2 temperature: 18 stations, 74 records, 1995-1998",
                           "Imported GHCN3 adjusted ghcnm.tmax.v3.3.0.20161112: 8 stations, 28 "
                           "records, 2010-2013"})
    EXPECT_NE(std::ranges::find(log_.lines, line), log_.lines.end()) << line;
  // Each version searches at once.
  for (const char* command : {"ghcn2", "ghcn3"}) {
    const RegisteredVersion& row = *FindVersion(command);
    const DatasetSettings settings = ReadDatasetSettings(home_.string(), row.settings());
    RecordingLog searched;
    const SearchOutcome outcome =
        RunTyped(row.version, SearchMode::Box, BoxTexts(command, "90", "-90", "180", "-180"),
                 EnvFor(home_ / command, home_, settings.datasetStrings), searched);
    EXPECT_FALSE(outcome.refused) << outcome.message;
    EXPECT_TRUE(searched.lines.back().ends_with("files in " + home_.string())) << command;
  }
}

// Every download refused names what is wrong, and nothing of the import is left: no file, no
// folder, no setting.
TEST_F(ImportTest, HostileAndBrokenDownloadsAreRefusedLeavingNothing) {
  const std::string inv = ReadBytes(kSample / "ghcn4" / (std::string(kSampleStem4) + ".qcu.inv"));
  const std::string dat = ReadBytes(kSample / "ghcn4" / (std::string(kSampleStem4) + ".qcu.dat"));
  const std::string folder = "ghcnm.v4.0.1.20240101/";
  const std::string stem = "ghcnm.tavg.v4.0.1.20240101";
  const Member good{folder + stem + ".qcu.inv", inv};
  std::string unsorted = dat;
  unsorted.insert(0, dat.substr(dat.rfind('\n', dat.size() - 2) + 1));
  struct Case {
    const char* what;
    std::vector<Member> members;
    std::string message;  // what the refusal begins with
  } cases[] = {
      {"..", {good, {"../x", "x"}}, "\"a.tar.gz\" is refused whole: its member \"../x\" is a path"},
      {"absolute", {good, {"/tmp/x", "x"}}, "\"a.tar.gz\" is refused whole: its member \"/tmp/x\""},
      {"symlink",
       {good, {folder + stem + ".qcu.dat", "", Member::Symlink, "/etc/passwd"}},
       "\"a.tar.gz\" is refused whole: its member \"" + folder + stem + ".qcu.dat\" is a symbolic"},
      {"hardlink",
       {good, {folder + stem + ".qcu.dat", "", Member::Hardlink, folder + stem + ".qcu.inv"}},
       "\"a.tar.gz\" is refused whole: its member \"" + folder + stem + ".qcu.dat\" is a hard"},
      {"fifo",
       {good, {folder + "fifo", "", Member::Fifo}},
       "\"a.tar.gz\" is refused whole: its member \"" + folder + "fifo\" is a device"},
      {"tar of something else", {{"notes/readme.txt", "hello\n"}}, "\"a.tar.gz\" holds none of"},
      {"unsorted data",
       {good, {folder + stem + ".qcu.dat", unsorted}},
       "\"" + stem + ".qcu.dat\" is not sorted by station at line 2"},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTar(dir() / "a.tar.gz", c.members);
    const auto before = Snapshot(home_);
    ImportRequest request{.files = {(dir() / "a.tar.gz").string()},
                          .settingsDirectory = home_.string()};
    const std::string message =
        FailureMessage<Failure>([&] { ImportDownloads(ImportTargets(), request, log_); });
    EXPECT_TRUE(message.starts_with(c.message)) << message;
    EXPECT_EQ(Snapshot(home_), before);
    EXPECT_FALSE(fs::exists(home_ / "ghcn4"));
  }

  // A truncated gzip, a plain text file.
  WriteGhcn4Archive(dir() / "whole.tar.gz", "qcu", "20240101");
  const std::string whole = ReadBytes(dir() / "whole.tar.gz");
  WriteBytes(dir() / "cut.tar.gz", whole.substr(0, whole.size() / 2));
  WriteBytes(dir() / "notes.txt", "not a dataset\n");
  for (const auto& [file, message] :
       {std::pair{"cut.tar.gz", "\"cut.tar.gz\" cannot be read: "},
        std::pair{"notes.txt", "\"notes.txt\" is none of the files Varnel imports (GHCN1: "}}) {
    SCOPED_TRACE(file);
    ImportRequest request{.files = {(dir() / file).string()}, .settingsDirectory = home_.string()};
    const std::string told =
        FailureMessage<Failure>([&] { ImportDownloads(ImportTargets(), request, log_); });
    EXPECT_TRUE(told.starts_with(message)) << told;
    EXPECT_TRUE(fs::is_empty(home_));
  }

  // A file there already that differs: refused, naming it; the rest of the import too.
  fs::create_directory(home_ / "ghcn4");
  WriteBytes(home_ / "ghcn4" / (stem + ".qcu.dat"), "mine\n");
  const auto before = Snapshot(home_);
  ImportRequest request{.files = {(dir() / "whole.tar.gz").string()},
                        .settingsDirectory = home_.string()};
  EXPECT_EQ(FailureMessage<Failure>([&] { ImportDownloads(ImportTargets(), request, log_); }),
            "\"" + (home_ / "ghcn4" / (stem + ".qcu.dat")).string() +
                "\" is there already and differs from \"" + folder + stem +
                ".qcu.dat\" of \"whole.tar.gz\": move it away to import it");
  EXPECT_EQ(Snapshot(home_), before);
}

// A full disk fails the write that meets it, as a search's: nothing is left.
TEST_F(ImportTest, AFullDiskLeavesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs needs root";
  const fs::path small = dir() / "small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=12k") != 0) GTEST_SKIP() << "no tmpfs";
  WriteGhcn4Archive(dir() / "qcu.tar.gz", "qcu", "20240101");
  ImportRequest request{.files = {(dir() / "qcu.tar.gz").string()},
                        .settingsDirectory = small.string()};
  const std::string told =
      FailureMessage<Failure>([&] { ImportDownloads(ImportTargets(), request, log_); });
  EXPECT_FALSE(told == "(no failure)");
  EXPECT_TRUE(fs::is_empty(small)) << told;
  ::umount(small.c_str());
}

// varnel-cli import and datasets, in a folder of their own.
TEST_F(ImportTest, CommandLineImportsAndSaysTheStateOfEveryDataset) {
  WriteGhcn4Archive(dir() / "qcu.tar.gz", "qcu", "20240101");
  WriteGhcn4Archive(dir() / "qcf.tar.gz", "qcf", "20240101");
  CliResult r = RunCli({"import", (dir() / "qcu.tar.gz").string()}, home_);
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunCli({"datasets"}, home_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("GHCN4: ghcnm.tavg.v4.0.1.20240101.qcf.inv not found in ghcn4\n"),
            std::string::npos)
      << r.out;
  r = RunCli({"import", (dir() / "qcf.tar.gz").string()}, home_);
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunCli({"datasets"}, home_);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("GHCN4: 20 stations, qcu and qcf 2024-01-01, 2015-2018\n"),
            std::string::npos)
      << r.out;
  r = RunCli({"ghcn4", "station", "--name", "Seattle", "--station", "USW00024233"}, home_);
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunCli({"import", (dir() / "nothing.tar.gz").string()}, home_);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "varnel-cli: File not found\nvarnel-cli: open \"" +
                       (dir() / "nothing.tar.gz").string() +
                       "\"\nvarnel-cli: Nothing imported: every file and setting is as it was\n");
}

// An empty dataset string is the one stem of its kind in the directory; several are refused.
TEST_F(ImportTest, AnEmptyDatasetStringIsTheOneStemThere) {
  const RegisteredVersion& row = *FindVersion("ghcn4");
  const ImportTarget target = TargetOf(row);
  fs::copy(kSample / "ghcn4", home_ / "ghcn4");
  RecordingLog log;
  const std::string folder = (home_ / "ghcn4").string();
  EXPECT_EQ(ChooseDatasetStrings(target, folder, {""}, &log),
            (std::vector<std::string>{kSampleStem4, kSampleStem4}));
  EXPECT_EQ(log.lines, std::vector<std::string>{"Using " + std::string(kSampleStem4) +
                                                ", the one GHCN4 unadjusted dataset in " + folder});
  EXPECT_EQ(ChooseDatasetStrings(target, (home_ / "none").string(), {""}, &log),
            (std::vector<std::string>{"", ""}));
  fs::copy_file(home_ / "ghcn4" / (std::string(kSampleStem4) + ".qcu.inv"),
                home_ / "ghcn4" / "ghcnm.tavg.v4.0.1.20270101.qcu.inv");
  EXPECT_EQ(
      FailureMessage<RequestRefused>([&] { ChooseDatasetStrings(target, folder, {""}, &log); }),
      folder +
          " holds several GHCN4 unadjusted datasets (ghcnm.tavg.v4.0.1.20261201, "
          "ghcnm.tavg.v4.0.1.20270101): give the TAVG string of the one to search");
  // "~" is the home folder.
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(DatasetDirectoryIn("/start", "~/ghcn4"), std::string(home) + "/ghcn4");
  EXPECT_EQ(DatasetDirectoryIn("/start", "~"), std::string(home));
  EXPECT_EQ(DatasetDirectoryIn("/start", "~x/ghcn4"), "/start/~x/ghcn4");
}

}  // namespace
}  // namespace varnel
