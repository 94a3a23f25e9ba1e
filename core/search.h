#pragma once
// A search: the request as typed, its validation, and the run over a version's passes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/version.h"

namespace varnel {

// What the user typed, exactly; every edit starts as a single blank.
struct RequestTexts {
  std::string name = " ";
  std::string countryCode = " ";
  std::string stationCode = " ";
  std::string maxLat = " ", minLat = " ", maxLon = " ", minLon = " ";
  bool includeElevation = false;
  std::string maxElev = " ", minElev = " ";
};

inline constexpr std::int32_t kNotSet = -999;

struct SearchRequest {
  SearchMode mode = SearchMode::Country;
  std::string name = " ";
  std::int64_t country = kNotSet;  // the country key (see Station)
  std::string countryCode;         // as the log, the header and the closing line show it
  // Numbers: as typed, converted where the scan meets the requested country. Text keys: the
  // identifier as read with the request, and its station key.
  std::string stationCode = " ";
  std::int64_t station = kNotSet;
  double maxLat = kNotSet, minLat = kNotSet, maxLon = kNotSet, minLon = kNotSet;
  bool includeElevation = false;
  double maxElev = kNotSet, minElev = kNotSet;  // whole metres in versions with integer elevations
};

// The decimal and thousands separators of the user's locale, for the coordinate edits and log.
struct NumberLocale {
  char decimal = '.';
  char group = ',';
};

// Where a run finds its files.
struct SearchEnvironment {
  std::function<std::string()> directory;   // the dataset directory, read at every pass
  std::vector<std::string> datasetStrings;  // taken when the search window is shown
  NumberLocale locale;
  // Set by another thread to end the run at the next line: it then raises SearchStopped.
  const std::atomic<bool>* stop = nullptr;
};

// Converts the edits in the window's order; raises the conversion failure of the first bad one.
SearchRequest ReadRequest(const Version& version, SearchMode mode, const RequestTexts& texts,
                          NumberLocale locale);

// The message box text when the request is incomplete.
std::optional<std::string> Validate(const Version& version, const SearchRequest& request);

// The message box text when an output of the search would bear a name longer than a file name
// may hold: every output of every pass is checked, before any file is created.
std::optional<std::string> OutputNameRefusal(const Version& version, SearchMode mode,
                                             const std::string& name,
                                             std::span<const std::string> datasetStrings);

// The lines the run logs before its first pass.
std::vector<std::string> RequestLog(const Version& version, const SearchRequest& request,
                                    NumberLocale locale);

// Logs a validated request and runs every pass of the version in order. Conversion and file
// failures raise; what was written before them stays.
void RunSearch(const Version& version, const SearchRequest& request, const SearchEnvironment& env,
               ProgressLog& log);

}  // namespace varnel
