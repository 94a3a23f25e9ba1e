#include "core/merge.h"

#include <cstring>

#include "core/failure.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {

void MergeCursor::Read() {
  if (in_->Eof()) {
    exhausted_ = true;
    return;
  }
  std::string_view line = in_->ReadLine();
  const std::size_t keyLength = 3 + static_cast<std::size_t>(stationColumns_);
  if (keyLength_ == keyLength && line.size() >= keyLength &&
      std::memcmp(line.data(), key_, keyLength) == 0) {
    line.remove_prefix(keyLength);
  } else {
    std::string_view key = line.substr(0, keyLength);
    const std::int32_t country = ToInteger(EatChars(line, 3));
    const std::int32_t station =
        ToInteger(EatChars(line, static_cast<std::size_t>(stationColumns_)));
    // A record below the one before it would be passed over without a word.
    if (read_ && (country < country_ || (country == country_ && station < station_))) {
      throw NotSorted(in_->path(), in_->LinesRead());
    }
    country_ = country;
    station_ = station;
    read_ = true;
    std::memcpy(key_, key.data(), key.size());
    keyLength_ = key.size();
    keyOut_.clear();
  }
  rest_ = EatChars(line, restWidth_);
}

void MergeCursor::Write() {
  if (keyOut_.empty()) {
    AppendInt(keyOut_, country_, 3);
    AppendInt(keyOut_, station_, stationColumns_);
  }
  char* start = out_->Room(keyOut_.size() + rest_.size() + 2);
  char* p = start;
  std::memcpy(p, keyOut_.data(), keyOut_.size());
  p += keyOut_.size();
  std::memcpy(p, rest_.data(), rest_.size());
  p += rest_.size();
  *p++ = '\r';
  *p++ = '\n';
  out_->Advance(static_cast<std::size_t>(p - start));
}

void MergeCursor::Merge(std::int32_t country, std::int32_t station, MergeForm form) {
  if (exhausted_) return;
  if (form == MergeForm::FilteredScan) {
    if (!(country_ <= country && station_ < station)) return;
    // Only the requested country's records: the same station number recurs across countries.
    do {
      Read();
      if (At(country, station)) Write();
    } while (!exhausted_ && !(country_ > country || (country_ == country && station_ > station)));
    return;
  }
  bool enter = form == MergeForm::Ordered ? Below(country, station)
                                          : country_ <= country && station_ < station;
  if (enter) {
    do {
      Read();
    } while (!exhausted_ && Below(country, station));
  }
  // Country and station both: a record of another country with the same station number ends
  // the block instead of being copied into it.
  while (At(country, station)) {
    Write();
    Read();
  }
}

}  // namespace varnel
