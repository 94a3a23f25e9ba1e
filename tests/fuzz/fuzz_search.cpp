// Runs every kind of search of every registered version over a dataset whose files all hold
// fuzzed bytes. Refusing bad input with a Failure is the program's right; any
// other end, or an output that is not whole CR LF lines, is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/log.h"
#include "core/search.h"
#include "core/version.h"
#include "fuzz_support.h"
#include "versions/registry.h"

namespace {

namespace fs = std::filesystem;
using varnel::SearchMode;
using varnel::fuzz::Check;

constexpr std::size_t kMaxInput = 4096;
// Inventories get the bytes before the first one, data and flag files the bytes after it.
constexpr char kSeparator = '|';
// Fixed: a fuzzed search name could write outside the scratch directory.
constexpr std::string_view kName = "F";
constexpr SearchMode kModes[] = {SearchMode::Country, SearchMode::Station, SearchMode::Box,
                                 SearchMode::List,    SearchMode::Near,    SearchMode::Region};
// The station list of the search by a list, and the region of the search by region (the whole
// world, with a hole that holds nothing), in the dataset's directory.
constexpr std::string_view kListFile = "list.txt";
constexpr std::string_view kRegionFile = "world.geojson";

class CheckedLog : public varnel::ProgressLog {
 public:
  void AddLine(std::string_view line) override {
    Check(line.find_first_of("\r\n") == std::string_view::npos, "a progress line holds a break");
  }
};

// What an empty edit holds.
std::string Typed(std::string_view text) {
  return text.empty() ? std::string(" ") : std::string(text);
}

// The country and station codes, and the station listed, are the first inventory line's, so that
// searches find stations; the box is the whole world, the point near it all. `odd` chooses
// between the forms of a request: with or without elevations, a radius or the nearest, a
// minimum record length or none.
varnel::RequestTexts Texts(const varnel::Version& version, SearchMode mode,
                           std::string_view firstLine, const fs::path& dataset, bool odd) {
  varnel::RequestTexts t;
  t.name = kName;
  const std::size_t countryColumns = version.key.countryColumns;
  const std::string_view country = firstLine.substr(0, countryColumns);
  const std::string_view station =
      firstLine.substr(std::min(firstLine.size(), countryColumns), version.key.stationColumns);
  switch (mode) {
    case SearchMode::Country:
      t.countryCode = Typed(country);
      break;
    case SearchMode::Station:
      // A version whose identifier holds its country asks for the whole identifier.
      if (version.station.asksCountry) {
        t.countryCode = Typed(country);
        t.stationCode = Typed(station);
      } else {
        t.stationCode = Typed(firstLine.substr(0, version.key.columns()));
      }
      break;
    case SearchMode::Box:
      t.maxLat = "90";
      t.minLat = "-90";
      t.maxLon = "180";
      t.minLon = "-180";
      t.includeElevation = odd;
      t.maxElev = "99999";
      t.minElev = "-99999";
      break;
    case SearchMode::List:
      t.listFile = (dataset / kListFile).string();
      if (odd) t.minYears = "1";
      break;
    case SearchMode::Near:
      t.latitude = "0";
      t.longitude = "0";
      if (odd) {
        t.nearest = "3";
      } else {
        t.radiusKm = "20016";  // farther than any two points lie
      }
      break;
    case SearchMode::Region:
      t.polygonFile = (dataset / kRegionFile).string();
      t.includeElevation = odd;
      t.maxElev = "99999";
      t.minElev = "-99999";
      break;
  }
  return t;
}

bool WholeCrLfLines(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return bytes.empty() || bytes.ends_with("\r\n");
}

// A run that ended before its end leaves nothing; one that ran to its end leaves the outputs its
// passes name and its record, each output of whole lines.
void CheckOutputs(const fs::path& dir, const varnel::Version& version,
                  const std::vector<varnel::Pass>& passes, bool ran) {
  std::set<std::string> named = {std::string(kName) + varnel::RecordSuffix(version)};
  for (const varnel::Pass& pass : passes) {
    named.insert(std::string(kName) + pass.inventoryOutputSuffix);
    for (const varnel::MergeFile& file : pass.files)
      named.insert(std::string(kName) + file.outputSuffix);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    Check(ran, "a file left by a run that failed");
    const std::string name = entry.path().filename().string();
    Check(named.contains(name), "an output no pass names");
    if (!name.ends_with(".record.json")) {
      Check(WholeCrLfLines(varnel::fuzz::ReadFile(entry.path())), "an output of broken lines");
    }
  }
}

void Search(const varnel::Version& version, SearchMode mode, const varnel::RequestTexts& texts,
            varnel::SearchEnvironment env) {
  varnel::fuzz::TempDir out;
  env.outputDirectory = out.path().string();
  CheckedLog log;
  bool ran = false;
  try {
    const varnel::SearchRequest request = varnel::ReadRequest(version, mode, texts, env.locale);
    if (!varnel::Validate(version, request)) {
      varnel::RunSearch(version, request, env, log);
      ran = true;
    }
  } catch (const varnel::Failure&) {
  }
  CheckOutputs(out.path(), version, version.PassesFor(mode, env.datasetStrings), ran);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), std::min(size, kMaxInput));
  const std::size_t split = input.find(kSeparator);
  const std::string_view inventory = input.substr(0, split);
  const std::string_view records =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  const std::string_view firstLine = inventory.substr(0, inventory.find_first_of("\r\n"));
  // Both forms of a request without a search for each.
  const bool odd = input.size() % 2 == 1;

  for (const varnel::RegisteredVersion& row : varnel::Registry()) {
    const varnel::Version& version = row.version;
    varnel::SearchEnvironment env;
    for (std::string_view name : version.SettingNames(varnel::SettingsLine::Kind::DatasetString))
      env.datasetStrings.emplace_back(name);
    varnel::fuzz::TempDir dataset;
    env.directory = [dir = dataset.path().string()] { return dir; };
    // The passes of a directory of their own read the same one.
    env.directories.assign(version.SettingNames(varnel::SettingsLine::Kind::Directory).size(),
                           dataset.path().string());

    varnel::fuzz::WriteFile(dataset.path() / kListFile,
                            std::string(firstLine.substr(0, version.key.columns())) + "\n");
    varnel::fuzz::WriteFile(dataset.path() / kRegionFile,
                            R"({"type": "Polygon", "coordinates": [)"
                            R"([[-180, -90], [180, -90], [180, 90], [-180, 90], [-180, -90]],)"
                            R"([[1, 1], [1.001, 1], [1.001, 1.001], [1, 1]]]})");
    std::set<std::string> written;
    for (SearchMode mode : kModes) {
      for (const varnel::Pass& pass : version.PassesFor(mode, env.datasetStrings)) {
        if (written.insert(pass.inventory).second) {
          varnel::fuzz::WriteFile(dataset.path() / pass.inventory, inventory);
        }
        for (const varnel::MergeFile& file : pass.files) {
          // A file of each station's own: that of the station the first line names.
          const std::string name =
              file.perStation ? std::string(firstLine.substr(0, version.key.columns())) + file.input
                              : file.input;
          if (name.find_first_of(std::string_view("/\0", 2)) == std::string::npos &&
              written.insert(name).second) {
            varnel::fuzz::WriteFile(dataset.path() / name, records);
          }
        }
      }
    }
    for (SearchMode mode : kModes) {
      Search(version, mode, Texts(version, mode, firstLine, dataset.path(), odd), env);
    }
  }
  return 0;
}
