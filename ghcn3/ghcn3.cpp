#include "ghcn3/ghcn3.h"

#include "core/pass.h"
#include "core/record.h"

namespace varnel::ghcn3 {
namespace {

constexpr std::size_t kRest = 104;

enum class Dataset { Tavg, Tmax, Tmin };

struct Element {
  const char* key;
  const char* words;
  Dataset dataset;
  bool adjusted;
  const char* outputStem;  // "_v3.tavg"
};

// Run order of the six passes.
constexpr Element kElements[] = {
    {"Temp", "mean temperature", Dataset::Tavg, false, "_v3.tavg"},
    {"TempAdj", "adjusted mean temperature", Dataset::Tavg, true, "_v3.tavg.adj"},
    {"MaxTemp", "maximum temperature", Dataset::Tmax, false, "_v3.tmax"},
    {"MaxTempAdj", "adjusted maximum temperature", Dataset::Tmax, true, "_v3.tmax.adj"},
    {"MinTemp", "minimum temperature", Dataset::Tmin, false, "_v3.tmin"},
    {"MinTempAdj", "adjusted minimum temperature", Dataset::Tmin, true, "_v3.tmin.adj"},
};

const std::string& DatasetString(const DatasetNames& names, Dataset dataset) {
  switch (dataset) {
    case Dataset::Tavg:
      return names.tavg;
    case Dataset::Tmax:
      return names.tmax;
    case Dataset::Tmin:
      break;
  }
  return names.tmin;
}

// The adjusted edition's data file is the twin of its ".qca.inv", as NOAA publishes it.
std::vector<Pass> Passes(SearchMode mode, const DatasetNames& names) {
  std::vector<Pass> passes;
  for (const Element& e : kElements) {
    const std::string stem = DatasetString(names, e.dataset) + (e.adjusted ? ".qca" : ".qcu");
    const std::string out = e.outputStem;
    Pass pass{
        e.key, e.words, stem + ".inv", out + ".inv", {{e.key, stem + ".dat", out + ".dat", kRest}}};
    SetPassTexts(pass, mode, true);
    passes.push_back(std::move(pass));
  }
  return passes;
}

// Columns 1-107: country, station, blank, latitude, blank, longitude, blank, elevation, blank,
// name, the other attributes.
Station ParseInventory(std::string_view line, const Pass&) {
  Station s;
  s.country = ToInteger(EatChars(line, 3));
  s.station = ToInteger(EatChars(line, 8));
  EatChars(line, 1);
  s.latitude = ToReal(EatChars(line, 8));
  EatChars(line, 1);
  s.longitude = ToReal(EatChars(line, 9));
  EatChars(line, 1);
  s.elevation = ToReal(EatChars(line, 6));
  EatChars(line, 1);
  s.name = EatChars(line, 30);
  s.description = EatChars(line, 39);
  return s;
}

void WriteStation(std::string& out, const Station& s, const Pass&) {
  AppendInt(out, s.country, 3);
  AppendInt(out, s.station, 8);
  out += ' ';
  AppendFixed(out, s.latitude, 8, 4);
  out += ' ';
  AppendFixed(out, s.longitude, 9, 4);
  out += ' ';
  AppendFixed(out, s.elevation, 6, 1);
  out += ' ';
  out += s.name;
  out += s.description;
}

}  // namespace

const Version& Ghcn3() {
  static const Version version{"GHCN3",
                               8,
                               true,
                               4,
                               8,
                               9,
                               "Searching for Station = ",
                               true,
                               MergeForm::CountryBounded,
                               &Passes,
                               &ParseInventory,
                               &WriteStation};
  return version;
}

}  // namespace varnel::ghcn3
