#pragma once
// Small GHCN2 and GHCN3 datasets written from a few lines each, a log that keeps its lines,
// the fixture of a version's searches and the few texts and helpers the search tests share.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/installed.h"
#include "core/log.h"
#include "core/search.h"
#include "core/settingsfile.h"
#include "support/testing.h"

namespace varnel::testing {

class RecordingLog : public ProgressLog {
 public:
  void AddLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// Left-aligned (text then blanks) or right-aligned (blanks then text) in `width` columns.
inline std::string Left(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
inline std::string Right(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// The lines of `a`, then those of `b`.
inline std::vector<std::string> Concat(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The lines of a file, split at LF, CR LF or a lone CR; the line end after the last line
// makes no extra line.
inline std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A key as the outputs write it: the leading zeros of the 3-column country code and of the
// station number become blanks (a key of zeros only keeps its last zero).
inline std::string Rekey(std::string_view line, std::size_t stationWidth = 8) {
  std::string s(line);
  auto blankZeros = [&s](std::size_t from, std::size_t width) {
    for (std::size_t i = from; i + 1 < from + width && i < s.size() && s[i] == '0'; ++i) {
      s[i] = ' ';
    }
  };
  blankZeros(0, 3);
  blankZeros(3, stationWidth);
  return s;
}

// ---- GHCN1 ----

// A GHCN1 inventory line of 77 columns: the 10-column key, two blanks, the name in 25
// columns, then latitude (6), longitude (7), elevation (4), FI (4), LA (4), MS (4) and DS (4)
// after one blank each; each number as given, right-aligned in its columns.
inline std::string V1Inv(std::string_view key, std::string_view name, std::string_view lat,
                         std::string_view lon, std::string_view elev, std::string_view fi,
                         std::string_view la, std::string_view ms, std::string_view ds) {
  return std::string(key) + "  " + Left(name, 25) + " " + Right(lat, 6) + " " + Right(lon, 7) +
         " " + Right(elev, 4) + " " + Right(fi, 4) + " " + Right(la, 4) + " " + Right(ms, 4) + " " +
         Right(ds, 4);
}

// A GHCN1 data line of 74 columns: key, year and twelve 5-column values.
inline std::string V1Data(std::string_view key, std::string_view year, int base) {
  std::string s = std::string(key) + std::string(year);
  for (int month = 0; month < 12; ++month)
    s += Right(std::to_string(base + month), 5);
  return s;
}

// ---- GHCN2 ----

// The nineteen GHCN2 inputs in the order the passes open them.
inline const std::vector<std::string>& Ghcn2Inputs() {
  static const std::vector<std::string> names = {"v2.prcp.inv",
                                                 "v2.prcp.failed.qc",
                                                 "v2.prcp.failed.qc_pre1997",
                                                 "v2.prcp",
                                                 "v2.prcp.adj.inv",
                                                 "v2.prcp_adj",
                                                 "v2.slp.inv",
                                                 "v2.slp.failed.qc",
                                                 "v2.slp",
                                                 "v2.temperature.inv",
                                                 "v2.mean.failed.qc",
                                                 "v2.mean",
                                                 "v2.mean_adj",
                                                 "v2.max.failed.qc",
                                                 "v2.max",
                                                 "v2.max_adj",
                                                 "v2.min.failed.qc",
                                                 "v2.min",
                                                 "v2.min_adj"};
  return names;
}

// The block that begins GHCN2's flag outputs (and, by coordinates, its sea-level pressure flag
// output under another name), as the version always wrote it.
inline const std::vector<std::string> kGhcn2Warning = {
    "WARNING!",
    "For some reason that I have been unable to discover,",
    "the program skips some of the data in the QC (flag) files,",
    "even in simple read-and-write routines.",
    "Some of the problem may be my clumsy programming, but some",
    "of it may be a problem with encoding of the original files.",
    "I recommend you compare the flag file output with the",
    "original QC files to see if there are any gaps.",
    " "};

using FileLines = std::map<std::string, std::vector<std::string>>;

// Writes all nineteen GHCN2 files into `dir` (created when missing); a file not named in
// `files` is written empty.
inline void WriteGhcn2(const std::filesystem::path& dir, const FileLines& files) {
  std::filesystem::create_directories(dir);
  for (const std::string& name : Ghcn2Inputs()) {
    auto it = files.find(name);
    WriteBytes(dir / name, it == files.end() ? std::string() : JoinLines(it->second, "\n"));
  }
}

// A GHCN2 inventory line: 11-digit key, blank, name in 30 columns, latitude in 7, longitude
// in 8, elevation in 5 (62 columns), then the temperature inventory's description as given.
inline std::string V2Inv(std::string_view key, std::string_view name, std::string_view lat,
                         std::string_view lon, std::string_view elev,
                         std::string_view description = {}) {
  return std::string(key) + " " + Left(name, 30) + Right(lat, 7) + Right(lon, 8) + Right(elev, 5) +
         std::string(description);
}

// A GHCN2 data line of 76 columns: key, duplicate digit, year and twelve 5-column values.
inline std::string V2Data(std::string_view key, std::string_view year, int base) {
  std::string s = std::string(key) + "0" + std::string(year);
  for (int month = 0; month < 12; ++month)
    s += Right(std::to_string(base + month), 5);
  return s;
}

// ---- GHCN3 ----

// A GHCN3 inventory line: key, latitude (8), longitude (9), elevation (6), name (30) and the
// remaining attributes, separated by single blanks.
inline std::string V3Inv(std::string_view key, std::string_view lat, std::string_view lon,
                         std::string_view elev, std::string_view name,
                         std::string_view attributes) {
  return std::string(key) + " " + Right(lat, 8) + " " + Right(lon, 9) + " " + Right(elev, 6) + " " +
         Left(name, 30) + std::string(attributes);
}

// A GHCN3 data line of 115 columns: key, year, the element and twelve values with three flag
// characters each; a last value of -9999 leaves the line ending in three blanks.
inline std::string V3Data(std::string_view key, std::string_view year, int base,
                          bool missingDecember = false, std::string_view element = "TAVG") {
  std::string s = std::string(key) + std::string(year) + std::string(element);
  for (int month = 0; month < 12; ++month) {
    if (missingDecember && month == 11) {
      s += "-9999   ";
    } else {
      s += Right(std::to_string(base + month), 5) + "  G";
    }
  }
  return s;
}

// Data lines as the element of `stem` ("ghcnm.tmax.v3...") names its records in columns 16-19;
// unchanged where the stem names no element.
inline std::vector<std::string> AsElementOf(const std::string& stem,
                                            std::vector<std::string> lines) {
  for (const char* element : {"tavg", "tmax", "tmin"}) {
    if (stem.find(std::string(".") + element + ".") == std::string::npos) continue;
    std::string upper = element;
    std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(c - 32); });
    for (std::string& line : lines)
      if (line.size() >= 19) line.replace(15, 4, upper);
  }
  return lines;
}

// Writes one dataset string's four files: STEM.qcu.inv, .qcu.dat, .qca.inv and .qca.dat; the
// data lines as records of the element the stem names.
inline void WriteGhcn3Edition(const std::filesystem::path& dir, const std::string& stem,
                              const std::vector<std::string>& qcuInv,
                              const std::vector<std::string>& qcuDat,
                              const std::vector<std::string>& qcaInv,
                              const std::vector<std::string>& qcaDat) {
  std::filesystem::create_directories(dir);
  WriteBytes(dir / (stem + ".qcu.inv"), JoinLines(qcuInv, "\n"));
  WriteBytes(dir / (stem + ".qcu.dat"), JoinLines(AsElementOf(stem, qcuDat), "\n"));
  WriteBytes(dir / (stem + ".qca.inv"), JoinLines(qcaInv, "\n"));
  WriteBytes(dir / (stem + ".qca.dat"), JoinLines(AsElementOf(stem, qcaDat), "\n"));
}

// ---- GHCN4 precipitation (GMP4) ----

// An inventory line of 95 columns: identifier, latitude (8), longitude (9), elevation (6),
// state (2), name (38, left-aligned), WMO number (5), first and last year (4 each), after one
// blank each.
inline std::string PrcpInv(std::string_view id, std::string_view lat, std::string_view lon,
                           std::string_view elev, std::string_view state, std::string_view name,
                           std::string_view wmo, std::string_view first, std::string_view last) {
  return std::string(id) + " " + Right(lat, 8) + " " + Right(lon, 9) + " " + Right(elev, 6) + " " +
         Left(state, 2) + " " + Left(name, 38) + " " + Right(wmo, 5) + " " + Right(first, 4) + " " +
         Right(last, 4);
}

// A line of ID.csv, 109 columns of fixed width separated by commas: identifier, the quoted name
// right-aligned in 40, latitude (9), longitude (10), elevation (8), YYYYMM, value (6), the
// measurement, quality and source flags, and the source index (6).
inline std::string PrcpLine(std::string_view id, std::string_view name, std::string_view lat,
                            std::string_view lon, std::string_view elev, std::string_view yyyymm,
                            int value, std::string_view flags = "  D",
                            std::string_view index = "001204") {
  return std::string(id) + "," + Right("\"" + std::string(name) + "\"", 40) + "," + Right(lat, 9) +
         "," + Right(lon, 10) + "," + Right(elev, 8) + "," + std::string(yyyymm) + "," +
         Right(std::to_string(value), 6) + "," + flags[0] + "," + flags[1] + "," + flags[2] + "," +
         std::string(index);
}

// Requests as typed into a window's edits.
inline RequestTexts CountryTexts(std::string name, std::string code) {
  RequestTexts t;
  t.name = std::move(name);
  t.countryCode = std::move(code);
  return t;
}

inline RequestTexts StationTexts(std::string name, std::string code, std::string station) {
  RequestTexts t = CountryTexts(std::move(name), std::move(code));
  t.stationCode = std::move(station);
  return t;
}

inline RequestTexts BoxTexts(std::string name, std::string maxLat, std::string minLat,
                             std::string maxLon, std::string minLon) {
  RequestTexts t;
  t.name = std::move(name);
  t.maxLat = std::move(maxLat);
  t.minLat = std::move(minLat);
  t.maxLon = std::move(maxLon);
  t.minLon = std::move(minLon);
  return t;
}

// The AR6 reference regions as the program built beside the tests finds them.
inline std::filesystem::path ReferenceRegionsFile() {
  return InstalledData(std::filesystem::path(VARNEL_CLI).parent_path(), "regions") /
         std::string(kReferenceRegionsFile);
}

// A search of the dataset in `data` writing into `output`.
inline SearchEnvironment EnvFor(const std::filesystem::path& data,
                                const std::filesystem::path& output,
                                std::vector<std::string> datasetStrings = {}) {
  SearchEnvironment env;
  env.directory = [d = data.string()] { return d; };
  env.datasetStrings = std::move(datasetStrings);
  env.outputDirectory = output.string();
  env.referenceRegions = ReferenceRegionsFile().string();
  return env;
}

// A search of the datasets `settings` name, writing into `output`.
inline SearchEnvironment EnvFor(const DatasetSettings& settings,
                                const std::filesystem::path& output) {
  SearchEnvironment env = EnvFor(settings.directory, output, settings.datasetStrings);
  env.directories = settings.directories;
  return env;
}

// The line that ends a search run writing into `output`.
inline std::string Summary(const std::filesystem::path& output, long stations, int files) {
  return SummaryLine(
      {.stations = stations, .files = files, .directory = output.string(), .mapWithoutLand = {}});
}

// How a search typed into a window ended: refused by validation with `message`, or run.
struct SearchOutcome {
  bool refused = false;
  std::string message;
};

// Reads, validates and runs a search as its window does.
inline SearchOutcome RunTyped(const Version& version, SearchMode mode, const RequestTexts& texts,
                              const SearchEnvironment& env, ProgressLog& log) {
  const SearchRequest request = ReadRequest(version, mode, texts, env.locale);
  if (auto message = Validate(version, request)) return {true, *message};
  RunSearch(version, request, env, log);
  return {};
}

// Searches of one version, under one search name, over a dataset the test writes into `data_`
// in its SetUp; requests are typed as into the version's windows, and the outputs go to `out_`.
class VersionSearchTest : public TempDirTest {
 protected:
  VersionSearchTest(const Version& version, std::string name, std::string folder,
                    std::vector<std::string> datasetStrings = {})
      : version_(version),
        name_(std::move(name)),
        folder_(std::move(folder)),
        datasetStrings_(std::move(datasetStrings)) {}

  void SetUp() override {
    TempDirTest::SetUp();
    data_ = dir() / folder_;
    std::filesystem::create_directories(data_);
    out_ = dir();
  }

  SearchOutcome Run(SearchMode mode, const RequestTexts& texts) {
    return Run(mode, texts, datasetStrings_);
  }
  SearchOutcome Run(SearchMode mode, const RequestTexts& texts,
                    std::vector<std::string> datasetStrings) {
    SearchEnvironment env = EnvFor(data_, out_, std::move(datasetStrings));
    env.tables = tables_;
    env.netcdf = netcdf_;
    env.directories = directories_;
    env.elements = elements_;
    return RunTyped(version_, mode, texts, env, log_);
  }

  // An output of the search.
  std::string Out(const std::string& suffix) const { return ReadBytes(out_ / (name_ + suffix)); }
  // The line that ends a run of the search.
  std::string Summary(long stations, int files) const {
    return testing::Summary(out_, stations, files);
  }

  RequestTexts Country(std::string code) const { return CountryTexts(name_, std::move(code)); }
  RequestTexts Station(std::string country, std::string station) const {
    return StationTexts(name_, std::move(country), std::move(station));
  }
  RequestTexts Box(std::string maxLat, std::string minLat, std::string maxLon,
                   std::string minLon) const {
    return BoxTexts(name_, std::move(maxLat), std::move(minLat), std::move(maxLon),
                    std::move(minLon));
  }

  std::filesystem::path data_;
  std::filesystem::path out_;  // dir() unless the test names another
  RecordingLog log_;
  bool tables_ = false;                   // runs also write the CSV tables
  bool netcdf_ = false;                   // and the netCDF files
  std::vector<std::string> directories_;  // the passes' own (SearchEnvironment::directories)
  std::vector<std::string> elements_;     // the passes run; empty: every pass

 private:
  const Version& version_;
  std::string name_;
  std::string folder_;
  std::vector<std::string> datasetStrings_;
};

// The files of a directory, by name (no subdirectories).
inline std::vector<std::string> FileNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every file of `first` but its settings, as `again` has it: two runs of one search wrote the
// same set. Their records are compared as Comparable leaves them.
inline void ExpectSameFiles(const std::filesystem::path& first,
                            const std::filesystem::path& again) {
  for (const std::string& name : FileNames(first)) {
    if (name.ends_with(".ini")) continue;
    const std::string a = ReadBytes(first / name), b = ReadBytes(again / name);
    const bool record = name.ends_with(".record.json");
    EXPECT_EQ(record ? Comparable(a) : a, record ? Comparable(b) : b) << name;
  }
}

}  // namespace varnel::testing
