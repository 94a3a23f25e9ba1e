#include "core/merge.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/failure.h"
#include "core/outputs/paired.h"
#include "core/outputs/tables.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {

void MergeCursor::Read() {
  if (in_->Eof()) {
    exhausted_ = true;
    return;
  }
  std::string_view line = in_->ReadLine();
  const std::size_t keyLength = key_.columns();
  // A station's records follow each other with the same key text, read once.
  if (keyLength_ != keyLength || line.size() < keyLength ||
      std::memcmp(line.data(), keyText_, keyLength) != 0) {
    ReadKey(line.substr(0, keyLength));
  }
  // A record too short to name its element whole has none to contradict the pass's.
  constexpr std::size_t kYear = 4;
  if (!element_.empty() && line.size() >= keyLength + kYear + element_.size() &&
      line.compare(keyLength + kYear, element_.size(), element_) != 0) {
    WrongElement(line);
  }
  line.remove_prefix(std::min(keyLength, line.size()));
  rest_ = EatChars(line, restWidth_);
}

void MergeCursor::WrongElement(std::string_view line) const {
  const std::string_view found = line.substr(key_.columns() + 4, element_.size());
  throw Failure(Quoted(std::filesystem::path(in_->path()).filename().string()) + " holds " +
                std::string(found) + " records where " + std::string(element_) +
                " is expected (line " + std::to_string(in_->LinesRead()) + ")");
}

void MergeCursor::ReadKey(std::string_view key) {
  std::int64_t country = 0;
  std::int64_t station = 0;
  try {
    if (key_.text) {
      const TextKey id = ToTextKey(key, key_.countryColumns, key_.columns());
      country = id.country;
      station = id.station;
    } else {
      std::string_view numbers = key;
      country = ToInteger(EatChars(numbers, key_.countryColumns));
      station = ToInteger(EatChars(numbers, key_.stationColumns));
    }
  } catch (const ConversionFailure& failure) {
    throw failure.At(in_->path(), in_->LinesRead());
  }
  // A record below the one before it would be passed over without a word.
  if (read_ && (country < country_ || (country == country_ && station < station_))) {
    throw NotSorted(in_->path(), in_->LinesRead());
  }
  country_ = country;
  station_ = station;
  read_ = true;
  std::memcpy(keyText_, key.data(), key.size());
  keyLength_ = key.size();
  keyOut_.clear();
}

void MergeCursor::FormatKey() {
  if (key_.text) {
    keyOut_.assign(keyText_, keyLength_);
  } else {
    AppendInt(keyOut_, country_, static_cast<int>(key_.countryColumns));
    AppendInt(keyOut_, station_, static_cast<int>(key_.stationColumns));
  }
  if (table_) {
    Station station;
    station.country = country_;
    station.station = station_;
    if (key_.text) station.id = std::string_view(keyText_, keyLength_);
    tableStation_ = FullStationId(station, key_);
  }
}

void MergeCursor::WriteTableRows() {
  table_->Add(tableStation_, rest_);
  if (pairing_) pairing_->Add(tableStation_, rest_);
}

void MergeCursor::Write() {
  if (keyOut_.empty()) FormatKey();
  WriteRecordLine(*out_, keyOut_, rest_);
  if (table_) WriteTableRows();
  if (count_) count_->Add(rest_);
}

void MergeCursor::Merge(std::int64_t country, std::int64_t station, MergeForm form) {
  if (exhausted_) return;
  if (form == MergeForm::FilteredScan) {
    if (!(country_ <= country && station_ < station)) return;
    // Only the requested country's records: the same station number recurs across countries.
    do {
      Read();
      if (At(country, station)) Take();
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
    Take();
    Read();
  }
}

void MergeCursor::Load(std::int64_t country, std::int64_t station, MergeForm form) {
  block_.Clear();
  // A failure leaves the cursor loading: the pass, and with it the cursor, ends there.
  loading_ = true;
  Merge(country, station, form);
  loading_ = false;
  block_.Seal();
}

void MergeCursor::Keep() {
  if (block_.empty()) {
    if (keyOut_.empty()) FormatKey();
    blockKey_ = keyOut_;
    blockStation_ = tableStation_;
  }
  block_.Add(rest_);
}

void MergeCursor::WriteBlock() {
  // The block's records bear the key of the station it was loaded for; the cursor has moved on.
  const std::string_view pending = rest_;
  keyOut_ = blockKey_;
  tableStation_ = blockStation_;
  for (const std::string_view rest : block_.views()) {
    rest_ = rest;
    Write();
  }
  rest_ = pending;
  keyOut_.clear();
  block_.Clear();
}

void MergeCursor::Drain(const std::atomic<bool>* stop,
                        const std::function<void(std::string_view rest)>& each) {
  while (!exhausted_) {
    if (stop && stop->load(std::memory_order_relaxed)) throw SearchStopped();
    Read();
    if (each && !exhausted_) each(rest_);
  }
}

}  // namespace varnel
