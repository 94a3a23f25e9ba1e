#include "core/outputs/netcdf.h"

#include <hdf5.h>
#include <netcdf.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "core/cleanup.h"
#include "core/failure.h"
#include "core/monthly.h"
#include "core/outputs/digest.h"
#include "core/outputs/hdf5gather.h"
#include "core/outputs/setrecord.h"
#include "core/outputs/tables.h"
#include "core/record.h"

namespace varnel {
namespace {

// The fastest: most of a file is its fill values, and level 4 saves a hundredth of its size for
// twice the time.
constexpr int kDeflateLevel = 1;
constexpr std::size_t kFlagColumns = 3;
constexpr FlagColumn kMonthFlags[] = {
    {"dmflag", "measurement flag"}, {"qcflag", "quality control flag"}, {"dsflag", "source flag"}};
// Stations read, compressed and written at a time: while the threads compress one batch, this
// one writes the batch before.
constexpr std::size_t kBatch = 256;

// netCDF's library and HDF5's under it serve one caller at a time: a search's files take turns
// with every call, and read and compress their stations meanwhile.
std::mutex& Library() {
  static std::mutex mutex;
  return mutex;
}

// The library's status as a failure of the file.
void Check(int status, const std::string& path) {
  if (status != NC_NOERR) {
    throw Failure("netCDF " + Quoted(path) + ": " + std::string(nc_strerror(status)));
  }
}

void CheckHdf5(bool ok, const std::string& path, const char* what) {
  if (!ok) throw Failure("netCDF " + Quoted(path) + ": HDF5 could not " + what);
}

// Days from 1970-01-01 of a civil date (Howard Hinnant's algorithm), for the time axis.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = static_cast<unsigned>((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A station line read as the pass read it, with nothing left out.
bool ReadLine(const NetcdfSource& s, const std::string& line, Station& station,
              StationLine& fields) {
  static const StationFilter kAll = [](const Station&) { return true; };
  fields.Clear();
  station = {};
  return s.readStation(line, kAll, station, fields);
}

std::string_view Name(const StationLine& fields) {
  const std::string_view name = fields.Get(StationField::Name);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

// The year of a record, where it reads: of a month of its own, the month's.
std::optional<std::int32_t> YearOf(const NetcdfSource& s, std::string_view rest) {
  if (s.perStation) {
    StationFileLayout::Month m;
    s.perStation->readMonth(rest, m);
    return m.year;
  }
  return RecordYear(*s.layout, s.key.columns(), rest);
}

// The duplicate digit of a record; none where the byte is no digit (only a damaged file holds
// one): that record has no place among the duplicates, as one whose year does not read has none
// in time.
std::optional<int> DupIndex(const NetcdfSource& s, std::string_view rest) {
  if (!s.layout->duplicateColumn) return 0;
  const std::string_view dup = RecordField(rest, s.key.columns(), s.layout->duplicateColumn, 1);
  if (dup.empty() || dup[0] < '0' || dup[0] > '9') return {};
  return dup[0] - '0';
}

// What the first reading finds: the extent of every dimension, and each station's coordinates.
struct Scan {
  std::optional<std::int32_t> firstYear, lastYear;
  int dups = 1;  // duplicate digits 0 to dups - 1
  std::size_t nameLength = 1;
  std::vector<std::string> ids, names;
  std::vector<double> lat, lon, alt;
};

Scan ScanOf(const NetcdfSource& s) {
  Scan e;
  WrittenStations stations(s.data, s.key);
  WrittenStation station;
  Station parsed;
  StationLine fields;
  while (!stations.done()) {
    stations.Next(station);
    ReadLine(s, station.line, parsed, fields);
    e.ids.push_back(station.id);
    e.names.emplace_back(Name(fields));
    e.nameLength = std::max(e.nameLength, e.names.back().size());
    e.lat.push_back(parsed.latitude);
    e.lon.push_back(parsed.longitude);
    e.alt.push_back(ElevationKnown(*s.layout, parsed.elevation) ? parsed.elevation
                                                                : NC_FILL_DOUBLE);
    for (std::size_t r = 0; r < station.size(); ++r) {
      const std::optional<std::int32_t> year = YearOf(s, station.rest(r));
      const std::optional<int> dup = DupIndex(s, station.rest(r));
      if (!year || !dup) continue;
      e.firstYear = e.firstYear ? std::min(*e.firstYear, *year) : *year;
      e.lastYear = e.lastYear ? std::max(*e.lastYear, *year) : *year;
      e.dups = std::max(e.dups, *dup + 1);
    }
  }
  return e;
}

class File {
 public:
  explicit File(const std::string& path) : path_(path) {
    Check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id_), path);
  }
  ~File() {
    if (id_ >= 0) nc_close(id_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  int Dim(const char* name, std::size_t length) {
    int dim = 0;
    Check(nc_def_dim(id_, name, length, &dim), path_);
    return dim;
  }
  int Var(const char* name, nc_type type, std::initializer_list<int> dims) {
    int var = 0;
    const std::vector<int> d(dims);
    Check(nc_def_var(id_, name, type, static_cast<int>(d.size()), d.data(), &var), path_);
    return var;
  }
  void Text(int var, const char* name, std::string_view value) {
    Check(nc_put_att_text(id_, var, name, value.size(), value.data()), path_);
  }
  // Chunks of one station, each shuffled and deflated: the chunks are compressed here and
  // written as they are (see Chunks), which is what the library's filters would make of them.
  void Chunked(int var, const std::vector<std::size_t>& chunk) {
    Check(nc_def_var_chunking(id_, var, NC_CHUNKED, chunk.data()), path_);
    Check(nc_def_var_deflate(id_, var, 1, 1, kDeflateLevel), path_);
  }
  template <class T>
  void Fill(int var, nc_type type, T value) {
    Check(nc_put_att(id_, var, "_FillValue", type, 1, &value), path_);
  }
  int id() const { return id_; }
  void Close() {
    const int id = id_;
    id_ = -1;
    Check(nc_close(id), path_);
  }

 private:
  std::string path_;
  int id_ = -1;
};

// The chunk of one station in every series variable: values, then each flag, then the traces,
// each of `cells` cells (duplicates times months).
struct SeriesLayout {
  std::size_t times = 0;
  std::size_t dups = 1;
  std::int32_t firstYear = 0;
  std::size_t flags = 0;
  bool traces = false;
  std::size_t cells() const { return dups * times; }
  std::size_t variables() const { return 1 + flags + (traces ? 1 : 0); }
};

// A station's chunks as the file stores them: shuffled and deflated.
struct Compressed {
  std::vector<std::vector<unsigned char>> chunks;  // one a series variable
};

// Compresses chunks as HDF5's deflate filter stores them: zlib's format. A chunk is mostly runs
// of its fill value, which zlib's run-length strategy finds in less time than its matches, and
// in fewer bytes. One stream, reset for each chunk: setting one up costs more than a chunk.
class Deflater {
 public:
  Deflater() { ok_ = deflateInit2(&z_, kDeflateLevel, Z_DEFLATED, 15, 8, Z_RLE) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool Compress(const void* data, std::size_t size, std::vector<unsigned char>& out) {
    if (!ok_ || deflateReset(&z_) != Z_OK) return false;
    out.resize(deflateBound(&z_, static_cast<uLong>(size)));
    z_.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));  // zlib's API is not const
    z_.avail_in = static_cast<uInt>(size);
    z_.next_out = out.data();
    z_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return false;
    out.resize(out.size() - z_.avail_out);
    return true;
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

// Builds and compresses the chunks of one station, on a thread of its own.
class ChunkMaker {
 public:
  ChunkMaker(const NetcdfSource& s, const SeriesLayout& series, const std::string& path)
      : s_(s), series_(series), path_(path), scale_(std::pow(10.0, s.measure.decimals)) {}

  void Make(const WrittenStation& station, Compressed& out) {
    const std::size_t cells = series_.cells();
    values_.assign(cells, NC_FILL_FLOAT);
    flags_.assign(series_.flags * cells, ' ');
    traces_.assign(series_.traces ? cells : 0, ' ');
    for (std::size_t r = 0; r < station.size(); ++r)
      Record(station.rest(r));
    out.chunks.resize(series_.variables());
    // HDF5's shuffle: the first bytes of every value, then the second ones, and so on.
    shuffled_.resize(cells * sizeof(float));
    const auto* bytes = reinterpret_cast<const unsigned char*>(values_.data());
    for (std::size_t i = 0; i < cells; ++i)
      for (std::size_t b = 0; b < sizeof(float); ++b)
        shuffled_[b * cells + i] = bytes[i * sizeof(float) + b];
    Deflate(shuffled_.data(), shuffled_.size(), out.chunks[0]);
    for (std::size_t k = 0; k < series_.flags; ++k)
      Deflate(flags_.data() + k * cells, cells, out.chunks[1 + k]);
    if (series_.traces) Deflate(traces_.data(), cells, out.chunks.back());
  }

 private:
  void Record(std::string_view rest) {
    const std::size_t cells = series_.cells();
    if (s_.perStation) {
      StationFileLayout::Month m;
      s_.perStation->readMonth(rest, m);
      if (m.month < 1 || m.month > kMonths || m.year < series_.firstYear) return;
      const std::size_t at =
          static_cast<std::size_t>(m.year - series_.firstYear) * kMonths + (m.month - 1);
      if (at >= cells) return;
      values_[at] = static_cast<float>(m.value / scale_);
      for (std::size_t k = 0; k < series_.flags; ++k)
        flags_[k * cells + at] = m.flags[k];
      if (series_.traces && m.trace) traces_[at] = 'T';
      return;
    }
    const TableLayout& l = *s_.layout;
    const std::optional<std::int32_t> year = RecordYear(l, s_.key.columns(), rest);
    const std::optional<int> dup = DupIndex(s_, rest);
    if (!year || !dup) return;  // no place in time, or among the duplicates
    const std::size_t base = static_cast<std::size_t>(*dup) * series_.times +
                             static_cast<std::size_t>(*year - series_.firstYear) * kMonths;
    for (int month = 0; month < kMonths; ++month) {
      const std::size_t column = l.monthsColumn + static_cast<std::size_t>(month) * l.monthWidth;
      std::int32_t value = 0;
      if (ReadFieldInteger(RecordField(rest, s_.key.columns(), column, 5), value) &&
          value != kMissingValue) {
        const bool isTrace = s_.measure.traceCode && value == kTraceValue;
        values_[base + month] = static_cast<float>(isTrace ? 0.0 : value / scale_);
        if (isTrace) traces_[base + month] = 'T';
      }
      for (std::size_t k = 0; k < series_.flags; ++k) {
        const std::string_view flag = RecordField(rest, s_.key.columns(), column + 5 + k, 1);
        if (!flag.empty()) flags_[k * cells + base + month] = flag[0];
      }
    }
  }

  void Deflate(const void* data, std::size_t size, std::vector<unsigned char>& out) {
    if (!deflate_.Compress(data, size, out)) {
      throw Failure("netCDF " + Quoted(path_) + ": a chunk could not be compressed");
    }
  }

  const NetcdfSource& s_;
  const SeriesLayout& series_;
  const std::string& path_;
  double scale_;
  std::vector<float> values_;
  std::vector<char> flags_, traces_;
  std::vector<unsigned char> shuffled_;
  Deflater deflate_;
};

// Threads that make the chunks of a batch of stations while the caller writes the batch before.
class ChunkThreads {
 public:
  ChunkThreads(unsigned count, const NetcdfSource& s, const SeriesLayout& series,
               const std::string& path) {
    const HoldInterrupts held;  // the threads inherit it, and so never take one
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this, &s, &series, &path] {
        ChunkMaker maker(s, series, path);
        Run(maker);
      });
    }
  }
  ~ChunkThreads() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    start_.notify_all();
    for (std::thread& thread : threads_)
      thread.join();
  }
  ChunkThreads(const ChunkThreads&) = delete;
  ChunkThreads& operator=(const ChunkThreads&) = delete;

  // Makes the chunks of `stations` into `out`, one each, beside the caller.
  void Start(const std::vector<WrittenStation>& stations, std::size_t count,
             std::vector<Compressed>& out) {
    const std::lock_guard lock(mutex_);
    stations_ = &stations;
    out_ = &out;
    count_ = count;
    next_ = 0;
    left_ = count;
    start_.notify_all();
  }
  // Waits for the batch started; raises what failed there.
  void Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return left_ == 0; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Run(ChunkMaker& maker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      start_.wait(lock, [this] { return ending_ || next_ < count_; });
      if (ending_) return;
      const std::size_t i = next_++;
      lock.unlock();
      std::exception_ptr failure;
      try {
        maker.Make((*stations_)[i], (*out_)[i]);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure && !failure_) failure_ = failure;
      if (--left_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::vector<WrittenStation>* stations_ = nullptr;
  std::vector<Compressed>* out_ = nullptr;
  std::size_t count_ = 0, next_ = 0, left_ = 0;
  bool ending_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

// The series variables of a file netCDF made, opened through HDF5 to take the chunks compressed
// beside it: netCDF would compress each on the one thread that writes.
class Chunks {
 public:
  Chunks(const std::string& path, const std::vector<std::string>& variables) : path_(path) {
    const std::lock_guard library(Library());
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // failures are told by their status
    // Written as HDF5's default driver writes, in fewer calls.
    const hid_t access = GatheringFileAccess();
    CheckHdf5(access >= 0, path, "set up its file driver");
    file_ = H5Fopen(path.c_str(), H5F_ACC_RDWR, access);
    H5Pclose(access);
    CheckHdf5(file_ >= 0, path, "open the file");
    for (const std::string& name : variables) {
      sets_.push_back(H5Dopen2(file_, name.c_str(), H5P_DEFAULT));
      CheckHdf5(sets_.back() >= 0, path, "open a variable");
    }
  }
  ~Chunks() {
    const std::lock_guard library(Library());
    for (const hid_t set : sets_)
      if (set >= 0) H5Dclose(set);
    if (file_ >= 0) H5Fclose(file_);
  }
  Chunks(const Chunks&) = delete;
  Chunks& operator=(const Chunks&) = delete;

  // The chunks of `count` stations from `first` on.
  void Write(std::size_t first, const std::vector<Compressed>& stations, std::size_t count) {
    const std::lock_guard library(Library());
    for (std::size_t i = 0; i < count; ++i)
      Write(first + i, stations[i]);
  }
  void Close() {
    const std::lock_guard library(Library());
    for (hid_t& set : sets_) {
      CheckHdf5(H5Dclose(set) >= 0, path_, "close a variable");
      set = -1;
    }
    const hid_t file = file_;
    file_ = -1;
    CheckHdf5(H5Fclose(file) >= 0, path_, "close the file");
  }

 private:
  void Write(std::size_t station, const Compressed& chunks) {
    const hsize_t offset[3] = {station, 0, 0};
    for (std::size_t v = 0; v < sets_.size(); ++v) {
      const std::vector<unsigned char>& bytes = chunks.chunks[v];
      CheckHdf5(H5Dwrite_chunk(sets_[v], H5P_DEFAULT, 0, offset, bytes.size(), bytes.data()) >= 0,
                path_, "write a chunk");
    }
  }

  std::string path_;
  hid_t file_ = -1;
  std::vector<hid_t> sets_;
};

}  // namespace

std::string NetcdfVariable(std::string_view element) {
  std::string name(element);
  std::ranges::replace(name, '.', '_');
  return name;
}

void WriteNetcdf(const NetcdfSource& s, const std::string& path,
                 const std::function<bool()>& stopped) {
  const Scan e = ScanOf(s);
  const std::size_t stations = e.ids.size();
  SeriesLayout series;
  series.firstYear = e.firstYear.value_or(0);
  series.times =
      e.firstYear ? static_cast<std::size_t>(*e.lastYear - series.firstYear + 1) * kMonths : 0;
  const bool dups = s.layout->duplicateColumn && e.dups > 1;
  series.dups = dups ? static_cast<std::size_t>(e.dups) : 1;
  std::span<const FlagColumn> flags;
  if (s.perStation) {
    flags = s.perStation->flags;
  } else if (s.layout->monthWidth == 8) {
    flags = kMonthFlags;
  }
  series.flags = flags.size();
  series.traces = s.perStation || s.layout->traceColumn;

  std::unique_lock library(Library());  // until the file is defined, before the file's end
  File f(path);
  const int station = f.Dim("station", stations);
  const int time = f.Dim("time", series.times);
  const int nv = f.Dim("nv", 2);
  const int idLength = f.Dim("id_strlen", s.key.columns());
  const int nameLength = f.Dim("name_strlen", e.nameLength);
  const int dup = dups ? f.Dim("dup", series.dups) : -1;

  const int timeVar = f.Var("time", NC_DOUBLE, {time});
  f.Text(timeVar, "standard_name", "time");
  f.Text(timeVar, "long_name", "the middle of the month");
  f.Text(timeVar, "units", "days since 1900-01-01");
  f.Text(timeVar, "calendar", "standard");
  f.Text(timeVar, "axis", "T");
  f.Text(timeVar, "bounds", "time_bnds");
  const int boundsVar = f.Var("time_bnds", NC_DOUBLE, {time, nv});
  int dupVar = -1;
  if (dups) {
    dupVar = f.Var("dup", NC_INT, {dup});
    f.Text(dupVar, "long_name", "duplicate number of the station's series");
  }
  const int idVar = f.Var("station_id", NC_CHAR, {station, idLength});
  f.Text(idVar, "cf_role", "timeseries_id");
  f.Text(idVar, "long_name", "station identifier");
  f.Text(idVar, "_Encoding", "utf-8");
  const int nameVar = f.Var("station_name", NC_CHAR, {station, nameLength});
  f.Text(nameVar, "long_name", "station name");
  f.Text(nameVar, "_Encoding", "utf-8");
  const int latVar = f.Var("lat", NC_DOUBLE, {station});
  f.Text(latVar, "standard_name", "latitude");
  f.Text(latVar, "units", "degrees_north");
  const int lonVar = f.Var("lon", NC_DOUBLE, {station});
  f.Text(lonVar, "standard_name", "longitude");
  f.Text(lonVar, "units", "degrees_east");
  const int altVar = f.Var("alt", NC_DOUBLE, {station});
  f.Text(altVar, "standard_name", "surface_altitude");
  f.Text(altVar, "long_name", "station elevation");
  f.Text(altVar, "units", "m");
  f.Text(altVar, "positive", "up");
  f.Fill(altVar, NC_DOUBLE, NC_FILL_DOUBLE);

  std::vector<std::string> names;  // of the series variables, in the order of their chunks
  const auto seriesVar = [&](const std::string& name, nc_type type) {
    const int var = dups ? f.Var(name.c_str(), type, {station, dup, time})
                         : f.Var(name.c_str(), type, {station, time});
    const std::size_t times = std::max<std::size_t>(series.times, 1);
    f.Chunked(var, dups ? std::vector<std::size_t>{1, series.dups, times}
                        : std::vector<std::size_t>{1, times});
    f.Text(var, "coordinates", "time lat lon alt station_id station_name");
    names.push_back(name);
    return var;
  };
  const std::string variable = NetcdfVariable(s.element);
  const int valueVar = seriesVar(variable, NC_FLOAT);
  f.Fill(valueVar, NC_FLOAT, NC_FILL_FLOAT);
  if (!s.measure.standardName.empty()) f.Text(valueVar, "standard_name", s.measure.standardName);
  f.Text(valueVar, "long_name", s.element);
  f.Text(valueVar, "units", s.measure.units);
  f.Text(valueVar, "cell_methods", s.measure.cellMethods);
  for (const FlagColumn& flag : flags) {
    const int var = seriesVar(std::string(flag.name), NC_CHAR);
    f.Text(var, "long_name", flag.meaning);
    f.Fill(var, NC_CHAR, ' ');
  }
  if (series.traces) {
    const int var = seriesVar("trace", NC_CHAR);
    f.Text(var, "long_name", "T where the month had a trace, which the value gives as 0");
    f.Fill(var, NC_CHAR, ' ');
  }
  f.Text(NC_GLOBAL, "Conventions", "CF-1.8");
  f.Text(NC_GLOBAL, "featureType", "timeSeries");
  f.Text(NC_GLOBAL, "title", "GHCN monthly station data: " + s.element);
  f.Text(NC_GLOBAL, "source", "Varnel " + std::string(ProgramVersion()));
  std::string inputs;
  for (const std::string& input : s.inputs)
    inputs += (inputs.empty() ? "" : "\n") + input;
  f.Text(NC_GLOBAL, "dataset_files", inputs);
  f.Text(NC_GLOBAL, "search_record", s.record);
  Check(nc_enddef(f.id()), path);

  // The time axis: each month's middle and bounds, in days.
  const std::size_t times = series.times;
  std::vector<double> middle(times), bounds(2 * times);
  const std::int64_t epoch = DaysFromCivil(1900, 1, 1);
  for (std::size_t t = 0; t < times; ++t) {
    const std::int64_t year = series.firstYear + static_cast<std::int64_t>(t / kMonths);
    const int month = static_cast<int>(t % kMonths) + 1;
    const std::int64_t start = DaysFromCivil(year, month, 1) - epoch;
    const std::int64_t end =
        DaysFromCivil(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) - epoch;
    bounds[2 * t] = static_cast<double>(start);
    bounds[2 * t + 1] = static_cast<double>(end);
    middle[t] = (bounds[2 * t] + bounds[2 * t + 1]) / 2;
  }
  if (times > 0) {
    Check(nc_put_var_double(f.id(), timeVar, middle.data()), path);
    Check(nc_put_var_double(f.id(), boundsVar, bounds.data()), path);
  }
  if (dups) {
    std::vector<int> numbers(series.dups);
    for (std::size_t d = 0; d < series.dups; ++d)
      numbers[d] = static_cast<int>(d);
    Check(nc_put_var_int(f.id(), dupVar, numbers.data()), path);
  }
  // The stations' names and places, each variable in one write.
  if (stations > 0) {
    const std::size_t idColumns = s.key.columns();
    std::vector<char> text(stations * std::max(idColumns, e.nameLength), '\0');
    for (std::size_t i = 0; i < stations; ++i)
      std::memcpy(text.data() + i * idColumns, e.ids[i].data(),
                  std::min(idColumns, e.ids[i].size()));
    Check(nc_put_var_text(f.id(), idVar, text.data()), path);
    std::ranges::fill(text, '\0');
    for (std::size_t i = 0; i < stations; ++i)
      std::memcpy(text.data() + i * e.nameLength, e.names[i].data(), e.names[i].size());
    Check(nc_put_var_text(f.id(), nameVar, text.data()), path);
    Check(nc_put_var_double(f.id(), latVar, e.lat.data()), path);
    Check(nc_put_var_double(f.id(), lonVar, e.lon.data()), path);
    Check(nc_put_var_double(f.id(), altVar, e.alt.data()), path);
  }
  f.Close();
  library.unlock();
  if (stations == 0 || series.cells() == 0) return;

  // The series, one chunk a station in each variable, compressed on a few threads in batches:
  // while they compress one, this thread reads the next and writes the one before.
  Chunks chunks(path, names);
  WrittenStations reader(s.data, s.key);
  std::vector<WrittenStation> batches[2] = {std::vector<WrittenStation>(kBatch),
                                            std::vector<WrittenStation>(kBatch)};
  std::vector<Compressed> made[2] = {std::vector<Compressed>(kBatch),
                                     std::vector<Compressed>(kBatch)};
  // After the batches, so that they outlive the threads. As many as the cores: compressing is most
  // of a file's work, and a search's files take turns only at HDF5's calls.
  ChunkThreads threads(std::clamp(CoresAvailable(), 1u, 8u), s, series, path);
  const auto read = [&reader](std::vector<WrittenStation>& batch) {
    std::size_t count = 0;
    while (count < batch.size() && !reader.done())
      reader.Next(batch[count++]);
    return count;
  };
  std::size_t written = 0;
  int current = 0;
  std::size_t count = read(batches[current]);
  threads.Start(batches[current], count, made[current]);
  while (count > 0) {
    if (stopped()) throw SearchStopped();
    const std::size_t next = read(batches[1 - current]);
    threads.Wait();
    if (next > 0) threads.Start(batches[1 - current], next, made[1 - current]);
    chunks.Write(written, made[current], count);
    written += count;
    count = next;
    current = 1 - current;
  }
  chunks.Close();
}

}  // namespace varnel
