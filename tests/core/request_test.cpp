// What every registered version does with a request before it opens a file: the refusal
// messages of validation and the conversion failures of the typed texts.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/search.h"
#include "support/fixtures.h"
#include "support/testing.h"
#include "support/versions.h"

namespace varnel {
namespace {

using namespace varnel::testing;

// Feeds typed texts to every registered version and checks how a bad request ends. Texts are
// converted first, and one that does not convert throws ConversionFailure; what converts is then
// validated, and a refusal comes back as an outcome with its message. Two traits of the version
// decide most of the expectations: key.text, whether codes are identifiers or numbers, and
// realElevation, whether elevation bounds may have decimals. Run sends its outputs to the test's
// own directory and its log to log_, which ExpectNothingTouched then finds empty.
const char* const kCountry = "Country Name and Country Code must be provided.";
// Expected where the station search asks for a country; kStationId is its counterpart where the
// identifier already holds one.
const char* const kStation = "Station Name, Station Code, and Country Code must be provided.";
const char* const kStationId = "Station Name and Station ID must be provided.";
// This message and kElev end without a full stop, unlike the three above, and the tests compare
// them exactly.
const char* const kBox =
    "Search Name, Maximum and Minimum Latitude, and Maximum and Minimum Longitude must be "
    "provided";
// Expected only when the elevation range is included; a box without it gets kBox even if elevation
// texts are filled in.
const char* const kElev =
    "Search Name, Maximum and Minimum Latitude, Maximum and Minimum Longitude, and Maximum and "
    "Minimum Elevation must be provided";

RequestTexts Country(std::string name, std::string code) {
  return CountryTexts(std::move(name), std::move(code));
}

// The search name is fixed as "S", so a case about the name has to set it afterwards.
RequestTexts Station(std::string country, std::string station) {
  return StationTexts("S", std::move(country), std::move(station));
}

// Maximum comes before minimum and latitude before longitude, so Box("1", "0", "1", "-999") is a
// box whose minimum longitude is not set.
RequestTexts Box(std::string maxLat, std::string minLat, std::string maxLon, std::string minLon) {
  return BoxTexts("Box", std::move(maxLat), std::move(minLat), std::move(maxLon),
                  std::move(minLon));
}

// A unit box with the elevation range included.
RequestTexts Elevation(std::string maxElev, std::string minElev) {
  // The box itself is valid, which leaves the elevation texts as the only possible reason for a
  // refusal or failure.
  RequestTexts t = Box("1", "0", "1", "0");
  t.includeElevation = true;
  t.maxElev = std::move(maxElev);
  t.minElev = std::move(minElev);
  return t;
}

// Keeps the texts as typed, because their conversion, done inside Run, is part of what is tested.
struct Case {
  SearchMode mode;
  RequestTexts texts;
  std::string expected;  // the refusal or the failure's message
};

class RequestTest : public TempDirTest,
                    public ::testing::WithParamInterface<const RegisteredVersion*> {
 protected:
  const Version& version() const { return GetParam()->version; }
  // Codes the version takes: numbers, or identifiers whose first characters are the country's.
  bool text() const { return version().key.text; }
  // A code that converts in this version, for cases where something else must be at fault.
  std::string CountryCode() const { return text() ? "US" : "101"; }
  // The identifier begins with the "US" of CountryCode(), so the two agree.
  std::string StationCode() const { return text() ? "USW00094728" : "1001000"; }
  const char* StationRefusal() const {
    return version().station.asksCountry ? kStation : kStationId;
  }

  // Runs the request as its window does, over a dataset directory that does not exist: a
  // request that opened a file would fail there.
  SearchOutcome Run(const Case& c) {
    // One placeholder for each dataset string the version declares, as its passes build file names
    // from them by position.
    const std::vector<std::string> strings(GetParam()->version.DatasetStringCount(), "x");
    // Outputs would land directly in dir(), where ExpectNothingTouched looks for them.
    return RunTyped(version(), c.mode, c.texts, EnvFor(dir() / "absent", dir(), strings), log_);
  }

  // The log is not cleared between runs, so one call after a loop covers all of its cases.
  void ExpectNothingTouched() {
    EXPECT_TRUE(log_.lines.empty());
    EXPECT_EQ(FileNames(dir()), std::vector<std::string>{});
  }

  // GoogleTest builds a new fixture for each test, so the log starts empty.
  RecordingLog log_;
};

// A text counts as not set when it is empty, blank or -999. The latitude and longitude bounds are
// read as reals, so "-999.00" is not set either.
TEST_P(RequestTest, IncompleteRequestsAreRefusedAndTouchNothing) {
  RequestTexts unticked = Box("1", "0", "1", " ");  // elevation texts play no part
  unticked.maxElev = "500";
  unticked.minElev = "0";
  RequestTexts noBoxName = Box("1", "0", "1", "0");
  noBoxName.name = "";
  RequestTexts noStationName = Station(CountryCode(), StationCode());
  noStationName.name = "  ";
  std::vector<Case> cases = {
      {SearchMode::Country, RequestTexts{}, kCountry},  // the edits as the window shows them
      {SearchMode::Country, Country("", CountryCode()), kCountry},
      {SearchMode::Country, Country("   ", CountryCode()), kCountry},
      {SearchMode::Country, Country("Peru", ""), kCountry},
      {SearchMode::Country, Country("Peru", "   "), kCountry},
      {SearchMode::Station, RequestTexts{}, StationRefusal()},
      {SearchMode::Station, Station(CountryCode(), " "), StationRefusal()},
      {SearchMode::Station, Station(CountryCode(), ""), StationRefusal()},
      {SearchMode::Station, noStationName, StationRefusal()},
      {SearchMode::Box, RequestTexts{}, kBox},
      {SearchMode::Box, Box("1", "0", "1", "-999"), kBox},
      {SearchMode::Box, Box("1", "-999.00", "1", "0"), kBox},
      {SearchMode::Box, noBoxName, kBox},
      {SearchMode::Box, unticked, kBox},
      {SearchMode::Box, Elevation("500", " "), kElev},
      {SearchMode::Box, Elevation("-999", "0"), kElev},
      {SearchMode::Box, Elevation("5", " -999"), kElev},
  };
  if (!text()) {
    // A country code of -999 is not set.
    cases.push_back({SearchMode::Country, Country("Peru", "-999"), kCountry});
    // kStation is named outright: a version with numeric codes is expected to ask for the country.
    cases.push_back({SearchMode::Station, Station("-999", "1001000"), kStation});
  }
  // Kept out of the common list because a version with whole-number elevations cannot convert
  // "-999.0" and would throw instead of refusing.
  if (version().realElevation) {
    // A bound held as a real is not set at exactly -999 however it is written.
    cases.push_back({SearchMode::Box, Elevation("0", "-999.0"), kElev});
    cases.push_back({SearchMode::Box, Elevation("0", " -999.00 "), kElev});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const SearchOutcome outcome = Run(c);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.message, c.expected);
  }
  ExpectNothingTouched();
}

// The name becomes the start of each output's file name, so a slash in it would point to another
// directory. The other texts are complete, which leaves the name as the only fault.
TEST_P(RequestTest, NameHoldingASlashIsRefusedAndTouchesNothing) {
  const char* const slash = "The search name must not contain \"/\".";
  for (const char* name : {"/", "../x", "sub/x", " Peru/"}) {
    SCOPED_TRACE(name);
    RequestTexts station = Station(CountryCode(), StationCode());
    station.name = name;
    RequestTexts box = Box("1", "0", "1", "0");
    box.name = name;
    for (const Case& c :
         {Case{SearchMode::Country, Country(name, CountryCode()), slash},
          Case{SearchMode::Station, station, slash}, Case{SearchMode::Box, box, slash}}) {
      const SearchOutcome outcome = Run(c);
      EXPECT_TRUE(outcome.refused);
      EXPECT_EQ(outcome.message, slash);
    }
  }
  ExpectNothingTouched();
}

// Several cases also lack a name, such as Country("", "10x"). They must still fail on the code,
// which shows that conversion comes before validation.
TEST_P(RequestTest, TextsThatDoNotConvertFailBeforeValidationAndTouchNothing) {
  const bool real = version().realElevation;
  std::vector<Case> cases = {
      // The bounds convert in the window's order: the first bad one is named.
      {SearchMode::Box, Box("1", "abc", "", ""), "\"abc\" is an invalid float"},
      {SearchMode::Box, Box("1", "0", "east", "0"), "\"east\" is an invalid float"},
      {SearchMode::Box, Box("12,5", "0", "1", "0"), "\"12,5\" is an invalid float"},
      {SearchMode::Box, Elevation("150,5", "0"),
       real ? "\"150,5\" is an invalid float" : "\"150,5\" is an invalid integer"},
  };
  if (text()) {
    // Two characters A-Z or 0-9 for a country, eleven A-Z, 0-9 or '-' for a station.
    const std::vector<Case> codes = {
        {SearchMode::Country, Country("", "10x"), "\"10x\" is an invalid country code"},
        {SearchMode::Country, Country("P", "U"), "\"U\" is an invalid country code"},
        {SearchMode::Country, Country("P", "USA"), "\"USA\" is an invalid country code"},
        {SearchMode::Country, Country("P", "U-"), "\"U-\" is an invalid country code"},
        {SearchMode::Country, Country("P", "US "), "\"US \" is an invalid country code"},
        {SearchMode::Station, Station("", "USW0009472"), "\"USW0009472\" is an invalid station ID"},
        {SearchMode::Station, Station("", "USW000947289"),
         "\"USW000947289\" is an invalid station ID"},
        {SearchMode::Station, Station("", "USW0009472!"),
         "\"USW0009472!\" is an invalid station ID"},
    };
    cases.insert(cases.end(), codes.begin(), codes.end());
  } else {
    // A trailing or inner blank spoils a number. No case has a bad station code, because reading
    // the request leaves that text unconverted.
    const std::vector<Case> codes = {
        {SearchMode::Country, Country("", "10x"), "\"10x\" is an invalid integer"},
        {SearchMode::Country, Country("P", "101 "), "\"101 \" is an invalid integer"},
        {SearchMode::Station, Station("x", "1001000"), "\"x\" is an invalid integer"},
        {SearchMode::Station, Station("42 5", "11084"), "\"42 5\" is an invalid integer"},
    };
    cases.insert(cases.end(), codes.begin(), codes.end());
  }
  for (const Case& c : cases) {
    // The failure leaves Run as an exception, so there is no outcome to look at, only the message.
    EXPECT_EQ(FailureMessage<ConversionFailure>([&] { Run(c); }), c.expected);
  }
  ExpectNothingTouched();
}

TEST_P(RequestTest, CodesAreReadAsTheVersionKeysStations) {
  if (text()) {
    // Leading blanks go and a-z become A-Z; the request shows the code so read.
    const SearchRequest country =
        ReadRequest(version(), SearchMode::Country, Country("P", "  us"), {});
    EXPECT_EQ(country.countryCode, "US");
    const SearchRequest station =
        ReadRequest(version(), SearchMode::Station, Station("", " usw00094728"), {});
    EXPECT_EQ(station.stationCode, "USW00094728");
    // Nothing was typed for the country here: it comes from the first two characters of the
    // station identifier.
    EXPECT_EQ(station.countryCode, "US");
    // Both ways of asking must give the same number for a country, or the two searches would not
    // mean the same stations.
    EXPECT_EQ(station.country, country.country);
    // '_' (CoCoRaHS stations of GHCN4's precipitation) sorts after the letters, as in bytes.
    const SearchRequest underscore =
        ReadRequest(version(), SearchMode::Station, Station("", "us10box_001"), {});
    const SearchRequest letter =
        ReadRequest(version(), SearchMode::Station, Station("", "US10BOXZ001"), {});
    EXPECT_EQ(underscore.stationCode, "US10BOX_001");
    EXPECT_EQ(underscore.country, letter.country);
    // The identifiers first differ at their eighth character, '_' (0x5F) against 'Z' (0x5A), so
    // the one with '_' must get the larger number.
    EXPECT_GT(underscore.station, letter.station);
  } else {
    // As typed: the code converts where the scan meets the requested country.
    const SearchRequest station =
        ReadRequest(version(), SearchMode::Station, Station(" 0101", "12x"), {});
    // The leading blank and zero go in conversion, and countryCode is written back from the number
    // as "101".
    EXPECT_EQ(station.country, 101);
    EXPECT_EQ(station.countryCode, "101");
    // "12x" is no number, yet reading the request does not fail on it.
    EXPECT_EQ(station.stationCode, "12x");
  }
}

TEST_P(RequestTest, ElevationBoundsAreReadAsTheVersionHoldsThem) {
  const RequestTexts t = Elevation("150.5", "-20");
  if (version().realElevation) {
    const SearchRequest r = ReadRequest(version(), SearchMode::Box, t, {});
    EXPECT_EQ(r.maxElev, 150.5);
    EXPECT_EQ(r.minElev, -20);
  } else {
    EXPECT_EQ(
        FailureMessage<ConversionFailure>([&] { ReadRequest(version(), SearchMode::Box, t, {}); }),
        "\"150.5\" is an invalid integer");
  }
  // Unticked, the elevation edits are not read at all.
  RequestTexts unticked = Elevation("abc", "def");
  // "abc" and "def" would throw if they were read, so reaching Validate at all shows that they
  // were skipped.
  unticked.includeElevation = false;
  EXPECT_EQ(Validate(version(), ReadRequest(version(), SearchMode::Box, unticked, {})),
            std::nullopt);
}

TEST_P(RequestTest, AnOutputNameLongerThanAFileNameMayHoldIsRefused) {
  const std::vector<std::string> strings(GetParam()->version.DatasetStringCount(), "x");
  for (SearchMode mode : {SearchMode::Country, SearchMode::Station, SearchMode::Box}) {
    // The longest output of the search is the one to overflow first.
    std::string suffix;
    // Inventory outputs and merged outputs are both candidates, as either kind may have the
    // longest suffix.
    for (const Pass& pass : version().PassesFor(mode, strings)) {
      std::vector<std::string> suffixes = {pass.inventoryOutputSuffix};
      for (const MergeFile& file : pass.files)
        suffixes.push_back(file.outputSuffix);
      // Strictly longer, so the first of several equally long suffixes is kept; the message below
      // must name that same one.
      for (const std::string& s : suffixes)
        if (s.size() > suffix.size()) suffix = s;
    }
    // Name and suffix come to exactly 255 bytes: a suffix of 24 leaves 231 for the name.
    const std::string fits(255 - suffix.size(), 'n');
    EXPECT_EQ(OutputNameRefusal(version(), mode, fits, strings), std::nullopt);
    // Bytes count, not characters: "é" is two.
    const std::string over = fits.substr(1) + "\xc3\xa9";
    // Dropping one byte and adding two makes 256 bytes, though the name has as many characters as
    // the one that fits.
    EXPECT_EQ(OutputNameRefusal(version(), mode, over, strings),
              "The search name is too long: " + over + suffix +
                  " would exceed the 255 bytes a file name may hold.");
  }
  ExpectNothingTouched();
}

TEST(OutputNames, TheRefusalNamesTheLongestOutput) {
  // The suffix _v2.prcpflag.out_pre1997 has 24 bytes, so 232 + 24 = 256 is one too many, while the
  // 231 tried below gives 255 and passes.
  const std::string name(232, 'a');
  EXPECT_EQ(OutputNameRefusal(FindVersion("ghcn2")->version, SearchMode::Country, name, {}),
            "The search name is too long: " + name +
                "_v2.prcpflag.out_pre1997 would exceed the 255 bytes a file name may hold.");
  EXPECT_EQ(OutputNameRefusal(FindVersion("ghcn2")->version, SearchMode::Country,
                              std::string(231, 'a'), {}),
            std::nullopt);
}

// The TEST_P bodies run only through this instantiation, once for each version; the OutputNames
// test stands outside it and runs once.
INSTANTIATE_TEST_SUITE_P(EveryVersion, RequestTest, ::testing::ValuesIn(RegisteredVersions()),
                         VersionName);

}  // namespace
}  // namespace varnel
