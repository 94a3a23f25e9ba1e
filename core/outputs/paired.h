#pragma once
// The paired table of an element whose unadjusted and adjusted editions a search wrote: one row
// per station and month of a record in either, the two values side by side with each edition's
// flags apart. The adjusted edition's records come as they are copied (or as its output is read
// back, where both editions come from one pass); the unadjusted edition's are read back from its
// output, both sorted by station, and the pairs go to the table work, which formats their rows
// on its threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/outputs/handoff.h"
#include "core/outputs/tablework.h"
#include "core/outputs/written.h"
#include "core/version.h"

namespace varnel {

class OutputSet;

class Pairing {
 public:
  // `unadjusted`: that edition's output, complete; `table`: the paired table. With `beside`, the
  // records are paired on a thread of their own, so that the search's thread only hands them
  // over (in buffers of bounded number: memory stays flat).
  Pairing(const WrittenOutput& unadjusted, const TableLayout& layout, const KeyLayout& key,
          TableWork::Table& table, bool beside = false);
  ~Pairing();  // stops that thread without raising: for a search that ends by a failure
  Pairing(const Pairing&) = delete;
  Pairing& operator=(const Pairing&) = delete;

  // The adjusted edition's next record, in its output's order: `station` as the tables name it,
  // `rest` after its key.
  void Add(std::string_view station, std::string_view rest);
  // After the adjusted edition's last record: pairs what is left of either. Raises what failed
  // on the thread beside.
  void Finish();

 private:
  void Take(std::string_view station, std::string_view rest);
  void Close();
  // A record of one edition, by what pairs it with the other's: duplicate digit and year.
  struct Key {
    char dup;
    std::int32_t year;
    std::uint32_t index;  // among the station's records
    bool operator<(const Key& other) const {
      return dup < other.dup || (dup == other.dup && year < other.year);
    }
  };
  void EndStation();
  // The pairs of one station: the unadjusted edition's records, the adjusted's, either null.
  void Pair(std::string_view id, const WrittenStation* unadjusted, const WrittenStation* adjusted);
  // The keys of `station`'s records, sorted; none of a null station.
  void KeysOf(std::vector<Key>& keys, const WrittenStation* station) const;

  const TableLayout& layout_;
  KeyLayout key_;
  TableWork::Table& table_;
  WrittenStations unadjusted_;
  WrittenStation u_;
  WrittenStation a_;  // the adjusted station being collected: its name and records
  std::vector<Key> uKeys_, aKeys_;
  std::unique_ptr<Handoff> beside_;  // last: its thread ends before the rest goes
};

// The paired table `path` of an element, its header written, the table work's: `element` the
// unadjusted edition's key, which every row names.
TableWork::Table& OpenPairedTable(TableWork& work, OutputSet& set, const std::string& path,
                                  const TableLayout& layout, const Measure& measure,
                                  std::string_view element, std::size_t keyColumns);

// The paired table of an element both of whose editions' outputs are complete: the adjusted one
// read back. Raises SearchStopped once `stopped` says so at a station, and what reading raises.
void PairWrittenOutputs(const WrittenOutput& unadjusted, const WrittenOutput& adjusted,
                        const TableLayout& layout, const KeyLayout& key, TableWork::Table& table,
                        const std::function<bool()>& stopped);

}  // namespace varnel
