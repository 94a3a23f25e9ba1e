#include "ghcn3/ghcn3.h"

#include "core/idinventory.h"
#include "core/merge.h"

namespace varnel::ghcn3 {
namespace {

// What every output's name has after the search name.
constexpr std::string_view kStem = "_v3";
constexpr Measure kHundredths{2, "degC", false, "air_temperature"};
constexpr double kUnknownElevations[] = {-999.0};
constexpr KeyLayout kKey{.countryColumns = 3, .stationColumns = 8};
static_assert(MergeHolds(kKey));
// The settings lines after the directory: the dataset strings, by what they name, then the
// adjusted editions' own, which settings files written before them lack.
constexpr SettingsLine kSettings[] = {
    {SettingsLine::Kind::DatasetString, "tavg"},
    {SettingsLine::Kind::DatasetString, "tmax"},
    {SettingsLine::Kind::DatasetString, "tmin"},
    {SettingsLine::Kind::DatasetString, "tavg-adj", "TAVG adjusted string:", true, 0},
    {SettingsLine::Kind::DatasetString, "tmax-adj", "TMAX adjusted string:", true, 1},
    {SettingsLine::Kind::DatasetString, "tmin-adj", "TMIN adjusted string:", true, 2}};
constexpr std::size_t kRest = 104;

// Columns 1-107: country, station, latitude, longitude, elevation, then the name (30) and the
// other attributes (39).
constexpr IdInventoryLayout kInventory{.key = kKey, .unknownElevation = {}, .restColumns = 69};

}  // namespace

bool ReadStation(std::string_view line, const StationFilter& selects, Station& station,
                 StationLine& stationLine) {
  return ReadIdInventoryLine(line, selects, station, stationLine, kInventory);
}

namespace {

struct Element {
  const char* words;
  std::size_t datasetString;  // TAVG, TMAX, TMIN, then their adjusted editions'
  const char* edition;        // ".qcu" unadjusted, ".qca" adjusted
  const char* key;            // of the outputs' names
  const char* element;        // as every record names it
  const char* unadjusted;     // of an adjusted edition: its unadjusted edition's key
};

// The element table, in run order.
constexpr Element kElements[] = {
    {"mean temperature", 0, ".qcu", ".tavg", "TAVG", ""},
    {"adjusted mean temperature", 3, ".qca", ".tavg.adj", "TAVG", "tavg"},
    {"maximum temperature", 1, ".qcu", ".tmax", "TMAX", ""},
    {"adjusted maximum temperature", 4, ".qca", ".tmax.adj", "TMAX", "tmax"},
    {"minimum temperature", 2, ".qcu", ".tmin", "TMIN", ""},
    {"adjusted minimum temperature", 5, ".qca", ".tmin.adj", "TMIN", "tmin"},
};

// The adjusted edition's data file is the twin of its ".qca.inv", as NOAA publishes it.
std::vector<Pass> Passes(SearchMode, std::span<const std::string> datasetStrings) {
  std::vector<Pass> passes;
  for (const Element& e : kElements) {
    const std::string stem = datasetStrings[e.datasetString] + e.edition;
    const std::string out = std::string(kStem) + e.key;
    passes.push_back(
        {.words = e.words,
         .inventory = stem + ".inv",
         .inventoryOutputSuffix = out + ".inv",
         .readStation = &ReadStation,
         .files =
             {{stem + ".dat", out + ".dat", kRest, {}, e.element, kHundredths, true, e.unadjusted}},
         .datasetString = e.datasetString});
  }
  return passes;
}

}  // namespace

const Version& Ghcn3() {
  static const Version version{
      .name = "GHCN3",
      .outputStem = kStem,
      .key = kKey,
      .realElevation = true,
      .logDecimals = 4,
      .headerDecimals = 4,
      .headerLatitudeWidth = 8,
      .headerLongitudeWidth = 9,
      // The station search closes with the country it searched.
      .station = {.requestText = "Searching for Station = ",
                  .closing = ClosingCode::Country,
                  .form = MergeForm::WithinCountryEntry,
                  .stop = StopRule::StationOrLaterCountry},
      // Records: key, year in columns 12-15, element, twelve groups of a 5-column value and
      // three flags from column 20.
      .table = {.yearColumn = 12,
                .monthsColumn = 20,
                .monthWidth = 8,
                .unknownElevations = kUnknownElevations},
      .settings = kSettings,
      .passes = &Passes,
  };
  return version;
}

}  // namespace varnel::ghcn3
