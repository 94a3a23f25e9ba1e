#include "ghcn2/ghcn2.h"

#include "core/pass.h"
#include "core/record.h"

namespace varnel::ghcn2 {
namespace {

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

// The element table: passes in run order, files in opening, creation and merge order.
std::vector<Pass> ElementTable() {
  return {
      {"Precip",
       "precipitation",
       "v2.prcp.inv",
       "_v2.prcp.inv",
       {{"PrecipFlag", "v2.prcp.failed.qc", "_v2.prcpflag.out", kFlag, kFlagWarning},
        {"PrecipFlag_pre1997", "v2.prcp.failed.qc_pre1997", "_v2.prcpflag.out_pre1997", kFlag},
        {"Precip", "v2.prcp", "_v2.prcp.dat", kData}}},
      {"PrecipAdj",
       "adjusted precipitation",
       "v2.prcp.adj.inv",
       "_v2.prcp.adj.inv",
       {{"PrecipAdj", "v2.prcp_adj", "_v2.prcp.adj.dat", kData}}},
      {"Sea",
       "sea-level pressure",
       "v2.slp.inv",
       "_v2.slp.inv",
       {{"SeaFlag", "v2.slp.failed.qc", "_v2.slpflag.out", kSeaFlag, kFlagWarning},
        {"Sea", "v2.slp", "_v2.slp.dat", kData}}},
      {"Temp",
       "temperature",
       "v2.temperature.inv",
       "_v2.temp.inv",
       {{"TempFlag", "v2.mean.failed.qc", "_v2.tempflag.out", kFlag, kFlagWarning},
        {"Temp", "v2.mean", "_v2.temp.dat", kData},
        {"TempAdj", "v2.mean_adj", "_v2.temp.adj.dat", kData},
        {"MaxTempFlag", "v2.max.failed.qc", "_v2.maxflag.out", kFlag},
        {"MaxTemp", "v2.max", "_v2.max.dat", kData},
        {"MaxTempAdj", "v2.max_adj", "_v2.max.adj.dat", kData},
        {"MinTempFlag", "v2.min.failed.qc", "_v2.minflag.out", kFlag},
        {"MinTemp", "v2.min", "_v2.min.dat", kData},
        {"MinTempAdj", "v2.min_adj", "_v2.min.adj.dat", kData}},
       true},
  };
}

std::vector<Pass> Passes(SearchMode mode, const DatasetNames&) {
  std::vector<Pass> passes = ElementTable();
  for (Pass& pass : passes)
    SetPassTexts(pass, mode, false);
  if (mode == SearchMode::Box) {
    // The search by coordinates has names and texts of its own.
    Pass& sea = passes[2];
    sea.files[0].outputSuffix = "_v2.slp.failed.qc";
    sea.files[1].outputSuffix = "_v2.slp";
    passes[1].closing = "No more adjusted adjusted precipitation data fit search criteria";
    passes[3].opening = "Starching temperature data ...";
  }
  return passes;
}

// Columns 1-62 (101 with the description): country, station, blank, name, latitude,
// longitude, elevation, description.
Station ParseInventory(std::string_view line, const Pass& pass) {
  Station s;
  s.country = ToInteger(EatChars(line, 3));
  s.station = ToInteger(EatChars(line, 8));
  EatChars(line, 1);
  s.name = EatChars(line, 30);
  s.latitude = ToReal(EatChars(line, 7));
  s.longitude = ToReal(EatChars(line, 8));
  s.elevation = ToInteger(EatChars(line, 5));
  if (pass.longStationLine) s.description = EatChars(line, 39);
  return s;
}

void WriteStation(std::string& out, const Station& s, const Pass& pass) {
  AppendInt(out, s.country, 3);
  AppendInt(out, s.station, 8);
  out += ' ';
  out += s.name;
  AppendFixed(out, s.latitude, 7, 2);
  AppendFixed(out, s.longitude, 8, 2);
  AppendInt(out, static_cast<std::int64_t>(s.elevation), 5);
  if (pass.longStationLine) out += s.description;
}

}  // namespace

const Version& Ghcn2() {
  static const Version version{"GHCN2",
                               8,
                               false,
                               2,
                               6,
                               7,
                               "Searching for Station = ",
                               false,
                               MergeForm::CountryBounded,
                               &Passes,
                               &ParseInventory,
                               &WriteStation};
  return version;
}

}  // namespace varnel::ghcn2
