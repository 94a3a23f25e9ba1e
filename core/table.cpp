/*
 * Turns fixed-column monthly records into CSV rows and builds the station table's header and rows.
 * WriteRecord formats a record at once or, with a worker, has TableWorker::Add pack it into a
 * batch; the worker's thread unpacks batches in order and calls Format on the same writer. Rows
 * are written straight into room reserved in the output, which then advances by the bytes kept.
 * With a worker, Finish must follow the last record, since only it submits the part-filled batch
 * and waits for the thread.
 */
#include "core/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/cleanup.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {
namespace {

constexpr std::int32_t kTrace = -8888;
constexpr int kMonths = 12;
constexpr std::size_t kValueColumns = 5;
constexpr std::size_t kYearColumns = 4;
// "1," to "12,", each in 4 bytes, so that a row copies its month in one copy of that size.
constexpr char kMonthFields[kMonths][4] = {"1,", "2,", "3,", "4,",  "5,",  "6,",
                                           "7,", "8,", "9,", "10,", "11,", "12,"};
// A row's head and units are copied in copies of this size; the room of each row allows for
// them and for the rest of a row: month, value, flags, trace and line end.
constexpr std::size_t kFixedCopy = 32;
// Besides the two fixed copies, a row needs 3 bytes for the month, 1 for the comma after the
// value, 12 for three quoted flags, 2 for the trace and 1 for the line end: 19 of the 48, which
// leaves 29 for the value.
constexpr std::size_t kRowRest = 2 * kFixedCopy + 48;

// Checks no bounds: the caller must have reserved the room. Returns the position after the text.
char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Every month of every record is read here: kept inline.
[[gnu::always_inline]] inline bool ReadInteger(std::string_view field, std::int32_t& value) {
  // Most fields: right-aligned digits, perhaps a minus sign, blanks before them.
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ')
    ++i;
  bool negative = false;
  // Digits must follow the sign directly: "-  5" does not read.
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  const std::size_t digits = i;
  std::int64_t number = 0;
  // Nine digits at most always fit 32 bits. A tenth stays unread, so the test for the field's end
  // below refuses the field.
  while (i < field.size() && field[i] >= '0' && field[i] <= '9' && i - digits < 9)
    number = number * 10 + (field[i++] - '0');
  if (i == digits) return false;
  while (i < field.size() && field[i] == ' ')
    ++i;
  // Only blanks may follow the digits: "12 " reads as 12, "1 2" does not read. On failure value is
  // left untouched.
  if (i != field.size()) return false;
  value = static_cast<std::int32_t>(negative ? -number : number);
  return true;
}

}  // namespace

// Digits by constant division, which compiles to multiplications.
char* PutScaled(char* p, std::int32_t value, int decimals) {
  std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  if (value < 0) {
    *p++ = '-';
    // Negated as unsigned, so that the lowest 32-bit value, which has no positive counterpart,
    // works too.
    magnitude = 0u - magnitude;
  }
  // Digits are gathered last first. A 32-bit value has at most 10, and the padding below fills up
  // to decimals + 1, so decimals may be 11 at most.
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  // Pads until one digit stands before the point: 5 with two decimals becomes 0.05, while -123
  // with one decimal needs no padding and gives -12.3.
  while (count <= decimals)
    digits[count++] = '0';
  for (int i = count - 1; i >= decimals; --i)
    *p++ = digits[i];
  *p++ = '.';
  for (int i = decimals - 1; i >= 0; --i)
    *p++ = digits[i];
  return p;
}

namespace {

// The value of a 5-column field, scaled, as the table writes it: empty where it is missing or
// does not read. A field of right-aligned digits, perhaps signed, the usual kind, is rewritten as
// text with the point put in; any other goes through the number.
char* PutValue(char* p, const char* f, const Measure& measure, bool& trace) {
  int i = 0;
  while (i < 5 && f[i] == ' ')
    ++i;
  const bool negative = i < 5 && f[i] == '-';
  const int first = i + negative;  // the first digit
  // A blank field or a lone minus sign has no digit. It takes the slower path, where ReadInteger
  // refuses it and nothing is written.
  bool digits = first < 5;
  for (int k = first; k < 5; ++k)
    digits = digits && f[k] >= '0' && f[k] <= '9';
  const int length = 5 - first;
  // Leading zeros, a plus sign or blanks after the digits need the number: copied as text, "00123"
  // would keep its zeros.
  if (!digits || (f[first] == '0' && length > 1)) {
    std::int32_t value = 0;
    if (!ReadInteger(std::string_view(f, kValueColumns), value) || value == kMissingValue) return p;
    trace = measure.traceCode && value == kTrace;
    return PutScaled(p, trace ? 0 : value, measure.decimals);
  }
  // Both codes have four digits after the sign, so they are recognised as text without a
  // conversion. A trace is written as zero and reported through trace, which the caller must have
  // set to false.
  if (negative && length == 4) {
    if (std::memcmp(f + 1, "9999", 4) == 0) return p;
    if (measure.traceCode && std::memcmp(f + 1, "8888", 4) == 0) {
      trace = true;
      return PutScaled(p, 0, measure.decimals);
    }
  }
  const int d = measure.decimals;
  if (length == 1 && f[4] == '0') return PutScaled(p, 0, d);  // "-0" is 0 too
  if (negative) *p++ = '-';
  // The point goes in before the last d digits: "  123" with one decimal is copied as "12", the
  // point and "3".
  if (length > d) {
    std::memcpy(p, f + first, static_cast<std::size_t>(length - d));
    p += length - d;
    *p++ = '.';
    std::memcpy(p, f + 5 - d, static_cast<std::size_t>(d));
    return p + d;
  }
  *p++ = '0';
  *p++ = '.';
  // With no digit left for the whole part, zeros fill the gap: "    5" with two decimals gives
  // "0.", one zero and "5".
  for (int k = length; k < d; ++k)
    *p++ = '0';
  std::memcpy(p, f + first, static_cast<std::size_t>(length));
  return p + length;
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

}  // namespace

bool ReadTableInteger(std::string_view field, std::int32_t& value) {
  return ReadInteger(field, value);
}

std::string DataTableHeader(const TableLayout& layout) {
  // The columns and the conditions on them must match those in Format, or values land under the
  // wrong names.
  std::string header = "station,";
  if (layout.duplicateColumn) header += "dup,";
  header += "element,year,month,value,units";
  // A month 8 columns wide is a value of 5 followed by three flags of 1.
  if (layout.monthWidth == 8) header += ",dmflag,qcflag,dsflag";
  if (layout.traceColumn) header += ",trace";
  return header + "\n";
}

// Keeps the addresses of the output, the layout, the worker and the station layout, so they must
// outlive the writer's use.
DataTableWriter::DataTableWriter(TextWriter& out, const TableLayout& layout, const Measure& measure,
                                 std::string_view element, std::size_t keyColumns,
                                 TableWorker* worker, const StationFileLayout* perStation)
    : out_(&out),
      layout_(&layout),
      measure_(measure),
      element_(element),
      keyColumns_(keyColumns),
      worker_(worker),
      perStation_(perStation) {}

void DataTableWriter::WriteRecord(std::string_view station, std::string_view rest) {
  // The worker copies the bytes, so the caller may reuse its buffers on return. An error in
  // formatting then surfaces from a later call to the worker, not from this one.
  if (worker_) {
    worker_->Add(*this, station, rest);
  } else {
    Format(station, rest);
  }
}

void DataTableWriter::Format(std::string_view station, std::string_view rest) {
  if (perStation_) {
    // tableRow writes one row at start and returns its end; it must keep within kRowRoom bytes.
    char* const start = out_->Room(StationFileLayout::kRowRoom);
    out_->Advance(
        static_cast<std::size_t>(perStation_->tableRow(start, station, element_, rest) - start));
    return;
  }
  const TableLayout& l = *layout_;
  // Columns count from 1 over the whole line, but rest begins after the key columns, hence the
  // number skipped.
  const auto field = [rest, skipped = keyColumns_](std::size_t column, std::size_t width) {
    return RecordField(rest, skipped, column, width);
  };
  // What every row of the record begins with, built once: station, duplicate digit, element,
  // year. Rows copy it in one copy of a fixed size, cheaper than one of its own length.
  char head[kFixedCopy] = {};
  std::string longHead;  // where a head does not fit the copy
  // An upper bound, with 12 bytes for the year. A station of 11 characters, a duplicate digit and
  // an element of 4 make 11 + 1 + 2 + 4 + 1 + 12 + 1 = 32, which just fits; one more goes to
  // longHead.
  const std::size_t headSize =
      station.size() + 1 + (l.duplicateColumn ? 2 : 0) + element_.size() + 1 + 12 + 1;
  char* h = headSize <= sizeof head ? head : (longHead.resize(headSize), longHead.data());
  char* const headStart = h;
  h = Put(h, station);
  *h++ = ',';
  if (l.duplicateColumn) {
    h = Put(h, field(l.duplicateColumn, 1));
    *h++ = ',';
  }
  h = Put(h, element_);
  *h++ = ',';
  std::int32_t year = 0;
  // A year that does not read leaves its column empty; the rows are still written.
  if (ReadInteger(field(l.yearColumn, kYearColumns), year)) h = std::to_chars(h, h + 12, year).ptr;
  *h++ = ',';
  const std::string_view headText(headStart, static_cast<std::size_t>(h - headStart));
  const bool fixed = headStart == head && measure_.units.size() <= kFixedCopy;
  char unitsCopy[kFixedCopy] = {};
  if (fixed) std::memcpy(unitsCopy, measure_.units.data(), measure_.units.size());
  const bool flags = l.monthWidth == 8;

  // Reserved for twelve rows at once. The fixed copies write past the text they keep, so the room
  // must exceed the bytes finally counted by Advance.
  char* const start = out_->Room(kMonths * (headText.size() + measure_.units.size() + kRowRest));
  char* p = start;
  // Nearly every record holds its twelve months whole: rows then come without a check per field.
  const std::size_t monthsFrom = l.monthsColumn - 1 - keyColumns_;
  // The test of monthsColumn guards the unsigned subtraction above, which would wrap. With months
  // from column 20, 11 key columns and a width of 8, monthsFrom is 8 and rest must hold 8 + 96 =
  // 104 characters.
  if (fixed && l.monthsColumn > keyColumns_ && rest.size() >= monthsFrom + kMonths * l.monthWidth) {
    const char* f = rest.data() + monthsFrom;
    for (int month = 0; month < kMonths; ++month, f += l.monthWidth) {
      // Copies 32 bytes but moves on by the head's own length; what follows overwrites the
      // surplus.
      std::memcpy(p, head, kFixedCopy);
      p += headText.size();
      std::memcpy(p, kMonthFields[month], 4);
      // "1," to "9," take two bytes, "10," to "12," three.
      p += month < 9 ? 2 : 3;
      bool trace = false;
      p = PutValue(p, f, measure_, trace);
      *p++ = ',';
      std::memcpy(p, unitsCopy, kFixedCopy);
      p += measure_.units.size();
      if (flags) {
        for (std::size_t flag = 0; flag < 3; ++flag) {
          const char c = f[kValueColumns + flag];
          if (c == ',') {
            p = PutFlag(p, std::string_view(&c, 1));
            continue;
          }
          *p++ = ',';
          *p = c;
          // The flag is stored in any case but kept only when not blank; otherwise the next byte
          // written replaces it. The trace mark below works the same way.
          p += c != ' ';
        }
      }
      if (l.traceColumn) {
        *p++ = ',';
        *p = 'T';
        p += trace;
      }
      *p++ = '\n';
    }
    out_->Advance(static_cast<std::size_t>(p - start));
    return;
  }
  // The path for records that end early and for heads or units too long for the fixed copy. It
  // still writes twelve rows, with columns left empty where the record holds nothing.
  for (int month = 0; month < kMonths; ++month) {
    if (fixed) {
      std::memcpy(p, head, kFixedCopy);
      p += headText.size();
    } else {
      p = Put(p, headText);
    }
    // Each entry ends in a zero byte within its 4 bytes, which gives the text its length.
    p = Put(p, kMonthFields[month]);
    const std::size_t column = l.monthsColumn + static_cast<std::size_t>(month) * l.monthWidth;
    std::int32_t value = 0;
    bool trace = false;
    if (ReadInteger(field(column, kValueColumns), value) && value != kMissingValue) {
      trace = measure_.traceCode && value == kTrace;
      p = PutScaled(p, trace ? 0 : value, measure_.decimals);
    }
    *p++ = ',';
    if (fixed) {
      std::memcpy(p, unitsCopy, kFixedCopy);
      p += measure_.units.size();
    } else {
      p = Put(p, measure_.units);
    }
    if (flags) {
      const std::string_view group = field(column + kValueColumns, 3);
      for (std::size_t flag = 0; flag < 3; ++flag) {
        // A line that ends within the flags holds those before its end.
        const std::string_view one =
            group.size() == 3 ? group.substr(flag, 1) : field(column + kValueColumns + flag, 1);
        p = PutFlag(p, one);
      }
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
  // StationTableRow writes the same columns in the same order. Both add the extra part only when
  // it is not empty, so a caller must give it to both or to neither.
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
  // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0: the name is
  // empty.
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  for (char c : name) {
    // A quote inside a quoted CSV field is doubled.
    if (c == '"') row += '"';
    row += c;
  }
  row += "\",";
  row += Trimmed(line.Get(StationField::Latitude));
  row += ',';
  row += Trimmed(line.Get(StationField::Longitude));
  row += ',';
  // NaN equals nothing, itself included, so the search of the list could not find it. The number
  // serves only this test: the row takes the elevation's text from the line.
  const bool unknown =
      std::isnan(elevation) ||
      std::ranges::find(layout.unknownElevations, elevation) != layout.unknownElevations.end();
  if (!unknown) row += Trimmed(line.Get(StationField::Elevation));
  for (const CarriedColumn& carried : layout.carried) {
    row += ',';
    const std::string_view value = Trimmed(line.Get(carried.field));
    // The layout's text for "no value" becomes an empty column.
    if (value != carried.none) row += value;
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
    // Zeros fill each number to its width: country 7 in 3 columns and station 12 in 5 give
    // "00700012". A number wider than its columns is kept whole.
    const std::string digits = std::to_string(value);
    if (digits.size() < columns) id.append(columns - digits.size(), '0');
    id += digits;
  }
  return id;
}

// ---- TableWorker ----

namespace {

constexpr std::size_t kBatchBytes = 1 << 18;
// Bounds the memory used when records come faster than they are formatted: with four batches
// waiting, Submit blocks.
constexpr std::size_t kQueuedBatches = 4;

}  // namespace

// Records as they came: the table, the station's and the rest's lengths, then their bytes.
struct TableWorker::Batch {
  std::string bytes;
};

// The mutex guards the queue, the spare batches, the two flags and, while the thread runs, the
// failure. One condition serves both sides, the caller waiting for space and the thread waiting
// for work.
struct TableWorker::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::unique_ptr<Batch>> queue;
  // Formatted batches, kept so that their buffers are used again.
  std::vector<std::unique_ptr<Batch>> spare;
  // Finishing lets the thread empty the queue before it ends; stopping ends it with batches still
  // queued.
  bool finishing = false;
  bool stopping = false;
  std::exception_ptr failure;
  std::thread thread;
};

TableWorker::TableWorker()
    : shared_(std::make_unique<Shared>()), filling_(std::make_unique<Batch>()) {
  filling_->bytes.reserve(kBatchBytes + 256);
  // The thread inherits the interrupts held and so never takes one (see HoldInterrupts).
  const HoldInterrupts held;
  // Started last, when the members that Run uses exist. The thread holds this object's address, so
  // the object must stay where it is.
  shared_->thread = std::thread([this] { Run(); });
}

// Without a Finish before it, this drops the queued batches and the one being filled; a batch
// already being formatted is completed first.
TableWorker::~TableWorker() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  if (shared_->thread.joinable()) shared_->thread.join();
}

// Stores the table's address, not a copy, so the table must live until its records are formatted.
// With 8-byte pointers, a station of 11 and a rest of 104 take 8 + 4 + 4 + 11 + 104 = 131 bytes,
// about 2000 records to a batch.
void TableWorker::Add(DataTableWriter& table, std::string_view station, std::string_view rest) {
  std::string& bytes = filling_->bytes;
  DataTableWriter* const pointer = &table;
  const auto stationLength = static_cast<std::uint32_t>(station.size());
  const auto restLength = static_cast<std::uint32_t>(rest.size());
  bytes.append(reinterpret_cast<const char*>(&pointer), sizeof pointer);
  bytes.append(reinterpret_cast<const char*>(&stationLength), sizeof stationLength);
  bytes.append(reinterpret_cast<const char*>(&restLength), sizeof restLength);
  bytes.append(station);
  bytes.append(rest);
  // Tested after a whole record, so no record is split between batches. The 256 bytes reserved
  // beyond the limit take a usual last record without a new allocation.
  if (bytes.size() >= kBatchBytes) Submit();
}

void TableWorker::Submit() {
  std::unique_ptr<Batch> next;
  {
    std::unique_lock lock(shared_->mutex);
    // After a failure the thread is gone and would never make space, so the wait must end on that
    // too.
    shared_->changed.wait(
        lock, [this] { return shared_->queue.size() < kQueuedBatches || shared_->failure; });
    if (shared_->failure) std::rethrow_exception(shared_->failure);
    shared_->queue.push_back(std::move(filling_));
    if (!shared_->spare.empty()) {
      next = std::move(shared_->spare.back());
      shared_->spare.pop_back();
    }
  }
  shared_->changed.notify_all();
  if (!next) {
    next = std::make_unique<Batch>();
    next->bytes.reserve(kBatchBytes + 256);
  }
  // Clearing a string keeps its buffer in practice, which is the point of the spare batches.
  next->bytes.clear();
  filling_ = std::move(next);
}

void TableWorker::Finish() {
  if (!filling_->bytes.empty()) Submit();
  {
    std::unique_lock lock(shared_->mutex);
    // Set under the lock, so that the thread cannot miss it between testing its condition and
    // going to sleep.
    shared_->finishing = true;
    shared_->changed.notify_all();
  }
  // Until this join the thread may still write to the outputs, so the caller must not touch them
  // earlier. After it, the failure can be read without the lock.
  if (shared_->thread.joinable()) shared_->thread.join();
  if (shared_->failure) std::rethrow_exception(shared_->failure);
}

void TableWorker::Run() {
  for (;;) {
    std::unique_ptr<Batch> batch;
    {
      std::unique_lock lock(shared_->mutex);
      shared_->changed.wait(lock, [this] {
        return !shared_->queue.empty() || shared_->finishing || shared_->stopping;
      });
      // Stopping wins over batches still queued. An empty queue here means finishing, with the
      // work done.
      if (shared_->stopping || shared_->queue.empty()) return;
      batch = std::move(shared_->queue.front());
      shared_->queue.pop_front();
    }
    // A place in the queue is free: wakes a caller blocked in Submit. Formatting then runs without
    // the lock, so new batches can be queued meanwhile.
    shared_->changed.notify_all();
    try {
      const std::string& bytes = batch->bytes;
      for (std::size_t at = 0; at < bytes.size();) {
        DataTableWriter* table = nullptr;
        std::uint32_t stationLength = 0, restLength = 0;
        // Copied out rather than read in place, as records of varying length leave the pointer and
        // the lengths unaligned.
        std::memcpy(&table, bytes.data() + at, sizeof table);
        at += sizeof table;
        std::memcpy(&stationLength, bytes.data() + at, sizeof stationLength);
        at += sizeof stationLength;
        std::memcpy(&restLength, bytes.data() + at, sizeof restLength);
        at += sizeof restLength;
        // Both views point into the batch, which goes back to the spares only after the loop.
        const std::string_view station(bytes.data() + at, stationLength);
        at += stationLength;
        const std::string_view rest(bytes.data() + at, restLength);
        at += restLength;
        table->Format(station, rest);
      }
    } catch (...) {
      // An exception that left the thread's function would end the program. It is kept for Submit
      // or Finish to raise in the caller's thread.
      const std::lock_guard lock(shared_->mutex);
      shared_->failure = std::current_exception();
      shared_->changed.notify_all();
      return;
    }
    const std::lock_guard lock(shared_->mutex);
    shared_->spare.push_back(std::move(batch));
  }
}

}  // namespace varnel
