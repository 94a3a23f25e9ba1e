#pragma once
// The threads that turn a search's copied records into its data tables' rows. The tables hold
// five to six times the bytes of what they are made of: their rows are formatted on several
// threads where the machine has the cores, while the search goes on copying, and written to
// each table in order by whichever thread finished the next of its chunks. Records reach them in
// batches through a queue of bounded size, so that memory stays flat whatever the data; a
// table's file stays open until the whole search is done, so that one pass's last rows are
// written while the next pass runs.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/outputs/tables.h"

namespace varnel {

class TextWriter;

class TableWork {
 public:
  class Table;

  // `threads`: how many format rows; 0: as many as the cores this process may use allow.
  explicit TableWork(unsigned threads = 0);
  ~TableWork();  // stops and waits, without raising: for a search that ends by a failure
  TableWork(const TableWork&) = delete;
  TableWork& operator=(const TableWork&) = delete;

  // A table of `format`'s rows written into `file` (its header written already), this work's
  // until Finish.
  Table& Open(std::unique_ptr<TextWriter> file, const RowFormat& format);
  // A paired table, whose rows are pairs of records (Table::AddPair).
  Table& Open(std::unique_ptr<TextWriter> file, const PairedFormat& format);
  // Hands over the records of a table still waiting, so that its rows are written while the
  // search goes on (at the end of its pass).
  void Submit(Table& table);
  // Waits until every row is written and closes every table; raises what failed there.
  void Finish();

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

// The table one data output's records become.
class TableWork::Table {
 public:
  // The twelve rows of one record: `station` as the table names it, `rest` the record after its
  // key, as copied. On the search's thread.
  void Add(std::string_view station, std::string_view rest) { Put(station, rest, {}); }
  // The twelve rows of a paired table's pair: the unadjusted and the adjusted record of the same
  // month's year, either absent (a view without data) where the edition has none.
  void AddPair(std::string_view station, std::string_view unadjusted, std::string_view adjusted) {
    Put(station, unadjusted, adjusted);
  }

 private:
  friend class TableWork;
  struct State;
  template <class Format>
  Table(TableWork::Shared& shared, std::unique_ptr<TextWriter> file, const Format& format);
  void Put(std::string_view station, std::string_view first, std::string_view second);
  void Submit();
  std::unique_ptr<State> state_;
  TableWork::Shared* shared_;
};

}  // namespace varnel
