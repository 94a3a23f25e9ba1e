#pragma once
// The forward-only merge that copies a station's records from a sorted data or flag file.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/version.h"

namespace varnel {

class TextReader;
class TextWriter;

// The record read last but not yet consumed, over one sorted data or flag file; a new cursor
// stands before the first record. At the end of its file it lies past every station.
class MergeCursor {
 public:
  // `stationColumns` is at most kMaxStationColumns.
  MergeCursor(TextReader& in, TextWriter& out, int stationColumns, std::size_t restWidth)
      : in_(&in), out_(&out), stationColumns_(stationColumns), restWidth_(restWidth) {}

  static constexpr int kMaxStationColumns = 8;

  // Copies the records of station (country, station) to the output and leaves the cursor on
  // the first record past them.
  void Merge(std::int32_t country, std::int32_t station, MergeForm form);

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
  int stationColumns_;
  std::size_t restWidth_;
  std::int32_t country_ = -999;
  std::int32_t station_ = -999;
  std::string_view rest_ = " ";  // points into the reader's buffer until the next read
  bool exhausted_ = false;
  bool read_ = false;  // a record has been read, whose key the next one may not undercut
  // The key text of the last record read, and that key as written: a station's records share
  // their key, which is converted and formatted once.
  char key_[3 + kMaxStationColumns];
  std::size_t keyLength_ = 0;
  std::string keyOut_;
};

}  // namespace varnel
