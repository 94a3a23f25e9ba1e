#pragma once
// What a station map colours its stations by: their record lengths and last years with data (one
// read of the pass's principal data file), or their elevations, on a perceptually even ramp.
#include <atomic>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/map/stations.h"
#include "core/version.h"

namespace varnel {

enum class ColourBy { None, RecordLength, LastYear, Elevation };

// A station's records in its pass's principal data file; none: 0 and 0.
struct StationRecords {
  int yearsWithData = 0;  // distinct years holding at least one value
  int lastYear = 0;       // the last of them
};

// Reads the pass's principal data file in `directory` once (or, where each station has a file of
// its own, the file of each of them), for each of `stations` (in their order) its records.
// `progress` is told the share read (0 to 1) now and then, from the thread that reads; a `stop` set
// ends the reading early, with what was read so far. A file that cannot be read raises as for a
// search, a line whose key does not read a Failure naming it.
std::vector<StationRecords> ReadStationRecords(const Version& version, const Pass& pass,
                                               const std::string& directory,
                                               std::span<const MapStation> stations,
                                               const std::function<void(double)>& progress = {},
                                               const std::atomic<bool>* stop = nullptr);

// The value a station is coloured by (NaN: none, drawn grey): years with data, last year with
// data, elevation in metres. `records` may be empty for the elevation.
std::vector<double> ColourValues(ColourBy by, std::span<const MapStation> stations,
                                 std::span<const StationRecords> records);

// The values the ramp spans, from its first colour at `low` to its last at `high`, and what they
// are: "Years with data".
struct ColourScale {
  double low = 0, high = 1;
  std::string label;
};

// The scale of `values`: from their 2nd to their 98th percentile (so that a few extremes do not
// wash out the rest), moved outward to whole steps of a round size.
ColourScale ScaleOf(ColourBy by, std::span<const double> values);

// The ramp's steps: viridis, dark blue through green to yellow, legible to most colour-blind
// readers and in grey.
inline constexpr std::size_t kRampSteps = 64;
// The step of a value, clamped to the scale; kRampSteps for NaN.
std::size_t RampStep(double value, const ColourScale& scale);
// "#rrggbb" of a step; of kRampSteps, the grey of a station without a value.
std::string_view RampColour(std::size_t step);

}  // namespace varnel
