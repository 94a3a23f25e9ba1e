#pragma once
// The records of a pass's stations in files of each station's own, DIR/ID + suffix (GHCN4's
// precipitation: DIR/ID.csv), one month a line: a file is opened only when its station is
// selected, and read to its end and checked.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/source.h"
#include "core/textfile.h"
#include "core/version.h"

namespace varnel {

namespace stationfile {

// A few bytes compared in place, as the lines of 120,000 files are: a call of memcmp for each
// of their keys and months costs more than the comparing.
inline bool Differ(const char* a, const char* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return true;
  return false;
}

inline bool Before(const char* a, const char* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  return false;
}

inline constexpr std::size_t kMonthColumns = 6;  // YYYYMM

[[noreturn]] void Fail(const std::string& name, std::size_t line, const std::string& what,
                       bool order = false);

}  // namespace stationfile

// Reads the rest of station `id`'s file from `in`, checking every line as a search does: of the
// layout's columns at least, the station's, in order of month, and right by the layout; a wrong
// line raises, naming the file as `name`. `each` is shown every line.
template <class Each>
void ReadStationFile(TextReader& in, std::string_view id, const std::string& name,
                     const StationFileLayout& layout, std::size_t keyColumns, Each&& each) {
  using namespace stationfile;
  char previous[kMonthColumns] = {};
  const std::size_t monthAt = layout.monthColumn - 1;
  while (!in.Eof()) {
    const std::string_view line = in.ReadLine();
    if (line.size() < layout.columns) {
      Fail(name, in.LinesRead(),
           "holds a line of " + std::to_string(line.size()) + " columns (" +
               std::to_string(layout.columns) + " needed)");
    }
    if (id.size() < keyColumns || Differ(line.data(), id.data(), keyColumns))
      Fail(name, in.LinesRead(), "holds records of " + std::string(line.substr(0, keyColumns)));
    if (std::optional<std::string> problem = layout.problem(line))
      Fail(name, in.LinesRead(), *problem);
    const char* month = line.data() + monthAt;
    if (in.LinesRead() > 1 && !Before(previous, month, kMonthColumns))
      Fail(name, in.LinesRead(), "is not sorted by month", true);
    std::memcpy(previous, month, kMonthColumns);
    each(line);
  }
}

class StationFiles final : public RecordSource {
 public:
  // `directory` holds the files, `suffix` follows the identifier in their names; every line
  // begins with its station's identifier in `keyColumns` columns and keeps `restWidth` after
  // it. `out` stays the caller's. `opened` is told of every file as it is opened, with its stamp,
  // and of every file looked for and not there, without one.
  StationFiles(std::string directory, std::string suffix, const StationFileLayout& layout,
               TextWriter& out, std::size_t keyColumns, std::size_t restWidth,
               std::function<void(const std::string& path, const FileStamp* stamp)> opened = {});

  // False where the station has no file. A line of another station, a month not after the one
  // before it, or a line the layout finds wrong ends the run with its message.
  bool Merge(const Station& station, MergeForm form) override;
  bool Load(const Station& station, MergeForm form) override;
  const std::vector<std::string_view>& Block() const override { return block_.views(); }
  void WriteBlock() override;
  void SetTable(TableWork::Table* table) override { table_ = table; }
  // The year is the first four columns of the month each line names.
  void SetPeriod(const TableLayout&, const YearPeriod& period) override { period_ = period; }
  void SetCount(RecordCount* count) override { count_ = count; }
  void SetPairing(Pairing* pairing) override { pairing_ = pairing; }
  // Each file is read whole with its station: nothing is left.
  void Drain(const std::atomic<bool>*) override {}

 private:
  bool Read(const Station& station, bool keep);
  void Write(std::string_view key, std::string_view rest);

  std::string directory_;
  std::string suffix_;
  const StationFileLayout* layout_;
  TextWriter* out_;
  std::size_t keyColumns_;
  std::size_t restWidth_;
  std::function<void(const std::string& path, const FileStamp* stamp)> opened_;
  TableWork::Table* table_ = nullptr;
  RecordCount* count_ = nullptr;
  Pairing* pairing_ = nullptr;
  std::optional<YearPeriod> period_;
  TextReader in_;  // one reader for every file, which keeps its buffer
  RecordBlock block_;
  std::string blockKey_;  // the key its records were loaded for
};

}  // namespace varnel
