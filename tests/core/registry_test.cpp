// The registry's rows are checked: what would overflow a merge or an identifier's number, or
// make a version refuse its own window's input, is found at start-up, naming the row.
#include "versions/registry.h"

#include <gtest/gtest.h>

#include "ghcn3/ghcn3.h"
#include "ghcn4/ghcn4.h"
#include "support/testing.h"

namespace varnel {
namespace {

TEST(Registry, EveryRowPassesItsChecks) {
  EXPECT_EQ(RowProblems(Registry()), std::vector<std::string>{});
  EXPECT_EQ(RegistryProblem(), std::nullopt);
}

// Every version's settings file from before its optional lines is read and written back as it
// was, an empty edition's string standing for the one it falls back on.
using RegistrySettings = testing::TempDirTest;

TEST_F(RegistrySettings, AnOldSettingsFileStaysValidAndKeepsItsForm) {
  for (const RegisteredVersion& row : Registry()) {
    SCOPED_TRACE(row.command);
    const Version& v = row.version;
    std::vector<std::string> lines = {"data"};
    for (const SettingsLine& line : v.settings)
      if (!line.optional) lines.push_back("value of " + std::string(line.name));
    const std::string old = testing::JoinLines(lines);
    testing::WriteBytes(dir() / row.settingsFile, old);
    const DatasetSettings read = ReadDatasetSettings(dir().string(), row.settings());
    WriteDatasetSettings(dir().string(), row.settings(), read);
    EXPECT_EQ(testing::ReadBytes(dir() / row.settingsFile), old);
    const std::vector<std::string> resolved = v.ResolvedStrings(read.datasetStrings);
    for (std::size_t i = 0; i < v.DatasetStringCount(); ++i) {
      const std::optional<std::size_t> fallback = v.DatasetStringLine(i).fallback;
      EXPECT_EQ(resolved[i], read.datasetStrings[fallback.value_or(i)]) << i;
    }
  }
}

// A version like `base` with one thing changed.
template <class Change>
Version Like(const Version& base, Change change) {
  Version v = base;
  change(v);
  return v;
}

std::vector<Pass> PassesBeyondTheirStrings(SearchMode, std::span<const std::string> strings) {
  return {
      {.words = "seventh",
       .inventory = strings[6] + ".inv",
       .inventoryOutputSuffix = "_x.inv",
       .readStation = nullptr,
       .files = {
           {.input = "seventh.dat", .outputSuffix = "_x.dat", .restWidth = 4, .principal = true}}}};
}

// A pass of GHCN3's reading a directory of its own, which GHCN3's settings do not declare.
std::vector<Pass> PassesInAnUndeclaredDirectory(SearchMode, std::span<const std::string>) {
  return {
      {.words = "rain",
       .inventory = "rain.inv",
       .inventoryOutputSuffix = "_x.inv",
       .readStation = nullptr,
       .files = {{.input = ".csv", .outputSuffix = "_x.dat", .restWidth = 4, .principal = true}},
       .directory = 0}};
}

// The first dataset string falling back on the one after it, whose value it cannot have yet.
constexpr SettingsLine kFallingForward[] = {
    {SettingsLine::Kind::DatasetString, "tavg", {}, false, 1},
    {SettingsLine::Kind::Directory, "prcp", "P:", true},
    {SettingsLine::Kind::DatasetString, "tavg-adj", {}, true}};

// A dataset string after GHCN4's optional precipitation directory, itself required.
constexpr SettingsLine kRequiredAfterOptional[] = {
    {SettingsLine::Kind::DatasetString, "tavg"},
    {SettingsLine::Kind::Directory, "prcp", "P:", true},
    {SettingsLine::Kind::DatasetString, "adj"}};

TEST(Registry, EachBrokenRowIsFoundAndNamed) {
  static const Version undeclaredDirectory =
      Like(ghcn3::Ghcn3(), [](Version& v) { v.passes = &PassesInAnUndeclaredDirectory; });
  static const Version fallsForward =
      Like(ghcn4::Ghcn4(), [](Version& v) { v.settings = kFallingForward; });
  static const Version requiredAfterOptional =
      Like(ghcn4::Ghcn4(), [](Version& v) { v.settings = kRequiredAfterOptional; });
  static const Version wideKey = Like(ghcn4::Ghcn4(), [](Version& v) {
    v.key = {.countryColumns = 8, .stationColumns = 9, .text = true};
  });
  static const Version longPart = Like(ghcn4::Ghcn4(), [](Version& v) {
    v.key = {.countryColumns = 2, .stationColumns = 13, .text = true};
  });
  static const Version asksCountry =
      Like(ghcn4::Ghcn4(), [](Version& v) { v.station.asksCountry = true; });
  static const Version undeclaredString =
      Like(ghcn3::Ghcn3(), [](Version& v) { v.passes = &PassesBeyondTheirStrings; });
  const struct {
    std::vector<RegisteredVersion> rows;
    std::string problem;
  } cases[] = {
      {{{.command = "wide", .version = wideKey, .settingsFile = "W.ini", .help = {}}},
       "Registered version \"wide\" (GHCN4): its key of 17 columns is wider than the 16 a merge "
       "holds"},
      {{{.command = "part", .version = longPart, .settingsFile = "P.ini", .help = {}}},
       "Registered version \"part\" (GHCN4): an identifier part of 13 characters is longer than "
       "the 12 its number holds"},
      {{{.command = "asks", .version = asksCountry, .settingsFile = "A.ini", .help = {}}},
       "Registered version \"asks\" (GHCN4): its station search asks for a country, which its "
       "identifiers hold"},
      {{{.command = "seventh", .version = undeclaredString, .settingsFile = "S.ini", .help = {}}},
       "Registered version \"seventh\" (GHCN3): its seventh pass is named after a dataset string "
       "beyond the 6 it declares"},
      {{{.command = "falls", .version = fallsForward, .settingsFile = "F.ini", .help = {}}},
       "Registered version \"falls\" (GHCN4): its settings line 2 falls back on a dataset string "
       "that does not come before it"},
      {{{.command = "copy",
         .version = ghcn4::Ghcn4(),
         .settingsFile = "C.ini",
         .help = {},
         .inventories = {{.copy = {.datasetString = 2, .source = ".inv", .copy = "c.txt"},
                          .menuItem = "CopyMenuItem",
                          .caption = "Copy"}}}},
       "Registered version \"copy\" (GHCN4): its inventory copy c.txt is named after a dataset "
       "string beyond the 2 it declares"},
      {{{.command = "rain", .version = undeclaredDirectory, .settingsFile = "R.ini", .help = {}}},
       "Registered version \"rain\" (GHCN3): its rain pass reads a directory beyond the 0 its "
       "settings declare"},
      {{{.command = "later",
         .version = requiredAfterOptional,
         .settingsFile = "L.ini",
         .help = {}}},
       "Registered version \"later\" (GHCN4): its settings line 4 is required after an optional "
       "line"},
      {{{.command = "copy",
         .version = ghcn3::Ghcn3(),
         .settingsFile = "C.ini",
         .help = {},
         .inventories = {{.copy = {.directory = 0, .source = "p.inv", .copy = "p.txt"},
                          .menuItem = "CopyMenuItem",
                          .caption = "Copy"}}}},
       "Registered version \"copy\" (GHCN3): its inventory copy p.txt lies in a directory beyond "
       "the 0 its settings declare"},
      {{{.command = "folders",
         .version = ghcn4::Ghcn4(),
         .settingsFile = "F.ini",
         .help = {},
         .importFolder = "f"}},
       "Registered version \"folders\" (GHCN4): its import names 0 folders for the 1 directories "
       "its settings declare"},
      {{Registry()[1], Registry()[1]},
       "Registered version \"ghcn2\" (GHCN2): its command is used by an earlier row"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RowProblems(c.rows), std::vector<std::string>{c.problem});
  }
}

}  // namespace
}  // namespace varnel
