/*
 * Reads two fixed-column layouts by position: an inventory line becomes a Station and its marked
 * text, and a monthly line becomes a CSV row or a Month. The monthly functions are reached through
 * the pointers in kPrecipitationFiles: Problem judges a whole line, while TableRow and ReadMonth
 * take only what follows the 11-character key. Neither of those two looks at the result of its
 * number conversions, so Problem's checks must cover the columns they read. The only state is
 * constant, and results go into the caller's buffer or objects.
 */
#include "ghcn4/gmp4.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "core/failure.h"
#include "core/monthly.h"
#include "core/outputs/tables.h"
#include "core/record.h"

namespace varnel::ghcn4 {
namespace {

constexpr double kUnknownElevation = -999.9;
constexpr double kUnknownElevations[] = {kUnknownElevation};
constexpr CarriedColumn kCarried[] = {{StationField::State, "state"},
                                      {StationField::WmoId, "wmo_id", "99999"},
                                      {StationField::FirstYear, "first_year"},
                                      {StationField::LastYear, "last_year"}};
// Each length is the last column of the layout's last field: 92 + 4 - 1 = 95 here, and 104 + 6 - 1
// = 109 for a monthly line.
constexpr std::size_t kInventoryColumns = 95;
constexpr std::size_t kLineColumns = 109;
constexpr std::size_t kMonthColumn = 84;
constexpr std::size_t kKeyColumns = 11;

// The `width` columns from `column` (counting from 1) of a line.
std::string_view Columns(std::string_view line, std::size_t column, std::size_t width) {
  // Clamping the start gives an empty view for a column past the end, where substr alone would
  // throw.
  return line.substr(std::min(column - 1, line.size()), width);
}

// Of a record after its key.
std::string_view RestColumns(std::string_view rest, std::size_t column, std::size_t width) {
  // Lets callers keep whole-line column numbers: column 84 becomes 73 of the rest, the same
  // character.
  return Columns(rest, column - kKeyColumns, width);
}

// True for an empty text as well, so it says nothing about length.
bool Digits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Returns nothing for a line that can be read, otherwise a phrase without its subject: 202413
// gives "holds month 13". The line must reach column 89, because the month's two digits are
// indexed directly.
std::optional<std::string> Problem(std::string_view line) {
  const std::string_view yyyymm = Columns(line, kMonthColumn, 6);
  if (!Digits(yyyymm)) return "holds an invalid month " + Quoted(yyyymm);
  const int month = (yyyymm[4] - '0') * 10 + (yyyymm[5] - '0');
  if (month < 1 || month > 12) return "holds month " + std::string(yyyymm.substr(4));
  std::int32_t value = 0;
  const std::string_view field = Columns(line, 91, 6);
  if (!ReadFieldInteger(field, value)) return "holds an invalid value " + Quoted(field);
  return std::nullopt;
}

// Returns the position after the copied text, so calls chain; the caller must have left enough
// room.
char* Put(char* p, std::string_view text) {
  if (!text.empty()) std::memcpy(p, text.data(), text.size());  // an empty view may point nowhere
  return p + text.size();
}

// A field as read, without its blanks, quoted where CSV needs it.
char* PutField(char* p, std::string_view text) {
  *p++ = ',';
  text = Trimmed(text);
  if (text.find_first_of(",\"") == std::string_view::npos) return Put(p, text);
  *p++ = '"';
  for (const char c : text) {
    // A quote inside a quoted CSV field is written twice.
    if (c == '"') *p++ = '"';
    *p++ = c;
  }
  *p++ = '"';
  return p;
}

// Writes the cells in the order of tableHeader below; a change to one needs the same change in the
// other.
char* TableRow(char* p, std::string_view station, std::string_view element, std::string_view rest) {
  const auto column = [rest](std::size_t at, std::size_t width) {
    return RestColumns(rest, at, width);
  };
  p = Put(p, station);
  *p++ = ',';
  p = Put(p, element);
  std::int32_t year = 0, month = 0, value = 0;
  ReadFieldInteger(column(kMonthColumn, 4), year);
  ReadFieldInteger(column(kMonthColumn + 4, 2), month);
  ReadFieldInteger(column(91, 6), value);
  *p++ = ',';
  // Twelve characters hold any 32-bit integer, whose longest form, -2147483648, takes 11.
  p = std::to_chars(p, p + 12, year).ptr;
  *p++ = ',';
  p = std::to_chars(p, p + 12, month).ptr;
  *p++ = ',';
  // -1 marks a trace and is no amount: the row gets a value of 0 and a T in the trace column,
  // which otherwise stays empty.
  const bool trace = value == -1;
  p = PutScaled(p, trace ? 0 : value, 1);
  p = Put(p, ",mm,");
  if (trace) *p++ = 'T';
  for (const std::size_t flag : {98, 100, 102})
    p = PutField(p, column(flag, 1));
  p = PutField(p, column(104, 6));
  p = PutField(p, column(54, 9));
  p = PutField(p, column(64, 10));
  const std::string_view elevation = column(75, 8);
  // Compared as text after trimming, so an unknown elevation leaves an empty cell.
  p = PutField(p, Trimmed(elevation) == "-999.9" ? std::string_view() : elevation);
  *p++ = '\n';
  return p;
}

void ReadMonth(std::string_view rest, StationFileLayout::Month& m) {
  const auto column = [rest](std::size_t at, std::size_t width) {
    return RestColumns(rest, at, width);
  };
  ReadFieldInteger(column(kMonthColumn, 4), m.year);
  std::int32_t month = 0;
  ReadFieldInteger(column(kMonthColumn + 4, 2), month);
  m.month = month;
  ReadFieldInteger(column(91, 6), m.value);
  // The same rule for a trace as in TableRow, so that tables and months agree.
  m.trace = m.value == -1;
  if (m.trace) m.value = 0;
  std::size_t k = 0;
  for (const std::size_t flag : {98, 100, 102}) {
    const std::string_view c = column(flag, 1);
    // A flag column beyond the end of the line counts as a blank flag.
    m.flags[k++] = c.empty() ? ' ' : c[0];
  }
}

// In the order in which ReadMonth fills the flags: columns 98, 100 and 102.
constexpr FlagColumn kFlags[] = {
    {"mflag", "measurement flag"}, {"qcflag", "quality control flag"}, {"sflag", "source flag"}};

}  // namespace

const StationFileLayout kPrecipitationFiles{
    .columns = kLineColumns,
    .monthColumn = kMonthColumn,
    .problem = &Problem,
    .tableHeader =
        "station,element,year,month,value,units,trace,mflag,qcflag,sflag,source_index,"
        "latitude,longitude,elevation_m\n",
    .tableRow = &TableRow,
    .readMonth = &ReadMonth,
    .flags = kFlags,
};

const TableLayout kPrecipitationTable{.unknownElevations = kUnknownElevations, .carried = kCarried};

// Returns false when the filter rejects the station; by then the station is filled in, but the
// station line is untouched.
bool ReadPrecipitationStation(std::string_view line, const StationFilter& selects, Station& s,
                              StationLine& out) {
  const std::string_view id = Columns(line, 1, kKeyColumns);
  const TextKey parts = ToTextKey(id, 2, kKeyColumns);
  s.country = parts.country;
  s.station = parts.station;
  s.id = id;
  s.latitude = ToReal(Columns(line, 13, 8));
  s.longitude = ToReal(Columns(line, 22, 9));
  const double elevation = ToReal(Columns(line, 32, 6));
  // An unknown elevation lies in no range: NaN compares false with every bound.
  s.elevation =
      elevation == kUnknownElevation ? std::numeric_limits<double>::quiet_NaN() : elevation;
  // Called only for the check that conversion makes, the results being dropped. It comes before
  // the filter, so the numbers of unselected stations are checked too.
  for (const auto& [column, width] : {std::pair{81, 5}, {87, 4}, {92, 4}})
    ToInteger(Columns(line, column, width));
  if (!selects(s)) return false;
  // The line as read, its fields marked where they stand.
  const std::string_view kept = line.substr(0, kInventoryColumns);
  std::string& t = out.text;
  // Extends the text to the given column, using its present length as the position reached in the
  // line. The text must therefore be empty on entry, and a column already passed adds nothing.
  const auto copyTo = [&](std::size_t end) {
    end = std::min(end, kept.size());
    if (t.size() < end) t += kept.substr(t.size(), end - t.size());
  };
  // Must stay in ascending column order, since the text only grows.
  for (const auto& [field, column, width] : {std::tuple{StationField::Latitude, 13, 8},
                                             {StationField::Longitude, 22, 9},
                                             {StationField::Elevation, 32, 6},
                                             {StationField::State, 39, 2},
                                             {StationField::Name, 42, 38},
                                             {StationField::WmoId, 81, 5},
                                             {StationField::FirstYear, 87, 4},
                                             {StationField::LastYear, 92, 4}}) {
    // The gap before a field is copied first, so the callback appends the field's own columns
    // alone: for the latitude, columns 1-12 go in here and 13-20 inside Field.
    copyTo(static_cast<std::size_t>(column - 1));
    const auto end = static_cast<std::size_t>(column - 1 + width);
    out.Field(field, [&copyTo, end](std::string&) { copyTo(end); });
  }
  copyTo(kept.size());
  return true;
}

}  // namespace varnel::ghcn4
