#pragma once
// Where a pass's records of one data or flag file come from, station by station in the
// inventory's order: one file sorted by station that holds every station's records (MergeCursor),
// or a file of each station's own (StationFiles).
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/monthly.h"
#include "core/outputs/tablework.h"
#include "core/textfile.h"
#include "core/version.h"

namespace varnel {

class RecordCount;
class Pairing;

// The records of one station a source's Load keeps: their rests one after another in one
// buffer that keeps its size from station to station, and views of them once all are kept.
class RecordBlock {
 public:
  void Clear() {
    bytes_.clear();
    ends_.clear();
    views_.clear();
  }
  bool empty() const { return ends_.empty(); }
  void Add(std::string_view rest) {
    bytes_ += rest;
    ends_.push_back(bytes_.size());
  }
  // Makes the views, after the last Add.
  void Seal() {
    std::size_t begin = 0;
    for (const std::size_t end : ends_) {
      views_.emplace_back(bytes_.data() + begin, end - begin);
      begin = end;
    }
  }
  const std::vector<std::string_view>& views() const { return views_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
  std::vector<std::string_view> views_;
};

class RecordSource {
 public:
  virtual ~RecordSource() = default;

  // Copies the station's records to the output. False where the station has nothing to read
  // them from (no file of its own); a shared file has a place for every station.
  virtual bool Merge(const Station& station, MergeForm form) = 0;
  // Reads them as Merge does but keeps them: Block() holds their rests after their keys, until
  // WriteBlock() copies them or the next call forgets them.
  virtual bool Load(const Station& station, MergeForm form) = 0;
  virtual const std::vector<std::string_view>& Block() const = 0;
  virtual void WriteBlock() = 0;
  // Also hands every record copied to its table, from now on.
  virtual void SetTable(TableWork::Table* table) = 0;
  // Copies only the records whose year lies in `period` (`layout` tells where a record of one
  // shared file holds it).
  virtual void SetPeriod(const TableLayout& layout, const YearPeriod& period) = 0;
  // Counts the availability of every record copied, from now on.
  virtual void SetCount(RecordCount* count) = 0;
  // Also hands every record copied to the paired table of its element, from now on (with a
  // table set: the records carry the station as the tables name it).
  virtual void SetPairing(Pairing* pairing) = 0;
  // After the last station: reads and checks what the source holds beyond the stations asked
  // for, copying nothing. Raises SearchStopped when `stop` is set meanwhile.
  virtual void Drain(const std::atomic<bool>* stop) = 0;
};

// Writes a record as an output line: its key, its rest, CR LF.
inline void WriteRecordLine(TextWriter& out, std::string_view key, std::string_view rest) {
  char* start = out.Room(key.size() + rest.size() + 2);
  char* p = start;
  std::memcpy(p, key.data(), key.size());
  p += key.size();
  std::memcpy(p, rest.data(), rest.size());
  p += rest.size();
  *p++ = '\r';
  *p++ = '\n';
  out.Advance(static_cast<std::size_t>(p - start));
}

}  // namespace varnel
