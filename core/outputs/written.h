#pragma once
// A data output the search wrote, read back station by station: the files made from the
// outputs (the paired tables, the netCDF files) read them so.
#include <string>
#include <string_view>
#include <vector>

#include "core/choose.h"
#include "core/textfile.h"
#include "core/version.h"

namespace varnel {

// A data output of the search, where it lies until the set is in place, and the header lines it
// begins with.
struct WrittenOutput {
  std::string path;
  std::size_t headerLines = 0;
};

// A station's line in a data output and the records after it (their rests, after the key), kept
// one after another in one buffer that keeps its size from station to station.
struct WrittenStation {
  StationKey key{};
  std::string id;  // as the tables name it
  std::string line;
  std::string bytes;
  std::vector<std::size_t> ends;  // of each rest in `bytes`

  std::size_t size() const { return ends.size(); }
  std::string_view rest(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(begin, ends[i] - begin);
  }
};

// Reads a data output station by station: a station line, then the records that carry its key,
// up to the line of the next station, whose key differs (a pass writes each station once).
class WrittenStations {
 public:
  WrittenStations(const WrittenOutput& output, const KeyLayout& key);

  bool done() const { return !pending_; }
  // The key of the next station, and its name as the tables have it.
  const StationKey& key() const { return nextKey_; }
  const std::string& id() const { return nextId_; }
  // Reads the next station into `station`.
  void Next(WrittenStation& station);

 private:
  void Start(std::string_view line);

  TextReader in_;
  KeyLayout key_;
  bool pending_ = false;
  std::string nextLine_;
  StationKey nextKey_{};
  std::string nextId_;
};

}  // namespace varnel
