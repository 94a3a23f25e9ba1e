// A search never destroys, mixes or silently loses data, whatever the files and names: links
// in place of outputs, a second run of the same name, files that are not sorted or not files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/outputs/tablework.h"
#include "core/record.h"
#include "core/search.h"
#include "core/searchlock.h"
#include "core/settingsfile.h"
#include "ghcn2/ghcn2.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"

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
    return RunTyped(ghcn2::Ghcn2(), SearchMode::Country, CountryTexts(name, code),
                    EnvFor(data_, dir()), log_);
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
  fs::create_symlink(data_ / "v2.mean", dir() / "Canada_v2.temp.dat");
  fs::create_hard_link(data_ / "v2.prcp", dir() / "Canada_v2.prcp.dat");

  log_.lines.clear();
  ASSERT_FALSE(Run().refused);
  EXPECT_EQ(ReadBytes(data_ / "v2.mean"), mean);
  EXPECT_EQ(ReadBytes(data_ / "v2.prcp"), prcp);
  EXPECT_FALSE(fs::is_symlink(dir() / "Canada_v2.temp.dat"));
  EXPECT_EQ(ReadBytes(dir() / "Canada_v2.temp.dat"), ReadBytes(dir() / "Plain_v2.temp.dat"));
  EXPECT_EQ(ReadBytes(dir() / "Canada_v2.prcp.dat"), ReadBytes(dir() / "Plain_v2.prcp.dat"));
  EXPECT_EQ(FileNames(dir()).size(), 2u * 20u);  // no new file left behind, no lock
}

TEST_F(HardeningTest, FailingRunLeavesNoNewFileBehind) {
  fs::remove(data_ / "v2.slp");
  EXPECT_EQ(FailureMessage<IoFailure>([&] { Run(); }), "File not found");
  // Not the outputs of the two passes before the failing one, no temporary file, no lock.
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
}

TEST_F(HardeningTest, SecondRunOfTheSameNameEndsAtOnceAndTouchesNothing) {
  const SearchLock running(dir(), "Canada");  // a run of that name under way
  EXPECT_EQ(FailureMessage<Failure>([&] { Run(); }),
            "A search named \"Canada\" is already running in this directory");
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_EQ(Written(), std::vector<std::string>{});
  // Another name runs meanwhile.
  EXPECT_FALSE(Run("Other").refused);
  EXPECT_EQ(Written().size(), 20u);
}

TEST_F(HardeningTest, LockIsGoneWhenTheRunEnds) {
  ASSERT_FALSE(Run().refused);
  fs::remove(data_ / "v2.slp");
  EXPECT_EQ(FailureMessage<IoFailure>([&] { Run(); }), "File not found");
  const SearchLock again(dir(), "Canada");  // neither run kept it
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
  EXPECT_EQ(log_.lines.back(), "Writing temperature data for Station 89606000");
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
}

TEST_F(HardeningTest, ReversedInventoryEndsTheRunAtItsFirstStepBack) {
  EXPECT_EQ(Reverse("v2.prcp.inv"), 2u);
  EXPECT_EQ(FailureMessage<OrderFailure>([&] { Run("Antarctica", "700"); }),
            "\"v2.prcp.inv\" is not sorted by station at line 2");
  EXPECT_EQ(log_.lines.back(), "Writing precipitation data for Station 89664000");
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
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
  EXPECT_EQ(ReadBytes(dir() / "Canada_v2.slp.inv"),
            JoinLines({"SEARCH CRITERIA", "Country Code = 403", " "}));
  EXPECT_EQ(log_.lines.end()[-2], "No more temperature data found for Country 403");
}

TEST_F(HardeningTest, NulByteInTheDirectoryIsAnInvalidFilename) {
  SearchEnvironment env = EnvFor(data_, dir());
  env.directory = [d = data_.string()] { return d + std::string("\0/elsewhere", 11); };
  EXPECT_EQ(FailureMessage<IoFailure>([&] {
              RunTyped(ghcn2::Ghcn2(), SearchMode::Country, CountryTexts("Canada", "403"), env,
                       log_);
            }),
            "Invalid filename");
  EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
}

// ---- Locks and temporary files ----

// The lock file of a search name in `dir`, as a run makes it.
fs::path LockOf(const fs::path& dir, const std::string& name) {
  const std::string tag = SearchLock(dir, name).tag();
  return dir / (".varnel-" + tag + ".lock");
}

// Runs `run` as another user (nobody) when the tests run as root, else as the tests' user;
// returns what it returns (at most 255).
int AsAnotherUser(const std::function<int()>& run) {
  if (::geteuid() != 0) return run();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
    ::_exit(run());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(HardeningTest, LockLeftByAnotherUserIsTakenReadOnlyOrTheRunIsRefused) {
  // The directory is everybody's; a lock file of the name is left there by a run of another
  // user that was killed. Readable, it is locked read-only; not readable, no lock can be had and
  // the run is refused rather than run unlocked.
  fs::permissions(dir(), fs::perms::all);
  const bool root = ::geteuid() == 0;
  const struct {
    fs::perms mode;  // for another user; our own file without write permission when not root
    int outcome;     // 0 ran, 1 refused with the message
  } cases[] = {
      {root ? fs::perms(0644) : fs::perms(0444), 0},
      {root ? fs::perms(0600) : fs::perms(0000), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const fs::path lock = LockOf(dir(), "Canada");
    WriteBytes(lock, "");
    fs::permissions(lock, c.mode);
    const int outcome = AsAnotherUser([&] {
      try {
        Run();
        return 0;
      } catch (const Failure& failure) {
        return failure.what() ==
                       std::string("The lock for \"Canada\" cannot be taken: Access denied")
                   ? 1
                   : 2;
      }
    });
    EXPECT_EQ(outcome, c.outcome);
    fs::remove(lock);
  }
}

TEST_F(HardeningTest, DirectoryAtTheLocksNameIsLockedAndALinkThereRefused) {
  fs::create_directory(LockOf(dir(), "Canada"));
  {
    const SearchLock running(dir(), "Canada");
    EXPECT_EQ(FailureMessage<SearchBusy>([&] { Run(); }),
              "A search named \"Canada\" is already running in this directory");
  }
  EXPECT_FALSE(Run().refused);

  // A link is never followed: it could make the lock file anywhere.
  const fs::path elsewhere = dir() / "elsewhere";
  fs::create_symlink(elsewhere, LockOf(dir(), "Link"));
  EXPECT_EQ(FailureMessage<Failure>([&] { Run("Link"); }),
            "The lock for \"Link\" cannot be taken: Unknown Run-Time error : 040");
  EXPECT_FALSE(fs::exists(elsewhere));
}

// Writing into the current directory (varnel-cli's default), once it was removed. In a child
// process, whose current directory is its own to change.
TEST_F(HardeningTest, RemovedStartupDirectoryFailsTheRunInsteadOfLockingElsewhere) {
  const fs::path gone = dir() / "gone";
  fs::create_directory(gone);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0) ::_exit(3);
    const std::string message = FailureMessage<Failure>([&] {
      RunTyped(ghcn2::Ghcn2(), SearchMode::Country, CountryTexts("Canada", "403"),
               EnvFor(data_, {}), log_);
    });
    ::_exit(message != "The lock for \"Canada\" cannot be taken: File not found" ? 1
            : !log_.lines.empty()                                                ? 2
                                                                                 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another message, 2: lines logged, 3: no such start";
  EXPECT_FALSE(fs::exists(gone));

  // The window names its start-up directory: gone, it is refused the same way.
  EXPECT_EQ(FailureMessage<Failure>([&] {
              RunTyped(ghcn2::Ghcn2(), SearchMode::Country, CountryTexts("Canada", "403"),
                       EnvFor(data_, gone), log_);
            }),
            "The lock for \"Canada\" cannot be taken: File not found");
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(HardeningTest, StaleTemporaryFilesOfTheNameAreRemovedByItsNextRun) {
  const std::string canada = SearchLock(dir(), "Canada").tag();
  const std::string other = SearchLock(dir(), "Other").tag();
  for (const std::string& name : {".varnel-" + canada + "-a1B2c3", ".varnel-" + other + "-a1B2c3",
                                  std::string(".varnel-a1B2c3")})
    WriteBytes(dir() / name, "left by a killed run");
  ASSERT_FALSE(Run().refused);
  std::vector<std::string> hidden;
  for (const std::string& name : FileNames(dir()))
    if (name.starts_with(".")) hidden.push_back(name);
  std::vector<std::string> kept = {".varnel-" + other + "-a1B2c3", ".varnel-a1B2c3"};
  std::ranges::sort(kept);
  EXPECT_EQ(hidden, kept);
}

// The threads of the process, by their ids in /proc.
std::set<std::string> Threads() {
  std::set<std::string> ids;
  for (const auto& entry : fs::directory_iterator("/proc/self/task"))
    ids.insert(entry.path().filename().string());
  return ids;
}

// The tables' writers never take an interrupt: one that fell to them could come while the search's
// thread is between making a file and keeping it for removal, and leave the file behind.
TEST(TablesWriter, ItsThreadsHoldTheInterrupts) {
  const std::set<std::string> before = Threads();
  TableWork work(2);
  std::vector<std::string> started;
  std::ranges::set_difference(Threads(), before, std::back_inserter(started));
  ASSERT_EQ(started.size(), 2u);
  for (const std::string& thread : started) {
    std::string blocked;
    for (const std::string& line :
         SplitLines(ReadBytes(fs::path("/proc/self/task") / thread / "status")))
      if (line.starts_with("SigBlk:")) blocked = line.substr(7);
    const unsigned long long mask = std::stoull(blocked, nullptr, 16);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
      EXPECT_NE(mask & (1ULL << (signal - 1)), 0u) << signal;
  }
  work.Finish();
}

TEST_F(HardeningTest, ReplacedOutputKeepsItsPermissions) {
  WriteBytes(dir() / "Canada_v2.prcp.inv", "earlier");
  fs::permissions(dir() / "Canada_v2.prcp.inv", fs::perms(0640));
  const mode_t mask = ::umask(022);
  ASSERT_FALSE(Run().refused);
  ::umask(mask);
  EXPECT_EQ(fs::status(dir() / "Canada_v2.prcp.inv").permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(dir() / "Canada_v2.prcp.dat").permissions(), fs::perms(0644));
}

// ---- Damaged files, every version and mode ----

// A search of each mode that selects stations of the bundled sample: Canada, Vancouver, the
// world.
struct SampleRequests {
  std::string_view version;
  std::string country;
  std::string stationCountry, station;
  std::string listed;  // Vancouver's whole ID, for a list
};

const SampleRequests kSampleRequests[] = {
    {"GHCN1", "403", "403", "7110800", "4037110800"},
    {"GHCN2", "403", "403", "71108000", "40371108000"},
    {"GHCN3", "403", "403", "71108000", "40371108000"},
    {"GHCN4", "CA", " ", "CA001108000", "CA001108000"},
};

// Where the damage goes: the first pass's inventory or its data file (its last merged file).
enum class Damage {
  ReverseInventory,
  ReverseData,
  MoveLastLineFirst,
  KeyNearStart,
  KeyNearMiddle,
  KeyNearEnd
};

struct DamageCase {
  SearchMode mode;
  Damage damage;
};

class DamagedFilesTest : public TempDirTest,
                         public ::testing::WithParamInterface<const RegisteredVersion*> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const Version& version = GetParam()->version;
    const auto row = std::ranges::find(kSampleRequests, version.name, &SampleRequests::version);
    ASSERT_NE(row, std::end(kSampleRequests)) << "no sample requests for " << version.name;
    requests_ = *row;
    settings_ = ReadDatasetSettings((SourceDir() / "sample").string(), GetParam()->settings());
  }

  RequestTexts Texts(SearchMode mode) const {
    switch (mode) {
      case SearchMode::Country:
        return CountryTexts("Damaged", requests_.country);
      case SearchMode::Station:
        return StationTexts("Damaged", requests_.stationCountry, requests_.station);
      case SearchMode::List: {
        RequestTexts t;
        t.name = "Damaged";
        t.listFile = (dir() / "list.txt").string();
        WriteBytes(t.listFile, requests_.listed + "\n");
        return t;
      }
      case SearchMode::Near: {
        RequestTexts t;  // within 500 km of Vancouver
        t.name = "Damaged";
        t.latitude = "49.19";
        t.longitude = "-123.18";
        t.radiusKm = "500";
        return t;
      }
      case SearchMode::Region: {
        RequestTexts t;  // Vancouver and Seattle among others
        t.name = "Damaged";
        t.ar6 = "WNA";
        return t;
      }
      case SearchMode::Box:
        break;
    }
    return BoxTexts("Damaged", "90", "-90", "180", "-180");
  }

  // Whether the key of `line` lies below that of `before`, as the files are sorted.
  bool Below(std::string_view line, std::string_view before) const {
    const KeyLayout& key = GetParam()->version.key;
    if (key.text) return line.substr(0, key.columns()) < before.substr(0, key.columns());
    const auto parts = [&key](std::string_view l) {
      return std::pair{ToInteger(l.substr(0, key.countryColumns)),
                       ToInteger(l.substr(key.countryColumns, key.stationColumns))};
    };
    return parts(line) < parts(before);
  }

  // Damages the file; returns the number of its first line that lies below the line before it.
  std::size_t Apply(const fs::path& file, Damage damage) const {
    std::vector<std::string> lines = SplitLines(ReadBytes(file));
    const KeyLayout& key = GetParam()->version.key;
    const auto damageKey = [&](std::size_t i) {
      // 403 becomes 903, CA becomes ZZ: a greater country than any after it.
      if (key.text) {
        lines[i].replace(0, key.countryColumns, std::string(key.countryColumns, 'Z'));
      } else {
        lines[i][0] = '9';
      }
    };
    switch (damage) {
      case Damage::ReverseInventory:
      case Damage::ReverseData:
        std::ranges::reverse(lines);
        break;
      case Damage::MoveLastLineFirst:
        std::rotate(lines.rbegin(), lines.rbegin() + 1, lines.rend());
        break;
      case Damage::KeyNearStart:
        damageKey(1);
        break;
      case Damage::KeyNearMiddle:
        damageKey(lines.size() / 2);
        break;
      case Damage::KeyNearEnd:
        damageKey(lines.size() - 3);
        break;
    }
    WriteBytes(file, JoinLines(lines, "\n"));
    for (std::size_t i = 1; i < lines.size(); ++i)
      if (Below(lines[i], lines[i - 1])) return i + 1;
    return 0;
  }

  SampleRequests requests_;
  DatasetSettings settings_;
};

// Wherever the scan stops, a line out of order in a file the pass opened ends the run with its
// number, instead of records lost with exit status 0.
TEST_P(DamagedFilesTest, EveryLineOfEveryFileIsCheckedForOrder) {
  const Version& version = GetParam()->version;
  for (const SearchMode mode : {SearchMode::Country, SearchMode::Station, SearchMode::Box,
                                SearchMode::List, SearchMode::Near, SearchMode::Region}) {
    for (const Damage damage :
         {Damage::ReverseInventory, Damage::ReverseData, Damage::MoveLastLineFirst,
          Damage::KeyNearStart, Damage::KeyNearMiddle, Damage::KeyNearEnd}) {
      SCOPED_TRACE(::testing::Message()
                   << "mode " << static_cast<int>(mode) << ", damage " << static_cast<int>(damage));
      const fs::path data = dir() / "data";
      fs::remove_all(data);
      fs::copy(SourceDir() / "sample" / settings_.directory, data);
      const Pass first = version.PassesFor(mode, settings_.datasetStrings).front();
      const std::string& name =
          damage == Damage::ReverseInventory ? first.inventory : first.files.back().input;
      const std::size_t line = Apply(data / name, damage);
      ASSERT_GT(line, 1u);
      RecordingLog log;
      EXPECT_EQ(FailureMessage<OrderFailure>([&] {
                  RunTyped(version, mode, Texts(mode),
                           EnvFor(data, dir(), settings_.datasetStrings), log);
                }),
                "\"" + name + "\" is not sorted by station at line " + std::to_string(line));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, DamagedFilesTest, ::testing::ValuesIn(RegisteredVersions()),
                         VersionName);

}  // namespace
}  // namespace varnel
