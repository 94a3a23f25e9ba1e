// Searches run from the windows over the bundled sample datasets, checked against the same
// search run by varnel-cli (or, in another locale, straight through the core).
#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/mainwindow.h"
#include "core/search.h"
#include "core/searchlock.h"
#include "ghcn3/ghcn3.h"
#include "gui_test.h"
#include "support/cli.h"

namespace varnel::ui {
namespace {

namespace fs = std::filesystem;
using app::TVarnelMainForm;
using testing::Child;
using testing::JoinLines;
using testing::ReadBytes;
using testing::WriteBytes;

// Stands in for the window's log when a test calls the core itself. Each line is copied into a
// string, because the view passed in need not outlive the call.
struct Lines : ProgressLog {
  void AddLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// Every file of a directory (not its subdirectories) with its bytes; records as they compare
// between runs.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // Subdirectories are passed over, which lets the tests keep lists, the command line's run and
  // other helper folders inside the start-up directory without any of them counting as output.
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    // The key is the bare file name, so sets written in two different directories can be compared
    // with a plain map equality.
    files[name] = ReadBytes(entry.path());
    if (name.ends_with(".record.json")) files[name] = testing::Comparable(files[name]);
  }
  return files;
}

// A search typed into a window, and the same search on varnel-cli's command line.
struct WindowSearch {
  // Used by the parameterized test, which hands a version name to RowsFor to pick its rows.
  // ExpectWindowEqualsCli does not read it.
  std::string_view version;
  const char* menuItem;
  // Both halves of a pair are plain pointers. Text built at run time, such as a list's path, must
  // live in a string that outlasts the row.
  std::vector<std::pair<const char*, const char*>> edits;  // typed in this order
  // The click comes after Clear and before the edits are filled in.
  const char* clicked;  // a check box or radio button clicked first, when given
  std::vector<std::string> args;
  const char* menuLine;
  // Counts the extracted files without the set's record. ExpectWindowEqualsCli adds one for that,
  // so a row saying 12 expects 13 files.
  std::size_t outputs;
  // Compared with whole log lines, not parts of them, since it is looked up in a string list. A
  // fragment of a line would not be found.
  const char* logged = nullptr;  // a line the log must hold
  const char* output = nullptr;  // an output it must write
  // A drop-down list and the keys typed on it to choose, when given.
  std::pair<const char*, const char*> chosen = {nullptr, nullptr};
};

// Gives each test a start-up directory with settings for the bundled samples and a main window
// started there. A test opens a search window with Open, fills it with Type, runs it, and then
// compares Outputs and Memo with what ViaCli or Direct gives for the same search. Those two work
// in subdirectories and clear up after themselves, so they leave no trace in Outputs.
class SearchRunTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    sample_ = testing::SourceDir() / "sample";
    // The settings have to be on disk before the main window is built, since a window takes its
    // settings from this directory when it starts.
    testing::WriteSampleSettings(dir());
    main_ = std::make_unique<TVarnelMainForm>(dir());
    main_->show();
    // A box at start-up is fatal here: googletest then skips the test body, which would otherwise
    // mistake that box for one of its own.
    ASSERT_TRUE(BoxTexts().empty());
    // Taken last, so that files written by the window's own start are counted as start-up files
    // and not as results of a search.
    startup_ = Files(dir());
  }
  void TearDown() override {
    // The window is destroyed before the base fixture is taken down, so it never outlives what
    // that fixture set up.
    main_.reset();
    GuiTest::TearDown();
  }

  // Triggers the menu item as a user would and finds the window by the same name. Opening also
  // starts the log afresh with the menu's line, so Memo afterwards holds lines from this opening
  // on.
  SearchForm* Open(const char* menuItem) {
    Child<QAction>(main_.get(), menuItem)->trigger();
    return testing::FormOf(menuItem);
  }
  void Type(SearchForm* form, const char* edit, const QString& text) {
    // setText replaces the whole text and works on a disabled edit too, but it does not signal
    // that editing is finished. Tests that change a setting in the main window therefore also move
    // the focus away with TabTo.
    Child<QLineEdit>(form, edit)->setText(text);
  }
  // Entry 0 is the menu's line once a search window has been opened. An empty log gives a list
  // with one empty string, not an empty list.
  QStringList Memo() { return Child<LogView>(main_.get(), "ProgressMemo")->Text().split('\n'); }
  // The files the window's run wrote into the start-up directory.
  std::map<std::string, std::string> Outputs() {
    // Start-up files are left out by name alone. A settings file rewritten during a test is
    // therefore still not an output, and a test that expects no outputs may change settings
    // freely.
    std::map<std::string, std::string> outputs = Files(dir());
    for (const auto& [name, bytes] : startup_)
      outputs.erase(name);
    return outputs;
  }
  // Lines logged by a run in `other` as a run in the start-up directory logs them: the summary
  // line names the directory.
  void AsInStartup(std::vector<std::string>& lines, const fs::path& other) {
    // Looks at the last line only and leaves it alone unless it ends with the other directory, as
    // after a run that printed no summary. For example, "5 stations written to 5 files in
    // <start-up>/cli" becomes the same line ending in <start-up>.
    if (lines.empty() || !lines.back().ends_with(other.string())) return;
    std::string& summary = lines.back();
    summary.replace(summary.size() - other.string().size(), other.string().size(), dir().string());
  }
  // The same GHCN3 search run through the core in a directory of its own.
  std::map<std::string, std::string> Direct(const Version& version, SearchMode mode,
                                            const RequestTexts& texts, NumberLocale locale,
                                            Lines& log) {
    // A subdirectory, so Files skips it when the window's outputs are collected. It is removed at
    // the end, and a second call would start from an empty one.
    const fs::path direct = dir() / "direct";
    fs::create_directory(direct);
    // The dataset strings go in the order mean, maximum, minimum. The directory is given as a
    // function and not as a text, so it can be asked for during the run.
    const SearchEnvironment env{.directory = [&] { return (sample_ / "ghcn3").string(); },
                                .datasetStrings = {kTavg, kTmax, kTmin},
                                .locale = locale,
                                .outputDirectory = direct.string()};
    // The texts are read with the same locale that the environment uses for the run, so numbers in
    // the request and numbers in the log follow one notation.
    const SearchRequest request = ReadRequest(version, mode, texts, locale);
    // No value means that there is no objection to the request. A refused request would make the
    // comparison with the window meaningless, so it is reported here.
    EXPECT_EQ(Validate(version, request), std::nullopt);
    RunSearch(version, request, env, log);
    AsInStartup(log.lines, direct);
    // The bytes are read into the map before the directory is deleted.
    std::map<std::string, std::string> files = Files(direct);
    fs::remove_all(direct);
    return files;
  }
  // The same search run by varnel-cli with the same settings files, in a directory of its own;
  // `lines` receives what it printed.
  std::map<std::string, std::string> ViaCli(const std::vector<std::string>& args,
                                            std::vector<std::string>& lines) {
    // The command line gets its own working directory because it writes under the same file names
    // as the window and would overwrite the very files it is compared with.
    const fs::path cli = dir() / "cli";
    fs::create_directory(cli);
    for (const RegisteredVersion& row : Registry())
      fs::copy_file(dir() / row.settingsFile, cli / row.settingsFile);
    // A failing run does not stop the helper: its error output is added to the failure message,
    // and the comparison of the files then shows what is missing.
    testing::CliResult result = testing::RunCli(args, cli);
    EXPECT_EQ(result.status, 0) << result.err;
    // Splits at each newline and drops whatever follows the last one. For "a\nb\n" the newlines at
    // 1 and 3 give "a" and "b", and the search from 4 finds nothing and ends the loop. Lines are
    // appended, so callers pass an empty vector.
    for (std::size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(result.out.substr(start, end - start));
    }
    // As the window's run names the start-up directory in its summary line.
    AsInStartup(lines, cli);
    // The copied settings files go before the directory is read, which leaves the run's outputs
    // alone in the map.
    for (const RegisteredVersion& row : Registry())
      fs::remove(cli / row.settingsFile);
    std::map<std::string, std::string> files = Files(cli);
    fs::remove_all(cli);
    // The captured streams lie beside the run's directory and carry its name, inside the start-up
    // directory. Left there, they would turn up in Outputs. Because they are removed, a test may
    // write Outputs() and ViaCli() as two arguments of one check, whose order of evaluation is not
    // fixed.
    for (const char* stream : {"cli.stdout", "cli.stderr"})
      fs::remove(dir() / stream);
    return files;
  }
  // Describes a run that ended well: no message, the search window gone, and the main menu usable
  // again. The GHCN2 menu is the one checked, whichever version was searched.
  void ExpectRunEnded(SearchForm* form) {
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Child<QAction>(main_.get(), "GHCN2MenuItem")->isEnabled());
  }
  // Runs a search both ways: the same files, byte for byte, and the same progress lines.
  void ExpectWindowEqualsCli(const WindowSearch& c);
  // Builds the log expected of a window: the line its menu item writes, which the command line has
  // no counterpart for, followed by the lines of the run itself.
  static QStringList WithMenuLine(const char* menuLine, const std::vector<std::string>& lines) {
    QStringList all{menuLine};
    for (const std::string& line : lines)
      all << QString::fromStdString(line);
    return all;
  }

  // GHCN2 by country, Canada: four passes, the third of which is sea-level pressure.
  SearchForm* TypeCanada() {
    // Opens and fills the window but does not start the search, so a test can set up a gate on the
    // run first.
    SearchForm* form = Open("GHCN2CountryMenuItem");
    Type(form, "GHCN2CountryNameEdit", "Canada");
    Type(form, "GHCN2CountryCodeEdit", "403");
    return form;
  }
  // Must describe the same search as TypeCanada, because the tests compare the outputs of the two.
  // Change them together.
  static std::vector<std::string> CanadaArgs() {
    return {"ghcn2", "country", "--name", "Canada", "--code", "403"};
  }

  // The stem with which the file names of a dataset begin; a run adds endings such as ".qcu.inv".
  // The three must match the names in the sample directory.
  static constexpr const char* kTavg = "ghcnm.tavg.v3.3.0.20261201";
  static constexpr const char* kTmax = "ghcnm.tmax.v3.3.0.20261201";
  static constexpr const char* kTmin = "ghcnm.tmin.v3.3.0.20261201";

  fs::path sample_;
  // Replaced within some tests to play a restart of the program in the same directory. Pointers to
  // its child widgets are dead after that and must be looked up again.
  std::unique_ptr<TVarnelMainForm> main_;
  // What the directory held once the main window was up. Outputs subtracts these names.
  std::map<std::string, std::string> startup_;
};

// Searches of the bundled samples that select stations.
const WindowSearch kWindowSearches[] = {
    {"GHCN1",
     "GHCN1CountryMenuItem",
     {{"GHCN1CountryNameEdit", "Canada"}, {"GHCN1CountryCodeEdit", "403"}},
     nullptr,
     {"ghcn1", "country", "--name", "Canada", "--code", "403"},
     "GHCN1 Country search selected",
     12},
    {"GHCN1",
     "GHCN1StationMenuItem",
     {{"GHCN1StationNameEdit", "Seattle"},
      {"GHCN1CountryCodeEdit", "425"},
      {"GHCN1StationCodeEdit", "0002423"}},
     nullptr,
     {"ghcn1", "station", "--name", "Seattle", "--code", "425", "--station", "0002423"},
     "GHCN1 Station search selected",
     12},
    {"GHCN1",
     "GHCN1LatitudeMenuItem",
     {{"GHCN1LatLonNameEdit", "Cascadia"},
      {"GHCN1LatLonLatMaxEdit", "50"},
      {"GHCN1LatLonLatMinEdit", "46"},
      {"GHCN1LatLonLonMaxEdit", "-119"},
      {"GHCN1LatLonLonMinEdit", "-125"},
      {"GHCN1LatLonElevMaxEdit", "500"},
      {"GHCN1LatLonElevMinEdit", "0"}},
     "GHCN1LatLonElevCheckBox",
     {"ghcn1", "box", "--name", "Cascadia", "--max-lat", "50", "--min-lat", "46", "--max-lon",
      "-119", "--min-lon", "-125", "--elevation", "--max-elev", "500", "--min-elev", "0"},
     "GHCN1 Geographic coordinate search selected",
     12},
    // The blank typed before the name stays part of it.
    {"GHCN2",
     "GHCN2CountryMenuItem",
     {{"GHCN2CountryNameEdit", " Canada"}, {"GHCN2CountryCodeEdit", "403"}},
     nullptr,
     {"ghcn2", "country", "--name", " Canada", "--code", "403"},
     "GHCN2 Country search selected",
     19,
     "Writing temperature data for Station 71624000",
     " Canada_v2.temp.inv"},
    {"GHCN2",
     "GHCN2LatitudeMenuItem",
     {{"GHCN2LatLonNameEdit", "Cascadia"},
      {"GHCN2LatLonLatMaxEdit", "50"},
      {"GHCN2LatLonLatMinEdit", "46"},
      {"GHCN2LatLonLonMaxEdit", "-119"},
      {"GHCN2LatLonLonMinEdit", "-125"},
      {"GHCN2LatLonElevMaxEdit", "2000"},
      {"GHCN2LatLonElevMinEdit", "-1000"}},
     "GHCN2LatLonElevCheckBox",
     {"ghcn2", "box", "--name", "Cascadia", "--max-lat", "50", "--min-lat", "46", "--max-lon",
      "-119", "--min-lon", "-125", "--elevation", "--max-elev", "2000", "--min-elev", "-1000"},
     "GHCN2 Geographic coordinate search selected",
     19,
     "Starching temperature data ..."},
    {"GHCN3",
     "GHCN3StationMenuItem",
     {{"GHCN3StationNameEdit", "Alger"},
      {"GHCN3CountryCodeEdit", "101"},
      {"GHCN3StationCodeEdit", "060361000"}},
     nullptr,
     {"ghcn3", "station", "--name", "Alger", "--code", "101", "--station", "060361000"},
     "GHCN3 Station search selected",
     12},
    {"GHCN4",
     "GHCN4CountryMenuItem",
     {{"GHCN4CountryNameEdit", "Switzerland"}, {"GHCN4CountryCodeEdit", "sz"}},
     nullptr,
     {"ghcn4", "country", "--name", "Switzerland", "--code", "sz"},
     "GHCN4 Country search selected",
     6},
    {"GHCN4",
     "GHCN4StationMenuItem",
     {{"GHCN4StationNameEdit", "Seattle"}, {"GHCN4StationCodeEdit", "USW00024233"}},
     nullptr,
     {"ghcn4", "station", "--name", "Seattle", "--station", "USW00024233"},
     "GHCN4 Station search selected",
     6},
    {"GHCN4",
     "GHCN4LatitudeMenuItem",
     {{"GHCN4LatLonNameEdit", "Heights"},
      {"GHCN4LatLonLatMaxEdit", "90"},
      {"GHCN4LatLonLatMinEdit", "-90"},
      {"GHCN4LatLonLonMaxEdit", "180"},
      {"GHCN4LatLonLonMinEdit", "-180"},
      {"GHCN4LatLonElevMaxEdit", "9999"},
      {"GHCN4LatLonElevMinEdit", "1000"}},
     "GHCN4LatLonElevCheckBox",
     {"ghcn4", "box", "--name", "Heights", "--max-lat", "90", "--min-lat", "-90", "--max-lon",
      "180", "--min-lon", "-180", "--elevation", "--max-elev", "9999", "--min-elev", "1000"},
     "GHCN4 Geographic coordinate search selected",
     6},
};

void SearchRunTest::ExpectWindowEqualsCli(const WindowSearch& c) {
  // Many rows pass through this one function, so the menu item is added to any failure message to
  // tell which row it came from.
  SCOPED_TRACE(c.menuItem);
  SearchForm* form = Open(c.menuItem);
  // Values that an earlier search left in the same window must not become part of this one, so the
  // row starts from cleared edits.
  testing::ClickClear(form);
  if (c.clicked) QTest::mouseClick(Child<QAbstractButton>(form, c.clicked), Qt::LeftButton);
  // Typing on the closed list selects the entry that begins with the keys, the way the keyboard
  // does it for a user.
  if (c.chosen.first) QTest::keyClicks(Child<QComboBox>(form, c.chosen.first), c.chosen.second);
  for (const auto& [edit, text] : c.edits)
    Type(form, edit, text);
  testing::ClickSearch(form);
  ExpectRunEnded(form);

  std::vector<std::string> lines;
  // Collected before the command line runs, and kept, since the file names are needed again at the
  // end to delete this row's files.
  const auto outputs = Outputs();
  EXPECT_EQ(outputs, ViaCli(c.args, lines));
  // Equality with the command line alone would also hold if both left out the same file, so the
  // number is checked as well.
  EXPECT_EQ(outputs.size(), c.outputs + 1);  // and the set's record
  EXPECT_EQ(Memo(), WithMenuLine(c.menuLine, lines));
  // Guards against a comparison that proves nothing: a search that selects no station could agree
  // on both sides too. At least one station must have been written.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("Writing "); }));
  if (c.logged) {
    // The log is already known to equal the command line's. This adds that the line of interest is
    // really in it, which that equality does not show.
    EXPECT_TRUE(Memo().contains(c.logged)) << c.logged;
  }
  if (c.output) {
    EXPECT_TRUE(outputs.contains(c.output)) << c.output;
  }
  // startup_ is not taken again between rows, so each row deletes its files. Otherwise the next
  // row would count them among its own outputs.
  for (const auto& [name, bytes] : outputs)
    fs::remove(dir() / name);
}

// Each version's windows extract what varnel-cli extracts.
class EveryVersionsWindows : public SearchRunTest,
                             public ::testing::WithParamInterface<const RegisteredVersion*> {};

// The rows of one version share a main window and a directory and run one after another, which
// also tries a second search in a program that has already done one.
TEST_P(EveryVersionsWindows, ExtractWhatTheCommandLineExtracts) {
  for (const WindowSearch* c : testing::RowsFor(kWindowSearches, GetParam()->version.name))
    ExpectWindowEqualsCli(*c);
}

// Makes one test for each registered version, named after it. A version added to the registry gets
// its test here without a change, but needs rows in kWindowSearches to check anything.
INSTANTIATE_TEST_SUITE_P(EveryVersion, EveryVersionsWindows,
                         ::testing::ValuesIn(testing::RegisteredVersions()), testing::VersionName);

// A station list written where the outputs are not: the lists of a test are no outputs of it.
std::string WriteList(const fs::path& dir, const char* name,
                      const std::vector<std::string>& lines) {
  // Does nothing if the folder is there already, so a test can write several lists. Files skips
  // the folder, as it does any subdirectory.
  fs::create_directories(dir / "lists");
  const fs::path path = dir / "lists" / name;
  WriteBytes(path, JoinLines(lines));
  // Rows keep a bare pointer into this string, so the caller has to store it in a variable that
  // lives until the rows have run.
  return path.string();
}

TEST_F(SearchRunTest, NewSearchesExtractWhatTheCommandLineExtracts) {
  // Pasted from a station table and a paper: comments, a blank line, a repeat, a station of no
  // inventory, a tab and commas after the IDs.
  const std::string paper =
      WriteList(dir(), "paper.txt",
                {"# Cascadia and one more", "40371108000,VANCOUVER COAST,49.19",
                 "42500024233 SEATTLE SOUND", "", "99999999999 not in GHCN2",
                 "  # indented, also a comment", "10160361000\tALGER PORT", "40371108000 again"});
  // One station appears in both spellings, usw00024233 and USW00024233, and the last ID belongs to
  // no station. Window and command line must agree on how letter case, repeats and unknown IDs are
  // handled.
  const std::string lower = WriteList(
      dir(), "lower.txt", {"usw00024233", "CA001108000 Vancouver", "USW00024233", "zz000000001"});
  // The text is joined with line breaks, which fall between JSON tokens where white space is
  // allowed. Positions are longitude first, so the ring runs from 6 to 10 degrees east and 46 to
  // 48 degrees north, and it ends on its first point, as GeoJSON requires.
  const std::string alps =
      WriteList(dir(), "alps.geojson",
                {R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": )",
                 R"({"name": "Alps"}, "geometry": {"type": "Polygon", "coordinates": )",
                 R"([[[6, 46], [10, 46], [10, 48], [6, 48], [6, 46]]]}}]})"});
  // The rows point into paper, lower and alps above, so those strings must not change while the
  // table is in use. Here version is a label only: the loop below runs every row.
  const WindowSearch cases[] = {
      {"GHCN2",
       "GHCN2ListMenuItem",
       {{"GHCN2ListNameEdit", "Paper"}, {"GHCN2ListFileEdit", paper.c_str()}},
       nullptr,
       {"ghcn2", "list", "--name", "Paper", "--file", paper},
       "GHCN2 Station list search selected",
       19},
      {"GHCN4",
       "GHCN4ListMenuItem",
       {{"GHCN4ListNameEdit", "Lower"}, {"GHCN4ListFileEdit", lower.c_str()}},
       nullptr,
       {"ghcn4", "list", "--name", "Lower", "--file", lower},
       "GHCN4 Station list search selected",
       6},
      {"GHCN2",
       "GHCN2NearMenuItem",
       {{"GHCN2NearNameEdit", "Vancouver"},
        {"GHCN2NearLatEdit", "49.19"},
        {"GHCN2NearLonEdit", "-123.18"},
        {"GHCN2NearRadiusEdit", "300"}},
       nullptr,
       {"ghcn2", "near", "--name", "Vancouver", "--lat", "49.19", "--lon", "-123.18", "--radius-km",
        "300"},
       "GHCN2 Near a point search selected",
       19},
      {"GHCN3",
       "GHCN3RegionMenuItem",
       {{"GHCN3RegionNameEdit", "Alps"},
        {"GHCN3RegionFileEdit", alps.c_str()},
        {"GHCN3RegionFeatureEdit", "Alps"}},
       "GHCN3RegionFileRadioButton",
       {"ghcn3", "region", "--name", "Alps", "--polygon", alps, "--feature", "Alps"},
       "GHCN3 Region search selected",
       12},
      // The AR6 region chosen by typing its acronym on the list, as the keyboard chooses.
      {"GHCN4",
       "GHCN4RegionMenuItem",
       {{"GHCN4RegionNameEdit", "Europe"},
        {"GHCN4RegionElevMaxEdit", "1000"},
        {"GHCN4RegionElevMinEdit", "0"}},
       "GHCN4RegionElevCheckBox",
       {"ghcn4", "region", "--name", "Europe", "--ar6", "WCE", "--elevation", "--max-elev", "1000",
        "--min-elev", "0"},
       "GHCN4 Region search selected",
       6,
       "Searching region WCE (West&Central-Europe) ...",
       nullptr,
       {"GHCN4RegionAr6Combo", "WCE"}},
      // A radius typed and then left for the nearest stations is no part of the request.
      {"GHCN3",
       "GHCN3NearMenuItem",
       {{"GHCN3NearNameEdit", "Seattle"},
        {"GHCN3NearLatEdit", "47.45"},
        {"GHCN3NearLonEdit", "-122.3"},
        {"GHCN3NearRadiusEdit", "300"},
        {"GHCN3NearNearestEdit", "3"}},
       "GHCN3NearNearestRadioButton",
       {"ghcn3", "near", "--name", "Seattle", "--lat", "47.45", "--lon", "-122.3", "--nearest",
        "3"},
       "GHCN3 Near a point search selected",
       12},
      {"GHCN4",
       "GHCN4LatitudeMenuItem",
       {{"GHCN4LatLonNameEdit", "Bering"},
        {"GHCN4LatLonLatMaxEdit", "80"},
        {"GHCN4LatLonLatMinEdit", "-90"},
        {"GHCN4LatLonLonMaxEdit", "-120"},
        {"GHCN4LatLonLonMinEdit", "160"}},
       "GHCN4LatLonAcrossCheckBox",
       {"ghcn4", "box", "--name", "Bering", "--max-lat", "80", "--min-lat", "-90", "--max-lon",
        "-120", "--min-lon", "160", "--across-180"},
       "GHCN4 Geographic coordinate search selected",
       6},
      // The record length row of the windows the program always had.
      {"GHCN2",
       "GHCN2CountryMenuItem",
       {{"GHCN2CountryNameEdit", "Canada"},
        {"GHCN2CountryCodeEdit", "403"},
        {"GHCN2CountryMinYearsEdit", "3"},
        {"GHCN2CountryFromYearEdit", "1996"}},
       nullptr,
       {"ghcn2", "country", "--name", "Canada", "--code", "403", "--min-years", "3", "--from",
        "1996"},
       "GHCN2 Country search selected",
       19},
      {"GHCN1",
       "GHCN1StationMenuItem",
       {{"GHCN1StationNameEdit", "Seattle"},
        {"GHCN1CountryCodeEdit", "425"},
        {"GHCN1StationCodeEdit", "0002423"},
        {"GHCN1StationToYearEdit", "1987"}},
       nullptr,
       {"ghcn1", "station", "--name", "Seattle", "--code", "425", "--station", "0002423", "--to",
        "1987"},
       "GHCN1 Station search selected",
       12},
      {"GHCN3",
       "GHCN3LatitudeMenuItem",
       {{"GHCN3LatLonNameEdit", "Cascadia"},
        {"GHCN3LatLonLatMaxEdit", "50"},
        {"GHCN3LatLonLatMinEdit", "46"},
        {"GHCN3LatLonLonMaxEdit", "-119"},
        {"GHCN3LatLonLonMinEdit", "-125"},
        {"GHCN3LatLonMinYearsEdit", "2"},
        {"GHCN3LatLonFromYearEdit", "2011"},
        {"GHCN3LatLonToYearEdit", "2012"}},
       nullptr,
       {"ghcn3", "box", "--name", "Cascadia", "--max-lat", "50", "--min-lat", "46", "--max-lon",
        "-119", "--min-lon", "-125", "--min-years", "2", "--from", "2011", "--to", "2012"},
       "GHCN3 Geographic coordinate search selected",
       12},
  };
  // The rows run in a single main window. Some share a window with each other's version or a menu
  // with another row, which works because each run clears its edits and deletes its files.
  for (const WindowSearch& c : cases)
    ExpectWindowEqualsCli(c);
}

// What the new controls are given is checked before anything is written, the list included,
// which is read only by the run: each refusal is a plain message, the window stays open and the
// log holds no line of a failed run.
TEST_F(SearchRunTest, RefusalsOfTheNewSearchesAreMessagesThatWriteNothing) {
  const std::string table = WriteList(dir(), "table.csv", {"ID,NAME", "40371108000,VANCOUVER"});
  // The file can be read, but a comment and a blank line leave no station in it. That is a refusal
  // of its own, apart from a line that cannot be understood.
  const std::string none = WriteList(dir(), "none.txt", {"# none yet", ""});
  const struct {
    const char* menuItem;
    std::vector<std::pair<const char*, const char*>> edits;
    const char* clicked;
    // Held as a string and not as a pointer, because some messages contain the path of a list made
    // by this test.
    std::string message;
  } cases[] = {
      {"GHCN2ListMenuItem", {}, nullptr, "Search Name and Station List must be provided."},
      {"GHCN2ListMenuItem",
       {{"GHCN2ListNameEdit", "Table"}, {"GHCN2ListFileEdit", table.c_str()}},
       nullptr,
       "Line 1 of \"" + table + "\": \"ID\" is not a station ID (begin a comment line with #)"},
      {"GHCN4ListMenuItem",
       {{"GHCN4ListNameEdit", "None"}, {"GHCN4ListFileEdit", none.c_str()}},
       nullptr,
       "\"" + none + "\" lists no stations"},
      {"GHCN3NearMenuItem",
       {{"GHCN3NearNameEdit", "X"},
        {"GHCN3NearLatEdit", "north"},
        {"GHCN3NearLonEdit", "1"},
        {"GHCN3NearRadiusEdit", "5"}},
       nullptr,
       "\"north\" is not a number."},
      {"GHCN3NearMenuItem",
       {{"GHCN3NearNameEdit", "X"}, {"GHCN3NearLatEdit", "1"}, {"GHCN3NearLonEdit", "1"}},
       nullptr,
       "Search Name, Latitude, Longitude, and a Radius or a Number of Stations must be provided."},
      {"GHCN2NearMenuItem",
       {{"GHCN2NearNameEdit", "X"},
        {"GHCN2NearLatEdit", "91"},
        {"GHCN2NearLonEdit", "1"},
        {"GHCN2NearRadiusEdit", "5"}},
       nullptr,
       "Latitude must lie between -90 and 90."},
      {"GHCN2NearMenuItem",
       {{"GHCN2NearNameEdit", "X"},
        {"GHCN2NearLatEdit", "1"},
        {"GHCN2NearLonEdit", "1"},
        {"GHCN2NearRadiusEdit", "0"}},
       nullptr,
       "The radius must be greater than 0."},
      {"GHCN1NearMenuItem",
       {{"GHCN1NearNameEdit", "X"},
        {"GHCN1NearLatEdit", "1"},
        {"GHCN1NearLonEdit", "1"},
        {"GHCN1NearNearestEdit", "2.5"}},
       "GHCN1NearNearestRadioButton",
       "The number of stations must be a whole number of at least 1."},
      {"GHCN4LatitudeMenuItem",
       {{"GHCN4LatLonNameEdit", "X"},
        {"GHCN4LatLonLatMaxEdit", "80"},
        {"GHCN4LatLonLatMinEdit", "50"},
        {"GHCN4LatLonLonMaxEdit", "-120"},
        {"GHCN4LatLonLonMinEdit", "-170"}},
       "GHCN4LatLonAcrossCheckBox",
       "With Across the 180th meridian, the Minimum longitude must be greater than the Maximum "
       "longitude."},
      {"GHCN2CountryMenuItem",
       {{"GHCN2CountryNameEdit", "Canada"},
        {"GHCN2CountryCodeEdit", "403"},
        {"GHCN2CountryMinYearsEdit", "0"}},
       nullptr,
       "The number of years must be a whole number of at least 1."},
      {"GHCN1LatitudeMenuItem",
       {{"GHCN1LatLonNameEdit", "X"},
        {"GHCN1LatLonLatMaxEdit", "1"},
        {"GHCN1LatLonLatMinEdit", "0"},
        {"GHCN1LatLonLonMaxEdit", "1"},
        {"GHCN1LatLonLonMinEdit", "0"},
        {"GHCN1LatLonFromYearEdit", "1985.5"}},
       nullptr,
       "A year must be a whole number."},
      {"GHCN3StationMenuItem",
       {{"GHCN3StationNameEdit", "Alger"},
        {"GHCN3CountryCodeEdit", "101"},
        {"GHCN3StationCodeEdit", "060361000"},
        {"GHCN3StationFromYearEdit", "2013"},
        {"GHCN3StationToYearEdit", "2010"}},
       nullptr,
       "The first year must not be after the last year."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    SearchForm* form = Open(c.menuItem);
    // Starting from cleared edits matters here: the first GHCN3 near case types a radius of 5, and
    // the next one is about a radius that is missing.
    testing::ClickClear(form);
    if (c.clicked) QTest::mouseClick(Child<QAbstractButton>(form, c.clicked), Qt::LeftButton);
    for (const auto& [edit, text] : c.edits)
      Type(form, edit, text);
    testing::ClickSearch(form);
    const auto shown = MessageBox::TakeShown();
    // Fatal, because the checks below index the first message and would read past the end of an
    // empty list.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.toStdString(), c.message);
    // A refused request is shown without an icon. This sets it apart from the report of a failed
    // run, which carries the critical icon.
    EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Memo().size(), 1);  // the menu's line, no line of a run
    EXPECT_TRUE(Outputs().empty());
    // A refusal leaves the window open, so it is closed by hand before the next case opens one.
    form->close();
  }
}

// A list that cannot be read fails as any input: the error report, and the log says so.
TEST_F(SearchRunTest, AListThatCannotBeReadFailsTheRun) {
  // The folder exists and only the file is missing, which gives "File not found". In another test
  // below, where the directory itself is missing, the report says "Invalid filename".
  fs::create_directories(dir() / "lists");
  const std::string missing = (dir() / "lists" / "missing.txt").string();
  SearchForm* form = Open("GHCN2ListMenuItem");
  Type(form, "GHCN2ListNameEdit", "Missing");
  Type(form, "GHCN2ListFileEdit", QString::fromStdString(missing));
  testing::ClickSearch(form);
  const auto shown = MessageBox::TakeShown();
  // Unlike the list refusals in the test above, a file that cannot be opened is a failure of the
  // run. It brings the error report and leaves lines in the log.
  ASSERT_EQ(shown.size(), 1u);
  // Its first line names the operation and the file.
  EXPECT_EQ(shown[0].text, ErrorReportText("File not found", "open \"" + missing + "\""));
  // The check above builds its expected text with the program's own function and would follow any
  // change in it. This one spells out the first line, so the wording itself is fixed.
  EXPECT_TRUE(shown[0].text.startsWith(
      QString::fromStdString("File not found (open \"" + missing + "\").\n")));
  EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
  // Three lines exactly: the menu's line, the reason with the operation and the file, and the
  // statement that the earlier files under this name are untouched.
  EXPECT_EQ(Memo(), (QStringList{"GHCN2 Station list search selected",
                                 QString::fromStdString("Search failed: File not found (open \"" +
                                                        missing + "\")"),
                                 "Nothing written: the files of \"Missing\" are as they were"}));
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(Outputs().empty());
}

// File > Also write CSV tables: off on a first start, remembered between runs; while on, the
// window writes the tables varnel-cli --csv writes.
TEST_F(SearchRunTest, TablesAreWrittenWhileTheFileMenuSaysSoAndTheChoiceIsKept) {
  QAction* tables = Child<QAction>(main_.get(), "TablesMenuItem");
  ASSERT_TRUE(tables->isCheckable());
  EXPECT_FALSE(tables->isChecked());
  // Triggering a checkable action flips it, so this turns the tables on for the search that
  // follows.
  tables->trigger();
  // The matching argument is --csv. The count is 27 where a GHCN3 search without tables gives 12,
  // so 15 of the outputs come from the tables; with the record, 28 files are expected.
  ExpectWindowEqualsCli({"GHCN3",
                         "GHCN3LatitudeMenuItem",
                         {{"GHCN3LatLonNameEdit", "Cascadia"},
                          {"GHCN3LatLonLatMaxEdit", "50"},
                          {"GHCN3LatLonLatMinEdit", "46"},
                          {"GHCN3LatLonLonMaxEdit", "-119"},
                          {"GHCN3LatLonLonMinEdit", "-125"}},
                         nullptr,
                         {"ghcn3", "box", "--name", "Cascadia", "--max-lat", "50", "--min-lat",
                          "46", "--max-lon", "-119", "--min-lon", "-125", "--csv"},
                         "GHCN3 Geographic coordinate search selected",
                         27});
  // The new window is built before the assignment destroys the old one. The choice must therefore
  // have been stored when it was made: storing it as the old window goes would be too late for
  // this check.
  main_ = std::make_unique<TVarnelMainForm>(dir());
  EXPECT_TRUE(Child<QAction>(main_.get(), "TablesMenuItem")->isChecked());
  // The other direction is tried as well, since a choice that could only be switched on would pass
  // the first half of the test.
  Child<QAction>(main_.get(), "TablesMenuItem")->trigger();
  main_ = std::make_unique<TVarnelMainForm>(dir());
  EXPECT_FALSE(Child<QAction>(main_.get(), "TablesMenuItem")->isChecked());
}

// File > Also write netCDF and the record-length row's cut: the window writes what varnel-cli
// --netcdf --trim writes, the netCDF files byte for byte among them.
TEST_F(SearchRunTest, NetcdfAndTheCutAreWrittenAsTheCommandLineWritesThem) {
  QAction* netcdf = Child<QAction>(main_.get(), "NetcdfMenuItem");
  ASSERT_TRUE(netcdf->isCheckable());
  EXPECT_FALSE(netcdf->isChecked());
  netcdf->trigger();
  // Nine outputs where the same country search without netCDF gives six, so three are added, and
  // the record makes ten files. No last year is typed, which the log words as "2016 to any". The
  // trim box is clicked before the year is filled in.
  ExpectWindowEqualsCli({"GHCN4",
                         "GHCN4CountryMenuItem",
                         {{"GHCN4CountryNameEdit", "Switzerland"},
                          {"GHCN4CountryCodeEdit", "sz"},
                          {"GHCN4CountryFromYearEdit", "2016"}},
                         "GHCN4CountryTrimCheckBox",
                         {"ghcn4", "country", "--name", "Switzerland", "--code", "sz", "--from",
                          "2016", "--trim", "--netcdf"},
                         "GHCN4 Country search selected",
                         9,
                         "Records from 2016 to any",
                         "Switzerland_v4.prcp.nc"});
  // As with the tables, the new window starts before the old one is gone, so the choice has to be
  // on disk by now.
  main_ = std::make_unique<TVarnelMainForm>(dir());
  EXPECT_TRUE(Child<QAction>(main_.get(), "NetcdfMenuItem")->isChecked());
}

TEST_F(SearchRunTest, CoordinateWindowReadsNumbersInTheUsersLocale) {
  // Changed after the main window was built, so the search window must take the user's number
  // format later than at program start.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  SearchForm* form = Open("GHCN3LatitudeMenuItem");
  Type(form, "GHCN3LatLonNameEdit", "Box");
  // With the comma as the decimal sign this is fifty and a half. The log has to write it back in
  // the same notation, as "50,5000".
  Type(form, "GHCN3LatLonLatMaxEdit", "50,5");
  Type(form, "GHCN3LatLonLatMinEdit", "36,18");
  Type(form, "GHCN3LatLonLonMaxEdit", "10");
  Type(form, "GHCN3LatLonLonMinEdit", "-130");
  // The two elevation edits below count only with this box on, and the request built for the core
  // sets includeElevation to match.
  QTest::mouseClick(Child<QCheckBox>(form, "GHCN3LatLonElevCheckBox"), Qt::LeftButton);
  Type(form, "GHCN3LatLonElevMaxEdit", "1033");
  Type(form, "GHCN3LatLonElevMinEdit", "4");
  testing::ClickSearch(form);
  ExpectRunEnded(form);

  // The texts are entered here just as they were typed in the window, commas included, so the core
  // has to read them under the same rules.
  RequestTexts texts;
  texts.name = "Box";
  texts.maxLat = "50,5";
  texts.minLat = "36,18";
  texts.maxLon = "10";
  texts.minLon = "-130";
  texts.includeElevation = true;
  texts.maxElev = "1033";
  texts.minElev = "4";
  Lines log;
  // The locale is passed to the core by hand, comma for decimals and point for grouping. The call
  // fills log, which the next check compares with the window's lines.
  EXPECT_EQ(Outputs(), Direct(ghcn3::Ghcn3(), SearchMode::Box, texts, {',', '.'}, log));
  EXPECT_EQ(Memo(), WithMenuLine("GHCN3 Geographic coordinate search selected", log.lines));
  // The two logs being equal does not show that the number was understood. This line fixes the
  // value and its notation with four decimals.
  EXPECT_TRUE(Memo().contains("Maximum latitude = 50,5000"));
  // Both elevation bounds are inclusive: SETIF at 1033 m, VANCOUVER at 4 m.
  EXPECT_TRUE(Memo().contains("Writing mean temperature data for Station 60417000"));
  EXPECT_TRUE(Memo().contains("Writing mean temperature data for Station 71108000"));
}

TEST_F(SearchRunTest, IncompleteRequestIsRefusedAndTheWindowStaysOpen) {
  SearchForm* form = Open("GHCN2StationMenuItem");
  testing::ClickSearch(form);
  // TakeShown hands over the messages and empties the record, so ExpectRunEnded further down sees
  // only what the second attempt shows.
  auto shown = MessageBox::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Station Name, Station Code, and Country Code must be provided.");
  EXPECT_EQ(shown[0].buttons, QMessageBox::Ok);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(testing::CancelButton(form)->isEnabled());
  // The menu's line alone: a refused request never becomes a run, so nothing is logged for it.
  EXPECT_EQ(Memo(), QStringList{"GHCN2 Station search selected"});
  EXPECT_TRUE(Outputs().empty());

  // Completed, the same window runs although Cancel stays disabled.
  Type(form, "GHCN2StationNameEdit", "Toronto");
  Type(form, "GHCN2CountryCodeEdit", "403");
  Type(form, "GHCN2StationCodeEdit", "71624000");
  testing::ClickSearch(form);
  ExpectRunEnded(form);
  // One file is enough as proof that the search ran. The contents are compared with the command
  // line's in other tests.
  EXPECT_TRUE(fs::exists(dir() / "Toronto_v2.prcp.dat"));
}

TEST_F(SearchRunTest, NameWithASlashIsRefusedAndNothingIsWritten) {
  SearchForm* form = Open("GHCN1CountryMenuItem");
  // Taken as part of a file name, this would lead out of the start-up directory and into its
  // parent.
  Type(form, "GHCN1CountryNameEdit", "../Canada");
  Type(form, "GHCN1CountryCodeEdit", "403");
  testing::ClickSearch(form);
  auto shown = MessageBox::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "The search name must not contain \"/\".");
  EXPECT_EQ(shown[0].buttons, QMessageBox::Ok);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(Outputs().empty());
  // Outputs looks inside the start-up directory only, so the place the name points to is checked
  // separately.
  EXPECT_FALSE(fs::exists(dir().parent_path() / "Canada_v1.prcp.inv"));
}

TEST_F(SearchRunTest, FailuresGoToTheErrorReportAndTheWindowStaysOpen) {
  SearchForm* form = Open("GHCN2CountryMenuItem");
  Type(form, "GHCN2CountryNameEdit", "Peru");
  Type(form, "GHCN2CountryCodeEdit", "abc");
  testing::ClickSearch(form);
  // Text that is no integer passes the check for missing fields and comes up as an error when the
  // request is read. It is therefore shown in the error report and not as a plain refusal.
  EXPECT_EQ(BoxTexts(), std::vector<QString>{ErrorReportText("\"abc\" is an invalid integer")});
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(testing::CancelButton(form)->isEnabled());
  EXPECT_TRUE(testing::SearchButton(form)->isEnabled());
  // While a search window is open, even one whose search failed, the version's menu stays
  // disabled.
  EXPECT_FALSE(Child<QAction>(main_.get(), "GHCN2MenuItem")->isEnabled());
  // A failure this early adds one line. The one about the earlier files being as they were does
  // not appear, in contrast to the failure inside a run further down.
  EXPECT_EQ(Memo(), (QStringList{"GHCN2 Country search selected",
                                 "Search failed: \"abc\" is an invalid integer"}));
  EXPECT_TRUE(Outputs().empty());

  // The run reads the directory setting itself, not the path edit: a directory changed in the
  // main window meanwhile is missing, which ends the run in its first pass.
  main_->activateWindow();
  // Keyboard focus can move only within an active window, so TabTo would have no effect before
  // this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  QLineEdit* g2 = Child<QLineEdit>(main_.get(), "GHCN2DirEdit");
  // The setting takes effect when the edit loses the focus, not when its text changes. Hence the
  // order: enter the edit, change the text, leave it for the next one.
  testing::TabTo(g2);
  // A relative name, resolved against the start-up directory: the report below names "gone" inside
  // that directory.
  g2->setText("gone");
  testing::TabTo(Child<QLineEdit>(main_.get(), "GHCN1DirEdit"));
  // Only the code is corrected. The name typed before the failure is still in the window, as the
  // last log line with "Peru" confirms.
  Type(form, "GHCN2CountryCodeEdit", "403");
  testing::ClickSearch(form);
  EXPECT_EQ(BoxTexts(),
            std::vector<QString>{ErrorReportText(
                "Invalid filename", "open \"" + (dir() / "gone" / "v2.prcp.inv").string() + "\"")});
  EXPECT_TRUE(form->isVisible());
  // The path shown in the search window is still the sample directory, although the run used the
  // changed setting.
  EXPECT_EQ(Child<QLineEdit>(form, "GHCN2CountryPathEdit")->text(),
            QString::fromStdString((sample_ / "ghcn2").string()));
  // Shows that the request was accepted this time and that the error came from the run itself.
  EXPECT_TRUE(Memo().contains("Searching for country code = 403"));
  EXPECT_EQ(Memo().end()[-2],
            QString::fromStdString("Search failed: Invalid filename (open \"" +
                                   (dir() / "gone" / "v2.prcp.inv").string() + "\")"));
  EXPECT_EQ(Memo().back(), "Nothing written: the files of \"Peru\" are as they were");
}

TEST_F(SearchRunTest, GHCN3StringsAreTakenWhenTheWindowIsShown) {
  SearchForm* form = Open("GHCN3CountryMenuItem");
  // The settings edits stay usable while the search window is open.
  main_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  QLineEdit* tavg = Child<QLineEdit>(main_.get(), "GHCN3TavgEdit");
  testing::TabTo(tavg);
  tavg->setText("no.such.string");
  testing::TabTo(Child<QLineEdit>(main_.get(), "GHCN3TmaxEdit"));
  // Leaving the edit makes the main window try to copy the inventories of the new string, and the
  // log reports that they do not exist. This also proves that the setting was taken before the
  // search starts.
  EXPECT_TRUE(Memo().back().startsWith("GHCN3 inventories not copied: File not found"));

  Type(form, "GHCN3CountryNameEdit", "Algeria");
  Type(form, "GHCN3CountryCodeEdit", "101");
  testing::ClickSearch(form);
  ExpectRunEnded(form);  // still the strings of the showing
  // The 12 outputs of a full GHCN3 search and the record, as if the string had not been changed.
  EXPECT_EQ(Outputs().size(), 13u);

  // The next showing takes the new string, whose files do not exist.
  form = Open("GHCN3CountryMenuItem");
  Type(form, "GHCN3CountryNameEdit", "Algeria");
  Type(form, "GHCN3CountryCodeEdit", "101");
  testing::ClickSearch(form);
  // The file named in the report is built from the new string, which shows that this opening took
  // it over.
  EXPECT_EQ(BoxTexts(),
            std::vector<QString>{ErrorReportText(
                "File not found",
                "open \"" + (sample_ / "ghcn3" / "no.such.string.qcu.inv").string() + "\"")});
  EXPECT_TRUE(form->isVisible());
}

// A researcher who downloaded only TAVG leaves the other strings empty: their passes are
// skipped with a line each, and the search ends as usual.
TEST_F(SearchRunTest, PassesOfAnEmptyDatasetStringAreSkippedWithALine) {
  // A directory of the TAVG files alone: no other stem could stand for the empty strings.
  fs::create_directory(dir() / "tavg");
  // Dataset files are recognised by their stem, so this copies the inventories and data of the
  // mean temperature and nothing of the other two.
  for (const auto& entry : fs::directory_iterator(sample_ / "ghcn3"))
    if (entry.path().filename().string().starts_with(kTavg))
      fs::copy_file(entry.path(), dir() / "tavg" / entry.path().filename());
  // The settings file holds the directory first and then the three strings in the order mean,
  // maximum, minimum. The last two lines are empty.
  WriteBytes(dir() / "GHCN3.ini", JoinLines({(dir() / "tavg").string(), kTavg, "", ""}));
  // Settings are read when the window starts, so the changed file needs a new window. startup_ can
  // stay as it is, because the file's name was already in it.
  main_ = std::make_unique<TVarnelMainForm>(dir());
  main_->show();
  SearchForm* form = Open("GHCN3CountryMenuItem");
  Type(form, "GHCN3CountryNameEdit", "Canada");
  Type(form, "GHCN3CountryCodeEdit", "403");
  testing::ClickSearch(form);
  testing::WaitForRun(form);
  ExpectRunEnded(form);
  const QStringList memo = Memo();
  // Each empty string stands for two passes, the plain and the adjusted one, which makes four
  // lines for two strings.
  for (const char* skipped : {"maximum temperature", "adjusted maximum temperature",
                              "minimum temperature", "adjusted minimum temperature"})
    EXPECT_TRUE(memo.contains(QStringLiteral("Skipping %1: no dataset string").arg(skipped)));
  EXPECT_EQ(memo.back(),
            QString::fromStdString("5 stations written to 5 files in " + dir().string()));
  // A full search gives 12 outputs, four for each of the three strings. With one string that is
  // four, and the record makes five, the number the summary line gives too.
  EXPECT_EQ(Outputs().size(), 5u);
}

TEST_F(SearchRunTest, ProgressLinesShowWhileTheRunGoesAndOnlyStopTakesInput) {
  SearchForm* form = TypeCanada();
  // Set up before the click, so that the run cannot get past this line unnoticed. The run then
  // waits there while the test looks at the windows.
  testing::RunGate gate(main_->Runner(), "Searching sea-level pressure data");
  QTest::mouseClick(testing::SearchButton(form), Qt::LeftButton);
  // Without a held run the checks below would depend on timing, so the test ends here if the line
  // was not reached.
  ASSERT_TRUE(gate.Held());
  // The lines before the one the run is held at reach the log while it waits there.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Memo().contains("No more adjusted precipitation data found for Country 403"); },
      10000));
  EXPECT_TRUE(form->Running());
  auto* stop = Child<QPushButton>(form, "GHCN2CountryStopBtn");
  EXPECT_TRUE(stop->isVisible());
  EXPECT_TRUE(stop->isEnabled());
  EXPECT_EQ(stop->text(), "Stop");
  // Stop appears exactly where Cancel was, and Cancel is hidden meanwhile, so one of the two is
  // offered at a time.
  EXPECT_EQ(stop->geometry(), testing::CancelButton(form)->geometry());
  EXPECT_FALSE(testing::CancelButton(form)->isVisible());
  EXPECT_FALSE(testing::SearchButton(form)->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>(form, "GHCN2CountryNameEdit")->isEnabled());
  EXPECT_FALSE(Child<QAction>(main_.get(), "GHCN2MenuItem")->isEnabled());
  // The run waits at the gate until it is let go, so this must come before waiting for its end.
  gate.Release();
  testing::WaitForRun(form);
  ExpectRunEnded(form);

  std::vector<std::string> lines;
  EXPECT_EQ(Outputs(), ViaCli(CanadaArgs(), lines));
  EXPECT_EQ(Memo(), WithMenuLine("GHCN2 Country search selected", lines));
}

TEST_F(SearchRunTest, StopWritesNothingAndKeepsTheWindowOpen) {
  std::vector<std::string> lines;
  // The reference set is made first and held in memory. It serves at the end, to show that a
  // stopped search can be repeated in full.
  const auto whole = ViaCli(CanadaArgs(), lines);
  SearchForm* form = TypeCanada();
  {
    // The block limits the life of the gate. Were it still there for the second run at the end of
    // the test, it would hold that run at the same line.
    testing::RunGate gate(main_->Runner(), "Writing sea-level pressure data for Station 71624000");
    QTest::mouseClick(testing::SearchButton(form), Qt::LeftButton);
    ASSERT_TRUE(gate.Held());
    QTest::mouseClick(Child<QPushButton>(form, "GHCN2CountryStopBtn"), Qt::LeftButton);
    // The gate is not released here: Stop alone has to bring the waiting run to its end.
    testing::WaitForRun(form);
  }
  EXPECT_TRUE(BoxTexts().empty());
  const QStringList memo = Memo();
  // The line at which the run was held still reaches the log, followed by the two lines of a
  // stopped run.
  EXPECT_EQ(memo.end()[-3], "Writing sea-level pressure data for Station 71624000");
  EXPECT_EQ(memo.end()[-2], "Search stopped");
  EXPECT_EQ(memo.back(), "Nothing written: the files of \"Canada\" are as they were");
  // Not even the passes before it: no output, no temporary file, no lock.
  EXPECT_TRUE(Outputs().empty());

  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(Child<QPushButton>(form, "GHCN2CountryStopBtn")->isVisible());
  EXPECT_TRUE(testing::CancelButton(form)->isVisible());
  EXPECT_TRUE(testing::SearchButton(form)->isEnabled());
  EXPECT_TRUE(Child<QLineEdit>(form, "GHCN2CountryNameEdit")->isEnabled());
  // The typed values survive a stop, so the search can be started again without filling in the
  // window anew.
  EXPECT_EQ(Child<QLineEdit>(form, "GHCN2CountryNameEdit")->text(), "Canada");

  // Run again, it writes them all.
  testing::ClickSearch(form);
  ExpectRunEnded(form);
  EXPECT_EQ(Outputs(), whole);
}

// Stopped at its first station or in its last pass, or ended by quitting, a run of a name leaves
// that name's earlier set as it was, with its modes and times, and writes nothing else.
TEST_F(SearchRunTest, StopOrQuitLeavesTheEarlierSetExactlyAsItWas) {
  SearchForm* form = TypeCanada();
  testing::ClickSearch(form);
  ExpectRunEnded(form);
  testing::Age(dir(), dir() / "Canada_v2.temp.dat");
  // Taken once the files have been aged, so a file written again would differ in its time even if
  // its bytes were the same.
  const auto before = testing::Snapshot(dir());
  // The first text stops the run as it writes the first station of the precipitation data, the
  // second when the earlier passes are complete. Neither may touch the set on disk.
  for (const char* at : {"Writing precipitation data for Station ", "Searching temperature data"}) {
    SCOPED_TRACE(at);
    // Opened and filled anew in each round, because a finished search hides its window.
    form = TypeCanada();
    {
      testing::RunGate gate(main_->Runner(), at);
      QTest::mouseClick(testing::SearchButton(form), Qt::LeftButton);
      ASSERT_TRUE(gate.Held());
      QTest::mouseClick(Child<QPushButton>(form, "GHCN2CountryStopBtn"), Qt::LeftButton);
      testing::WaitForRun(form);
    }
    EXPECT_EQ(Memo().back(), "Nothing written: the files of \"Canada\" are as they were");
    EXPECT_EQ(testing::Snapshot(dir()), before);
  }
  form = TypeCanada();
  {
    testing::RunGate gate(main_->Runner(), "Searching temperature data");
    QTest::mouseClick(testing::SearchButton(form), Qt::LeftButton);
    ASSERT_TRUE(gate.Held());
    // The answer has to be stored before close is called, since close asks the question and does
    // not return until it is settled.
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    EXPECT_TRUE(main_->close());
  }
  // Compared after close has returned, by which time the run has been stopped, so nothing can
  // still be writing.
  EXPECT_EQ(testing::Snapshot(dir()), before);
}

TEST_F(SearchRunTest, KeysPressedDuringARunDoNothingAfterwards) {
  SearchForm* form = TypeCanada();
  {
    testing::RunGate gate(main_->Runner(), "Searching temperature data");
    QTest::mouseClick(testing::SearchButton(form), Qt::LeftButton);
    ASSERT_TRUE(gate.Held());
    // Return and typing in the search window; in the main window the keys of a search by
    // country (Alt+2, c), which would open the window anew and clear the log.
    QTest::keyClick(form, Qt::Key_Return);
    // Keys go to the widget that has the focus, as real typing would. During a run there may be
    // none, and then the search window itself receives them.
    QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : form, "Peru");
    QTest::keyClick(main_.get(), Qt::Key_2, Qt::AltModifier);
    QApplication::processEvents();
    // If Alt+2 did open a menu, the letter is sent to it, so that the shortcut gets its full
    // chance to start a search.
    if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_C);
    QTest::keyClick(main_.get(), Qt::Key_C);
    EXPECT_TRUE(form->Running());
    gate.Release();
    testing::WaitForRun(form);
  }
  // Gives events that were queued during the run time to arrive. A key that was merely delayed
  // would act now, before the checks.
  QTest::qWait(50);
  ExpectRunEnded(form);
  std::vector<std::string> lines;
  EXPECT_EQ(Outputs(), ViaCli(CanadaArgs(), lines));
  EXPECT_EQ(Memo(), WithMenuLine("GHCN2 Country search selected", lines));
  // A shortcut that took effect late would have opened a search window again, so none may be
  // visible.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<SearchForm*>(w) && w->isVisible()) << w->objectName().toStdString();
}

TEST_F(SearchRunTest, QuittingDuringARunAsksFirst) {
  SearchForm* form = TypeCanada();
  testing::RunGate gate(main_->Runner(), "Searching sea-level pressure data");
  QTest::mouseClick(testing::SearchButton(form), Qt::LeftButton);
  ASSERT_TRUE(gate.Held());
  MessageBox::SetNextAnswer(QMessageBox::No);
  // close returns false when the window declines to go, which is what the answer No must lead to.
  EXPECT_FALSE(main_->close());
  // Taking the message empties the record, which is why a single message, the second question, is
  // expected at the end of the test.
  auto shown = MessageBox::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "A search is running. Stop it and quit Varnel?");
  EXPECT_EQ(shown[0].icon, QMessageBox::Question);
  EXPECT_EQ(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
  // With No as the default, pressing Return by habit leaves the run alone.
  EXPECT_EQ(shown[0].defaultButton, QMessageBox::No);
  EXPECT_TRUE(main_->isVisible());
  EXPECT_TRUE(form->Running());

  // Yes stops the run and waits for it before the window goes.
  MessageBox::SetNextAnswer(QMessageBox::Yes);
  // The run is still held at the gate at this moment, so closing has to stop it and cannot simply
  // wait for it to finish.
  EXPECT_TRUE(main_->close());
  EXPECT_FALSE(form->Running());
  EXPECT_FALSE(main_->isVisible());
  EXPECT_EQ(Memo().end()[-2], "Search stopped");
  EXPECT_EQ(Memo().back(), "Nothing written: the files of \"Canada\" are as they were");
  EXPECT_TRUE(Outputs().empty());
  EXPECT_EQ(BoxTexts().size(), 1u);  // the question only
}

// The question is moot once the run has ended by itself: it goes, and Varnel quits, as asked.
TEST_F(SearchRunTest, TheQuitQuestionGoesWhenTheRunEndsWhileItIsAsked) {
  SearchForm* form = TypeCanada();
  testing::RunGate gate(main_->Runner(), "Searching sea-level pressure data");
  QTest::mouseClick(testing::SearchButton(form), Qt::LeftButton);
  ASSERT_TRUE(gate.Held());
  MessageBox::Reset();  // the question shown for real
  QString asked;
  // close blocks in the question's own event loop, and this timer fires inside that loop. It notes
  // the text and lets the run go on to its end while the question is open. If no question is up,
  // asked stays empty and the check below fails, but the run is released all the same.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      asked = box->text();
    gate.Release();
  });
  // Nobody answers the question, yet the window closes: the end of the run counts as leave to
  // quit.
  EXPECT_TRUE(main_->close());
  EXPECT_EQ(asked, "A search is running. Stop it and quit Varnel?");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(main_->isVisible());
  EXPECT_FALSE(form->Running());
  // The run went to its end.
  EXPECT_TRUE(Memo().back().startsWith("4 stations written to ")) << Memo().back().toStdString();
  // A file of the last pass, so the run was not cut short.
  EXPECT_TRUE(Outputs().contains("Canada_v2.temp.inv"));
}

// File > Output Folder... chooses where the searches write; the title says where. The choice is
// kept for the start-up directory it was made in: another project's searches write where it
// started.
TEST_F(SearchRunTest, SearchesWriteIntoTheOutputFolderChosenWhichIsKept) {
  // Lies inside the start-up directory, but as a subdirectory it is not seen by Outputs. That
  // makes it possible to check below that nothing was written beside it.
  const fs::path results = dir() / "results";
  fs::create_directory(results);
  FileDialog::SetNextAnswer(QString::fromStdString(results.string()));
  Child<QAction>(main_.get(), "OutputFolderMenuItem")->trigger();
  // The dialog is opened at the folder in use so far, which is the start-up directory as long as
  // none has been chosen.
  EXPECT_EQ(FileDialog::TakeAsked(), std::vector<QString>{QString::fromStdString(dir().string())});
  const QString title = QString::fromStdString("Varnel - " + results.string());
  EXPECT_EQ(main_->windowTitle(), title);

  SearchForm* form = TypeCanada();
  testing::ClickSearch(form);
  ExpectRunEnded(form);
  EXPECT_TRUE(Outputs().empty());
  std::vector<std::string> lines;
  EXPECT_EQ(Files(results), ViaCli(CanadaArgs(), lines));
  // ViaCli has already turned its own directory into the start-up directory in the summary line,
  // so here that name is exchanged once more, for the folder chosen.
  EXPECT_EQ(Memo().back(), QString::fromStdString(lines.back())
                               .replace(QString::fromStdString(dir().string()),
                                        QString::fromStdString(results.string())));

  // Cancelled, nothing changes.
  FileDialog::SetNextAnswer(QString());
  Child<QAction>(main_.get(), "OutputFolderMenuItem")->trigger();
  EXPECT_EQ(main_->windowTitle(), title);

  // Built while the old window still exists, so the choice must have been stored when it was made
  // and not when the old window goes.
  main_ = std::make_unique<TVarnelMainForm>(dir());
  EXPECT_EQ(main_->windowTitle(), title);
  EXPECT_EQ(main_->OutputDirectory(), results.string());
  const fs::path other = dir() / "other project";
  fs::create_directory(other);
  // A window for a different start-up directory, made for this one question and gone at the end of
  // the statement. It must not see the choice made for the first directory.
  EXPECT_EQ(TVarnelMainForm(other).OutputDirectory(), other.string());

  // Gone: the searches write to the start-up directory, and the log says so.
  fs::remove_all(results);
  // The stored folder is looked at when the window starts, so the loss shows up with the next
  // start.
  main_ = std::make_unique<TVarnelMainForm>(dir());
  EXPECT_EQ(main_->OutputDirectory(), dir().string());
  EXPECT_EQ(Memo().back().toStdString(), "Output folder \"" + results.string() +
                                             "\" not found: the searches write to " +
                                             dir().string());
}

// A station table Varnel wrote is a list as it stands: its header is skipped, and the window
// writes what varnel-cli writes.
TEST_F(SearchRunTest, AStationTableVarnelWroteIsAList) {
  const fs::path tables = dir() / "tables";
  fs::create_directory(tables);
  // The command line needs the settings in the directory it runs in, as in ViaCli. These runs stay
  // in place, because the table they write is read afterwards.
  for (const RegisteredVersion& row : Registry())
    fs::copy_file(dir() / row.settingsFile, tables / row.settingsFile);
  // Fatal on failure, since the rest of the test needs the table this run writes.
  ASSERT_EQ(testing::RunCli({"ghcn4", "box", "--name", "Pacific", "--max-lat", "60", "--min-lat",
                             "40", "--max-lon", "-115", "--min-lon", "-130", "--csv"},
                            tables)
                .status,
            0);
  // The streams are named after the run's directory and lie beside it, where they would be counted
  // as outputs of the window.
  for (const char* stream : {"tables.stdout", "tables.stderr"})
    fs::remove(dir() / stream);
  const std::string table = (tables / "Pacific_v4.tavg.stations.csv").string();
  // The first line without its newline, taken from the file itself, so the expected log line
  // follows the columns of the table as they are.
  const std::string header = ReadBytes(table).substr(0, ReadBytes(table).find('\n'));
  ASSERT_TRUE(header.starts_with("station,name,"));
  const std::string logged = "Skipping the header line \"" + header + "\"";
  // The command line is given the same table, and the header has to be skipped by both. The row
  // points into table and logged, which live until the call returns.
  ExpectWindowEqualsCli({"GHCN4",
                         "GHCN4ListMenuItem",
                         {{"GHCN4ListNameEdit", "Again"}, {"GHCN4ListFileEdit", table.c_str()}},
                         nullptr,
                         {"ghcn4", "list", "--name", "Again", "--file", table},
                         "GHCN4 Station list search selected",
                         6,
                         logged.c_str()});
}

TEST_F(SearchRunTest, ALockedNameAndANameTooLongAreMessagesThatWriteNothing) {
  SearchForm* form = TypeCanada();
  {
    // The lock is held to the end of this block. It must be gone before the outputs are checked
    // and before the later searches use this directory.
    const SearchLock other(dir(), "Canada");  // another run of the name in this directory
    testing::ClickSearch(form);
    const auto shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "A search named \"Canada\" is already running in this directory");
    EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown[0].buttons, QMessageBox::Ok);
  }
  EXPECT_TRUE(Outputs().empty());

  // The longest ending, "_v2.prcpflag.out_pre1997", has 24 bytes. A name of 232 makes 256, one
  // more than the limit of 255.
  const std::string name(232, 'a');
  Type(form, "GHCN2CountryNameEdit", QString::fromStdString(name));
  testing::ClickSearch(form);
  const auto shown = MessageBox::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.toStdString(),
            "The search name is too long: " + name +
                "_v2.prcpflag.out_pre1997 would exceed the 255 bytes a file name may hold.");
  EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
  EXPECT_TRUE(Outputs().empty());
  EXPECT_TRUE(form->isVisible());
  // Neither is a failure of a run.
  EXPECT_EQ(Memo(), QStringList{"GHCN2 Country search selected"});

  // One byte less, every output is made.
  Type(form, "GHCN2CountryNameEdit", QString::fromStdString(name.substr(1)));
  testing::ClickSearch(form);
  ExpectRunEnded(form);
  // The 19 outputs of a GHCN2 search and the record: no file is lost to the length of its name.
  EXPECT_EQ(Outputs().size(), 20u);
}

}  // namespace
}  // namespace varnel::ui
