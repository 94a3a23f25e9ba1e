// The registry's rows are checked: what would overflow a merge or an identifier's number, or
// make a version refuse its own window's input, is found at start-up, naming the row.
#include "versions/registry.h"

#include <gtest/gtest.h>

#include "ghcn3/ghcn3.h"
#include "ghcn4/ghcn4.h"

namespace varnel {
namespace {

// Holds the registry's checks to account twice: the shipped rows must give no problem at all, and
// rows broken on purpose must give exactly the message expected. RowProblems takes the rows as an
// argument, so the broken ones are passed to it directly and the registry itself stays as it is.
// Most broken rows carry a copy of GHCN3 or GHCN4 that Like has altered in one respect; the others
// pair a sound version with a bad inventory copy or repeat a row.
TEST(Registry, EveryRowPassesItsChecks) {
  EXPECT_EQ(RowProblems(Registry()), std::vector<std::string>{});
  EXPECT_EQ(RegistryProblem(), std::nullopt);
}

// A version like `base` with one thing changed.
template <class Change>
Version Like(const Version& base, Change change) {
  Version v = base;
  change(v);
  return v;
}

// The pass takes its inventory from index 5, the sixth string, while GHCN3 declares three. A
// span's operator[] checks no bounds, so whoever calls this must hand over at least six strings.
std::vector<Pass> PassesBeyondTheirStrings(SearchMode, std::span<const std::string> strings) {
  return {
      {.words = "sixth",
       .inventory = strings[5] + ".inv",
       .inventoryOutputSuffix = "_x.inv",
       .readStation = nullptr,
       .files = {
           {.input = "sixth.dat", .outputSuffix = "_x.dat", .restWidth = 4, .principal = true}}}};
}

// A pass of GHCN3's reading a directory of its own, which GHCN3's settings do not declare.
std::vector<Pass> PassesInAnUndeclaredDirectory(SearchMode, std::span<const std::string>) {
  // Directories count from 0, so even directory 0 is out of range for a version that declares
  // none.
  return {
      {.words = "rain",
       .inventory = "rain.inv",
       .inventoryOutputSuffix = "_x.inv",
       .readStation = nullptr,
       .files = {{.input = ".csv", .outputSuffix = "_x.dat", .restWidth = 4, .principal = true}},
       .directory = 0}};
}

// A dataset string after GHCN4's optional precipitation directory, itself required.
constexpr SettingsLine kRequiredAfterOptional[] = {
    {SettingsLine::Kind::DatasetString, "tavg"},
    {SettingsLine::Kind::Directory, "prcp", "P:", true},
    {SettingsLine::Kind::DatasetString, "adj"}};

TEST(Registry, EachBrokenRowIsFoundAndNamed) {
  static const Version undeclaredDirectory =
      Like(ghcn3::Ghcn3(), [](Version& v) { v.passes = &PassesInAnUndeclaredDirectory; });
  static const Version requiredAfterOptional =
      Like(ghcn4::Ghcn4(), [](Version& v) { v.settings = kRequiredAfterOptional; });
  // 8 + 9 = 17 columns, one more than a merge holds. Both parts stay within the 12 characters of
  // an identifier part, so the total width is the only problem.
  static const Version wideKey = Like(ghcn4::Ghcn4(), [](Version& v) {
    v.key = {.countryColumns = 8, .stationColumns = 9, .text = true};
  });
  // The reverse of wideKey: 2 + 13 = 15 columns fit the merge, but the station part is one
  // character over its 12.
  static const Version longPart = Like(ghcn4::Ghcn4(), [](Version& v) {
    v.key = {.countryColumns = 2, .stationColumns = 13, .text = true};
  });
  static const Version asksCountry =
      Like(ghcn4::Ghcn4(), [](Version& v) { v.station.asksCountry = true; });
  static const Version undeclaredString =
      Like(ghcn3::Ghcn3(), [](Version& v) { v.passes = &PassesBeyondTheirStrings; });
  // Indexes in the copy rows count from 0 too: datasetString = 1 asks for a second string where
  // GHCN4 declares one.
  const struct {
    // A list, because a clash of commands needs two rows; the repeated ghcn2 row is reported once,
    // against the later of the two.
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
      {{{.command = "sixth", .version = undeclaredString, .settingsFile = "S.ini", .help = {}}},
       "Registered version \"sixth\" (GHCN3): its sixth pass is named after a dataset string "
       "beyond the 3 it declares"},
      {{{.command = "copy",
         .version = ghcn4::Ghcn4(),
         .settingsFile = "C.ini",
         .help = {},
         .inventories = {{.copy = {.datasetString = 1, .source = ".inv", .copy = "c.txt"},
                          .menuItem = "CopyMenuItem",
                          .caption = "Copy"}}}},
       "Registered version \"copy\" (GHCN4): its inventory copy c.txt is named after a dataset "
       "string beyond the 1 it declares"},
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
      {{Registry()[1], Registry()[1]},
       "Registered version \"ghcn2\" (GHCN2): its command is used by an earlier row"},
  };
  for (const auto& c : cases) {
    // Comparing whole lists fails on an extra problem as well as on a missing one, so a new case
    // must break its row in one way only.
    EXPECT_EQ(RowProblems(c.rows), std::vector<std::string>{c.problem});
  }
}

}  // namespace
}  // namespace varnel
