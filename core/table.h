#pragma once
// The CSV tables a search writes beside its fixed-width outputs, where asked: one row per month
// of every record copied into a data output, and one row per station line of an inventory
// output. Numbers are written without the locale and without allocating per field.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/version.h"

namespace varnel {

class TextWriter;

// The header line of a version's data tables.
std::string DataTableHeader(const TableLayout& layout);

class TableWorker;

// Writes the rows of the records copied into one data output.
class DataTableWriter {
 public:
  // `element`: the output's key, which every row names; `keyColumns`: the columns of the key
  // that begins every record. `out` stays the caller's. With a `worker`, the rows are formatted
  // and written on its thread: `out` is then its until it has finished.
  // With `perStation`, a record is one row in that layout.
  DataTableWriter(TextWriter& out, const TableLayout& layout, const Measure& measure,
                  std::string_view element, std::size_t keyColumns, TableWorker* worker = nullptr,
                  const StationFileLayout* perStation = nullptr);

  // The twelve rows of one record: `station` as the table names it, `rest` the record after its
  // key, as copied.
  void WriteRecord(std::string_view station, std::string_view rest);

 private:
  friend class TableWorker;
  void Format(std::string_view station, std::string_view rest);

  TextWriter* out_;
  const TableLayout* layout_;
  Measure measure_;
  std::string element_;
  std::size_t keyColumns_;
  TableWorker* worker_;
  const StationFileLayout* perStation_;
};

// A thread that formats and writes the rows of a pass's data tables while the pass goes on
// copying records: the tables are several times the size of what they are made of, and their
// formatting would otherwise double the time of a search. Records reach it in batches, in order,
// through a queue of bounded size, so that memory stays flat whatever the data.
class TableWorker {
 public:
  TableWorker();
  ~TableWorker();  // stops and waits, without raising: for a pass that ends by a failure
  TableWorker(const TableWorker&) = delete;
  TableWorker& operator=(const TableWorker&) = delete;

  void Add(DataTableWriter& table, std::string_view station, std::string_view rest);
  // Hands over what is left and waits until every row is written; raises what failed there.
  void Finish();

 private:
  struct Batch;
  struct Shared;
  void Submit();
  void Run();

  std::unique_ptr<Shared> shared_;
  std::unique_ptr<Batch> filling_;
};

// The header line of a version's station tables; `extra` names a last column, or is empty.
std::string StationTableHeader(const TableLayout& layout, std::string_view extra = {});

// The row of one station line: `station` as the table names it, `elevation` the station's
// elevation as read (unknown elevations give an empty field); `extra` a last field, or empty.
std::string StationTableRow(const TableLayout& layout, std::string_view station,
                            const StationLine& line, double elevation, std::string_view extra = {});

// The station as the tables name it: its whole identifier, country and station zero-padded to
// their columns, or a text key as read.
std::string FullStationId(const Station& station, const KeyLayout& key);

// A monthly value that holds none.
inline constexpr std::int32_t kMissingValue = -9999;

// The `width` columns from `column` (counting from 1) of a record whose first `skipped` columns
// `rest` leaves out; empty when the record does not hold them whole, so that a cut-off field
// never reads as a shorter one.
inline std::string_view RecordField(std::string_view rest, std::size_t skipped, std::size_t column,
                                    std::size_t width) {
  if (column <= skipped || rest.size() < column - 1 - skipped + width) return {};
  return rest.substr(column - 1 - skipped, width);
}

// value / 10^decimals, with that many decimals and a 0 before the point (-0.05, 12.0, 0.0), put
// at `p`; returns its end.
char* PutScaled(char* p, std::int32_t value, int decimals);

// An integer field as a table reads it: an optional sign and digits with blanks around them;
// nothing else (a tab, a letter, nothing at all) reads.
bool ReadTableInteger(std::string_view field, std::int32_t& value);

}  // namespace varnel
