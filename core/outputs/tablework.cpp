#include "core/outputs/tablework.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "core/cleanup.h"
#include "core/outputs/digest.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// A chunk of rows is formatted into one write of the table's file, of several of the writer's
// blocks: each batch handed over wakes a formatting thread, which costs the search's thread more
// than copying the batch's records. The records of a batch are as many as the rows of that chunk
// may need at most.
constexpr std::size_t kChunk = 4 * TextWriter::kBlock;
// Records keep at most the columns of their layouts, far fewer than a batch holds.
constexpr std::size_t kRecordBytes = 1 << 18;
// Each record: the lengths of its station and of its one or two parts, then their bytes.
constexpr std::size_t kRecordHead = 3 * sizeof(std::uint32_t);
constexpr std::uint32_t kAbsent = ~std::uint32_t{0};  // a part that is not there

struct Chunk {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::uint64_t lines = 0;
};

}  // namespace

// Records as they came (kRecordHead), with room past the last for the formatter's fixed-size
// reads.
struct Batch {
  TableWork::Table* table = nullptr;
  std::uint64_t sequence = 0;
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(kRecordBytes);
  std::size_t used = 0;
  std::size_t records = 0;
  std::size_t bound = 0;  // the most bytes their rows take
};

struct TableWork::Table::State {
  template <class Format>
  State(std::unique_ptr<TextWriter> f, const Format& r) : file(std::move(f)), format(r) {}
  std::unique_ptr<TextWriter> file;
  std::variant<RowFormat, PairedFormat> format;
  std::unique_ptr<Batch> filling;
  std::size_t stationBound = 0;  // RecordBound for the station of the last record added
  std::size_t stationSize = ~std::size_t{0};
  std::uint64_t submitted = 0;  // batches handed over
  // The chunks formatted ahead of the next to write, by their sequence.
  std::mutex mutex;
  std::map<std::uint64_t, Chunk> parked;
  std::uint64_t nextToWrite = 0;
  bool writing = false;
};

struct TableWork::Shared {
  std::mutex mutex;
  std::condition_variable ready;  // a batch is queued, or the work stops
  std::condition_variable room;   // fewer batches in flight, or a failure
  std::deque<std::unique_ptr<Batch>> queue;
  std::vector<std::unique_ptr<Batch>> spareBatches;
  std::vector<std::unique_ptr<char[]>> spareChunks;
  std::size_t inFlight = 0;  // batches handed over whose rows are not yet written
  std::size_t mostInFlight = 0;
  bool stopping = false;
  std::exception_ptr failure;
  std::vector<std::unique_ptr<Table>> tables;
  std::vector<std::thread> threads;

  std::unique_ptr<Batch> NewBatch() {
    {
      const std::lock_guard lock(mutex);
      if (!spareBatches.empty()) {
        std::unique_ptr<Batch> batch = std::move(spareBatches.back());
        spareBatches.pop_back();
        return batch;
      }
    }
    return std::make_unique<Batch>();
  }
  std::unique_ptr<char[]> NewChunk() {
    {
      const std::lock_guard lock(mutex);
      if (!spareChunks.empty()) {
        std::unique_ptr<char[]> chunk = std::move(spareChunks.back());
        spareChunks.pop_back();
        return chunk;
      }
    }
    return std::make_unique_for_overwrite<char[]>(kChunk);
  }
  void Fail(std::exception_ptr e) {
    const std::lock_guard lock(mutex);
    if (!failure) failure = std::move(e);
    room.notify_all();
  }
  void Enqueue(std::unique_ptr<Batch> batch) {
    std::unique_lock lock(mutex);
    room.wait(lock, [this] { return inFlight < mostInFlight || failure; });
    if (failure) std::rethrow_exception(failure);
    ++inFlight;
    queue.push_back(std::move(batch));
    lock.unlock();
    ready.notify_one();
  }
  void Run();
  // Writes `chunk` when it is the next of its table, and the parked ones after it; the number
  // of chunks written.
  std::size_t Deliver(Table::State& table, std::uint64_t sequence, Chunk chunk);
};

TableWork::TableWork(unsigned threads) : shared_(std::make_unique<Shared>()) {
  // The search's own thread copies the records and the digests of the files take a few more:
  // half the cores format, up to four, which keep up with the fastest writes. A batch in flight
  // a thread, and one more, keep them busy while the search's thread fills the next, in about the
  // memory of sixteen batches of a quarter of the size.
  if (threads == 0) threads = std::clamp(CoresAvailable() / 2, 1u, 4u);
  shared_->mostInFlight = threads + 1;
  // The threads inherit the interrupts held and so never take one (see HoldInterrupts).
  const HoldInterrupts held;
  for (unsigned i = 0; i < threads; ++i)
    shared_->threads.emplace_back([shared = shared_.get()] { shared->Run(); });
}

TableWork::~TableWork() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->ready.notify_all();
  for (std::thread& thread : shared_->threads)
    thread.join();
}

TableWork::Table& TableWork::Open(std::unique_ptr<TextWriter> file, const RowFormat& format) {
  shared_->tables.push_back(std::unique_ptr<Table>(new Table(*shared_, std::move(file), format)));
  return *shared_->tables.back();
}

TableWork::Table& TableWork::Open(std::unique_ptr<TextWriter> file, const PairedFormat& format) {
  shared_->tables.push_back(std::unique_ptr<Table>(new Table(*shared_, std::move(file), format)));
  return *shared_->tables.back();
}

template <class Format>
TableWork::Table::Table(TableWork::Shared& shared, std::unique_ptr<TextWriter> file,
                        const Format& format)
    : state_(std::make_unique<State>(std::move(file), format)), shared_(&shared) {
  state_->filling = shared.NewBatch();
  state_->filling->table = this;
}

void TableWork::Table::Put(std::string_view station, std::string_view first,
                           std::string_view second) {
  State& s = *state_;
  if (station.size() != s.stationSize) {
    s.stationSize = station.size();
    s.stationBound = std::visit(
        [&](const auto& format) { return format.RecordBound(station.size()); }, s.format);
  }
  Batch* batch = s.filling.get();
  const std::size_t bytes = kRecordHead + station.size() + first.size() + second.size();
  if (batch->records > 0 && (batch->bound + s.stationBound > kChunk - RowFormat::kSlack ||
                             batch->used + bytes + RowFormat::kSlack > kRecordBytes)) {
    Submit();
    batch = s.filling.get();
  }
  char* p = batch->bytes.get() + batch->used;
  const std::uint32_t lengths[3] = {
      static_cast<std::uint32_t>(station.size()),
      first.data() ? static_cast<std::uint32_t>(first.size()) : kAbsent,
      second.data() ? static_cast<std::uint32_t>(second.size()) : kAbsent};
  std::memcpy(p, lengths, sizeof lengths);
  p += kRecordHead;
  for (const std::string_view part : {station, first, second}) {
    if (part.empty()) continue;  // an absent part points nowhere
    std::memcpy(p, part.data(), part.size());
    p += part.size();
  }
  batch->used += bytes;
  batch->bound += s.stationBound;
  ++batch->records;
}

void TableWork::Table::Submit() {
  State& s = *state_;
  if (s.filling->records == 0) return;
  std::unique_ptr<Batch> batch = std::move(s.filling);
  batch->sequence = s.submitted++;
  s.filling = shared_->NewBatch();
  s.filling->table = this;
  shared_->Enqueue(std::move(batch));
}

void TableWork::Submit(Table& table) {
  table.Submit();
}

void TableWork::Shared::Run() {
  for (;;) {
    std::unique_ptr<Batch> batch;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [this] { return !queue.empty() || stopping; });
      if (stopping) return;
      batch = std::move(queue.front());
      queue.pop_front();
    }
    std::size_t written = 0;
    try {
      Table::State& table = *batch->table->state_;
      Chunk chunk{.bytes = NewChunk()};
      char* p = chunk.bytes.get();
      std::visit(
          [&](const auto& format) {
            const char* r = batch->bytes.get();
            for (std::size_t i = 0; i < batch->records; ++i) {
              std::uint32_t lengths[3];
              std::memcpy(lengths, r, sizeof lengths);
              r += kRecordHead;
              const std::string_view station(r, lengths[0]);
              r += lengths[0];
              const auto part = [&r](std::uint32_t length) {
                if (length == kAbsent) return std::string_view();
                const std::string_view bytes(r, length);
                r += length;
                return bytes;
              };
              const std::string_view first = part(lengths[1]);
              const std::string_view second = part(lengths[2]);
              if constexpr (std::is_same_v<std::decay_t<decltype(format)>, RowFormat>) {
                p = format.Rows(p, station, first);
              } else {
                p = format.Rows(p, station, first, second);
              }
            }
            chunk.lines = format.RowsPerRecord() * batch->records;
          },
          table.format);
      chunk.size = static_cast<std::size_t>(p - chunk.bytes.get());
      const std::uint64_t sequence = batch->sequence;
      batch->used = batch->records = batch->bound = 0;
      {
        const std::lock_guard lock(mutex);
        spareBatches.push_back(std::move(batch));
      }
      written = Deliver(table, sequence, std::move(chunk));
    } catch (...) {
      Fail(std::current_exception());
    }
    if (written == 0) continue;
    {
      const std::lock_guard lock(mutex);
      inFlight -= written;
    }
    room.notify_all();  // only the search's thread waits for room
  }
}

std::size_t TableWork::Shared::Deliver(Table::State& table, std::uint64_t sequence, Chunk chunk) {
  std::unique_lock lock(table.mutex);
  table.parked.emplace(sequence, std::move(chunk));
  if (table.writing) return 0;
  table.writing = true;
  std::size_t written = 0;
  try {
    for (auto next = table.parked.find(table.nextToWrite); next != table.parked.end();
         next = table.parked.find(table.nextToWrite)) {
      Chunk c = std::move(next->second);
      table.parked.erase(next);
      lock.unlock();
      table.file->WriteBlock(c.bytes.get(), c.size, c.lines);
      {
        const std::lock_guard spare(mutex);
        spareChunks.push_back(std::move(c.bytes));
      }
      ++written;
      lock.lock();
      ++table.nextToWrite;
    }
  } catch (...) {
    if (!lock.owns_lock()) lock.lock();
    table.writing = false;
    throw;
  }
  table.writing = false;
  return written;
}

void TableWork::Finish() {
  for (const auto& table : shared_->tables)
    table->Submit();
  {
    std::unique_lock lock(shared_->mutex);
    shared_->room.wait(lock, [this] { return shared_->inFlight == 0 || shared_->failure; });
    if (shared_->failure) std::rethrow_exception(shared_->failure);
  }
  for (const auto& table : shared_->tables)
    table->state_->file->Close();
}

}  // namespace varnel
