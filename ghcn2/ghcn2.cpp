#include "ghcn2/ghcn2.h"

#include "core/merge.h"
#include "core/record.h"

namespace varnel::ghcn2 {
namespace {

// Kept word for word as every earlier output carries it.
const std::vector<std::string> kFlagWarning = {
    "WARNING!",
    "For some reason that I have been unable to discover,",
    "the program skips some of the data in the QC (flag) files,",
    "even in simple read-and-write routines.",
    "Some of the problem may be my clumsy programming, but some",
    "of it may be a problem with encoding of the original files.",
    "I recommend you compare the flag file output with the",
    "original QC files to see if there are any gaps.",
    " "};

// What every output's name has after the search name.
constexpr std::string_view kStem = "_v2";
constexpr KeyLayout kKey{.countryColumns = 3, .stationColumns = 8};
static_assert(MergeHolds(kKey));

std::string Out(std::string_view suffix) {
  return std::string(kStem) + std::string(suffix);
}

constexpr std::size_t kData = 65;
// The values of the data files, in tenths; -8888 in precipitation is a trace.
constexpr Measure kPrecipitation{1, "mm", true, "precipitation_amount", "time: sum"};
constexpr Measure kPressure{1, "hPa", false, "air_pressure_at_mean_sea_level"};
constexpr Measure kTemperature{1, "degC", false, "air_temperature"};
constexpr double kUnknownElevations[] = {-999};
constexpr std::size_t kFlag = 15;
constexpr std::size_t kSeaFlag = 17;

// Columns 1-62: country, station, blank, name, latitude, longitude, elevation; with the
// description, columns 63-101 as well.
bool Read(std::string_view line, const StationFilter& selects, Station& s, StationLine& out,
          bool withDescription) {
  s.country = ToInteger(EatChars(line, 3));
  s.station = ToInteger(EatChars(line, 8));
  EatChars(line, 1);
  const std::string_view name = EatChars(line, 30);
  s.latitude = ToReal(EatChars(line, 7));
  s.longitude = ToReal(EatChars(line, 8));
  s.elevation = ToInteger(EatChars(line, 5));
  if (!selects(s)) return false;
  std::string& t = out.text;
  AppendInt(t, s.country, 3);
  AppendInt(t, s.station, 8);
  t += ' ';
  out.Field(StationField::Name, [&](std::string& f) { f += name; });
  out.Field(StationField::Latitude, [&](std::string& f) { AppendFixed(f, s.latitude, 7, 2); });
  out.Field(StationField::Longitude, [&](std::string& f) { AppendFixed(f, s.longitude, 8, 2); });
  out.Field(StationField::Elevation,
            [&](std::string& f) { AppendInt(f, static_cast<std::int64_t>(s.elevation), 5); });
  if (withDescription) t += EatChars(line, 39);
  return true;
}

bool ReadStation(std::string_view line, const StationFilter& selects, Station& s,
                 StationLine& out) {
  return Read(line, selects, s, out, false);
}

// The temperature inventory also carries the station description.
bool ReadTemperatureStation(std::string_view line, const StationFilter& selects, Station& s,
                            StationLine& out) {
  return Read(line, selects, s, out, true);
}

// The element table: passes in run order, files in opening, creation and merge order. The
// search by coordinates names two outputs and words two progress lines its own way.
std::vector<Pass> Passes(SearchMode mode, std::span<const std::string>) {
  const bool box = mode == SearchMode::Box;
  return {
      {.words = "precipitation",
       .inventory = "v2.prcp.inv",
       .inventoryOutputSuffix = Out(".prcp.inv"),
       .readStation = &ReadStation,
       .files = {{"v2.prcp.failed.qc", Out(".prcpflag.out"), kFlag, kFlagWarning},
                 {"v2.prcp.failed.qc_pre1997", Out(".prcpflag.out_pre1997"), kFlag},
                 {"v2.prcp", Out(".prcp.dat"), kData, {}, {}, kPrecipitation, true}}},
      {.words = "adjusted precipitation",
       .inventory = "v2.prcp.adj.inv",
       .inventoryOutputSuffix = Out(".prcp.adj.inv"),
       .readStation = &ReadStation,
       .files =
           {{"v2.prcp_adj", Out(".prcp.adj.dat"), kData, {}, {}, kPrecipitation, true, "prcp"}},
       // The doubled word is kept as earlier logs have it.
       .closingWords = box ? "adjusted adjusted precipitation" : ""},
      {.words = "sea-level pressure",
       .inventory = "v2.slp.inv",
       .inventoryOutputSuffix = Out(".slp.inv"),
       .readStation = &ReadStation,
       .files = {{"v2.slp.failed.qc", box ? Out(".slp.failed.qc") : Out(".slpflag.out"), kSeaFlag,
                  kFlagWarning},
                 {"v2.slp", box ? Out(".slp") : Out(".slp.dat"), kData, {}, {}, kPressure, true}}},
      {.words = "temperature",
       .inventory = "v2.temperature.inv",
       .inventoryOutputSuffix = Out(".temp.inv"),
       .readStation = &ReadTemperatureStation,
       .files = {{"v2.mean.failed.qc", Out(".tempflag.out"), kFlag, kFlagWarning},
                 {"v2.mean", Out(".temp.dat"), kData, {}, {}, kTemperature, true},
                 {"v2.mean_adj", Out(".temp.adj.dat"), kData, {}, {}, kTemperature, false, "temp"},
                 {"v2.max.failed.qc", Out(".maxflag.out"), kFlag},
                 {"v2.max", Out(".max.dat"), kData, {}, {}, kTemperature},
                 {"v2.max_adj", Out(".max.adj.dat"), kData, {}, {}, kTemperature, false, "max"},
                 {"v2.min.failed.qc", Out(".minflag.out"), kFlag},
                 {"v2.min", Out(".min.dat"), kData, {}, {}, kTemperature},
                 {"v2.min_adj", Out(".min.adj.dat"), kData, {}, {}, kTemperature, false, "min"}},
       // "Starching" is kept as earlier logs have it.
       .opening = box ? "Starching temperature data ..." : ""},
  };
}

}  // namespace

const Version& Ghcn2() {
  static const Version version{
      .name = "GHCN2",
      .outputStem = kStem,
      .key = kKey,
      .realElevation = false,
      .logDecimals = 2,
      .headerDecimals = 2,
      .headerLatitudeWidth = 6,
      .headerLongitudeWidth = 7,
      // Records: key, duplicate digit in column 12, year in 13-16, twelve 5-column values from
      // column 17.
      .table = {.yearColumn = 13,
                .duplicateColumn = 12,
                .monthsColumn = 17,
                .traceColumn = true,
                .unknownElevations = kUnknownElevations},
      .passes = &Passes,
  };
  return version;
}

}  // namespace varnel::ghcn2
