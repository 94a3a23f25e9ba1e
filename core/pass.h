#pragma once
// One element pass: open its files, write headers, scan the inventory, merge every selected
// station's records, log, close.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/choose.h"
#include "core/log.h"
#include "core/monthly.h"
#include "core/outputs/outputset.h"
#include "core/outputs/setrecord.h"
#include "core/outputs/tablework.h"
#include "core/outputs/written.h"
#include "core/search.h"
#include "core/version.h"

namespace varnel {

// What a search request contributes to every pass.
struct PassRules {
  std::vector<std::string> header;  // top of the inventory output
  StationFilter selects;
  std::function<bool(const Station&)> stops;  // tested after each line is handled
  MergeForm form = MergeForm::WithinCountryEntry;
  std::string closing;                      // ends the closing line after the element words
  const std::atomic<bool>* stop = nullptr;  // see SearchEnvironment::stop
  OutputSet* set = nullptr;                 // which every output of the pass joins
  InputLog* inputs = nullptr;               // told of every file the pass reads
  bool fullIds = false;                     // see SearchEnvironment::fullIds
  TableWork* tables = nullptr;              // where the data tables are written; none: no tables
  // Of an adjusted edition's data file: its unadjusted edition's output, where an earlier pass
  // of the search wrote it, whose records the paired table pairs with this pass's as they are
  // copied.
  std::function<std::optional<WrittenOutput>(const MergeFile& adjusted)> unadjustedOf;
  std::optional<YearPeriod> trim;  // copy only the records of these years
  // Of the stations `selects` takes, those whose records in the pass's principal file reach it.
  RecordLength recordLength;
  // Where set, `selects` is made for each pass: for a search of the nearest stations, which
  // each pass chooses from its own inventory (it reads it once to choose).
  std::function<StationFilter(TextReader& inventory, StationReader read)> choose;
  // Told of every station a pass writes.
  std::function<void(const Station&)> written;
  // A last column of the station tables: its name and each station's field.
  std::string tableExtraName;
  std::function<std::string(const Station&)> tableExtra;
};

// The lines of a sorted inventory read one at a time as every pass reads them: each converted by
// the version's reader, and checked to follow the one before, which the merges rely on.
class InventoryScan {
 public:
  InventoryScan(TextReader& in, StationReader read) : in_(in), read_(read) {}
  // Reads, converts and checks the next line; true when `selects` takes it. A line repeating the
  // key of the one before names a station already taken or passed over, and is never taken. A
  // field that does not convert raises, saying where.
  bool Next(const StationFilter& selects);
  const Station& station() const { return station_; }
  StationLine& line() { return line_; }

 private:
  TextReader& in_;
  StationReader read_;
  Station station_;
  StationLine line_;
  std::optional<StationKey> previous_;
};

// What a pass wrote.
struct PassOutcome {
  long stations = 0;  // station lines in its inventory output
};

// `outputs`: the outputs' names up to their suffixes, the search name in its directory.
PassOutcome RunPass(const Version& version, const Pass& pass, const std::string& directory,
                    const std::string& outputs, const PassRules& rules, ProgressLog& log);

// What the name of a pass's station table and of a data file's table has after the search name:
// "_v2.prcp.stations.csv", "_v2.prcp.adj.csv".
std::string StationTableSuffix(const Version& version, const Pass& pass);
std::string DataTableSuffix(const Version& version, const MergeFile& file);
// What the name of an element's paired table has after the search name, for its adjusted
// edition's data file: "_v4.tavg.paired.csv".
std::string PairedTableSuffix(const Version& version, const MergeFile& adjusted);
// What the name of a data output's netCDF file has after the search name: "_v4.tavg.adj.nc".
std::string NetcdfSuffix(const Version& version, const MergeFile& file);
// The key of a data output: "prcp.adj" for "_v2.prcp.adj.dat", "slp" for "_v2.slp".
std::string_view DataKey(const Version& version, const MergeFile& file);

}  // namespace varnel
