#pragma once
// The CSV tables a search writes beside its fixed-width outputs, where asked: one row per month
// of every record copied into a data output, and one row per station line of an inventory
// output. Fields holding ',' or '"' are quoted as RFC 4180 has it; numbers are written without
// the locale and without allocating per field.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/version.h"

namespace varnel {

class Handoff;
class TextWriter;

// The header line of a version's data tables.
std::string DataTableHeader(const TableLayout& layout);

// How the records of one data output become its table's rows.
class RowFormat {
 public:
  // `element`: the output's key, which every row names; `keyColumns`: the columns of the key
  // that begins every record. With `perStation`, a record is one row of that layout's.
  RowFormat(const TableLayout& layout, const Measure& measure, std::string_view element,
            std::size_t keyColumns, const StationFileLayout* perStation = nullptr);

  // The most bytes the rows of one record of a station named in `stationSize` bytes take.
  std::size_t RecordBound(std::size_t stationSize) const;
  // Writes the twelve rows of one record at `p` and returns their end: `station` as the table
  // names it, `rest` the record after its key, as copied. Reads up to kSlack bytes past either,
  // which the caller's buffers hold.
  char* Rows(char* p, std::string_view station, std::string_view rest) const {
    return perStation_ ? perStation_->tableRow(p, station, element_, rest)
                       : MonthRows(p, station, rest);
  }
  // The rows one record becomes.
  std::size_t RowsPerRecord() const { return perStation_ ? 1 : 12; }
  static constexpr std::size_t kSlack = 32;

  const TableLayout& layout() const { return *layout_; }
  const Measure& measure() const { return measure_; }
  std::string_view element() const { return element_; }
  std::size_t keyColumns() const { return keyColumns_; }

  // What every row of a record begins with (station, duplicate digit, element, year, each with
  // its comma), put at `h`, which has room for HeadBound bytes; returns its end.
  char* Head(char* h, std::string_view station, std::string_view rest) const;
  std::size_t HeadBound(std::size_t stationSize) const;

  // The element after the station and the units after the value, each with its comma and padded
  // for a copy of a fixed size (`fits`: where they fit), and what the value texts' keys hold of
  // the measure.
  struct Fixed {
    char element[16] = {};
    std::size_t elementSize = 0;
    char units[8] = {};
    std::size_t unitsSize = 0;
    bool fits = false;
    std::uint64_t tag = 0;
  };
  const Fixed& fixed() const { return fixed_; }

 private:
  const TableLayout* layout_;
  Measure measure_;
  std::string element_;
  std::size_t keyColumns_;
  const StationFileLayout* perStation_;
  Fixed fixed_;
  char* MonthRows(char* p, std::string_view station, std::string_view rest) const;
};

// value / 10^decimals, with that many decimals and a 0 before the point (-0.05, 12.0, 0.0), put
// at `p`; returns its end.
char* PutScaled(char* p, std::int32_t value, int decimals);

// The header line of a version's paired tables.
std::string PairedTableHeader(const TableLayout& layout);

// How a pair of records, an element's unadjusted and adjusted record of the same year (and
// duplicate), becomes the twelve rows of its paired table: both values side by side, each
// edition's flags apart.
class PairedFormat {
 public:
  PairedFormat(const TableLayout& layout, const Measure& measure, std::string_view element,
               std::size_t keyColumns)
      : rows_(layout, measure, element, keyColumns) {}

  std::size_t RecordBound(std::size_t stationSize) const;
  // Writes the rows at `p` and returns their end: `station` as the table names it, `u` and `a`
  // the records after their keys, as copied, either a view without data where it is absent.
  // Reads up to RowFormat::kSlack bytes past either.
  char* Rows(char* p, std::string_view station, std::string_view u, std::string_view a) const;
  std::size_t RowsPerRecord() const { return 12; }

 private:
  RowFormat rows_;  // the layout, measure and element the rows share with the data tables
};

// A flag's one character as a field after a comma: a blank, or one the record does not hold
// (`flag` empty), is empty; a comma or a double quote is quoted.
char* PutFlag(char* p, std::string_view flag);

// A 5-column value field as the tables write it, scaled: nothing where it is missing or does not
// read, 0 for a trace where the measure has them (and `trace` set). Reads 8 bytes at `field`.
char* PutTableValue(char* p, const char* field, const Measure& measure, bool& trace);

// A field as RFC 4180 writes it: as it is, or in double quotes (each doubled) where it holds a
// comma, a double quote or a line end.
void AppendCsvField(std::string& row, std::string_view field);

// When each station has data: counted from the records a pass copies from its principal file.
struct Availability {
  std::int32_t firstYear = 0, lastYear = 0;  // of a year with data; none when `years` is 0
  long years = 0;                            // distinct years holding a value
  long months = 0;                           // distinct months holding a value
};

// What counts when a pass's stations have data, from the records of its principal file as they
// are copied.
class RecordCount {
 public:
  virtual ~RecordCount() = default;
  // A record after its key, as copied.
  virtual void Add(std::string_view rest) = 0;
};

// Counts a station's availability from its records: months holding a value, over every duplicate
// of the station alike, once each; of files of each station's own (`perStation`), each line a
// month present.
class AvailabilityCount final : public RecordCount {
 public:
  AvailabilityCount(const TableLayout& layout, std::size_t keyColumns,
                    const StationFileLayout* perStation = nullptr);
  void Add(std::string_view rest) override;
  // The station's count; the next station starts from none.
  Availability Take();

 private:
  void AddMonth(std::int32_t year, int month);
  struct Year {
    std::int32_t year;
    std::uint16_t months;
  };
  void Mark(std::int32_t year, std::uint16_t months);
  std::uint16_t Months(const char* fields);
  const TableLayout* layout_;
  std::size_t keyColumns_;
  const StationFileLayout* perStation_;
  std::vector<Year> years_;
  bool sorted_ = true;
  // The value fields met before, by their bytes, and whether each holds a value (HoldsValue):
  // a dataset holds a few thousand distinct ones.
  std::unique_ptr<std::uint64_t[]> known_;
};

// The header line of a version's station tables; `extra` names a last column, or is empty.
std::string StationTableHeader(const TableLayout& layout, std::string_view extra = {});

// Whether a station's elevation as read is one: a number, and none of the layout's unknowns.
bool ElevationKnown(const TableLayout& layout, double elevation);

// The row of one station line up to its availability: `station` as the table names it,
// `elevation` the station's elevation as read (unknown elevations give an empty field).
std::string StationTableHead(const TableLayout& layout, std::string_view station,
                             const StationLine& line, double elevation);
// The rest of the row after StationTableHead: the availability, and `extra` a last field, or
// empty.
void AppendStationTableTail(std::string& row, const Availability& availability,
                            std::string_view extra);

// A pass's station table, its rows written on a thread of their own beside the pass: a station's
// once its records in the principal file are counted.
class StationTable final : public RecordCount {
 public:
  // `file`: its header written.
  StationTable(std::unique_ptr<TextWriter> file, const TableLayout& layout, std::size_t keyColumns,
               const StationFileLayout* perStation);
  ~StationTable() override;

  void Add(std::string_view rest) override;
  // The row of the station whose records were added since the station before: its head and its
  // last field, or empty.
  void Station(std::string_view head, std::string_view extra);
  // Writes what is left and closes the file; raises what failed.
  void Close();

 private:
  std::unique_ptr<TextWriter> file_;
  AvailabilityCount count_;
  std::string row_;
  std::unique_ptr<Handoff> beside_;  // last: its thread ends before the rest goes
};

}  // namespace varnel
