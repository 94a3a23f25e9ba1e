// NOAA's downloads imported as they are: archives made here from the sample with NOAA's member
// paths, then a search with no other step; and every hostile or broken download refused with
// nothing left behind.
#include <archive.h>
#include <archive_entry.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/datasets/archive.h"
#include "core/datasets/import.h"
#include "core/datasets/status.h"
#include "core/failure.h"
#include "core/json.h"
#include "core/outputs/digest.h"
#include "core/search.h"
#include "support/archives.h"
#include "support/cli.h"
#include "support/fixtures.h"
#include "support/versions.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace testing;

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

// NOAA's two archives a day apart, as they are often downloaded: each edition keeps its own stem,
// and a search runs at once, its record naming the downloads and repeating it.
TEST_F(ImportTest, Ghcn4EditionsADayApartThenASearchWithNoOtherStep) {
  WriteGhcn4Archive(dir() / "ghcnm.tavg.latest.qcu.tar.gz", "qcu", "20240101");
  WriteGhcn4Archive(dir() / "ghcnm.tavg.latest.qcf.tar.gz", "qcf", "20240102");
  // Renamed as a browser may: the content says what it is.
  fs::rename(dir() / "ghcnm.tavg.latest.qcf.tar.gz", dir() / "download (1)");
  Import({dir() / "ghcnm.tavg.latest.qcu.tar.gz", dir() / "download (1)"});
  const std::string qcu = "ghcnm.tavg.v4.0.1.20240101", qcf = "ghcnm.tavg.v4.0.1.20240102";
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{
                "Imported GHCN4 unadjusted " + qcu + ": 20 stations, 80 records, 2015-2018",
                "Imported GHCN4 adjusted " + qcf + ": 12 stations, 48 records, 2015-2018",
                "GHCN4.ini names ghcn4, " + qcu + ", " + qcf}));
  // Line 3, the precipitation directory, empty; line 4 the adjusted edition's own.
  EXPECT_EQ(ReadBytes(home_ / "GHCN4.ini"), JoinLines({"ghcn4", qcu, "", qcf}));
  for (const auto& [stem, edition] : {std::pair{qcu, ".qcu"}, std::pair{qcf, ".qcf"}}) {
    for (const char* kind : {".dat", ".inv"}) {
      EXPECT_EQ(ReadBytes(home_ / "ghcn4" / (stem + edition + kind)),
                ReadBytes(kSample / "ghcn4" / (kSampleStem4 + (edition + std::string(kind)))));
    }
  }
  // The record says where each file came from, and what each dataset holds.
  const Json record = ParseJson(ReadBytes(home_ / "ghcn4" / "varnel-import.json"));
  ASSERT_EQ(record.Member("imports")->items.size(), 2u);
  const Json& first = record.Member("imports")->items[0];
  EXPECT_EQ(first.Member("archive")->text, "ghcnm.tavg.latest.qcu.tar.gz");
  EXPECT_EQ(first.Member("sha256")->text,
            DigestOfFile((dir() / "ghcnm.tavg.latest.qcu.tar.gz").string()).Sha256Hex());
  EXPECT_EQ(first.Member("stems")->items.at(0).text, qcu);
  EXPECT_EQ(first.Member("members")->items.size(), 2u);
  EXPECT_EQ(first.Member("datasets")->items.at(0).Member("records")->number, 80);

  // A search at once, whose record names the download of every input and repeats it.
  const RegisteredVersion& row = *FindVersion("ghcn4");
  const DatasetSettings settings = ReadDatasetSettings(home_.string(), row.settings());
  RecordingLog searched;
  RunTyped(row.version, SearchMode::Country, CountryTexts("Canada", "CA"),
           EnvFor(home_ / "ghcn4", home_, settings.datasetStrings), searched);
  const Json search = ParseJson(ReadBytes(home_ / "Canada_v4.record.json"));
  for (const Json& input : search.Member("inputs")->items) {
    ASSERT_NE(input.Member("archive"), nullptr) << input.Member("path")->text;
    EXPECT_EQ(input.Member("archive")->Member("name")->text,
              input.Member("path")->text.find(".qcu.") != std::string::npos
                  ? "ghcnm.tavg.latest.qcu.tar.gz"
                  : "download (1)");
  }
  std::vector<std::string> words;
  for (const Json& word : search.Member("command")->Member("words")->items)
    words.push_back(word.text);
  const auto after = [&words](const std::string& option) {
    const auto it = std::ranges::find(words, option);
    return it == words.end() || it + 1 == words.end() ? std::string("(none)") : *(it + 1);
  };
  EXPECT_EQ(after("--tavg"), qcu);
  EXPECT_EQ(after("--tavg-adj"), qcf);
  const std::string dat = ReadBytes(home_ / "Canada_v4.tavg.adj.dat");
  fs::remove(home_ / "Canada_v4.tavg.adj.dat");
  fs::remove(home_ / "GHCN4.ini");  // the command needs no settings file
  ASSERT_EQ(RunCli(std::vector<std::string>(words.begin() + 1, words.end()), home_).status, 0);
  EXPECT_EQ(ReadBytes(home_ / "Canada_v4.tavg.adj.dat"), dat);
  EXPECT_EQ(StatusOf(TargetOf(row), DirectoriesIn(home_.string(), settings)).line,
            "20 stations, qcu 2024-01-01 and qcf 2024-01-02, 2015-2018");

  // Again: the files are there and the same, and stay as they are.
  WriteBytes(home_ / "GHCN4.ini", JoinLines({"ghcn4", qcu, "", qcf}));
  Import({dir() / "ghcnm.tavg.latest.qcu.tar.gz"});
  EXPECT_EQ(log_.lines[1],
            "Already there, the same: " + (home_ / "ghcn4" / (qcu + ".qcu.dat")).string());
  // A newer unadjusted edition alone: the adjusted one keeps its stem.
  WriteGhcn4Archive(dir() / "newer.tar.gz", "qcu", "20240201");
  Import({dir() / "newer.tar.gz"});
  EXPECT_EQ(ReadBytes(home_ / "GHCN4.ini"),
            JoinLines({"ghcn4", "ghcnm.tavg.v4.0.1.20240201", "", qcf}));
  // And its adjusted edition: the stems agree again, and the file has its old form.
  WriteGhcn4Archive(dir() / "newer.qcf.tar.gz", "qcf", "20240201");
  Import({dir() / "newer.qcf.tar.gz"});
  EXPECT_EQ(ReadBytes(home_ / "GHCN4.ini"), JoinLines({"ghcn4", "ghcnm.tavg.v4.0.1.20240201"}));
}

// GMP4 as NOAA publishes it: the archive of every station's own file, and the inventory beside
// it, with GHCN4's two editions in one import; then a search of all three passes.
TEST_F(ImportTest, Gmp4ArchiveAndItsInventoryIntoThePrecipitationFolder) {
  const fs::path gmp4 = dir() / "ghcn-m_v4.00.00_prcp_s16970101_e20240101_c20240102.tar.gz";
  std::vector<Member> stations;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kSample / "ghcn4p")) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".csv")) continue;
    stations.push_back({name, ReadBytes(entry.path())});
    names.push_back(name);
  }
  stations.push_back({"readme.csv", "not a station\n"});  // no identifier: not read
  WriteTar(gmp4, stations);
  fs::copy_file(kSample / "ghcn4p" / "ghcn-m_v4_prcp_inventory.txt",
                dir() / "ghcn-m_v4_prcp_inventory.txt");
  WriteGhcn4Archive(dir() / "qcu.tar.gz", "qcu", "20240101");
  WriteGhcn4Archive(dir() / "qcf.tar.gz", "qcf", "20240101");
  Import(
      {dir() / "qcu.tar.gz", gmp4, dir() / "ghcn-m_v4_prcp_inventory.txt", dir() / "qcf.tar.gz"});
  const std::string stem = "ghcnm.tavg.v4.0.1.20240101";
  EXPECT_EQ(ReadBytes(home_ / "GHCN4.ini"), JoinLines({"ghcn4", stem, "ghcn4p"}));
  EXPECT_NE(std::ranges::find(log_.lines, "Imported GHCN4 precipitation: 18 stations, " +
                                              std::to_string(names.size()) +
                                              " station files, 1,390 records, 2010-2018"),
            log_.lines.end())
      << JoinLines(log_.lines);
  EXPECT_NE(std::ranges::find(log_.lines, "Not imported: \"readme.csv\" of \"" +
                                              gmp4.filename().string() +
                                              "\", a file Varnel does not read"),
            log_.lines.end());
  for (const std::string& name : names)
    EXPECT_EQ(ReadBytes(home_ / "ghcn4p" / name), ReadBytes(kSample / "ghcn4p" / name)) << name;
  EXPECT_FALSE(fs::exists(home_ / "ghcn4" / names.front()));
  const Json record = ParseJson(ReadBytes(home_ / "ghcn4p" / "varnel-import.json"));
  ASSERT_EQ(record.Member("imports")->items.size(), 2u);  // the archive, the inventory
  EXPECT_EQ(record.Member("imports")->items[0].Member("members")->items.size(), names.size());

  const RegisteredVersion& row = *FindVersion("ghcn4");
  const DatasetSettings settings =
      DirectoriesIn(home_.string(), ReadDatasetSettings(home_.string(), row.settings()));
  EXPECT_EQ(StatusOf(TargetOf(row), settings).line,
            "20 stations, qcu and qcf 2024-01-01, 2015-2018; precipitation: 18 stations, "
            "2010-2018");
  RecordingLog searched;
  RunTyped(row.version, SearchMode::Country, CountryTexts("Canada", "CA"), EnvFor(settings, home_),
           searched);
  EXPECT_EQ(ReadBytes(home_ / "Canada_v4.prcp.dat").empty(), false);
  const Json search = ParseJson(ReadBytes(home_ / "Canada_v4.record.json"));
  std::size_t fromTheArchive = 0;
  for (const Json& input : search.Member("inputs")->items) {
    if (!input.Member("path")->text.ends_with(".csv")) continue;
    EXPECT_EQ(input.Member("archive")->Member("name")->text, gmp4.filename().string());
    ++fromTheArchive;
  }
  EXPECT_EQ(fromTheArchive, 4u);  // Canada's four stations
}

// A station's own file is checked as the search checks it: what it refuses names the file, and
// leaves nothing.
TEST_F(ImportTest, AStationFileTheSearchWouldRefuseIsRefusedLeavingNothing) {
  const std::string seattle = ReadBytes(kSample / "ghcn4p" / "USW00024233.csv");
  const std::vector<std::string> lines = SplitLines(seattle);
  std::string swapped = seattle;  // the first two months the other way round
  swapped = lines[1] + "\n" + lines[0] + "\n";
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"another station's line", "USW00094728" + lines[0].substr(11) + "\n",
       "\"USW00024233.csv\" holds records of USW00094728 at line 1"},
      {"months out of order", swapped, "\"USW00024233.csv\" is not sorted by month at line 2"},
      {"a short line", lines[0].substr(0, 60) + "\n",
       "\"USW00024233.csv\" holds a line of 60 columns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTar(dir() / "p.tar.gz",
             {{"AG000060361.csv", ReadBytes(kSample / "ghcn4p" / "AG000060361.csv")},
              {"USW00024233.csv", c.bytes}});
    ImportRequest request{.files = {(dir() / "p.tar.gz").string()},
                          .settingsDirectory = home_.string()};
    const std::string told =
        FailureMessage<Failure>([&] { ImportDownloads(ImportTargets(), request, log_); });
    EXPECT_TRUE(told.starts_with(c.message)) << told;
    EXPECT_TRUE(fs::is_empty(home_));
  }
}

TEST_F(ImportTest, Ghcn3SixArchivesAndGhcn2CompressedFiles) {
  std::vector<fs::path> files;
  for (const char* element : {"tavg", "tmax", "tmin"}) {
    for (const char* edition : {"qcu", "qca"}) {
      const std::string sample = std::string("ghcnm.") + element + ".v3.3.0.20261201";
      // TMAX's adjusted edition a day later: its string its own.
      const std::string date =
          std::string(element) == "tmax" && std::string(edition) == "qca" ? "20161113" : "20161112";
      const std::string stem = std::string("ghcnm.") + element + ".v3.3.0." + date;
      std::vector<Member> members;
      for (const char* kind : {".dat", ".inv"}) {
        const std::string name = std::string(".") + edition + kind;
        members.push_back({"ghcnm.v3.3.0." + date + "/" + stem + name,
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
  // Lines 5-7 the adjusted editions' own, where they differ.
  EXPECT_EQ(ReadBytes(home_ / "GHCN3.ini"),
            JoinLines({"ghcn3", "ghcnm.tavg.v3.3.0.20161112", "ghcnm.tmax.v3.3.0.20161112",
                       "ghcnm.tmin.v3.3.0.20161112", "", "ghcnm.tmax.v3.3.0.20161113"}));
  EXPECT_EQ(ReadBytes(home_ / "GHCN2.ini"), JoinLines({"ghcn2"}));
  for (const auto& entry : fs::directory_iterator(kSample / "ghcn2"))
    EXPECT_EQ(ReadBytes(home_ / "ghcn2" / entry.path().filename()), ReadBytes(entry.path()));
  for (const char* line : {"Imported GHCN2 temperature: 18 stations, 74 records, 1995-1998",
                           "Imported GHCN3 adjusted ghcnm.tmax.v3.3.0.20161113: 8 stations, 28 "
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
      {"a control character, which would split the settings line of its stem",
       {good, {folder + "ghcnm.tavg.v4.0.1.x\nfoo.qcu.dat", dat}},
       "\"a.tar.gz\" is refused whole: its member \"" + folder +
           "ghcnm.tavg.v4.0.1.x\\x0Afoo.qcu.dat\" is a name with a control character"},
      {"two folders' members flattened into one name",
       {good, {folder + stem + ".qcu.dat", dat}, {"other/" + stem + ".qcu.dat", dat}},
       "\"a.tar.gz\" is refused whole: its members \"" + folder + stem + ".qcu.dat\" and \"other/" +
           stem + ".qcu.dat\" would both be written as \"" + stem + ".qcu.dat\""},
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

  // A folder of downloads chosen in their stead.
  fs::create_directory(dir() / "downloads");
  ImportRequest chosen{.files = {(dir() / "downloads").string()},
                       .settingsDirectory = home_.string()};
  EXPECT_EQ(FailureMessage<Failure>([&] { ImportDownloads(ImportTargets(), chosen, log_); }),
            "\"" + (dir() / "downloads").string() + "\" is a folder: choose the downloads in it");
  EXPECT_TRUE(fs::is_empty(home_));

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

// An import interrupted while it writes thousands of station files, more than are kept for
// removal one by one: nothing of it is left, and the settings are as they were.
TEST_F(ImportTest, AnInterruptedImportLeavesNothing) {
  const fs::path archive = dir() / "gmp4.tar.gz";
  WriteManyStationsArchive(archive, 4000);
  WriteBytes(home_ / "GHCN4.ini", JoinLines({"ghcn4", "ghcnm.tavg.v4.0.1.20240101"}));
  fs::create_directory(home_ / "ghcn4p");  // there already, so it stays
  const auto before = Snapshot(home_);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const pid_t pid = StartCli({"import", archive.string()}, home_);
    // Until the run has written more files than the slots hold.
    const auto hidden = [&] {
      std::size_t n = 0;
      for (const auto& entry : fs::directory_iterator(home_ / "ghcn4p"))
        n += entry.path().filename().string().starts_with(".varnel-");
      return n;
    };
    const auto started = std::chrono::steady_clock::now();
    while (hidden() < 600 && std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, signal);
    const CliResult r = FinishCli(pid, home_);
    EXPECT_EQ(r.signal, signal);
    EXPECT_EQ(Snapshot(home_), before);
  }
}

// The download's SHA-256 as the record keeps it is sha256sum's, whether the file is shorter than
// the block the digest reads it in, one block exactly or several; a download that changes while
// it is read (still being written) is refused.
TEST_F(TempDirTest, AnArchivesDigestIsItsSha256AndAChangedOneIsRefused) {
  constexpr std::size_t kBlock = StreamDigest::kBlock;
  const fs::path file = dir() / "v2.mean";
  const auto readAll = [](ArchiveReader& reader) {
    ArchiveMember member;
    std::string bytes(kBlock, '\0');
    while (reader.Next(member))
      while (reader.Read(bytes.data(), bytes.size()) > 0) {
      }
  };
  for (const std::size_t size : {std::size_t{1000}, kBlock, 3 * kBlock + 17}) {
    SCOPED_TRACE(size);
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i)
      bytes += "10160355000" + std::to_string(1000 + i % 9000) + "\n";
    bytes.resize(size);
    WriteBytes(file, bytes);
    ArchiveReader reader(file.string());
    readAll(reader);
    const FileDigest digest = reader.Finish();
    EXPECT_EQ(digest.bytes, size);
    EXPECT_EQ(digest.Sha256Hex() + "  " + file.string() + "\n",
              Output("sha256sum '" + file.string() + "'").first);
  }
  // Written again in place after its first block was read, and grown.
  for (const bool grown : {false, true}) {
    SCOPED_TRACE(grown);
    WriteBytes(file, std::string(3 * kBlock, 'a'));
    ArchiveReader reader(file.string());
    WriteBytes(file, std::string(grown ? 4 * kBlock : 3 * kBlock, 'b'));
    readAll(reader);
    EXPECT_EQ(FailureMessage<Failure>([&] { reader.Finish(); }),
              "\"v2.mean\" changed while it was read: import it once nothing writes to it");
  }
}

// varnel-cli import and datasets, in a folder of their own.
TEST_F(ImportTest, CommandLineImportsAndSaysTheStateOfEveryDataset) {
  WriteGhcn4Archive(dir() / "qcu.tar.gz", "qcu", "20240101");
  WriteGhcn4Archive(dir() / "qcf.tar.gz", "qcf", "20240101");
  CliResult r = RunCli({"import", (dir() / "qcu.tar.gz").string()}, home_);
  EXPECT_EQ(r.status, 0) << r.err;
  // One archive of the two: the import says what the searches still lack.
  EXPECT_NE(r.out.find("\nGHCN4 is not complete yet: ghcnm.tavg.v4.0.1.20240101.qcf.inv not "
                       "found in ghcn4\n"),
            std::string::npos)
      << r.out;
  r = RunCli({"datasets"}, home_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("GHCN4: ghcnm.tavg.v4.0.1.20240101.qcf.inv not found in ghcn4\n"),
            std::string::npos)
      << r.out;
  r = RunCli({"import", (dir() / "qcf.tar.gz").string()}, home_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("not complete"), std::string::npos) << r.out;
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
  // Each edition's own: the two archives unpacked by hand, a day apart.
  fs::remove_all(home_ / "ghcn4");
  fs::create_directory(home_ / "ghcn4");
  const std::string qcu = "ghcnm.tavg.v4.0.1.20240101", qcf = "ghcnm.tavg.v4.0.1.20240102";
  const auto place = [&](const std::string& stem, const std::string& edition) {
    for (const char* kind : {".inv", ".dat"})
      fs::copy_file(kSample / "ghcn4" / (kSampleStem4 + edition + kind),
                    home_ / "ghcn4" / (stem + edition + kind));
  };
  place(qcu, ".qcu");
  place(qcf, ".qcf");
  log.lines.clear();
  EXPECT_EQ(ChooseDatasetStrings(target, folder, {"", ""}, &log),
            (std::vector<std::string>{qcu, qcf}));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Using " + qcu + ", the one GHCN4 unadjusted dataset in " + folder,
                           "Using " + qcf + ", the one GHCN4 adjusted dataset in " + folder}));
  // The unadjusted string given: the adjusted edition's one stem all the same, and with its own
  // edition of that stem there too, that one, as the string names it.
  EXPECT_EQ(ChooseDatasetStrings(target, folder, {qcu}, nullptr),
            (std::vector<std::string>{qcu, qcf}));
  place(qcu, ".qcf");
  EXPECT_EQ(ChooseDatasetStrings(target, folder, {qcu}, nullptr),
            (std::vector<std::string>{qcu, qcu}));
  // Given empty, the unadjusted string asks for neither.
  EXPECT_EQ(ChooseDatasetStrings(target, folder, {"", ""}, nullptr, {true, false}),
            (std::vector<std::string>{"", ""}));
  // Two adjusted editions, neither of the unadjusted one's stem: which one is for the user.
  for (const char* kind : {".inv", ".dat"})
    fs::remove(home_ / "ghcn4" / (qcu + ".qcf" + kind));
  place("ghcnm.tavg.v4.0.1.20240103", ".qcf");
  EXPECT_EQ(FailureMessage<RequestRefused>([&] {
              ChooseDatasetStrings(target, folder, {"", ""}, nullptr);
            }),
            folder + " holds several GHCN4 adjusted datasets (" + qcf +
                ", ghcnm.tavg.v4.0.1.20240103): give the TAVG adjusted string of the one to "
                "search");

  // "~" is the home folder.
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(DatasetDirectoryIn("/start", "~/ghcn4"), std::string(home) + "/ghcn4");
  EXPECT_EQ(DatasetDirectoryIn("/start", "~"), std::string(home));
  EXPECT_EQ(DatasetDirectoryIn("/start", "~x/ghcn4"), "/start/~x/ghcn4");
}

}  // namespace
}  // namespace varnel
