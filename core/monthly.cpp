#include "core/monthly.h"

#include <cstring>

namespace varnel {

bool ReadFieldInteger(std::string_view field, std::int32_t& value) {
  // Most fields: right-aligned digits, perhaps a minus sign, blanks before them.
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ')
    ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  const std::size_t digits = i;
  std::int64_t number = 0;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9' && i - digits < 9)
    number = number * 10 + (field[i++] - '0');
  if (i == digits) return false;
  while (i < field.size() && field[i] == ' ')
    ++i;
  if (i != field.size()) return false;
  value = static_cast<std::int32_t>(negative ? -number : number);
  return true;
}

std::optional<std::int32_t> RecordYear(const TableLayout& layout, std::size_t keyColumns,
                                       std::string_view rest) {
  std::int32_t year = 0;
  if (!ReadFieldInteger(RecordField(rest, keyColumns, layout.yearColumn, 4), year)) return {};
  return year;
}

namespace {

// Whether a 5-column value field holds a value: the usual fields (blanks, perhaps a sign, then
// digits to the end) are told apart by their bytes; any other reads as ReadFieldInteger reads.
bool HoldsValue(const char* f) {
  if (std::memcmp(f, "-9999", 5) == 0) return false;
  if (f[4] >= '0' && f[4] <= '9') {
    int i = 0;
    while (i < 4 && f[i] == ' ')
      ++i;
    if (i < 4 && (f[i] == '-' || f[i] == '+')) ++i;
    while (i < 4 && f[i] >= '0' && f[i] <= '9')
      ++i;
    if (i == 4) return true;
  }
  std::int32_t value = 0;
  return ReadFieldInteger(std::string_view(f, 5), value) && value != kMissingValue;
}

}  // namespace

std::uint16_t MonthsWithValues(const TableLayout& layout, std::size_t keyColumns,
                               std::string_view rest) {
  std::uint16_t months = 0;
  const std::size_t from = layout.monthsColumn - 1 - keyColumns;
  if (layout.monthsColumn > keyColumns &&
      rest.size() >= from + (kMonths - 1) * layout.monthWidth + 5) {
    const char* f = rest.data() + from;
    for (int month = 0; month < kMonths; ++month, f += layout.monthWidth)
      months |= static_cast<std::uint16_t>(HoldsValue(f) << month);
    return months;
  }
  for (int month = 0; month < kMonths; ++month) {
    const std::string_view field =
        RecordField(rest, keyColumns, layout.monthsColumn + month * layout.monthWidth, 5);
    std::int32_t value = 0;
    if (ReadFieldInteger(field, value) && value != kMissingValue) {
      months |= static_cast<std::uint16_t>(1u << month);
    }
  }
  return months;
}

std::string FullStationId(const Station& station, const KeyLayout& key) {
  if (!station.id.empty()) return std::string(station.id);
  std::string id;
  for (const auto& [value, columns] :
       {std::pair{station.country, key.countryColumns}, {station.station, key.stationColumns}}) {
    const std::string digits = std::to_string(value);
    if (digits.size() < columns) id.append(columns - digits.size(), '0');
    id += digits;
  }
  return id;
}

}  // namespace varnel
