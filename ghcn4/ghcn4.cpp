#include "ghcn4/ghcn4.h"

#include "core/idinventory.h"
#include "core/merge.h"
#include "ghcn4/gmp4.h"

namespace varnel::ghcn4 {
namespace {

// What every output's name has after the search name.
constexpr std::string_view kStem = "_v4";
constexpr Measure kHundredths{2, "degC", false, "air_temperature"};
constexpr double kUnknownElevations[] = {9999.0, -999.0};
// The settings lines after the directory: the dataset string, then the precipitation
// directory and the adjusted edition's own string, which settings files written before them
// lack.
constexpr SettingsLine kSettings[] = {
    {SettingsLine::Kind::DatasetString, "tavg"},
    {SettingsLine::Kind::Directory, "prcp", "Precipitation directory:", true},
    {SettingsLine::Kind::DatasetString, "tavg-adj", "TAVG adjusted string:", true, 0}};
constexpr Measure kTenthsOfMillimetres{1, "mm", false, "precipitation_amount", "time: sum"};
constexpr std::size_t kPrecipitationRest = 98;  // columns 12-109 of ID.csv
constexpr KeyLayout kKey{.countryColumns = 2, .stationColumns = 9, .text = true};
static_assert(MergeHolds(kKey));
constexpr std::size_t kRest = 104;  // columns 12-115: year, element, twelve values and flags

// Columns 1-11 the identifier, then latitude, longitude, elevation (9999.0: unknown), and the
// name and whatever follows it, kept as read.
constexpr IdInventoryLayout kInventory{
    .key = kKey, .unknownElevation = 9999.0, .restColumns = std::string_view::npos};

}  // namespace

bool ReadStation(std::string_view line, const StationFilter& selects, Station& station,
                 StationLine& stationLine) {
  return ReadIdInventoryLine(line, selects, station, stationLine, kInventory);
}

namespace {

// The element table: the unadjusted edition, then the adjusted one ("qcf", as NOAA names it),
// each of its own dataset string, then the precipitation of its own directory, a file for each
// station.
std::vector<Pass> Passes(SearchMode, std::span<const std::string> datasetStrings) {
  const std::string& stem = datasetStrings[0];
  const std::string& adjusted = datasetStrings[1];
  return {
      {.words = "mean temperature",
       .inventory = stem + ".qcu.inv",
       .inventoryOutputSuffix = std::string(kStem) + ".tavg.inv",
       .readStation = &ReadStation,
       .files = {{stem + ".qcu.dat",
                  std::string(kStem) + ".tavg.dat",
                  kRest,
                  {},
                  "TAVG",
                  kHundredths,
                  true}},
       .datasetString = 0},
      {.words = "adjusted mean temperature",
       .inventory = adjusted + ".qcf.inv",
       .inventoryOutputSuffix = std::string(kStem) + ".tavg.adj.inv",
       .readStation = &ReadStation,
       .files = {{adjusted + ".qcf.dat",
                  std::string(kStem) + ".tavg.adj.dat",
                  kRest,
                  {},
                  "TAVG",
                  kHundredths,
                  true,
                  "tavg"}},
       .datasetString = 1},
      {.words = "precipitation",
       .inventory = "ghcn-m_v4_prcp_inventory.txt",
       .inventoryOutputSuffix = std::string(kStem) + ".prcp.inv",
       .readStation = &ReadPrecipitationStation,
       .files = {{.input = ".csv",
                  .outputSuffix = std::string(kStem) + ".prcp.dat",
                  .restWidth = kPrecipitationRest,
                  .measure = kTenthsOfMillimetres,
                  .principal = true,
                  .perStation = &kPrecipitationFiles}},
       .directory = 0,
       .table = &kPrecipitationTable},
  };
}

}  // namespace

const Version& Ghcn4() {
  // Identifiers are text in byte order: one merge form serves every mode, and a search by
  // station takes the identifier alone, which holds its country.
  static const Version version{
      .name = "GHCN4",
      .outputStem = kStem,
      .key = kKey,
      .realElevation = true,
      .logDecimals = 4,
      .headerDecimals = 4,
      .headerLatitudeWidth = 8,
      .headerLongitudeWidth = 9,
      .country = {.requestText = "Searching for country code = ",
                  .closing = ClosingCode::Country,
                  .form = MergeForm::Ordered,
                  .stop = StopRule::LaterCountry},
      .station = {.requestText = "Searching for Station = ",
                  .closing = ClosingCode::StationAsTyped,
                  .form = MergeForm::Ordered,
                  .stop = StopRule::AtOrPastStation,
                  .asksCountry = false},
      // Records: key, year in columns 12-15, element, twelve groups of a 5-column value and
      // three flags from column 20.
      .table = {.yearColumn = 12,
                .monthsColumn = 20,
                .monthWidth = 8,
                .unknownElevations = kUnknownElevations},
      .settings = kSettings,
      .passes = &Passes,
      // NOAA's list of the codes that begin GHCN-M version 4 identifiers.
      .countryNames = "ghcnm-countries.txt",
  };
  return version;
}

}  // namespace varnel::ghcn4
