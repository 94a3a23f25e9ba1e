#include "core/outputs/netcdf.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/failure.h"
#include "core/monthly.h"
#include "core/outputs/setrecord.h"
#include "core/record.h"

namespace varnel {
namespace {

constexpr int kDeflateLevel = 1;  // the fastest: most of a file is its fill values
constexpr std::int32_t kTrace = -8888;
constexpr std::size_t kFlagColumns = 3;
constexpr const char* kFlagNames[] = {"dmflag", "qcflag", "dsflag"};
constexpr const char* kFlagMeanings[] = {"measurement flag", "quality control flag", "source flag"};

// The library's status as a failure of the file.
void Check(int status, const std::string& path) {
  if (status != NC_NOERR) {
    throw Failure("netCDF " + Quoted(path) + ": " + std::string(nc_strerror(status)));
  }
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

// What the first reading finds: the extent of every dimension.
struct Extent {
  std::size_t stations = 0;
  std::optional<std::int32_t> firstYear, lastYear;
  int dups = 1;  // duplicate digits 0 to dups - 1
  std::size_t nameLength = 1;
};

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

int DupIndex(const NetcdfSource& s, std::string_view rest, const std::string& id,
             const std::string& path) {
  if (!s.layout->duplicateColumn) return 0;
  const std::string_view dup = RecordField(rest, s.key.columns(), s.layout->duplicateColumn, 1);
  if (dup.empty() || dup[0] < '0' || dup[0] > '9') {
    throw Failure("netCDF " + Quoted(path) + ": station " + id + " has a duplicate number \"" +
                  std::string(dup) + "\" that is no digit");
  }
  return dup[0] - '0';
}

Extent ExtentOf(const NetcdfSource& s, const std::string& path) {
  Extent e;
  WrittenStations stations(s.data, s.key);
  WrittenStation station;
  Station parsed;
  StationLine fields;
  while (!stations.done()) {
    stations.Next(station);
    ++e.stations;
    ReadLine(s, station.line, parsed, fields);
    e.nameLength = std::max(e.nameLength, Name(fields).size());
    for (std::size_t r = 0; r < station.size(); ++r) {
      const std::string_view rest = station.rest(r);
      const std::optional<std::int32_t> year = RecordYear(*s.layout, s.key.columns(), rest);
      if (!year) continue;
      e.firstYear = e.firstYear ? std::min(*e.firstYear, *year) : *year;
      e.lastYear = e.lastYear ? std::max(*e.lastYear, *year) : *year;
      e.dups = std::max(e.dups, DupIndex(s, rest, station.id, path) + 1);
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

  // A length of 0 makes the dimension unlimited, holding nothing yet.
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
  void Chunked(int var, std::initializer_list<std::size_t> chunk) {
    const std::vector<std::size_t> c(chunk);
    Check(nc_def_var_chunking(id_, var, NC_CHUNKED, c.data()), path_);
    Check(nc_def_var_deflate(id_, var, 1, 1, kDeflateLevel), path_);
  }
  template <class T>
  void Fill(int var, nc_type type, T value) {
    Check(nc_put_att(id_, var, "_FillValue", type, 1, &value), path_);
  }
  int id() const { return id_; }
  const std::string& path() const { return path_; }
  void Close() {
    const int id = id_;
    id_ = -1;
    Check(nc_close(id), path_);
  }

 private:
  std::string path_;
  int id_ = -1;
};

}  // namespace

std::string NetcdfVariable(std::string_view element) {
  std::string name(element);
  std::ranges::replace(name, '.', '_');
  return name;
}

void WriteNetcdf(const NetcdfSource& s, const std::string& path,
                 const std::function<bool()>& stopped) {
  const Extent e = ExtentOf(s, path);
  const std::int32_t firstYear = e.firstYear.value_or(0);
  const std::size_t times =
      e.firstYear ? static_cast<std::size_t>(*e.lastYear - firstYear + 1) * kMonths : 0;
  const bool dups = s.layout->duplicateColumn && e.dups > 1;
  const bool flags = s.layout->monthWidth == 8;
  const bool trace = s.layout->traceColumn;
  const std::size_t D = dups ? static_cast<std::size_t>(e.dups) : 1;

  File f(path);
  const int station = f.Dim("station", e.stations);
  const int time = f.Dim("time", times);
  const int nv = f.Dim("nv", 2);
  const int idLength = f.Dim("id_strlen", s.key.columns());
  const int nameLength = f.Dim("name_strlen", e.nameLength);
  const int dup = dups ? f.Dim("dup", D) : -1;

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

  const auto series = [&](const char* name, nc_type type) {
    const int var =
        dups ? f.Var(name, type, {station, dup, time}) : f.Var(name, type, {station, time});
    if (dups) {
      f.Chunked(var, {1, D, std::max<std::size_t>(times, 1)});
    } else {
      f.Chunked(var, {1, std::max<std::size_t>(times, 1)});
    }
    f.Text(var, "coordinates", "time lat lon alt station_id station_name");
    return var;
  };
  const std::string variable = NetcdfVariable(s.element);
  const int valueVar = series(variable.c_str(), NC_FLOAT);
  f.Fill(valueVar, NC_FLOAT, NC_FILL_FLOAT);
  if (!s.measure.standardName.empty()) f.Text(valueVar, "standard_name", s.measure.standardName);
  f.Text(valueVar, "long_name", s.element);
  f.Text(valueVar, "units", s.measure.units);
  f.Text(valueVar, "cell_methods", s.measure.cellMethods);
  std::vector<int> flagVars;
  if (flags) {
    for (std::size_t k = 0; k < kFlagColumns; ++k) {
      flagVars.push_back(series(kFlagNames[k], NC_CHAR));
      f.Text(flagVars.back(), "long_name", kFlagMeanings[k]);
      f.Fill(flagVars.back(), NC_CHAR, ' ');
    }
  }
  int traceVar = -1;
  if (trace) {
    traceVar = series("trace", NC_CHAR);
    f.Text(traceVar, "long_name", "T where the month had a trace, which the value gives as 0");
    f.Fill(traceVar, NC_CHAR, ' ');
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
  std::vector<double> middle(times), bounds(2 * times);
  const std::int64_t epoch = DaysFromCivil(1900, 1, 1);
  for (std::size_t t = 0; t < times; ++t) {
    const std::int64_t year = firstYear + static_cast<std::int64_t>(t / kMonths);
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
    std::vector<int> numbers(D);
    for (std::size_t d = 0; d < D; ++d)
      numbers[d] = static_cast<int>(d);
    Check(nc_put_var_int(f.id(), dupVar, numbers.data()), path);
  }

  // The stations, one chunk of each series apiece.
  const std::size_t cells = D * times;
  std::vector<float> values(cells);
  std::vector<std::vector<char>> flagCells(flagVars.size(), std::vector<char>(cells));
  std::vector<char> traces(trace ? cells : 0);
  const double scale = std::pow(10.0, s.measure.decimals);
  WrittenStations stations(s.data, s.key);
  WrittenStation written;
  Station parsed;
  StationLine fields;
  for (std::size_t i = 0; !stations.done(); ++i) {
    if (stopped()) throw SearchStopped();
    stations.Next(written);
    ReadLine(s, written.line, parsed, fields);
    const std::size_t at[] = {i, 0};
    const std::size_t idCount[] = {1, written.id.size()};
    Check(nc_put_vara_text(f.id(), idVar, at, idCount, written.id.data()), path);
    const std::string_view name = Name(fields);
    const std::size_t nameCount[] = {1, name.size()};
    if (!name.empty()) Check(nc_put_vara_text(f.id(), nameVar, at, nameCount, name.data()), path);
    Check(nc_put_var1_double(f.id(), latVar, at, &parsed.latitude), path);
    Check(nc_put_var1_double(f.id(), lonVar, at, &parsed.longitude), path);
    const auto& unknown = s.layout->unknownElevations;
    if (!std::isnan(parsed.elevation) &&
        std::ranges::find(unknown, parsed.elevation) == unknown.end()) {
      Check(nc_put_var1_double(f.id(), altVar, at, &parsed.elevation), path);
    }
    if (cells == 0) continue;
    std::ranges::fill(values, NC_FILL_FLOAT);
    for (auto& cellsOfFlag : flagCells)
      std::ranges::fill(cellsOfFlag, ' ');
    std::ranges::fill(traces, ' ');
    for (std::size_t r = 0; r < written.size(); ++r) {
      const std::string_view rest = written.rest(r);
      const std::optional<std::int32_t> year = RecordYear(*s.layout, s.key.columns(), rest);
      if (!year) continue;  // a record whose year does not read has no place in time
      const std::size_t base =
          static_cast<std::size_t>(DupIndex(s, rest, written.id, path)) * times +
          static_cast<std::size_t>(*year - firstYear) * kMonths;
      for (int month = 0; month < kMonths; ++month) {
        const std::size_t column = s.layout->monthsColumn + month * s.layout->monthWidth;
        std::int32_t value = 0;
        if (ReadFieldInteger(RecordField(rest, s.key.columns(), column, 5), value) &&
            value != kMissingValue) {
          const bool isTrace = s.measure.traceCode && value == kTrace;
          values[base + month] = static_cast<float>(isTrace ? 0.0 : value / scale);
          if (isTrace) traces[base + month] = 'T';
        }
        for (std::size_t k = 0; k < flagVars.size(); ++k) {
          const std::string_view flag = RecordField(rest, s.key.columns(), column + 5 + k, 1);
          if (!flag.empty()) flagCells[k][base + month] = flag[0];
        }
      }
    }
    const std::size_t start[] = {i, 0, 0};
    const std::size_t count[] = {1, D, times};
    const std::size_t count2[] = {1, times};
    const std::size_t* c = dups ? count : count2;
    Check(nc_put_vara_float(f.id(), valueVar, start, c, values.data()), path);
    for (std::size_t k = 0; k < flagVars.size(); ++k)
      Check(nc_put_vara_text(f.id(), flagVars[k], start, c, flagCells[k].data()), path);
    if (trace) Check(nc_put_vara_text(f.id(), traceVar, start, c, traces.data()), path);
  }
  f.Close();
}

}  // namespace varnel
