#pragma once
// The forward-only merge that copies a station's records from a sorted data or flag file.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/record.h"
#include "core/version.h"

namespace varnel {

class TextReader;
class TextWriter;

// The record read last but not yet consumed, over one sorted data or flag file. At the end of
// its file the cursor counts as lying past every station.
class MergeCursor {
 public:
  // `stationWidth` is at most kMaxStationWidth.
  MergeCursor(TextReader& in, TextWriter& out, int stationWidth, std::size_t restWidth)
      : in_(&in), out_(&out), stationWidth_(stationWidth), restWidth_(restWidth) {}

  static constexpr int kMaxStationWidth = 8;

  // Copies the records of station (country, station) to the output and leaves the cursor on
  // the first record past them.
  void Merge(std::int32_t country, std::int32_t station, MergeForm form);

  void Reset();

  std::int32_t country() const { return country_; }
  std::int32_t station() const { return station_; }
  std::string_view rest() const { return rest_; }
  bool exhausted() const { return exhausted_; }

 private:
  void Read();
  void Write();
  bool Below(std::int32_t country, std::int32_t station) const {
    return country_ < country || (country_ == country && station_ < station);
  }
  bool At(std::int32_t country, std::int32_t station) const {
    return !exhausted_ && country_ == country && station_ == station;
  }

  TextReader* in_;
  TextWriter* out_;
  int stationWidth_;
  std::size_t restWidth_;
  std::int32_t country_ = -999;
  std::int32_t station_ = -999;
  std::string_view rest_ = " ";  // points into the reader's buffer until the next read
  bool exhausted_ = false;
  // The key text of the last record read and the key as written, kept across reads.
  char key_[3 + kMaxStationWidth];
  std::size_t keyLength_ = 0;
  char keyOut_[2 * (kMaxStationWidth + kMaxIntChars)];
  std::size_t keyOutLength_ = 0;
};

}  // namespace varnel
