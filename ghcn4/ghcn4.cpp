#include "ghcn4/ghcn4.h"

#include <limits>

#include "core/record.h"

namespace varnel::ghcn4 {
namespace {

constexpr KeyLayout kKey{.countryColumns = 2, .stationColumns = 9, .text = true};
constexpr std::size_t kRest = 104;  // columns 12-115: year, element, twelve values and flags
constexpr double kUnknownElevation = 9999.0;

// Columns 1-11 the identifier (checked before any number), then after a blank each latitude
// (8), longitude (9), elevation (6), and the name and whatever follows it, kept as read.
Station ReadStation(std::string_view line, const StationFilter& selects, std::string& out) {
  const std::string_view id = EatChars(line, kKey.columns());
  const TextKey key = ToTextKey(id, kKey.countryColumns, kKey.columns());
  Station s;
  s.country = key.country;
  s.station = key.station;
  s.id = id;
  EatChars(line, 1);
  s.latitude = ToReal(EatChars(line, 8));
  EatChars(line, 1);
  s.longitude = ToReal(EatChars(line, 9));
  EatChars(line, 1);
  const double elevation = ToReal(EatChars(line, 6));
  EatChars(line, 1);
  // An unknown elevation lies in no range: NaN compares false with every bound.
  s.elevation =
      elevation == kUnknownElevation ? std::numeric_limits<double>::quiet_NaN() : elevation;
  if (!selects(s)) return s;
  out += id;
  out += ' ';
  AppendFixed(out, s.latitude, 8, 4);
  out += ' ';
  AppendFixed(out, s.longitude, 9, 4);
  out += ' ';
  AppendFixed(out, elevation, 6, 1);
  out += ' ';
  out += line;
  return s;
}

// The element table: the unadjusted edition, then the adjusted one ("qcf", as NOAA names it).
std::vector<Pass> Passes(SearchMode, std::span<const std::string> datasetStrings) {
  const std::string& stem = datasetStrings[0];
  return {
      {.words = "mean temperature",
       .inventory = stem + ".qcu.inv",
       .inventoryOutputSuffix = "_v4.tavg.inv",
       .readStation = &ReadStation,
       .files = {{stem + ".qcu.dat", "_v4.tavg.dat", kRest, {}, "TAVG"}},
       .datasetString = 0},
      {.words = "adjusted mean temperature",
       .inventory = stem + ".qcf.inv",
       .inventoryOutputSuffix = "_v4.tavg.adj.inv",
       .readStation = &ReadStation,
       .files = {{stem + ".qcf.dat", "_v4.tavg.adj.dat", kRest, {}, "TAVG"}},
       .datasetString = 0},
  };
}

}  // namespace

const Version& Ghcn4() {
  // Identifiers are text in byte order: one merge form serves every mode, and a search by
  // station takes the identifier alone, which holds its country.
  static const Version version{
      .name = "GHCN4",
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
      .passes = &Passes,
  };
  return version;
}

}  // namespace varnel::ghcn4
