#pragma once
// The forward-only merge that copies a station's records from a sorted data or flag file.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/source.h"
#include "core/monthly.h"
#include "core/record.h"
#include "core/version.h"

namespace varnel {

class RecordCount;
class TextReader;
class TextWriter;

// The record read last but not yet consumed, over one sorted data or flag file; a new cursor
// stands before the first record. At the end of its file it lies past every station.
class MergeCursor final : public RecordSource {
 public:
  // The key takes at most kMaxKeyColumns columns. `element`: what every record names after
  // its key and year, or empty (see MergeFile).
  MergeCursor(TextReader& in, TextWriter& out, KeyLayout key, std::size_t restWidth,
              std::string_view element = {})
      : in_(&in), out_(&out), key_(key), restWidth_(restWidth), element_(element) {}

  static constexpr std::size_t kMaxKeyColumns = 16;

  // Copies the records of station (country, station) to the output and leaves the cursor on
  // the first record past them.
  void Merge(std::int64_t country, std::int64_t station, MergeForm form);

  // Moves as Merge does but keeps the station's records instead of copying them: the records
  // of its block (the rests after their keys) are then Block(), until WriteBlock() copies them
  // or the next call forgets them.
  void Load(std::int64_t country, std::int64_t station, MergeForm form);
  const std::vector<std::string_view>& Block() const override { return block_.views(); }
  void WriteBlock() override;

  // As a source of a pass: the station's key.
  bool Merge(const Station& station, MergeForm form) override {
    Merge(station.country, station.station, form);
    return true;
  }
  bool Load(const Station& station, MergeForm form) override {
    Load(station.country, station.station, form);
    return true;
  }

  void SetTable(TableWork::Table* table) override { table_ = table; }
  void SetPeriod(const TableLayout& layout, const YearPeriod& period) override {
    period_ = period;
    yearFrom_ = layout.yearColumn - 1 - key_.columns();
    trims_ = true;
  }
  void SetCount(RecordCount* count) override { count_ = count; }
  void SetPairing(Pairing* pairing) override { pairing_ = pairing; }

  // Reads the rest of the file, copying nothing, so that a record out of order after the last
  // selected station is found as well. Raises SearchStopped when `stop` is set meanwhile.
  void Drain(const std::atomic<bool>* stop) override { Drain(stop, nullptr); }
  // As Drain, showing `each` every record read (its rest after the key).
  void Drain(const std::atomic<bool>* stop, const std::function<void(std::string_view rest)>& each);

 private:
  void Read();
  [[gnu::noinline]] void WrongElement(std::string_view line) const;
  // A new station's key: out of the line of Read, which runs for every record.
  [[gnu::noinline]] void ReadKey(std::string_view key);
  void Write();
  // The record read last: copied, or kept in the block while loading; left out where its year
  // lies outside the period copied.
  void Take() {
    if (trims_ && !InPeriod()) return;
    if (loading_) {
      Keep();
    } else {
      Write();
    }
  }
  void Keep();
  // Once per station: out of the line of Write, which runs for every record.
  [[gnu::noinline]] void FormatKey();
  [[gnu::noinline]] void WriteTableRows();
  bool InPeriod() const {
    std::int32_t year = 0;
    return rest_.size() >= yearFrom_ + 4 && ReadFieldInteger(rest_.substr(yearFrom_, 4), year) &&
           period_.Holds(year);
  }
  bool Below(std::int64_t country, std::int64_t station) const {
    return country_ < country || (country_ == country && station_ < station);
  }
  bool At(std::int64_t country, std::int64_t station) const {
    return !exhausted_ && country_ == country && station_ == station;
  }

  TextReader* in_;
  TextWriter* out_;
  KeyLayout key_;
  std::size_t restWidth_;
  std::string_view element_;
  std::int64_t country_ = -999;
  std::int64_t station_ = -999;
  std::string_view rest_ = " ";  // points into the reader's buffer until the next read
  bool exhausted_ = false;
  bool read_ = false;  // a record has been read, whose key the next one may not undercut
  // The key text of the last record read, and that key as written: a station's records share
  // their key, which is converted and formatted once.
  char keyText_[kMaxKeyColumns];
  std::size_t keyLength_ = 0;
  std::string keyOut_;
  TableWork::Table* table_ = nullptr;
  RecordCount* count_ = nullptr;
  Pairing* pairing_ = nullptr;
  bool trims_ = false;
  YearPeriod period_;
  std::size_t yearFrom_ = 0;  // the year's place in a record's rest
  bool loading_ = false;
  RecordBlock block_;
  std::string blockKey_, blockStation_;  // the key of the block's records, as written
  std::string tableStation_;  // the station as the table names it, formatted with keyOut_
};

// Whether the keys of a layout fit the merge: its columns in the cursor's buffer and, for text
// keys, each part in the number that orders it. Version tables assert it where they are built.
constexpr bool MergeHolds(const KeyLayout& key) {
  return key.columns() <= MergeCursor::kMaxKeyColumns &&
         (!key.text ||
          (key.countryColumns <= kMaxIdPartColumns && key.stationColumns <= kMaxIdPartColumns));
}

}  // namespace varnel
