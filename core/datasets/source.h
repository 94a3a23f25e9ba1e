#pragma once
// Where a pass's records of one data or flag file come from, station by station in the
// inventory's order: one file sorted by station that holds every station's records (MergeCursor),
// or a file of each station's own (StationFiles).
#include <atomic>
#include <string_view>
#include <vector>

#include "core/version.h"

namespace varnel {

class DataTableWriter;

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
  // Also writes the table rows of every record copied, from now on.
  virtual void SetTable(DataTableWriter* table) = 0;
  // After the last station: reads and checks what the source holds beyond the stations asked
  // for, copying nothing. Raises SearchStopped when `stop` is set meanwhile.
  virtual void Drain(const std::atomic<bool>* stop) = 0;
};

}  // namespace varnel
