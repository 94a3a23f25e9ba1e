/*
 * Counts, for each station, the years with data and the last of them, and turns such numbers or
 * elevations into ramp colours. ReadStationRecords gathers the records, ColourValues picks one
 * number per station, and ScaleOf fits a scale to those numbers. Ticks labels that scale, and
 * RampStep and RampColour lead from a value to its colour. Results are matched to stations by
 * index alone, so the list must keep its order from one call to the next. A missing value travels
 * as NaN, which ScaleOf leaves out and RampStep sends to the grey entry behind the ramp.
 */
#include "core/map/records.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/failure.h"
#include "core/monthly.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// Viridis at 9 evenly spaced places (matplotlib's colour map, CC0), between which the steps are
// interpolated.
constexpr std::array<std::array<int, 3>, 9> kViridis = {{{68, 1, 84},
                                                         {71, 44, 122},
                                                         {59, 81, 139},
                                                         {44, 113, 142},
                                                         {33, 144, 141},
                                                         {39, 173, 129},
                                                         {92, 200, 99},
                                                         {170, 220, 50},
                                                         {253, 231, 37}}};

// Spreads kRampSteps colours evenly over the viridis places, both ends included, and puts the grey
// last. Step 32 of 64 lies at 32 / 63 * 8 = 4.06, so it mixes about 94% of place 4 with 6% of
// place 5 and gives "#21928c".
std::array<std::string, kRampSteps + 1> MakeRamp() {
  std::array<std::string, kRampSteps + 1> ramp;
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t step = 0; step <= kRampSteps; ++step) {
    std::array<int, 3> rgb = {0xb8, 0xb8, 0xb8};
    if (step < kRampSteps) {
      const double at = static_cast<double>(step) / (kRampSteps - 1) * (kViridis.size() - 1);
      // The last step lands on place 8 exactly; held to 7, it still has a right neighbour, and f =
      // 1 then yields the last colour itself.
      const std::size_t i = std::min(static_cast<std::size_t>(at), kViridis.size() - 2);
      const double f = at - static_cast<double>(i);
      for (std::size_t c = 0; c < 3; ++c)
        rgb[c] = static_cast<int>(std::lround(kViridis[i][c] * (1 - f) + kViridis[i + 1][c] * f));
    }
    std::string& hex = ramp[step];
    hex = "#";
    for (const int c : rgb) {
      // One hex digit for each half of the byte; this needs 0 to 255, which mixing two table
      // entries cannot leave.
      hex += kHex[c >> 4];
      hex += kHex[c & 15];
    }
  }
  return ramp;
}

// The records of a station whose years with data are `years`, in any order, repeated or not.
StationRecords Tally(std::vector<std::int32_t>& years) {
  std::ranges::sort(years);
  // Only the part before `end` is meaningful after unique, and being sorted it ends with the
  // latest year: 1951, 1950, 1951 gives 2 years and 1951. The caller's vector is left reordered,
  // so it has to be cleared before the next station.
  const auto end = std::unique(years.begin(), years.end());
  return {static_cast<int>(end - years.begin()), end == years.begin() ? 0 : end[-1]};
}

// The records of each station in a file of its own, DIR/ID + `file.input`, one month with data a
// line: a station without a file has none.
std::vector<StationRecords> ReadStationFiles(const MergeFile& file, const std::string& directory,
                                             std::span<const MapStation> stations,
                                             const std::function<void(double)>& progress,
                                             const std::atomic<bool>* stop) {
  std::vector<StationRecords> records(stations.size());
  // Columns are counted from 1 in the layout, from 0 in the line.
  const std::size_t monthAt = file.perStation->monthColumn - 1;
  TextReader in;  // one reader for every file, which keeps its buffer
  std::vector<std::int32_t> years;
  for (std::size_t i = 0; i < stations.size(); ++i) {
    if (i % 256 == 0) {
      // Stations not reached keep their zero records, the same as stations without data.
      if (stop && stop->load(std::memory_order_relaxed)) break;
      if (progress) progress(static_cast<double>(i) / static_cast<double>(stations.size()));
    }
    const std::string name = stations[i].id + file.input;
    try {
      in.Open(JoinPath(directory, name));
    } catch (const IoFailure& e) {
      // Only a file that does not exist means a station without records; other failures to open
      // end the whole reading.
      if (e.error() == ENOENT) continue;
      throw;
    }
    years.clear();
    while (!in.Eof()) {
      const std::string_view line = in.ReadLine();
      std::int32_t year = 0;
      // The length is tested first, since substr throws when it starts beyond the line's end.
      if (line.size() < monthAt + 4 || !ReadFieldInteger(line.substr(monthAt, 4), year)) {
        throw Failure(Quoted(name) + " line " + std::to_string(in.LinesRead()) +
                      ": no year where its month stands");
      }
      years.push_back(year);
    }
    in.Close();
    records[i] = Tally(years);
  }
  return records;
}

// A round step for a scale spanning `span`: 1, 2 or 5 times a power of ten, some ten steps.
double RoundStep(double span) {
  // Written as a negation so that NaN is caught along with zero and negative spans, none of which
  // has a usable logarithm.
  if (!(span > 0)) return 1;
  // The magnitude leaves 10 to 100 steps of its own size, which the factors bring down to at most
  // 10. A span of 37 has magnitude 1: 37 and 18.5 steps are too many, 5 gives 7.4 and is taken.
  const double magnitude = std::pow(10, std::floor(std::log10(span / 10)));
  for (const double f : {1.0, 2.0, 5.0})
    if (span / (f * magnitude) <= 10) return f * magnitude;
  return 10 * magnitude;
}

}  // namespace

// Without per-station files, one pass over the principal file collects years while the key columns
// stay the same and tallies them when they change. A station's lines must therefore stand
// together: a later run of the same key would replace the first tally. A pass without a principal
// file gives zero records for every station.
std::vector<StationRecords> ReadStationRecords(const Version& version, const Pass& pass,
                                               const std::string& directory,
                                               std::span<const MapStation> stations,
                                               const std::function<void(double)>& progress,
                                               const std::atomic<bool>* stop) {
  const auto principal = std::ranges::find_if(pass.files, &MergeFile::principal);
  if (principal == pass.files.end()) return std::vector<StationRecords>(stations.size());
  if (principal->perStation) {
    std::vector<StationRecords> records =
        ReadStationFiles(*principal, directory, stations, progress, stop);
    if (progress) progress(1);
    return records;
  }
  std::vector<StationRecords> records(stations.size());
  // The stations by key, to find each data line's among them.
  std::vector<std::pair<StationKey, std::size_t>> byKey;
  byKey.reserve(stations.size());
  for (std::size_t i = 0; i < stations.size(); ++i)
    byKey.emplace_back(stations[i].key, i);
  // Pairs sort by key and then by index, which the binary search below relies on.
  std::ranges::sort(byKey);

  TextReader in(JoinPath(directory, principal->input));
  const KeyLayout& key = version.key;
  const TableLayout& layout = version.table;
  std::string previous;  // the key columns of the line before
  StationRecords* current = nullptr;
  std::size_t reached = 0;  // where the stations by key stand
  std::vector<std::int32_t> years;
  // Closes the station being read. With no current station there is nothing to store, and `years`
  // is already empty.
  const auto flush = [&] {
    if (!current) return;
    *current = Tally(years);
    years.clear();
  };
  while (!in.Eof()) {
    const std::string_view line = in.ReadLine();
    // Stop and progress are looked at once in 65536 lines, to keep the loop cheap.
    if ((in.LinesRead() & 0xFFFF) == 0) {
      if (stop && stop->load(std::memory_order_relaxed)) break;
      if (progress && !byKey.empty())
        progress(static_cast<double>(reached) / static_cast<double>(byKey.size()));
    }
    const std::string_view keyText = line.substr(0, key.columns());
    // The key is parsed and looked up only where its text changes, not for each of a station's
    // lines.
    if (keyText != previous) {
      flush();
      previous = keyText;
      StationKey k;
      try {
        k = LineKey(line, key);
      } catch (const ConversionFailure& e) {
        throw Failure(Quoted(principal->input) + " line " + std::to_string(in.LinesRead()) + ": " +
                      e.what());
      }
      // Index 0 is the smallest second member, so this finds the first pair with the key, if there
      // is one. Should two stations share a key, the one earlier in the list gets the records.
      const auto at = std::ranges::lower_bound(byKey, std::pair{k, std::size_t{0}});
      current = at != byKey.end() && at->first == k ? &records[at->second] : nullptr;
      // Progress is the key's place among the sorted keys, so it rises steadily only as far as the
      // file follows key order.
      reached = static_cast<std::size_t>(at - byKey.begin());
    }
    if (!current) continue;
    // The min gives a line shorter than its key an empty rest, where substr would otherwise throw.
    const std::string_view rest = line.substr(std::min(line.size(), key.columns()));
    std::int32_t year = 0;
    // A line without a readable year is passed over here, unlike in the per-station files, where
    // it raises.
    if (!ReadFieldInteger(RecordField(rest, key.columns(), layout.yearColumn, 4), year)) continue;
    // One month with a value is enough for the year to count, so the search ends there. Several
    // lines for the same year are merged later by Tally.
    for (std::size_t month = 0; month < 12; ++month) {
      std::int32_t value = 0;
      const std::size_t column = layout.monthsColumn + month * layout.monthWidth;
      if (ReadFieldInteger(RecordField(rest, key.columns(), column, 5), value) &&
          value != kMissingValue) {
        years.push_back(year);
        break;
      }
    }
  }
  // The last station has no change of key after it to store its years; after an early stop this
  // stores the part read.
  flush();
  in.Close();
  // Told after an early stop as well, so a 1 does not prove that the file was read to its end.
  if (progress) progress(1);
  return records;
}

// A station with no years stays NaN instead of 0, which would otherwise pull the low end of the
// scale down to 0. The size tests let `records` be empty or shorter than `stations`.
std::vector<double> ColourValues(ColourBy by, std::span<const MapStation> stations,
                                 std::span<const StationRecords> records) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values(stations.size(), kNone);
  for (std::size_t i = 0; i < stations.size(); ++i) {
    switch (by) {
      case ColourBy::None:
        break;
      case ColourBy::RecordLength:
        if (i < records.size() && records[i].yearsWithData > 0)
          values[i] = records[i].yearsWithData;
        break;
      case ColourBy::LastYear:
        if (i < records.size() && records[i].yearsWithData > 0) values[i] = records[i].lastYear;
        break;
      case ColourBy::Elevation:
        values[i] = stations[i].elevation;
        break;
    }
  }
  return values;
}

// With nothing but NaN the scale keeps its default ends. Otherwise values of 3 and 117 at the two
// percentiles give a step of 20 and a scale from 0 to 120.
ColourScale ScaleOf(ColourBy by, std::span<const double> values) {
  ColourScale scale;
  switch (by) {
    case ColourBy::None:
      break;
    case ColourBy::RecordLength:
      scale.label = "Years with data";
      scale.none = "no station has records";
      break;
    case ColourBy::LastYear:
      scale.label = "Last year with data";
      scale.none = "no station has records";
      break;
    case ColourBy::Elevation:
      scale.label = "Elevation (m)";
      scale.none = "no station has an elevation";
      break;
  }
  std::vector<double> known;
  for (const double v : values)
    if (!std::isnan(v)) known.push_back(v);
  if (known.empty()) return scale;
  scale.none.clear();
  std::ranges::sort(known);
  // Takes the value at the rounded-down place, without interpolating: of 101 values, those at 2
  // and 98. A single value serves as both ends.
  const auto at = [&known](double share) {
    return known[static_cast<std::size_t>(share * static_cast<double>(known.size() - 1))];
  };
  double low = at(0.02), high = at(0.98);
  const double step = RoundStep(high - low);
  low = std::floor(low / step) * step;
  high = std::ceil(high / step) * step;
  // Equal ends on a whole step would leave no span, and RampStep divides by it: 250 alone becomes
  // 250 to 251.
  if (high <= low) high = low + step;
  scale.low = low;
  scale.high = high;
  return scale;
}

// Gives both ends and the round values between them that have room. From 0 to 120 the step is 50,
// and the ticks are 0, 50, 100 and 120; 100 stays because it is below 120 - 18 = 102.
std::vector<ColourTick> Ticks(const ColourScale& scale) {
  const double span = scale.high - scale.low;
  constexpr int kMostSteps = 5;
  // An inner tick nearer an end than this share of the bar would crowd its label.
  constexpr double kRoom = 0.15;
  const double magnitude = std::pow(10, std::floor(std::log10(span / kMostSteps)));
  double step = 10 * magnitude;
  for (const double f : {1.0, 2.0, 5.0}) {
    if (span / (f * magnitude) <= kMostSteps) {
      step = f * magnitude;
      break;
    }
  }
  std::vector<double> values = {scale.low};
  // Each value is a multiple of the step, not a running sum, so rounding errors do not build up. A
  // scale without span skips the loop and gets a single tick.
  for (double k = std::ceil(scale.low / step); span > 0; ++k) {
    const double value = k * step;
    if (value > scale.high - kRoom * span) break;
    if (value >= scale.low + kRoom * span) values.push_back(value);
  }
  if (span > 0) values.push_back(scale.high);
  // The ends are whole steps of the scale's own round size, finer than the ticks' step.
  const int decimals =
      std::max(0, static_cast<int>(-std::floor(std::log10(RoundStep(span)) + 1e-9)));
  std::vector<ColourTick> ticks;
  for (const double value : values) {
    std::string text;
    // A negative zero, or a zero blurred by rounding, is written as plain 0.
    AppendFixed(text, std::abs(value) < step * 1e-9 ? 0 : value, 0, decimals, '.');
    ticks.push_back({value, text});
  }
  return ticks;
}

std::size_t RampStep(double value, const ColourScale& scale) {
  // Must come first: clamp lets NaN through, and converting it to an integer is undefined.
  if (std::isnan(value)) return kRampSteps;
  const double t = std::clamp((value - scale.low) / (scale.high - scale.low), 0.0, 1.0);
  // The high end gives t = 1 and so 64, the grey's index; the min keeps it on the last colour.
  return std::min(kRampSteps - 1, static_cast<std::size_t>(t * kRampSteps));
}

// The ramp is built on the first call and lives until the program ends, so the returned views stay
// valid. Steps past the end give the grey.
std::string_view RampColour(std::size_t step) {
  static const std::array<std::string, kRampSteps + 1> kRamp = MakeRamp();
  return kRamp[std::min(step, kRampSteps)];
}

}  // namespace varnel
