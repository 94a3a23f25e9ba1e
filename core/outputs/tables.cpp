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
#include "core/outputs/handoff.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {
namespace {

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
  trace = measure.traceCode && value == kTraceValue;
  return PutScaled(p, trace ? 0 : value, measure.decimals);
}

// A slot of a table of 2^bits for `key`: its bits mixed first (as MurmurHash3's finalizer does),
// as keys of text differ in a few bits of a few bytes. Tables of 2^16 slots, two ways each, hold
// a dataset's few thousand values without pushing one out; a quarter of that does not.
std::size_t CacheSlot(std::uint64_t key, int bits) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  return static_cast<std::size_t>(key >> (64 - bits));
}

// The texts of the value fields and flag groups met before, by their bytes: a table holds a few
// thousand distinct values and a few dozen flag groups, and one found here costs a fraction of
// converting it. One for each formatting thread, kept from table to table.
class FieldTexts {
 public:
  // What the value field at `f` is in a table with `measure` (see Tag): 8 bytes at `p`, of
  // which the text's; true for a trace. Reads 8 bytes at `f`.
  struct Value {
    char* end;
    bool trace;
  };
  // `word`: the 8 bytes at `f`.
  Value PutValue(char* p, const char* f, std::uint64_t word, std::uint64_t tag,
                 const Measure& measure) {
    const std::uint64_t key = (word & 0xFFFFFFFFFFull) | tag;
    // Two ways a slot: values whose slots are the same do not push each other out.
    ValueEntry* const pair = &values_[CacheSlot(key, kValueBits) & ~std::size_t{1}];
    const ValueEntry* e = pair;
    if ((e->key & ~kSizeAndTrace) != key) [[unlikely]] {
      e = pair + 1;
      if ((e->key & ~kSizeAndTrace) != key) return MissValue(p, f, key, measure, pair);
    }
    std::memcpy(p, e->text, sizeof e->text);
    return {p + ((e->key >> 40) & 0xFF), ((e->key >> 48) & 1) != 0};
  }
  // The three flags at `f` as fields after commas, quoted where they need: 16 bytes at `p`, of
  // which the text's. `flags`: their bytes, the first lowest.
  char* PutFlags(char* p, const char* f, std::uint32_t flags) {
    const std::uint32_t key = (flags & 0xFFFFFF) | 1u << 31;
    const FlagEntry& e = flags_[CacheSlot(key, kFlagBits)];
    if (e.key != key) [[unlikely]] {
      return MissFlags(p, f, key);
    }
    std::memcpy(p, e.text, sizeof e.text);
    return p + e.size;
  }

  // What the key of a value holds of its table's measure: the texts of the same bytes differ
  // with it.
  static std::uint64_t Tag(const Measure& measure) {
    return static_cast<std::uint64_t>(measure.decimals & 3) << 56 |
           static_cast<std::uint64_t>(measure.traceCode) << 58 | 1ull << 63;
  }

  // This thread's.
  static FieldTexts& Mine() {
    thread_local const std::unique_ptr<FieldTexts> texts = std::make_unique<FieldTexts>();
    return *texts;
  }

 private:
  static constexpr int kValueBits = 16, kFlagBits = 8;
  static constexpr std::uint64_t kSizeAndTrace = 0x1FFull << 40;
  // The key of a value: its 5 bytes, the text's size in bits 40-47, a trace in bit 48, the tag.
  struct ValueEntry {
    std::uint64_t key = 0;
    char text[8] = {};
  };
  struct FlagEntry {
    std::uint32_t key = 0;
    std::uint32_t size = 0;
    char text[16] = {};
  };
  [[gnu::noinline]] Value MissValue(char* p, const char* f, std::uint64_t key,
                                    const Measure& measure, ValueEntry* pair) {
    bool trace = false;
    char text[16] = {};
    const auto size = static_cast<std::size_t>(PutTableValue(text, f, measure, trace) - text);
    std::memcpy(p, text, sizeof text);
    // No 5-column field's text is longer than 8 bytes; one that were would not be kept.
    if (size <= sizeof ValueEntry::text) {
      pair[1] = pair[0];  // the one met before stays, in the other way
      ValueEntry& e = pair[0];
      e.key =
          key | static_cast<std::uint64_t>(size) << 40 | static_cast<std::uint64_t>(trace) << 48;
      std::memcpy(e.text, text, sizeof e.text);
    }
    return {p + size, trace};
  }
  [[gnu::noinline]] char* MissFlags(char* p, const char* f, std::uint32_t key) {
    FlagEntry& e = flags_[CacheSlot(key, kFlagBits)];
    char* const text = e.text;
    char* q = text;
    for (std::size_t flag = 0; flag < kFlagColumns; ++flag)
      q = PutFlag(q, std::string_view(f + flag, 1));
    e.key = key;
    e.size = static_cast<std::uint32_t>(q - text);
    std::memcpy(p, e.text, sizeof e.text);
    return p + e.size;
  }

  ValueEntry values_[1 << kValueBits];
  FlagEntry flags_[1 << kFlagBits];
};

// What the rows of a record share: the head, and the units after their comma, each padded so
// that a row copies them in one copy of a fixed size. Taken by value: the rows' bytes, written
// through a char pointer, could otherwise be any of its parts, read again for every row.
struct RowParts {
  char head[64];  // of which kHeadCopy are copied
  std::size_t headSize;
  char units[kUnitsCopy];
  std::size_t unitsSize;
  std::uint64_t tag;
};

// The twelve rows of a record that holds its months whole, each a copy of the head, the month,
// the value, the units, and the flags or trace of its layout.
template <bool kFlags, bool kTraceColumn>
char* PlainRows(char* p, const RowParts parts, const char* f, std::size_t width,
                const Measure& measure) {
  FieldTexts& texts = FieldTexts::Mine();
  for (int month = 0; month < kMonths; ++month, f += width) {
    std::memcpy(p, parts.head, kHeadCopy);
    p += parts.headSize;
    std::memcpy(p, kMonthFields[month], 4);
    p += month < 9 ? 2 : 3;
    std::uint64_t word = 0;  // the value, and its flags after it
    std::memcpy(&word, f, sizeof word);
    const FieldTexts::Value value = texts.PutValue(p, f, word, parts.tag, measure);
    p = value.end;
    std::memcpy(p, parts.units, kUnitsCopy);
    p += parts.unitsSize;
    if constexpr (kFlags) {
      p = texts.PutFlags(p, f + kValueColumns, static_cast<std::uint32_t>(word >> 40));
    }
    if constexpr (kTraceColumn) {
      *p++ = ',';
      *p = 'T';
      p += value.trace;
    }
    *p++ = '\n';
  }
  return p;
}

// The twelve rows of a pair of records that hold their months whole (either may be absent: its
// value and flags are then empty).
template <bool kFlags, bool kTraceColumn>
char* PlainPairedRows(char* p, const RowParts parts, const char* u, const char* a,
                      std::size_t width, const Measure& measure) {
  FieldTexts& texts = FieldTexts::Mine();
  for (int month = 0; month < kMonths; ++month) {
    const std::size_t at = static_cast<std::size_t>(month) * width;
    std::memcpy(p, parts.head, kHeadCopy);
    p += parts.headSize;
    std::memcpy(p, kMonthFields[month], 4);
    p += month < 9 ? 2 : 3;
    bool uTrace = false, aTrace = false;
    std::uint64_t uWord = 0, aWord = 0;  // each value, and its flags after it
    if (u) {
      std::memcpy(&uWord, u + at, sizeof uWord);
      const FieldTexts::Value value = texts.PutValue(p, u + at, uWord, parts.tag, measure);
      p = value.end;
      uTrace = value.trace;
    }
    *p++ = ',';
    if (a) {
      std::memcpy(&aWord, a + at, sizeof aWord);
      const FieldTexts::Value value = texts.PutValue(p, a + at, aWord, parts.tag, measure);
      p = value.end;
      aTrace = value.trace;
    }
    std::memcpy(p, parts.units, kUnitsCopy);
    p += parts.unitsSize;
    if constexpr (kFlags) {
      for (const auto& [f, word] : {std::pair{u, uWord}, {a, aWord}}) {
        if (f) {
          p = texts.PutFlags(p, f + at + kValueColumns, static_cast<std::uint32_t>(word >> 40));
        } else {
          std::memcpy(p, ",,,", 4);
          p += 3;
        }
      }
    }
    if constexpr (kTraceColumn) {
      *p++ = ',';
      *p = 'T';
      p += uTrace;
      *p++ = ',';
      *p = 'T';
      p += aTrace;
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
      perStation_(perStation) {
  fixed_.fits = element_.size() + 1 <= sizeof fixed_.element &&
                measure_.units.size() + 1 <= sizeof fixed_.units;
  if (fixed_.fits) {
    std::memcpy(fixed_.element, element_.data(), element_.size());
    fixed_.element[element_.size()] = ',';
    fixed_.elementSize = element_.size() + 1;
    fixed_.units[0] = ',';
    std::memcpy(fixed_.units + 1, measure_.units.data(), measure_.units.size());
    fixed_.unitsSize = measure_.units.size() + 1;
  }
  fixed_.tag = FieldTexts::Tag(measure_);
}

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

namespace {

// The parts of the rows of a record, where they fit their fixed-size copies: the usual record,
// whose duplicate digit needs no quotes and whose year is four digits, as Head writes them.
// Reads RowFormat::kSlack bytes past the station.
bool PartsOf(const RowFormat& format, std::string_view station, std::string_view rest,
             RowParts& parts) {
  const RowFormat::Fixed& fixed = format.fixed();
  const TableLayout& l = format.layout();
  const std::size_t keyColumns = format.keyColumns();
  constexpr std::size_t kStationCopy = 16;
  if (!fixed.fits || station.size() > kStationCopy || l.yearColumn <= keyColumns) return false;
  const std::size_t yearAt = l.yearColumn - 1 - keyColumns;
  if (rest.size() < yearAt + kYearColumns) return false;
  std::uint32_t year = 0;
  std::memcpy(&year, rest.data() + yearAt, sizeof year);
  // Four digits, the first of them not 0: each byte 0x30-0x39, and 6 more carries out of none.
  if ((year & 0xF0F0F0F0u) != 0x30303030u || ((year + 0x06060606u) & 0xF0F0F0F0u) != 0x30303030u ||
      (year & 0xFF) == '0') {
    return false;
  }
  char* h = parts.head;
  std::memcpy(h, station.data(), kStationCopy);
  h += station.size();
  *h++ = ',';
  if (l.duplicateColumn) {
    const std::string_view dup = RecordField(rest, keyColumns, l.duplicateColumn, 1);
    if (dup.empty() || dup[0] == ',' || dup[0] == '"') return false;
    *h++ = dup[0];
    *h++ = ',';
  }
  std::memcpy(h, fixed.element, sizeof fixed.element);
  h += fixed.elementSize;
  std::memcpy(h, &year, sizeof year);
  h += sizeof year;
  *h++ = ',';
  parts.headSize = static_cast<std::size_t>(h - parts.head);
  if (parts.headSize > kHeadCopy) return false;
  std::memcpy(parts.units, fixed.units, sizeof fixed.units);
  parts.unitsSize = fixed.unitsSize;
  parts.tag = fixed.tag;
  return true;
}

}  // namespace

char* RowFormat::MonthRows(char* p, std::string_view station, std::string_view rest) const {
  const TableLayout& l = *layout_;
  const bool flags = l.monthWidth == 8;
  const std::size_t monthsFrom = l.monthsColumn - 1 - keyColumns_;
  const std::size_t monthsSize = kMonths * l.monthWidth;
  // Nearly every record holds its twelve months whole: its rows then come without a check per
  // field.
  if (RowParts parts; l.monthsColumn > keyColumns_ && rest.size() >= monthsFrom + monthsSize &&
                      PartsOf(*this, station, rest, parts)) {
    const char* f = rest.data() + monthsFrom;
    if (flags) {
      return l.traceColumn ? PlainRows<true, true>(p, parts, f, l.monthWidth, measure_)
                           : PlainRows<true, false>(p, parts, f, l.monthWidth, measure_);
    }
    return l.traceColumn ? PlainRows<false, true>(p, parts, f, l.monthWidth, measure_)
                         : PlainRows<false, false>(p, parts, f, l.monthWidth, measure_);
  }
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
  // A record cut short, or a head too long for the copies: field by field.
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
  const bool flags = l.monthWidth == 8;
  const std::size_t monthsFrom = l.monthsColumn - 1 - keyColumns;
  const std::size_t monthsSize = kMonths * l.monthWidth;
  // The months of a record that holds them whole are read in place; of one cut short, field by
  // field.
  const std::string_view editions[2] = {u, a};
  bool whole[2];
  for (int e = 0; e < 2; ++e) {
    whole[e] = editions[e].data() && l.monthsColumn > keyColumns &&
               editions[e].size() >= monthsFrom + monthsSize;
  }
  // Both records, where there are two, hold the same duplicate digit and year.
  const std::string_view any = u.data() ? u : a;
  if (RowParts parts;
      (whole[0] || !u.data()) && (whole[1] || !a.data()) && PartsOf(rows_, station, any, parts)) {
    const char* uf = u.data() ? u.data() + monthsFrom : nullptr;
    const char* af = a.data() ? a.data() + monthsFrom : nullptr;
    const std::size_t w = l.monthWidth;
    if (flags) {
      return l.traceColumn ? PlainPairedRows<true, true>(p, parts, uf, af, w, measure)
                           : PlainPairedRows<true, false>(p, parts, uf, af, w, measure);
    }
    return l.traceColumn ? PlainPairedRows<false, true>(p, parts, uf, af, w, measure)
                         : PlainPairedRows<false, false>(p, parts, uf, af, w, measure);
  }
  char headBytes[kHeadCopy + 64];
  std::string longHead;
  const std::size_t headMost = rows_.HeadBound(station.size());
  char* const head =
      headMost <= sizeof headBytes ? headBytes : (longHead.resize(headMost), longHead.data());
  const std::size_t headSize = static_cast<std::size_t>(rows_.Head(head, station, any) - head);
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
        p = PutTableValue(p, editions[e].data() + at, measure, traces[e]);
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
constexpr int kKnownBits = 16;
constexpr std::uint64_t kKnownValid = 1ull << 63, kKnownHolds = 1ull << 62;
}  // namespace

AvailabilityCount::AvailabilityCount(const TableLayout& layout, std::size_t keyColumns,
                                     const StationFileLayout* perStation)
    : layout_(&layout),
      keyColumns_(keyColumns),
      perStation_(perStation),
      known_(std::make_unique<std::uint64_t[]>(std::size_t{1} << kKnownBits)) {}

std::uint16_t AvailabilityCount::Months(const char* f) {
  std::uint16_t months = 0;
  for (int month = 0; month < kMonths; ++month, f += layout_->monthWidth) {
    std::uint32_t head = 0;
    std::memcpy(&head, f, sizeof head);
    const std::uint64_t key =
        (head | static_cast<std::uint64_t>(static_cast<unsigned char>(f[4])) << 32) | kKnownValid;
    // Two ways a slot, as the value texts have them.
    std::uint64_t* const pair = &known_[CacheSlot(key, kKnownBits) & ~std::size_t{1}];
    std::uint64_t known = pair[0];
    if ((known & ~kKnownHolds) != key) [[unlikely]] {
      known = pair[1];
      if ((known & ~kKnownHolds) != key) {
        pair[1] = pair[0];
        known = pair[0] = key | (HoldsValue(f) ? kKnownHolds : 0);
      }
    }
    months |= static_cast<std::uint16_t>(((known & kKnownHolds) != 0) << month);
  }
  return months;
}

void AvailabilityCount::Add(std::string_view rest) {
  if (perStation_) {
    // The month of every line is digits (the layout's check): each line is a month present.
    const std::size_t at = perStation_->monthColumn - 1 - keyColumns_;
    if (rest.size() < at + 6) return;
    const char* month = rest.data() + at;
    const auto digits = [month](int from, int count) {
      int n = 0;
      for (int i = from; i < from + count; ++i)
        n = n * 10 + (month[i] - '0');
      return n;
    };
    AddMonth(digits(0, 4), digits(4, 2));
    return;
  }
  const std::optional<std::int32_t> year = RecordYear(*layout_, keyColumns_, rest);
  if (!year) return;
  const std::size_t from = layout_->monthsColumn - 1 - keyColumns_;
  const bool whole = layout_->monthsColumn > keyColumns_ &&
                     rest.size() >= from + (kMonths - 1) * layout_->monthWidth + 5;
  Mark(*year, whole ? Months(rest.data() + from) : MonthsWithValues(*layout_, keyColumns_, rest));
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
      a.months += std::popcount(y.months);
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

bool ElevationKnown(const TableLayout& layout, double elevation) {
  return !std::isnan(elevation) &&
         std::ranges::find(layout.unknownElevations, elevation) == layout.unknownElevations.end();
}

std::string StationTableHead(const TableLayout& layout, std::string_view station,
                             const StationLine& line, double elevation) {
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
  if (ElevationKnown(layout, elevation))
    AppendCsvField(row, Trimmed(line.Get(StationField::Elevation)));
  for (const CarriedColumn& carried : layout.carried) {
    row += ',';
    const std::string_view value = Trimmed(line.Get(carried.field));
    if (value != carried.none) AppendCsvField(row, value);
  }
  row += ',';
  return row;
}

void AppendStationTableTail(std::string& row, const Availability& availability,
                            std::string_view extra) {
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
  row += '\n';
}

StationTable::StationTable(std::unique_ptr<TextWriter> file, const TableLayout& layout,
                           std::size_t keyColumns, const StationFileLayout* perStation)
    : file_(std::move(file)), count_(layout, keyColumns, perStation) {
  // A record comes alone; a station's row with its last field (a view with data, if empty).
  beside_ = std::make_unique<Handoff>(
      [this](std::string_view first, std::string_view second) {
        if (!second.data()) {
          count_.Add(first);
          return;
        }
        row_.assign(first);
        AppendStationTableTail(row_, count_.Take(), second);
        file_->Write(row_);
      },
      [] {});
}

StationTable::~StationTable() = default;

void StationTable::Add(std::string_view rest) {
  beside_->Add(rest);
}

void StationTable::Station(std::string_view head, std::string_view extra) {
  beside_->Add(head, extra.data() ? extra : std::string_view(""));
}

void StationTable::Close() {
  beside_->Finish();
  file_->Close();
}

}  // namespace varnel
