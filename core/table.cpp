#include "core/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/textfile.h"

namespace varnel {
namespace {

constexpr std::int32_t kMissing = -9999;
constexpr std::int32_t kTrace = -8888;
constexpr int kMonths = 12;
constexpr std::size_t kValueColumns = 5;
constexpr std::size_t kYearColumns = 4;
constexpr std::string_view kMonthNames[kMonths] = {"1", "2", "3", "4",  "5",  "6",
                                                   "7", "8", "9", "10", "11", "12"};

// The `width` columns from `column` (counting from 1) of a record whose first `skipped` columns
// `rest` leaves out; empty when the record does not hold them whole, so that a cut-off field
// never reads as a shorter one.
std::string_view Field(std::string_view rest, std::size_t skipped, std::size_t column,
                       std::size_t width) {
  if (column <= skipped || rest.size() < column - 1 - skipped + width) return {};
  return rest.substr(column - 1 - skipped, width);
}

char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// value / 10^decimals, with that many decimals and a 0 before the point: -0.05, 12.0, 0.0.
char* PutScaled(char* p, std::int32_t value, int decimals) {
  std::int64_t magnitude = value;
  if (magnitude < 0) {
    *p++ = '-';
    magnitude = -magnitude;
  }
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i)
    scale *= 10;
  p = std::to_chars(p, p + 20, magnitude / scale).ptr;
  *p++ = '.';
  std::int64_t fraction = magnitude % scale;
  for (int i = decimals - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return p + decimals;
}

// A single character as read; a blank, or one the record does not hold, is empty. GHCN3 marks
// CLIMAT-in-BUFR sources with the source flag ',', which a CSV field holds only in quotes.
char* PutFlag(char* p, std::string_view flag) {
  *p++ = ',';
  if (flag.empty() || flag[0] == ' ') return p;
  if (flag[0] == ',') return Put(p, "\",\"");
  *p++ = flag[0];
  return p;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool ReadTableInteger(std::string_view field, std::int32_t& value) {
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

std::string DataTableHeader(const TableLayout& layout) {
  std::string header = "station,";
  if (layout.duplicateColumn) header += "dup,";
  header += "element,year,month,value,units";
  if (layout.monthWidth == 8) header += ",dmflag,qcflag,dsflag";
  if (layout.traceColumn) header += ",trace";
  return header + "\n";
}

DataTableWriter::DataTableWriter(TextWriter& out, const TableLayout& layout, const Measure& measure,
                                 std::string_view element, std::size_t keyColumns)
    : out_(&out), layout_(&layout), measure_(measure), element_(element), keyColumns_(keyColumns) {}

void DataTableWriter::WriteRecord(std::string_view station, std::string_view rest) {
  const TableLayout& l = *layout_;
  const auto field = [rest, skipped = keyColumns_](std::size_t column, std::size_t width) {
    return Field(rest, skipped, column, width);
  };
  // What every row of the record begins with, then what each month adds: well within a block.
  const std::size_t prefix = station.size() + element_.size() + 16;
  char* const start = out_->Room(kMonths * (prefix + element_.size() + measure_.units.size() + 48));
  char* p = start;
  char* const rowStart = p;
  p = Put(p, station);
  *p++ = ',';
  if (l.duplicateColumn) {
    p = Put(p, field(l.duplicateColumn, 1));
    *p++ = ',';
  }
  p = Put(p, element_);
  *p++ = ',';
  std::int32_t year = 0;
  if (ReadTableInteger(field(l.yearColumn, kYearColumns), year)) {
    p = std::to_chars(p, p + 12, year).ptr;
  }
  *p++ = ',';
  const std::size_t head = static_cast<std::size_t>(p - rowStart);
  for (int month = 0; month < kMonths; ++month) {
    if (month > 0) p = Put(p, std::string_view(rowStart, head));  // the same head every row
    p = Put(p, kMonthNames[month]);
    *p++ = ',';
    const std::size_t column = l.monthsColumn + static_cast<std::size_t>(month) * l.monthWidth;
    std::int32_t value = 0;
    bool trace = false;
    if (ReadTableInteger(field(column, kValueColumns), value) && value != kMissing) {
      trace = measure_.traceCode && value == kTrace;
      p = PutScaled(p, trace ? 0 : value, measure_.decimals);
    }
    *p++ = ',';
    p = Put(p, measure_.units);
    if (l.monthWidth == 8) {
      for (std::size_t flag = 0; flag < 3; ++flag)
        p = PutFlag(p, field(column + kValueColumns + flag, 1));
    }
    if (l.traceColumn) {
      *p++ = ',';
      if (trace) *p++ = 'T';
    }
    *p++ = '\n';
  }
  out_->Advance(static_cast<std::size_t>(p - start));
}

std::string StationTableHeader(const TableLayout& layout, std::string_view extra) {
  std::string header = "station,name,latitude,longitude,elevation_m";
  for (const CarriedColumn& carried : layout.carried) {
    header += ',';
    header += carried.name;
  }
  if (!extra.empty()) {
    header += ',';
    header += extra;
  }
  return header + "\n";
}

std::string StationTableRow(const TableLayout& layout, std::string_view station,
                            const StationLine& line, double elevation, std::string_view extra) {
  std::string row(station);
  row += ",\"";
  std::string_view name = line.Get(StationField::Name);
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  for (char c : name) {
    if (c == '"') row += '"';
    row += c;
  }
  row += "\",";
  row += Trimmed(line.Get(StationField::Latitude));
  row += ',';
  row += Trimmed(line.Get(StationField::Longitude));
  row += ',';
  const bool unknown =
      std::isnan(elevation) ||
      std::ranges::find(layout.unknownElevations, elevation) != layout.unknownElevations.end();
  if (!unknown) row += Trimmed(line.Get(StationField::Elevation));
  for (const CarriedColumn& carried : layout.carried) {
    row += ',';
    row += Trimmed(line.Get(carried.field));
  }
  if (!extra.empty()) {
    row += ',';
    row += extra;
  }
  return row + "\n";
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
