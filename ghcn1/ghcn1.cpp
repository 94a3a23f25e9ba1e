#include "ghcn1/ghcn1.h"

#include "core/merge.h"
#include "core/record.h"

namespace varnel::ghcn1 {
namespace {

// What every output's name has after the search name.
constexpr std::string_view kStem = "_v1";
constexpr KeyLayout kKey{.countryColumns = 3, .stationColumns = 7};
static_assert(MergeHolds(kKey));
constexpr std::size_t kRest = 64;  // flag and data records alike

// Columns 1-77: CT, ST, two separator columns, NM, then LT, LN, EL, FI, LA, MS and DS, each
// after one separator column. The station line writes the numbers back in their widths, DS
// without its leading blanks, and blanks wherever the input had separators.
bool ReadStation(std::string_view line, const StationFilter& selects, Station& s,
                 StationLine& out) {
  s.country = ToInteger(EatChars(line, 3));
  s.station = ToInteger(EatChars(line, 7));
  EatChars(line, 2);
  const std::string_view name = EatChars(line, 25);
  EatChars(line, 1);
  s.latitude = ToReal(EatChars(line, 6));
  EatChars(line, 1);
  s.longitude = ToReal(EatChars(line, 7));
  EatChars(line, 1);
  const std::int32_t elevation = ToInteger(EatChars(line, 4));
  s.elevation = elevation;
  EatChars(line, 1);
  const std::int32_t fi = ToInteger(EatChars(line, 4));
  EatChars(line, 1);
  const std::int32_t la = ToInteger(EatChars(line, 4));
  EatChars(line, 1);
  const double ms = ToReal(EatChars(line, 4));
  EatChars(line, 1);
  const std::int32_t ds = ToInteger(EatChars(line, 4));
  if (!selects(s)) return false;
  std::string& t = out.text;
  AppendInt(t, s.country, 3);
  AppendInt(t, s.station, 7);
  t += "  ";
  out.Field(StationField::Name, [&](std::string& f) { f += name; });
  t += ' ';
  out.Field(StationField::Latitude, [&](std::string& f) { AppendFixed(f, s.latitude, 6, 2); });
  t += ' ';
  out.Field(StationField::Longitude, [&](std::string& f) { AppendFixed(f, s.longitude, 7, 2); });
  t += ' ';
  out.Field(StationField::Elevation, [&](std::string& f) { AppendInt(f, elevation, 4); });
  t += ' ';
  out.Field(StationField::FirstYear, [&](std::string& f) { AppendInt(f, fi, 4); });
  t += ' ';
  out.Field(StationField::LastYear, [&](std::string& f) { AppendInt(f, la, 4); });
  t += ' ';
  out.Field(StationField::MissingPercent, [&](std::string& f) { AppendFixed(f, ms, 4, 1); });
  t += ' ';
  out.Field(StationField::Discontinuity, [&](std::string& f) { AppendInt(f, ds, 1); });
  return true;
}

struct Element {
  const char* words;
  const char* files;    // the stem of its three input names: "press.sea"
  const char* outputs;  // the stem of its three output suffixes: "slp"
  Measure measure;      // of its data file, in tenths
};

// The element table, in run order.
constexpr Element kElements[] = {
    {"precipitation", "precip", "prcp", {1, "mm", false, "precipitation_amount", "time: sum"}},
    {"sea-level pressure", "press.sea", "slp", {1, "hPa", false, "air_pressure_at_mean_sea_level"}},
    {"station pressure", "press.sta", "stp", {1, "hPa", false, "surface_air_pressure"}},
    {"temperature", "temp", "temp", {1, "degC", false, "air_temperature"}},
};

constexpr double kUnknownElevations[] = {-999};
constexpr CarriedColumn kCarried[] = {{StationField::FirstYear, "first_year"},
                                      {StationField::LastYear, "last_year"},
                                      {StationField::MissingPercent, "missing_percent"},
                                      {StationField::Discontinuity, "discontinuity"}};

// Per pass: the inventory, then the flag file and the data file, merged in that order.
std::vector<Pass> Passes(SearchMode, std::span<const std::string>) {
  std::vector<Pass> passes;
  for (const Element& e : kElements) {
    const std::string in = e.files;
    const std::string out = std::string(kStem) + "." + e.outputs;
    passes.push_back({.words = e.words,
                      .inventory = in + ".statinv",
                      .inventoryOutputSuffix = out + ".inv",
                      .readStation = &ReadStation,
                      .files = {{in + ".flag", out + "flag.out", kRest},
                                {in + ".data", out + ".dat", kRest, {}, {}, e.measure, true}}});
  }
  return passes;
}

}  // namespace

const Version& Ghcn1() {
  static const Version version{
      .name = "GHCN1",
      .outputStem = kStem,
      .key = kKey,
      .realElevation = false,
      .logDecimals = 2,
      .headerDecimals = 2,
      .headerLatitudeWidth = 6,
      .headerLongitudeWidth = 7,
      // The station search names the station by its number and scans every record of the
      // requested country up to the first record past the station.
      .station = {.requestText = "Searching for Station No. = ",
                  .closing = ClosingCode::StationAsTyped,
                  .form = MergeForm::FilteredScan,
                  .stop = StopRule::PastStation},
      // Records: key, year in columns 11-14, twelve 5-column values from column 15.
      .table = {.yearColumn = 11,
                .monthsColumn = 15,
                .unknownElevations = kUnknownElevations,
                .carried = kCarried},
      .passes = &Passes,
  };
  return version;
}

}  // namespace varnel::ghcn1
