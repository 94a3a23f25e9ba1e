#pragma once
// A dataset version as data: its passes (element table), line layouts and texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/search.h"

namespace varnel {

// A data or flag file of a pass and the output it is copied into.
struct MergeFile {
  std::string key;                       // merge routine key, e.g. "PrecipFlag"
  std::string input;                     // file name inside the dataset directory
  std::string outputSuffix;              // appended to the search name
  std::size_t restWidth;                 // characters kept after the key
  std::vector<std::string> header = {};  // written once at the top of the output
};

struct Pass {
  std::string key;  // pass routine key, e.g. "Precip"
  std::string words;
  std::string inventory;
  std::string inventoryOutputSuffix;
  std::vector<MergeFile> files;  // opening, creation and merge order
  bool longStationLine = false;  // the inventory carries the description columns
  std::string opening = {};      // "Searching ... data ..."
  std::string writing = {};      // "Writing ... data for Station "
  std::string closing = {};      // without the code the mode appends
};

// One inventory line as the passes use it.
struct Station {
  std::int32_t country = 0;
  std::int32_t station = 0;
  double latitude = 0;
  double longitude = 0;
  double elevation = 0;  // whole metres where the version stores integers
  std::string_view name;
  std::string_view description;
};

enum class MergeForm { CountryBounded, Ordered, FilteredScan };

struct Version {
  std::string name;  // "GHCN2"
  int stationWidth;  // columns of the station number in data and flag lines
  bool realElevation;
  int logDecimals;    // coordinates in the request log
  int latitudeWidth;  // coordinates in the inventory output header
  int longitudeWidth;
  std::string stationRequestText;  // "Searching for Station = "
  bool stationClosesWithCountry;   // the station search's closing line names the country
  MergeForm stationForm;
  std::vector<Pass> (*passes)(SearchMode mode, const DatasetNames& names);
  Station (*parseInventory)(std::string_view line, const Pass& pass);
  void (*writeStation)(std::string& out, const Station& station, const Pass& pass);
};

}  // namespace varnel
