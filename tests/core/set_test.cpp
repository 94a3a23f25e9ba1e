// A search's files as one set: all of them complete and in place with their record, or the files
// that were there before exactly as they were.
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/cleanup.h"
#include "core/failure.h"
#include "core/json.h"
#include "core/outputs/digest.h"
#include "core/outputs/outputset.h"
#include "core/outputs/setrecord.h"
#include "core/search.h"
#include "core/searchlock.h"
#include "core/textfile.h"
#include "support/cli.h"
#include "support/fixtures.h"
#include "support/versions.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// How a run is made to fail in one of its passes.
enum class Fault { MissingFile, UnsortedInventory, LineThatDoesNotConvert };

class SetTest : public TempDirTest, public ::testing::WithParamInterface<const RegisteredVersion*> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    settings_ = SampleSettings(*GetParam());
    data_ = dir() / "data";
    // The directories of passes of their own, copied too, as data0, data1, ...
    for (std::size_t i = 0; i < settings_.directories.size(); ++i)
      own_.push_back(dir() / ("data" + std::to_string(i)));
    CopyData();
    out_ = dir() / "out";
    fs::create_directory(out_);
  }
  void CopyData() const {
    fs::remove_all(data_);
    fs::copy(settings_.directory, data_);
    for (std::size_t i = 0; i < own_.size(); ++i) {
      fs::remove_all(own_[i]);
      fs::copy(settings_.directories[i], own_[i]);
    }
  }
  // Where the pass's files lie.
  fs::path DirOf(const Pass& pass) const {
    return pass.directory ? own_.at(*pass.directory) : data_;
  }
  std::vector<std::string> OwnDirectories() const { return {own_.begin(), own_.end()}; }

  const Version& version() const { return GetParam()->version; }
  std::vector<Pass> Passes() const {
    return version().PassesFor(SearchMode::Box, settings_.datasetStrings);
  }
  SearchEnvironment Env() const {
    SearchEnvironment env = EnvFor(data_, out_, settings_.datasetStrings);
    env.directories = OwnDirectories();
    env.tables = true;
    return env;
  }
  SearchOutcome Run(const std::string& name, RecordingLog& log) const {
    return RunTyped(version(), SearchMode::Box, BoxTexts(name, "90", "-90", "180", "-180"), Env(),
                    log);
  }

  // Damages the files of `pass` so that the run fails in it.
  void Break(const Pass& pass, Fault fault) const {
    const fs::path inventory = DirOf(pass) / pass.inventory;
    switch (fault) {
      case Fault::MissingFile: {
        // A station without a file of its own is no fault: its inventory is.
        const auto principal = std::ranges::find_if(pass.files, &MergeFile::principal);
        fs::remove(principal->perStation ? inventory : DirOf(pass) / principal->input);
        break;
      }
      case Fault::UnsortedInventory: {
        std::vector<std::string> lines = SplitLines(ReadBytes(inventory));
        std::ranges::reverse(lines);
        WriteBytes(inventory, JoinLines(lines, "\n"));
        break;
      }
      case Fault::LineThatDoesNotConvert:
        WriteBytes(inventory, ReadBytes(inventory) + "this is no station\n");
        break;
    }
  }

  DatasetSettings settings_;
  fs::path data_, out_;
  std::vector<fs::path> own_;
};

// A run that fails in its first, a middle or its last pass leaves every file as it found it: the
// earlier set of its name, aged and with one file of mode 0600, and another name's file.
TEST_P(SetTest, AFailedRunLeavesTheEarlierSetExactlyAsItWas) {
  RecordingLog log;
  ASSERT_FALSE(Run("World", log).refused);
  WriteBytes(out_ / "Other_v9.notes.txt", "another name's file\n");
  Age(out_, out_ / ("World" + std::string(version().outputStem) + ".record.json"));
  const auto before = Snapshot(out_);
  const std::vector<Pass> passes = Passes();
  std::vector<std::size_t> failing = {0, passes.size() / 2, passes.size() - 1};
  failing.erase(std::unique(failing.begin(), failing.end()), failing.end());
  for (const std::size_t p : failing) {
    for (const Fault fault :
         {Fault::MissingFile, Fault::UnsortedInventory, Fault::LineThatDoesNotConvert}) {
      SCOPED_TRACE(::testing::Message() << "pass " << p << ", fault " << static_cast<int>(fault));
      CopyData();
      Break(passes[p], fault);
      log.lines.clear();
      EXPECT_THROW(Run("World", log), Failure);
      // It failed where it was made to: after the passes before it, before those after it.
      const auto opened = [&](std::size_t pass) {
        const std::string& opening = passes[pass].opening;
        return std::ranges::find(log.lines, opening.empty()
                                                ? "Searching " + passes[pass].words + " data ..."
                                                : opening) != log.lines.end();
      };
      if (p > 0) {
        EXPECT_TRUE(opened(p - 1));
      }
      if (p + 1 < passes.size()) {
        EXPECT_FALSE(opened(p + 1));
      }
      EXPECT_EQ(Snapshot(out_), before);
    }
  }
}

// The record names what made the set and what it holds; its command repeats the set byte for
// byte in another folder; verify holds on it and names what changed since.
TEST_P(SetTest, TheRecordRepeatsAndChecksTheSet) {
  const fs::path first = dir() / "first", again = dir() / "again";
  fs::create_directory(first);
  fs::create_directory(again);
  WriteDatasetSettings(first.string(), GetParam()->settings(),
                       {data_.string(), settings_.datasetStrings, OwnDirectories()});
  const std::string stem(version().outputStem);
  const CliResult made = RunCli(
      {std::string(GetParam()->command), "box", "--name", "World", "--max-lat", "90", "--min-lat",
       "-90", "--max-lon", "180", "--min-lon", "-180", "--csv", "--map", "world.svg", "--quiet"},
      first);
  ASSERT_EQ(made.status, 0) << made.err;
  const fs::path recordPath = first / ("World" + stem + ".record.json");
  const std::string text = ReadBytes(recordPath);
  const Json record = ParseJson(text);
  for (const char* field : {"program", "version", "started", "finished", "command", "request",
                            "inputs", "outputs", "stations"})
    EXPECT_NE(record.Member(field), nullptr) << field;
  EXPECT_EQ(record.Member("program")->text, "Varnel");
  EXPECT_EQ(record.Member("request")->Member("mode")->text, "box");
  EXPECT_EQ(record.Member("request")->Member("texts")->Member("max-lat")->text, "90");
  // Every file of the set but the record, with the digest of its bytes.
  std::vector<std::string> names;
  for (const Json& output : record.Member("outputs")->items) {
    const std::string& name = output.Member("name")->text;
    names.push_back(name);
    const FileDigest digest = DigestOfFile((first / name).string());
    EXPECT_EQ(output.Member("sha256")->text, digest.Sha256Hex()) << name;
    EXPECT_EQ(output.Member("size")->number, static_cast<double>(digest.bytes)) << name;
    EXPECT_EQ(output.Member("lines")->number, static_cast<double>(digest.lines)) << name;
  }
  std::ranges::sort(names);
  std::vector<std::string> onDisk = FileNames(first);
  std::erase_if(onDisk, [](const std::string& n) {
    return n.ends_with(".ini") || n.ends_with(".record.json");
  });
  EXPECT_EQ(names, onDisk);
  // Every input, the inventory of the first pass among them, absolute.
  const fs::path inventory = data_ / Passes().front().inventory;
  bool named = false;
  std::set<std::string> paths;
  for (const Json& input : record.Member("inputs")->items) {
    EXPECT_TRUE(fs::path(input.Member("path")->text).is_absolute());
    named = named || input.Member("path")->text == inventory.string();
    EXPECT_TRUE(paths.insert(input.Member("path")->text).second)
        << input.Member("path")->text << " listed twice";
  }
  EXPECT_TRUE(named);
  EXPECT_EQ(record.Member("stations")->Member("passes")->items.size(), Passes().size());

  // The command as the record gives it, run in a folder with no settings file.
  std::vector<std::string> words;
  for (const Json& word : record.Member("command")->Member("words")->items)
    words.push_back(word.text);
  ASSERT_EQ(words.front(), "varnel-cli");
  words.erase(words.begin());
  const CliResult repeated = RunCli(words, again);
  ASSERT_EQ(repeated.status, 0) << repeated.err;
  ExpectSameFiles(first, again);

  const auto verify = [&] { return RunCli({"verify", recordPath.string()}, dir()); };
  CliResult v = verify();
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(
      SplitLines(v.out).back(),
      std::to_string(names.size() + record.Member("inputs")->items.size()) + " files as recorded");
  // One byte of an output, changed in place: its size stays, its digest does not.
  const fs::path dat = first / ("World" + Passes().front().files.front().outputSuffix);
  std::string bytes = ReadBytes(dat);
  bytes[bytes.size() / 2] ^= 1;
  WriteBytes(dat, bytes);
  v = verify();
  EXPECT_EQ(v.status, 2);
  EXPECT_NE(v.out.find(dat.filename().string() + ": differs from the record (its SHA-256)"),
            std::string::npos)
      << v.out;
  EXPECT_NE(v.out.find("1 of "), std::string::npos);
  // An input written again; an output removed.
  WriteBytes(inventory, ReadBytes(inventory));
  fs::remove(first / "world.svg");
  v = verify();
  EXPECT_EQ(v.status, 2);
  EXPECT_NE(v.out.find("input " + inventory.string() + ": changed since the search"),
            std::string::npos)
      << v.out;
  EXPECT_NE(v.out.find("world.svg: missing"), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("3 of "), std::string::npos) << v.out;
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, SetTest, ::testing::ValuesIn(RegisteredVersions()),
                         VersionName);

// What the record writes as text reads back as the same words, whatever they hold.
TEST(RecordText, WordsAndStringsSurviveTheShellAndJson) {
  EXPECT_EQ(ShellQuoted({"varnel-cli", "--name", "North Sea", "it's", "$HOME", ""}),
            "varnel-cli --name 'North Sea' 'it'\\''s' '$HOME' ''");
  const std::string odd = "tab\t, \"quoted\", \x01, caf\xc3\xa9, \\, no UTF-8: \xe9\xff\xc3";
  Json value = Json::Object();
  value.Set(odd, Json::Array().Append(Json::String(odd)).Append(Json::Number(1234567890123)));
  const Json back = ParseJson(JsonText(value));
  ASSERT_EQ(back.keys.size(), 1u);
  EXPECT_EQ(back.keys[0], odd);
  EXPECT_EQ(back.items[0].items[0].text, odd);
  EXPECT_EQ(back.items[0].items[1].number, 1234567890123.0);
  EXPECT_EQ(ParseJson("\"\\u00e9\\ud83d\\ude00\"").text, "\xc3\xa9\xf0\x9f\x98\x80");
  // Bytes that are no UTF-8 are written as lone surrogates, which keeps the document UTF-8.
  std::string written;
  AppendJsonString(written, "\xe9");
  EXPECT_EQ(written, "\"\\udce9\"");
}

// A record names its files from the output directory, however the command line gave it: verify
// finds them from wherever it runs.
TEST(RecordPlaces, RelativeOutputDirectoryAndMapAreFoundAgain) {
  const fs::path work = fs::temp_directory_path() / ("varnel-places-" + std::to_string(::getpid()));
  fs::create_directories(work / "out");
  fs::create_directories(work / "maps");
  WriteSampleSettings(work);
  ASSERT_EQ(RunCli({"ghcn2", "country", "--name", "Canada", "--code", "403", "--output-dir", "out",
                    "--map", "maps/canada.svg", "--quiet"},
                   work)
                .status,
            0);
  const std::string text = ReadBytes(work / "out" / "Canada_v2.record.json");
  EXPECT_NE(text.find("\"name\": \"Canada_v2.prcp.inv\""), std::string::npos);
  EXPECT_NE(text.find("\"name\": \"../maps/canada.svg\""), std::string::npos);
  for (const auto& [record, where] : {std::pair{std::string("out/Canada_v2.record.json"), work},
                                      {std::string("Canada_v2.record.json"), work / "out"}}) {
    const CliResult v = RunCli({"verify", record}, where);
    EXPECT_EQ(v.status, 0) << v.out;
  }
  fs::remove_all(work);
}

// The map may not replace what the search reads, owns or leaves alone.
TEST(MapRefusals, FilesOfTheSearchAreNoMap) {
  const fs::path work = fs::temp_directory_path() / ("varnel-maps-" + std::to_string(::getpid()));
  fs::create_directories(work);
  WriteSampleSettings(work);
  const std::string land =
      (fs::path(VARNEL_CLI).parent_path().parent_path() / "share/varnel/maps/ne_110m_land.geojson")
          .string();
  const std::vector<std::string> run = {"ghcn3",  "country", "--name",     "C",
                                        "--code", "403",     "--elements", "tavg"};
  for (const std::string& map : {land, LockFileName("C"), std::string("C_v3.tmax.dat"),
                                 std::string("C_v3.record.json"), std::string("GHCN3.ini")}) {
    SCOPED_TRACE(map);
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--map", map});
    const CliResult r = RunCli(args, work);
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.err.find("is a file the search reads or writes"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(FileNames(work) ==
              std::vector<std::string>({"GHCN1.ini", "GHCN2.ini", "GHCN3.ini", "GHCN4.ini"}));
  // The import record beside the data, which tells the record where its inputs came from.
  fs::copy(SourceDir() / "sample" / "ghcn3", work / "data");
  WriteBytes(work / "data" / "varnel-import.json", "{}\n");
  std::vector<std::string> args = run;
  args.insert(args.end(), {"--dir", "data", "--map", "data/varnel-import.json"});
  const CliResult r = RunCli(args, work);
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("is a file the search reads or writes"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(work / "data" / "varnel-import.json"), "{}\n");
  fs::remove_all(work);
}

// A rename that fails part-way through putting a set in place puts back what the ones before it
// replaced: the earlier files stand as they were.
TEST_F(TempDirTest, AFailedRenameIsUndone) {
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
  for (const std::string& name : names)
    WriteBytes(dir() / name, "earlier " + name + "\n");
  const auto before = Snapshot(dir());
  {
    OutputSet set(SearchTag("undo"), dir().string());
    for (const std::string& name : names) {
      TextWriter out(set, (dir() / name).string());
      out.Write("new " + name + "\n");
      out.Close();
    }
    // What stands at the last name when its turn comes cannot be replaced by a file.
    fs::remove(dir() / "c.txt");
    fs::create_directory(dir() / "c.txt");
    WriteBytes(dir() / "c.txt" / "inside", "");
    EXPECT_THROW(set.Commit(), IoFailure);
  }
  // The first two as they were, no hidden file left.
  auto expected = before;
  expected.erase("c.txt");
  EXPECT_EQ(Snapshot(dir()), expected);
}

// A folder named by its path or as the current one is the set's own: a search that writes into
// the current folder tags its hidden files with its lock's tag, so that the next run of the name
// removes those a killed run left.
TEST(SetTags, TheSetsFolderHasTheLocksTagHoweverItIsNamed) {
  const std::string here = std::filesystem::current_path().string();
  for (const std::string& directory : {here, here + "/"}) {
    const OutputSet set("T", directory);
    for (const std::string& folder : {std::string(), std::string("."), here, here + "/"})
      EXPECT_EQ(set.TagFor(folder), "T") << "set in " << directory << ", folder " << folder;
    EXPECT_NE(set.TagFor(here + "/elsewhere"), "T");
  }
}

// An interrupt that comes while another thread puts a set in place waits for it: the set is
// whole, nothing of it left under a hidden name, and the process ends by the signal.
TEST_F(TempDirTest, AnInterruptWaitsForTheSetBeingPutInPlace) {
  const fs::path kept = dir() / ".varnel-kept", placed = dir() / "placed.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    InstallSignalCleanup();
    WriteBytes(kept, "written");
    const int ticket = RemoveOnInterrupt(kept.string());
    std::thread putting([&] {
      const HoldInterrupts held;
      ::kill(::getpid(), SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::rename(kept.c_str(), placed.c_str());
      ForgetCleanup(ticket);
    });
    putting.join();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(ReadBytes(placed), "written");
  EXPECT_FALSE(fs::exists(kept));
}

// A record of a pass that read a file per station is made in pieces, and is the text JsonText
// gives for the same document built whole; the inputs keep their order.
TEST(RecordText, ManyInputsComeInPiecesAsTheWholeDocument) {
  SetRecord record;
  record.started = record.finished = "2027-01-04T16:51:44Z";
  record.command = {"varnel-cli", "ghcn4", "country"};
  record.request = Json::Object();
  record.request.Set("mode", Json::String("country"));
  Json inputs = Json::Array();
  InputLog log;
  record.inputs = &log;
  for (int i = 0; i < 3000; ++i) {
    const std::string path = "/data/prcp/ST" + std::to_string(100000 + i) + ".csv";
    const FileStamp stamp{static_cast<std::uint64_t>(1000 + i), 1'700'000'000'123'456'789 + i};
    log.Read(path, &stamp, i % 2 == 0);
    // A file that may be read twice is kept once.
    if (i % 2 == 1) log.Read(path, &stamp);
    Json file = Json::Object();
    file.Set("path", Json::String(path));
    file.Set("size", Json::Number(1000 + i));
    file.Set("modified", Json::String(UtcTimeNanoseconds(1'700'000'000'123'456'789 + i)));
    inputs.Append(std::move(file));
  }
  std::vector<std::string> pieces;
  WriteRecordText(record, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
  EXPECT_GT(pieces.size(), 2u);
  std::string whole;
  for (const std::string& piece : pieces)
    whole += piece;
  EXPECT_EQ(whole, RecordText(record));

  Json document = ParseJson(whole);
  const Json* read = document.Member("inputs");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->items.size(), 3000u);
  EXPECT_EQ(read->items[2999].Member("path")->text, "/data/prcp/ST102999.csv");
  // The document built whole, its inputs as objects of their own.
  for (std::size_t i = 0; i < document.keys.size(); ++i)
    if (document.keys[i] == "inputs") document.items[i] = inputs;
  EXPECT_EQ(JsonText(document), whole);

  const InputLog none;
  record.inputs = &none;
  EXPECT_NE(RecordText(record).find("\"inputs\": [],"), std::string::npos);
}

// A disk that fills while the tables are written: the run fails as any failed write does, and
// the earlier set stands. On a small file system of its own where the tests may mount one, else
// under a file-size limit.
TEST(FullDisk, TheEarlierSetStands) {
  const fs::path root = fs::temp_directory_path() / ("varnel-full-" + std::to_string(::getpid()));
  const fs::path work = root / "work";  // varnel-cli's streams go beside it, not on it
  fs::create_directories(work);
  const bool mounted =
      ::geteuid() == 0 && ::mount("tmpfs", work.c_str(), "tmpfs", 0, "size=4m") == 0;
  WriteSampleSettings(work);
  const std::vector<std::string> args = {
      "ghcn2", "box",       "--name", "World",     "--max-lat", "90",    "--min-lat",
      "-90",   "--max-lon", "180",    "--min-lon", "-180",      "--csv", "--quiet"};
  ASSERT_EQ(RunCli(args, work).status, 0);
  Age(work, work / "World_v2.prcp.dat");
  const auto before = Snapshot(work);
  std::uintmax_t largestOutput = 0, tables = 0;
  for (const auto& [name, state] : before) {
    if (name.ends_with(".csv")) {
      tables += state.bytes.size();
    } else {
      largestOutput = std::max<std::uintmax_t>(largestOutput, state.bytes.size());
    }
  }
  CliOptions options;
  if (mounted) {
    // Room for what is there and less than the new tables.
    struct statvfs fsInfo {};
    ASSERT_EQ(::statvfs(work.c_str(), &fsInfo), 0);
    const std::uintmax_t used = (fsInfo.f_blocks - fsInfo.f_bfree) * fsInfo.f_frsize;
    const std::string size = "size=" + std::to_string(used + tables / 2);
    ASSERT_EQ(::mount("tmpfs", work.c_str(), "tmpfs", MS_REMOUNT, size.c_str()), 0);
  } else {
    options.fileSizeLimit = largestOutput + 1;  // every fixed-width output fits, a table not
  }
  const CliResult r = RunCli(args, work, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("write \"World_v2."), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(work), before);
  if (mounted) ::umount(work.c_str());
  fs::remove_all(root);
}

}  // namespace
}  // namespace varnel
