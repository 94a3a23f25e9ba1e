/*
 * Reads the fixed-width fields of a monthly record and builds its station's identifier, with no
 * state between calls. A field that does not read gives false, none or a clear month bit, not an
 * exception. MonthsWithValues runs HoldsValue over records long enough for twelve months and
 * checks each field's bounds in shorter ones.
 */
#include "core/monthly.h"

#include <bit>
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
  // Nine digits at most, so the number fits 32 bits with either sign; a tenth stays unread and
  // fails the end-of-field test below.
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

// The usual fields (blanks, perhaps a sign, then digits to the end) are told apart by their bytes;
// any other reads as ReadFieldInteger reads.
bool HoldsValue(const char* f) {
  std::uint32_t head = 0;
  std::memcpy(&head, f, sizeof head);
  const std::uint64_t word = head | static_cast<std::uint64_t>(static_cast<unsigned char>(f[4]))
                                        << 32;
  constexpr std::uint64_t kMissing = 0x393939392Dull;  // "-9999"
  if (word == kMissing) return false;
  // Blanks, perhaps a sign, then digits to the field's end; the blanks found in one word.
  const std::uint64_t nonblank = word ^ 0x2020202020ull;
  if (nonblank == 0) return false;
  // On a little-endian machine the first column is the lowest byte, so trailing zero bytes count
  // the blanks: "  -12" gives lead 2, first 3 and a 16-bit mask.
  const int lead = std::countr_zero(nonblank) >> 3;
  const char c = f[lead];
  const int first = lead + (c == '-' || c == '+');
  // A sign in the last column makes first 5, and the mask would then shift by 64, which is
  // undefined.
  if (first < 5) {
    const std::uint64_t mask = ~0ull >> (64 - 8 * (5 - first));
    const std::uint64_t digits = (word >> (8 * first)) & mask;
    const std::uint64_t threes = 0x3030303030ull & mask, highs = 0xF0F0F0F0F0ull & mask;
    // Adding 6 lifts ':' (0x3A) to 0x40 but '9' only to 0x3F; after the first test no byte can
    // carry into the next.
    if ((digits & highs) == threes && ((digits + (0x0606060606ull & mask)) & highs) == threes) {
      return true;
    }
  }
  std::int32_t value = 0;
  return ReadFieldInteger(std::string_view(f, 5), value) && value != kMissingValue;
}

std::uint16_t MonthsWithValues(const TableLayout& layout, std::size_t keyColumns,
                               std::string_view rest) {
  std::uint16_t months = 0;
  const std::size_t from = layout.monthsColumn - 1 - keyColumns;
  // Tested first because from wraps round when the months begin inside the key. HoldsValue checks
  // no bounds: with months 8 wide, December ends 11 * 8 + 5 = 93 characters past from.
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
    // Country 425 in 3 columns and station 72 in 5 give "42500072"; a number wider than its
    // columns is kept whole.
    if (digits.size() < columns) id.append(columns - digits.size(), '0');
    id += digits;
  }
  return id;
}

}  // namespace varnel
