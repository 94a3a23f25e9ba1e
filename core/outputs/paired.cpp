#include "core/outputs/paired.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "core/choose.h"
#include "core/failure.h"
#include "core/monthly.h"
#include "core/outputs/tables.h"
#include "core/outputs/written.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {
namespace {

constexpr std::size_t kPadding = 8;  // past a record's end, for the value reader's word

// A record of one edition, by what pairs it with the other's: duplicate digit and year.
struct Record {
  char dup = 0;
  std::int32_t year = std::numeric_limits<std::int32_t>::min();  // one that does not read
  std::string rest;  // after the key, as copied, then kPadding blanks
  std::size_t size = 0;
  auto Key() const { return std::pair{dup, year}; }
};

// A station's records in one edition, sorted by what pairs them.
struct Block {
  std::string id;
  std::vector<Record> records;
};

class Edition {
 public:
  Edition(const WrittenOutput& output, const TableLayout& layout, const KeyLayout& key)
      : stations_(output, key), layout_(layout), key_(key) {}

  bool done() const { return stations_.done(); }
  const StationKey& key() const { return stations_.key(); }

  Block Take() {
    stations_.Next(station_);
    Block block{station_.id, {}};
    for (const std::string& rest : station_.rests) {
      Record r;
      r.rest.reserve(rest.size() + kPadding);
      r.rest = rest;
      r.size = rest.size();
      r.rest.append(kPadding, ' ');
      const std::string_view dup =
          layout_.duplicateColumn ? RecordField(rest, key_.columns(), layout_.duplicateColumn, 1)
                                  : std::string_view();
      r.dup = dup.empty() ? 0 : dup[0];
      if (const auto year = RecordYear(layout_, key_.columns(), rest)) r.year = *year;
      block.records.push_back(std::move(r));
    }
    std::ranges::stable_sort(block.records, {}, &Record::Key);
    return block;
  }

 private:
  WrittenStations stations_;
  WrittenStation station_;
  const TableLayout& layout_;
  const KeyLayout& key_;
};

char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// One character as a field after a comma: a blank, or one the record does not hold, is empty.
char* PutFlag(char* p, std::string_view flag) {
  *p++ = ',';
  if (flag.empty() || flag[0] == ' ') return p;
  if (flag[0] == ',') return Put(p, "\",\"");
  if (flag[0] == '"') return Put(p, "\"\"\"\"");
  *p++ = flag[0];
  return p;
}

class PairedRows {
 public:
  PairedRows(const TableLayout& layout, const KeyLayout& key, const Measure& measure,
             std::string_view element, TextWriter& out)
      : layout_(layout), key_(key), measure_(measure), element_(element), out_(out) {}

  // The rows of one station's records in either edition, paired by duplicate and year.
  void Station(const std::string& id, const std::vector<Record>& u, const std::vector<Record>& a) {
    std::size_t i = 0, j = 0;
    while (i < u.size() || j < a.size()) {
      const bool takeU = j == a.size() || (i < u.size() && u[i].Key() <= a[j].Key());
      const bool takeA = i == u.size() || (j < a.size() && a[j].Key() <= u[i].Key());
      Rows(id, takeU ? &u[i] : nullptr, takeA ? &a[j] : nullptr);
      i += takeU;
      j += takeA;
    }
  }

 private:
  std::string_view Field(const Record* r, std::size_t column, std::size_t width) const {
    return r ? RecordField(std::string_view(r->rest.data(), r->size), key_.columns(), column, width)
             : std::string_view();
  }

  void Rows(const std::string& id, const Record* u, const Record* a) {
    const Record& any = u ? *u : *a;
    const std::string_view rest(any.rest.data(), any.size);
    std::string head = id;
    head += ',';
    if (layout_.duplicateColumn) {
      const std::string_view dup = RecordField(rest, key_.columns(), layout_.duplicateColumn, 1);
      AppendCsvField(head, dup);
      head += ',';
    }
    head += element_;
    head += ',';
    if (any.year != std::numeric_limits<std::int32_t>::min()) head += std::to_string(any.year);
    head += ',';
    const bool flags = layout_.monthWidth == 8;
    char* const start = out_.Room(kMonths * (head.size() + measure_.units.size() + 2 * 32 + 48));
    char* p = start;
    for (int month = 0; month < kMonths; ++month) {
      p = Put(p, head);
      p = std::to_chars(p, p + 2, month + 1).ptr;
      const std::size_t column =
          layout_.monthsColumn + static_cast<std::size_t>(month) * layout_.monthWidth;
      bool traces[2] = {false, false};
      int edition = 0;
      for (const Record* r : {u, a}) {
        *p++ = ',';
        if (r && Field(r, column, 5).size() == 5) {
          p = PutTableValue(p, Field(r, column, 5).data(), measure_, traces[edition]);
        }
        ++edition;
      }
      *p++ = ',';
      p = Put(p, measure_.units);
      if (flags) {
        for (const Record* r : {u, a})
          for (std::size_t flag = 0; flag < 3; ++flag)
            p = PutFlag(p, Field(r, column + 5 + flag, 1));
      }
      if (layout_.traceColumn) {
        for (const bool trace : traces) {
          *p++ = ',';
          if (trace) *p++ = 'T';
        }
      }
      *p++ = '\n';
    }
    out_.Advance(static_cast<std::size_t>(p - start));
  }

  const TableLayout& layout_;
  const KeyLayout& key_;
  const Measure& measure_;
  std::string_view element_;
  TextWriter& out_;
};

}  // namespace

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

void WritePairedTable(const TableLayout& layout, const KeyLayout& key, const Measure& measure,
                      std::string_view element, const WrittenOutput& unadjusted,
                      const WrittenOutput& adjusted, TextWriter& out,
                      const std::function<bool()>& stopped) {
  out.Write(PairedTableHeader(layout));
  Edition u(unadjusted, layout, key), a(adjusted, layout, key);
  PairedRows rows(layout, key, measure, element, out);
  const std::vector<Record> none;
  while (!u.done() || !a.done()) {
    if (stopped()) throw SearchStopped();
    const bool takeU = a.done() || (!u.done() && u.key() <= a.key());
    const bool takeA = u.done() || (!a.done() && a.key() <= u.key());
    const Block ub = takeU ? u.Take() : Block{};
    const Block ab = takeA ? a.Take() : Block{};
    rows.Station(takeU ? ub.id : ab.id, takeU ? ub.records : none, takeA ? ab.records : none);
  }
  out.Close();
}

}  // namespace varnel
