#include "ghcn2/ghcn2.h"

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

constexpr std::size_t kData = 65;
constexpr std::size_t kFlag = 15;
constexpr std::size_t kSeaFlag = 17;

// Columns 1-62: country, station, blank, name, latitude, longitude, elevation; with the
// description, columns 63-101 as well.
bool Read(std::string_view line, const StationFilter& selects, Station& s, std::string& out,
          bool withDescription) {
  s.country = ToInteger(EatChars(line, 3));
  s.station = ToInteger(EatChars(line, 8));
  EatChars(line, 1);
  const std::string_view name = EatChars(line, 30);
  s.latitude = ToReal(EatChars(line, 7));
  s.longitude = ToReal(EatChars(line, 8));
  s.elevation = ToInteger(EatChars(line, 5));
  if (!selects(s)) return false;
  AppendInt(out, s.country, 3);
  AppendInt(out, s.station, 8);
  out += ' ';
  out += name;
  AppendFixed(out, s.latitude, 7, 2);
  AppendFixed(out, s.longitude, 8, 2);
  AppendInt(out, static_cast<std::int64_t>(s.elevation), 5);
  if (withDescription) out += EatChars(line, 39);
  return true;
}

bool ReadStation(std::string_view line, const StationFilter& selects, Station& s,
                 std::string& out) {
  return Read(line, selects, s, out, false);
}

// The temperature inventory also carries the station description.
bool ReadTemperatureStation(std::string_view line, const StationFilter& selects, Station& s,
                            std::string& out) {
  return Read(line, selects, s, out, true);
}

// The element table: passes in run order, files in opening, creation and merge order. The
// search by coordinates names two outputs and words two progress lines its own way.
std::vector<Pass> Passes(SearchMode mode, std::span<const std::string>) {
  const bool box = mode == SearchMode::Box;
  return {
      {.words = "precipitation",
       .inventory = "v2.prcp.inv",
       .inventoryOutputSuffix = "_v2.prcp.inv",
       .readStation = &ReadStation,
       .files = {{"v2.prcp.failed.qc", "_v2.prcpflag.out", kFlag, kFlagWarning},
                 {"v2.prcp.failed.qc_pre1997", "_v2.prcpflag.out_pre1997", kFlag},
                 {"v2.prcp", "_v2.prcp.dat", kData}}},
      {.words = "adjusted precipitation",
       .inventory = "v2.prcp.adj.inv",
       .inventoryOutputSuffix = "_v2.prcp.adj.inv",
       .readStation = &ReadStation,
       .files = {{"v2.prcp_adj", "_v2.prcp.adj.dat", kData}},
       // The doubled word is kept as earlier logs have it.
       .closingWords = box ? "adjusted adjusted precipitation" : ""},
      {.words = "sea-level pressure",
       .inventory = "v2.slp.inv",
       .inventoryOutputSuffix = "_v2.slp.inv",
       .readStation = &ReadStation,
       .files = {{"v2.slp.failed.qc", box ? "_v2.slp.failed.qc" : "_v2.slpflag.out", kSeaFlag,
                  kFlagWarning},
                 {"v2.slp", box ? "_v2.slp" : "_v2.slp.dat", kData}}},
      {.words = "temperature",
       .inventory = "v2.temperature.inv",
       .inventoryOutputSuffix = "_v2.temp.inv",
       .readStation = &ReadTemperatureStation,
       .files = {{"v2.mean.failed.qc", "_v2.tempflag.out", kFlag, kFlagWarning},
                 {"v2.mean", "_v2.temp.dat", kData},
                 {"v2.mean_adj", "_v2.temp.adj.dat", kData},
                 {"v2.max.failed.qc", "_v2.maxflag.out", kFlag},
                 {"v2.max", "_v2.max.dat", kData},
                 {"v2.max_adj", "_v2.max.adj.dat", kData},
                 {"v2.min.failed.qc", "_v2.minflag.out", kFlag},
                 {"v2.min", "_v2.min.dat", kData},
                 {"v2.min_adj", "_v2.min.adj.dat", kData}},
       // "Starching" is kept as earlier logs have it.
       .opening = box ? "Starching temperature data ..." : ""},
  };
}

}  // namespace

const Version& Ghcn2() {
  static const Version version{
      .name = "GHCN2",
      .key = {.countryColumns = 3, .stationColumns = 8},
      .realElevation = false,
      .logDecimals = 2,
      .headerDecimals = 2,
      .headerLatitudeWidth = 6,
      .headerLongitudeWidth = 7,
      .passes = &Passes,
  };
  return version;
}

}  // namespace varnel::ghcn2
