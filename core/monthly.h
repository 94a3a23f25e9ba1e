#pragma once
// The monthly records of every version's data files, read as the tables, the period cut, the
// station availability and the netCDF files read them; and the station as they name it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/version.h"

namespace varnel {

// A monthly value that holds none.
inline constexpr std::int32_t kMissingValue = -9999;
// A monthly value that stands for a trace, where the measure has them (Measure::traceCode).
inline constexpr std::int32_t kTraceValue = -8888;
inline constexpr int kMonths = 12;

// The `width` columns from `column` (counting from 1) of a record whose first `skipped` columns
// `rest` leaves out; empty when the record does not hold them whole, so that a cut-off field
// never reads as a shorter one.
inline std::string_view RecordField(std::string_view rest, std::size_t skipped, std::size_t column,
                                    std::size_t width) {
  if (column <= skipped || rest.size() < column - 1 - skipped + width) return {};
  return rest.substr(column - 1 - skipped, width);
}

// An integer field as a table reads it: an optional sign and digits with blanks around them;
// nothing else (a tab, a letter, nothing at all) reads.
bool ReadFieldInteger(std::string_view field, std::int32_t& value);

// The year of a record (its rest after `keyColumns` key columns); none where it does not read.
std::optional<std::int32_t> RecordYear(const TableLayout& layout, std::size_t keyColumns,
                                       std::string_view rest);

// Whether the 5-column value field at `f` holds a value: one that reads and is not missing.
bool HoldsValue(const char* f);

// The months of a record that hold a value (one that reads and is not missing), as bits 0
// (January) to 11. A trace is a value.
std::uint16_t MonthsWithValues(const TableLayout& layout, std::size_t keyColumns,
                               std::string_view rest);

// A period of years, each bound inclusive and either open.
struct YearPeriod {
  std::optional<int> from, to;
  bool Holds(std::int32_t year) const { return (!from || year >= *from) && (!to || year <= *to); }
};

// The station as the tables name it: its whole identifier, country and station zero-padded to
// their columns, or a text key as read.
std::string FullStationId(const Station& station, const KeyLayout& key);

}  // namespace varnel
