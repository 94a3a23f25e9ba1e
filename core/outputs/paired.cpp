/*
 * Joins two editions of an output into the rows of one table, keeping what only one of them has.
 * Adjusted records arrive through Add and gather until the station changes; the unadjusted edition
 * is then read forward to that station and both are merged by key. Both editions must come in the
 * same ascending station order, since neither is ever read backwards. Finish must follow the last
 * Add, or the last station and the unadjusted ones after it get no rows.
 */
#include "core/outputs/paired.h"

#include <algorithm>
#include <limits>

#include "core/failure.h"
#include "core/monthly.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// The year of a record whose year does not read.
constexpr std::int32_t kNoYear = std::numeric_limits<std::int32_t>::min();

}  // namespace

Pairing::Pairing(const WrittenOutput& unadjusted, const TableLayout& layout, const KeyLayout& key,
                 TableWork::Table& table, bool beside)
    : layout_(layout), key_(key), table_(table), unadjusted_(unadjusted, key) {
  if (beside) {
    beside_ = std::make_unique<Handoff>(
        [this](std::string_view station, std::string_view rest) { Take(station, rest); },
        [this] { Close(); });
  }
}

Pairing::~Pairing() = default;

void Pairing::Add(std::string_view station, std::string_view rest) {
  if (beside_) {
    beside_->Add(station, rest);
  } else {
    Take(station, rest);
  }
}

void Pairing::Finish() {
  if (beside_) {
    beside_->Finish();
  } else {
    Close();
  }
}

void Pairing::Take(std::string_view station, std::string_view rest) {
  // A change of id is the only sign that a station has ended, so its records must come one after
  // another.
  if (station != a_.id) {
    if (a_.size() > 0) EndStation();
    a_.id.assign(station);
  }
  // Records lie end to end, with their end offsets beside them: "abc" and "de" give ends 3 and 5.
  a_.bytes += rest;
  a_.ends.push_back(a_.bytes.size());
}

// With unadjusted stations A and C and adjusted B and C, B's end writes A alone, then B alone; C
// stays unread until the adjusted C ends.
void Pairing::EndStation() {
  // The unadjusted edition's stations before this one stand alone; this one's pair with it.
  while (!unadjusted_.done() && unadjusted_.id() < a_.id) {
    unadjusted_.Next(u_);
    Pair(u_.id, &u_, nullptr);
  }
  const bool both = !unadjusted_.done() && unadjusted_.id() == a_.id;
  if (both) unadjusted_.Next(u_);
  Pair(a_.id, both ? &u_ : nullptr, &a_);
  // Cleared only after Pair, whose rows are views into these bytes.
  a_.bytes.clear();
  a_.ends.clear();
}

void Pairing::Close() {
  if (a_.size() > 0) EndStation();
  while (!unadjusted_.done()) {
    unadjusted_.Next(u_);
    Pair(u_.id, &u_, nullptr);
  }
}

void Pairing::KeysOf(std::vector<Key>& keys, const WrittenStation* station) const {
  keys.clear();
  bool sorted = true;
  const std::size_t keyColumns = key_.columns();
  // Columns count from 1 and the record starts after the key: year column 13 after 11 key columns
  // is offset 1. The subtraction is unsigned and wraps if the year lies within the key, which the
  // test below rules out before reading a digit.
  const std::size_t yearAt = layout_.yearColumn - 1 - keyColumns;
  const std::size_t count = station ? station->size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view r = station->rest(i);
    const std::string_view dup = layout_.duplicateColumn
                                     ? RecordField(r, keyColumns, layout_.duplicateColumn, 1)
                                     : std::string_view();
    // Most years are four digits; any other reads as the tables read it.
    std::int32_t year = kNoYear;
    if (const char* y = r.data() + yearAt;
        layout_.yearColumn > keyColumns && r.size() >= yearAt + 4 && y[0] >= '0' && y[0] <= '9' &&
        y[1] >= '0' && y[1] <= '9' && y[2] >= '0' && y[2] <= '9' && y[3] >= '0' && y[3] <= '9') {
      year = ((y[0] - '0') * 10 + (y[1] - '0')) * 100 + (y[2] - '0') * 10 + (y[3] - '0');
    } else if (const auto read = RecordYear(layout_, keyColumns, r)) {
      year = *read;
    }
    Key k{.dup = dup.empty() ? '\0' : dup[0], .year = year, .index = static_cast<std::uint32_t>(i)};
    // Records already in order, equal keys included, skip the sort.
    sorted = sorted && (keys.empty() || !(k < keys.back()));
    keys.push_back(k);
  }
  if (!sorted) std::stable_sort(keys.begin(), keys.end());
}

void Pairing::Pair(std::string_view id, const WrittenStation* unadjusted,
                   const WrittenStation* adjusted) {
  KeysOf(uKeys_, unadjusted);
  KeysOf(aKeys_, adjusted);
  std::size_t i = 0, j = 0;
  // Unadjusted years 1950 and 1952 against adjusted 1951 and 1952 give three rows: 1950 alone,
  // 1951 alone, 1952 paired. Each round takes at least one side, so the loop ends.
  while (i < uKeys_.size() || j < aKeys_.size()) {
    const bool takeU = j == aKeys_.size() || (i < uKeys_.size() && !(aKeys_[j] < uKeys_[i]));
    bool takeA = i == uKeys_.size() || (j < aKeys_.size() && !(uKeys_[i] < aKeys_[j]));
    // Two records whose years do not read are of no known year, not of the same one: each its
    // own row, the unadjusted edition's first.
    if (takeU && takeA && uKeys_[i].year == kNoYear) takeA = false;
    // An empty view stands for the edition that lacks the record.
    table_.AddPair(id, takeU ? unadjusted->rest(uKeys_[i].index) : std::string_view(),
                   takeA ? adjusted->rest(aKeys_[j].index) : std::string_view());
    i += takeU;
    j += takeA;
  }
}

TableWork::Table& OpenPairedTable(TableWork& work, OutputSet& set, const std::string& path,
                                  const TableLayout& layout, const Measure& measure,
                                  std::string_view element, std::size_t keyColumns) {
  auto out = std::make_unique<TextWriter>(set, path);
  // The header goes out before the writer is handed over, so it precedes every row.
  out->Write(PairedTableHeader(layout));
  return work.Open(std::move(out), PairedFormat(layout, measure, element, keyColumns));
}

void PairWrittenOutputs(const WrittenOutput& unadjusted, const WrittenOutput& adjusted,
                        const TableLayout& layout, const KeyLayout& key, TableWork::Table& table,
                        const std::function<bool()>& stopped) {
  Pairing pairing(unadjusted, layout, key, table);
  WrittenStations stations(adjusted, key);
  WrittenStation station;
  while (!stations.done()) {
    // Asked once a station; stopping skips Finish, so the gathered station is not written.
    if (stopped()) throw SearchStopped();
    stations.Next(station);
    for (std::size_t i = 0; i < station.size(); ++i)
      pairing.Add(station.id, station.rest(i));
  }
  pairing.Finish();
}

}  // namespace varnel
