#include "core/outputs/tables.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/monthly.h"
#include "core/record.h"

namespace varnel {
namespace {

constexpr std::int32_t kTrace = -8888;
constexpr std::size_t kValueColumns = 5;
constexpr std::size_t kYearColumns = 4;
constexpr std::size_t kFlagColumns = 3;
// "1," to "12,", each in 4 bytes, so that a row copies its month in one copy of that size.
constexpr char kMonthFields[kMonths][4] = {"1,", "2,", "3,", "4,",  "5,",  "6,",
                                           "7,", "8,", "9,", "10,", "11,", "12,"};
// A row's head is copied in one copy of this size, its units in one of kUnitsCopy; the room of
// each row allows for them and for the rest of a row: month, value, flags, trace and line end.
constexpr std::size_t kHeadCopy = 32;
constexpr std::size_t kUnitsCopy = 8;
constexpr std::size_t kRowRest = 64;

char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// A field that does not hold right-aligned digits, through its number.
[[gnu::noinline]] char* PutReadValue(char* p, const char* f, const Measure& measure, bool& trace) {
  std::int32_t value = 0;
  if (!ReadFieldInteger(std::string_view(f, kValueColumns), value) || value == kMissingValue) {
    return p;
  }
  trace = measure.traceCode && value == kTrace;
  return PutScaled(p, trace ? 0 : value, measure.decimals);
}

// Whether the bytes hold a comma or a double quote, which a field may hold only in quotes.
bool NeedsQuotes(const char* bytes, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"');
  __m128i found = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    found = _mm_or_si128(found,
                         _mm_or_si128(_mm_cmpeq_epi8(chunk, comma), _mm_cmpeq_epi8(chunk, quote)));
  }
  if (_mm_movemask_epi8(found) != 0) return true;
#endif
  for (; i < size; ++i)
    if (bytes[i] == ',' || bytes[i] == '"') return true;
  return false;
}

// The texts of the value fields met before, by their bytes: a table holds a few thousand distinct
// values, and one found here costs a fraction of converting it. One for each formatting thread.
class ValueTexts {
 public:
  // As PutTableValue; writes 8 bytes at `p` whatever the text's length.
  char* Put(char* p, const char* f, const Measure& measure, bool& trace) {
    std::uint64_t word = 0;
    std::memcpy(&word, f, sizeof word);
    const std::uint64_t key = (word & 0xFFFFFFFFFFull) |
                              static_cast<std::uint64_t>(measure.decimals & 3) << 40 |
                              static_cast<std::uint64_t>(measure.traceCode) << 42 | kValid;
    Entry& e = entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
    if (e.key != key) [[unlikely]] {
      char text[16];
      bool isTrace = false;
      const char* end = PutTableValue(text, f, measure, isTrace);
      const auto size = static_cast<std::uint32_t>(end - text);
      if (size > sizeof e.text) {  // no 5-column field's text is longer, but should one be
        std::memcpy(p, text, size);
        trace = isTrace;
        return p + size;
      }
      e.key = key;
      std::memcpy(e.text, text, size);
      e.size = size;
      e.trace = isTrace;
    }
    std::memcpy(p, e.text, sizeof e.text);
    trace = e.trace;
    return p + e.size;
  }

  // This thread's.
  static ValueTexts& Mine() {
    thread_local const std::unique_ptr<ValueTexts> texts = std::make_unique<ValueTexts>();
    return *texts;
  }

 private:
  static constexpr std::uint64_t kValid = 1ull << 43;
  static constexpr int kBits = 13;
  struct Entry {
    std::uint64_t key = 0;
    char text[8] = {};
    std::uint32_t size = 0;
    bool trace = false;
  };
  Entry entries_[1 << kBits];
};

// The twelve rows of a record that holds its months whole and no character to quote, each a
// copy of the head, the month, the value, the units, and the flags or trace of its layout.
template <bool kFlags, bool kTraceColumn>
char* PlainRows(char* p, const char* head, std::size_t headSize, const char* units,
                std::size_t unitsSize, const char* f, std::size_t width, const Measure& measure) {
  ValueTexts& texts = ValueTexts::Mine();
  for (int month = 0; month < kMonths; ++month, f += width) {
    std::memcpy(p, head, kHeadCopy);
    p += headSize;
    std::memcpy(p, kMonthFields[month], 4);
    p += month < 9 ? 2 : 3;
    bool trace = false;
    p = texts.Put(p, f, measure, trace);
    *p++ = ',';
    std::memcpy(p, units, kUnitsCopy);
    p += unitsSize;
    if constexpr (kFlags) {
      for (std::size_t flag = 0; flag < kFlagColumns; ++flag) {
        const char c = f[kValueColumns + flag];
        *p++ = ',';
        *p = c;
        p += c != ' ';
      }
    }
    if constexpr (kTraceColumn) {
      *p++ = ',';
      *p = 'T';
      p += trace;
    }
    *p++ = '\n';
  }
  return p;
}

}  // namespace

char* PutScaled(char* p, std::int32_t value, int decimals) {
  std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  if (value < 0) {
    *p++ = '-';
    magnitude = 0u - magnitude;
  }
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  while (count <= decimals)
    digits[count++] = '0';
  for (int i = count - 1; i >= decimals; --i)
    *p++ = digits[i];
  *p++ = '.';
  for (int i = decimals - 1; i >= 0; --i)
    *p++ = digits[i];
  return p;
}

char* PutFlag(char* p, std::string_view flag) {
  *p++ = ',';
  if (flag.empty() || flag[0] == ' ') return p;
  if (flag[0] == ',') return Put(p, "\",\"");
  if (flag[0] == '"') return Put(p, "\"\"\"\"");
  *p++ = flag[0];
  return p;
}

char* PutTableValue(char* p, const char* f, const Measure& measure, bool& trace) {
  // Most fields: blanks, perhaps a minus sign, then digits to the field's end, rewritten as text
  // with the point put in. The blanks are found in one word of the field's bytes.
  std::uint64_t word = 0;
  std::memcpy(&word, f, sizeof word);
  const std::uint64_t nonblank = (word ^ 0x2020202020202020ull) & 0xFFFFFFFFFFull;
  if (nonblank == 0) return p;
  const int lead = std::countr_zero(nonblank) >> 3;
  const bool negative = f[lead] == '-';
  const int first = lead + negative;
  const int length = 5 - first;
  const int d = measure.decimals;
  if (length == 0 || d < 1 || d > 2) return PutReadValue(p, f, measure, trace);
  // Every byte of the digits 0x30-0x39: the high nibble 3, and 6 more does not carry out of it.
  const std::uint64_t mask = (1ull << (8 * length)) - 1;
  const std::uint64_t digits = (word >> (8 * first)) & mask;
  const std::uint64_t threes = 0x3030303030ull & mask, highs = 0xF0F0F0F0F0ull & mask;
  if ((digits & highs) != threes || ((digits + (0x0606060606ull & mask)) & highs) != threes ||
      (f[first] == '0' && length > 1)) {
    return PutReadValue(p, f, measure, trace);
  }
  if (negative && length == 4) {
    if (std::memcmp(f + 1, "9999", 4) == 0) return p;
    if (measure.traceCode && std::memcmp(f + 1, "8888", 4) == 0) {
      trace = true;
      return PutScaled(p, 0, d);
    }
  }
  if (length == 1 && f[4] == '0') return PutScaled(p, 0, d);  // "-0" is 0 too
  if (negative) *p++ = '-';
  if (length > d) {
    std::memcpy(p, f + first, 4);
    p += length - d;
    *p++ = '.';
    std::memcpy(p, f + 5 - d, 2);
    return p + d;
  }
  *p++ = '0';
  *p++ = '.';
  if (length < d) *p++ = '0';
  std::memcpy(p, f + first, 2);
  return p + length;
}

void AppendCsvField(std::string& row, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    row += field;
    return;
  }
  row += '"';
  for (const char c : field) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

std::string DataTableHeader(const TableLayout& layout) {
  std::string header = "station,";
  if (layout.duplicateColumn) header += "dup,";
  header += "element,year,month,value,units";
  if (layout.monthWidth == 8) header += ",dmflag,qcflag,dsflag";
  if (layout.traceColumn) header += ",trace";
  return header + "\n";
}

RowFormat::RowFormat(const TableLayout& layout, const Measure& measure, std::string_view element,
                     std::size_t keyColumns, const StationFileLayout* perStation)
    : layout_(&layout),
      measure_(measure),
      element_(element),
      keyColumns_(keyColumns),
      perStation_(perStation) {}

std::size_t RowFormat::RecordBound(std::size_t stationSize) const {
  if (perStation_) return StationFileLayout::kRowRoom;
  // The head: station, a quoted duplicate digit, element, year (as many digits as an int has).
  const std::size_t head = stationSize + 1 + 5 + element_.size() + 1 + 12 + 1;
  return kMonths *
         (std::max(head, kHeadCopy) + std::max(measure_.units.size(), kUnitsCopy) + kRowRest);
}

std::size_t RowFormat::HeadBound(std::size_t stationSize) const {
  return stationSize + 6 + element_.size() + 14;
}

char* RowFormat::Head(char* h, std::string_view station, std::string_view rest) const {
  const TableLayout& l = *layout_;
  h = Put(h, station);
  *h++ = ',';
  if (l.duplicateColumn) {
    const std::string_view dup = RecordField(rest, keyColumns_, l.duplicateColumn, 1);
    const bool plain = dup.empty() || (dup[0] != ',' && dup[0] != '"');
    h = plain ? Put(h, dup) : Put(h, dup[0] == ',' ? "\",\"" : "\"\"\"\"");
    *h++ = ',';
  }
  h = Put(h, element_);
  *h++ = ',';
  const std::string_view yearText = RecordField(rest, keyColumns_, l.yearColumn, kYearColumns);
  if (yearText.size() == kYearColumns && yearText[0] >= '1' && yearText[0] <= '9' &&
      yearText.find_first_not_of("0123456789") == std::string_view::npos) {
    h = Put(h, yearText);
  } else if (std::int32_t year = 0; ReadFieldInteger(yearText, year)) {
    h = std::to_chars(h, h + 12, year).ptr;
  }
  *h++ = ',';
  return h;
}

char* RowFormat::MonthRows(char* p, std::string_view station, std::string_view rest) const {
  const TableLayout& l = *layout_;
  const auto field = [rest, skipped = keyColumns_](std::size_t column, std::size_t width) {
    return RecordField(rest, skipped, column, width);
  };
  // What every row of the record begins with, built once: station, duplicate digit, element,
  // year. Rows copy it in one copy of a fixed size, cheaper than one of its own length.
  char headBytes[kHeadCopy + 64];
  std::string longHead;  // where a head may not fit
  const std::size_t headMost = HeadBound(station.size());
  char* const head = headMost <= sizeof headBytes - kSlack
                         ? headBytes
                         : (longHead.resize(headMost + kSlack), longHead.data());
  const std::size_t headSize = static_cast<std::size_t>(Head(head, station, rest) - head);
  const bool flags = l.monthWidth == 8;
  const std::size_t monthsFrom = l.monthsColumn - 1 - keyColumns_;
  const std::size_t monthsSize = kMonths * l.monthWidth;
  // Nearly every record holds its twelve months whole and nothing to quote: its rows then come
  // without a check per field.
  if (head == headBytes && headSize <= kHeadCopy && measure_.units.size() <= kUnitsCopy &&
      l.monthsColumn > keyColumns_ && rest.size() >= monthsFrom + monthsSize &&
      (!flags || !NeedsQuotes(rest.data() + monthsFrom, monthsSize))) {
    char units[kUnitsCopy] = {};
    std::memcpy(units, measure_.units.data(), measure_.units.size());
    const char* f = rest.data() + monthsFrom;
    const std::size_t u = measure_.units.size();
    if (flags) {
      return l.traceColumn
                 ? PlainRows<true, true>(p, head, headSize, units, u, f, l.monthWidth, measure_)
                 : PlainRows<true, false>(p, head, headSize, units, u, f, l.monthWidth, measure_);
    }
    return l.traceColumn
               ? PlainRows<false, true>(p, head, headSize, units, u, f, l.monthWidth, measure_)
               : PlainRows<false, false>(p, head, headSize, units, u, f, l.monthWidth, measure_);
  }
  const std::string_view headText(head, headSize);
  for (int month = 0; month < kMonths; ++month) {
    p = Put(p, headText);
    p = Put(p, std::string_view(kMonthFields[month]));
    const std::size_t column = l.monthsColumn + static_cast<std::size_t>(month) * l.monthWidth;
    bool trace = false;
    const std::string_view value = field(column, kValueColumns);
    if (value.size() == kValueColumns) {
      char padded[8] = {};
      std::memcpy(padded, value.data(), kValueColumns);
      p = PutTableValue(p, padded, measure_, trace);
    }
    *p++ = ',';
    p = Put(p, measure_.units);
    if (flags) {
      const std::string_view group = field(column + kValueColumns, kFlagColumns);
      for (std::size_t flag = 0; flag < kFlagColumns; ++flag) {
        // A line that ends within the flags holds those before its end.
        const std::string_view one = group.size() == kFlagColumns
                                         ? group.substr(flag, 1)
                                         : field(column + kValueColumns + flag, 1);
        p = PutFlag(p, one);
      }
    }
    if (l.traceColumn) {
      *p++ = ',';
      if (trace) *p++ = 'T';
    }
    *p++ = '\n';
  }
  return p;
}

// ---- Paired tables ----

std::string PairedTableHeader(const TableLayout& layout) {
  std::string header = "station,";
  if (layout.duplicateColumn) header += "dup,";
  header += "element,year,month,unadjusted,adjusted,units";
  if (layout.monthWidth == 8) {
    for (const char* edition : {"unadjusted", "adjusted"})
      for (const char* flag : {"dmflag", "qcflag", "dsflag"})
        header += std::string(",") + edition + "_" + flag;
  }
  if (layout.traceColumn) header += ",unadjusted_trace,adjusted_trace";
  return header + "\n";
}

std::size_t PairedFormat::RecordBound(std::size_t stationSize) const {
  // A data row's, with a second value and flag group in each row.
  return rows_.RecordBound(stationSize) + kMonths * kRowRest;
}

char* PairedFormat::Rows(char* p, std::string_view station, std::string_view u,
                         std::string_view a) const {
  const TableLayout& l = rows_.layout();
  const Measure& measure = rows_.measure();
  const std::size_t keyColumns = rows_.keyColumns();
  char headBytes[kHeadCopy + 64];
  std::string longHead;
  const std::size_t headMost = rows_.HeadBound(station.size());
  char* const head =
      headMost <= sizeof headBytes ? headBytes : (longHead.resize(headMost), longHead.data());
  // Both records, where there are two, hold the same duplicate digit and year.
  const std::size_t headSize =
      static_cast<std::size_t>(rows_.Head(head, station, u.data() ? u : a) - head);
  const bool flags = l.monthWidth == 8;
  const std::size_t monthsFrom = l.monthsColumn - 1 - keyColumns;
  const std::size_t monthsSize = kMonths * l.monthWidth;
  const std::string_view editions[2] = {u, a};
  ValueTexts& texts = ValueTexts::Mine();
  // The months of a record that holds them whole are read in place; of one cut short, field by
  // field.
  bool whole[2];
  for (int e = 0; e < 2; ++e) {
    whole[e] = editions[e].data() && l.monthsColumn > keyColumns &&
               editions[e].size() >= monthsFrom + monthsSize;
  }
  for (int month = 0; month < kMonths; ++month) {
    p = Put(p, std::string_view(head, headSize));
    std::memcpy(p, kMonthFields[month], 4);
    p += month < 9 ? 1 : 2;
    const std::size_t at = monthsFrom + static_cast<std::size_t>(month) * l.monthWidth;
    const std::size_t column = l.monthsColumn + static_cast<std::size_t>(month) * l.monthWidth;
    bool traces[2] = {false, false};
    for (int e = 0; e < 2; ++e) {
      *p++ = ',';
      if (whole[e]) {
        p = texts.Put(p, editions[e].data() + at, measure, traces[e]);
      } else if (editions[e].data()) {
        const std::string_view value = RecordField(editions[e], keyColumns, column, kValueColumns);
        if (value.size() == kValueColumns) {
          char padded[8] = {};
          std::memcpy(padded, value.data(), kValueColumns);
          p = PutTableValue(p, padded, measure, traces[e]);
        }
      }
    }
    *p++ = ',';
    p = Put(p, measure.units);
    if (flags) {
      for (int e = 0; e < 2; ++e) {
        for (std::size_t flag = 0; flag < kFlagColumns; ++flag) {
          p = PutFlag(p, whole[e]             ? editions[e].substr(at + kValueColumns + flag, 1)
                         : editions[e].data() ? RecordField(editions[e], keyColumns,
                                                            column + kValueColumns + flag, 1)
                                              : std::string_view());
        }
      }
    }
    if (l.traceColumn) {
      for (const bool trace : traces) {
        *p++ = ',';
        if (trace) *p++ = 'T';
      }
    }
    *p++ = '\n';
  }
  return p;
}

// ---- Availability ----

namespace {

int MonthCount(std::uint16_t months) {
  int count = 0;
  for (; months != 0; months &= static_cast<std::uint16_t>(months - 1))
    ++count;
  return count;
}

}  // namespace

void AvailabilityCount::Add(std::string_view rest) {
  const std::optional<std::int32_t> year = RecordYear(*layout_, keyColumns_, rest);
  if (!year) return;
  Mark(*year, MonthsWithValues(*layout_, keyColumns_, rest));
}

void AvailabilityCount::AddMonth(std::int32_t year, int month) {
  if (month >= 1 && month <= kMonths) Mark(year, static_cast<std::uint16_t>(1u << (month - 1)));
}

void AvailabilityCount::Mark(std::int32_t year, std::uint16_t months) {
  if (months == 0) return;
  if (!years_.empty()) {
    if (years_.back().year == year) {
      years_.back().months |= months;
      return;
    }
    sorted_ = sorted_ && years_.back().year < year;
  }
  years_.push_back({year, months});
}

Availability AvailabilityCount::Take() {
  Availability a;
  if (!sorted_) {
    // A station's duplicates each run through the years again: their months count once.
    std::ranges::sort(years_, {}, &Year::year);
    std::size_t kept = 0;
    for (const Year& y : years_) {
      if (kept > 0 && years_[kept - 1].year == y.year) {
        years_[kept - 1].months |= y.months;
      } else {
        years_[kept++] = y;
      }
    }
    years_.resize(kept);
  }
  if (!years_.empty()) {
    a.firstYear = years_.front().year;
    a.lastYear = years_.back().year;
    a.years = static_cast<long>(years_.size());
    for (const Year& y : years_)
      a.months += MonthCount(y.months);
  }
  years_.clear();
  sorted_ = true;
  return a;
}

// ---- Station tables ----

std::string StationTableHeader(const TableLayout& layout, std::string_view extra) {
  std::string header = "station,name,latitude,longitude,elevation_m";
  for (const CarriedColumn& carried : layout.carried) {
    header += ',';
    header += carried.name;
  }
  header += ",data_first_year,data_last_year,years_with_data,months_with_data";
  if (!extra.empty()) {
    header += ',';
    header += extra;
  }
  return header + "\n";
}

std::string StationTableRow(const TableLayout& layout, std::string_view station,
                            const StationLine& line, double elevation,
                            const Availability& availability, std::string_view extra) {
  std::string row;
  AppendCsvField(row, station);
  // The name is always quoted, as every table before had it.
  row += ",\"";
  std::string_view name = line.Get(StationField::Name);
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  for (char c : name) {
    if (c == '"') row += '"';
    row += c;
  }
  row += "\",";
  AppendCsvField(row, Trimmed(line.Get(StationField::Latitude)));
  row += ',';
  AppendCsvField(row, Trimmed(line.Get(StationField::Longitude)));
  row += ',';
  const bool unknown =
      std::isnan(elevation) ||
      std::ranges::find(layout.unknownElevations, elevation) != layout.unknownElevations.end();
  if (!unknown) AppendCsvField(row, Trimmed(line.Get(StationField::Elevation)));
  for (const CarriedColumn& carried : layout.carried) {
    row += ',';
    const std::string_view value = Trimmed(line.Get(carried.field));
    if (value != carried.none) AppendCsvField(row, value);
  }
  row += ',';
  if (availability.years > 0) {
    row += std::to_string(availability.firstYear);
    row += ',';
    row += std::to_string(availability.lastYear);
  } else {
    row += ',';
  }
  row += ',';
  row += std::to_string(availability.years);
  row += ',';
  row += std::to_string(availability.months);
  if (!extra.empty()) {
    row += ',';
    row += extra;
  }
  return row + "\n";
}

}  // namespace varnel
