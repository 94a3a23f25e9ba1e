// Speed and memory of whole searches over datasets of real size, each beside its floor: what
// the system's own `cat` needs to move the same bytes, measured in the same run.
//
//   varnel_bench [benchmark options]
//
// Data is generated once into $VARNEL_BENCH_DATA (default: a directory under the system's
// temporary directory) and reused while its stamp matches; the 10x datasets of the memory
// benchmark are removed after use.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/datagen.h"
#ifdef VARNEL_BENCH_WINDOW
#include "bench/window.h"
#endif
#include "core/datasets/import.h"
#include "core/installed.h"
#include "core/map/figure.h"
#include "core/monthly.h"
#include "core/outputs/digest.h"
#include "core/search.h"
#include "core/textfile.h"
#include "versions/registry.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path DataRoot() {
  if (const char* dir = std::getenv("VARNEL_BENCH_DATA"); dir && *dir) return fs::absolute(dir);
  return fs::temp_directory_path() / "varnel-bench";
}

using varnel::bench::Generator;

fs::path DatasetDir(const Generator& generator, int scale) {
  return DataRoot() / (std::string(generator.name) + "-x" + std::to_string(scale));
}

// The dataset of that scale, generated where it is not there yet; with `inventoriesOnly`, in a
// directory of its own, its inventories alone where the generator can write them so.
fs::path Dataset(const Generator& generator, int scale, bool inventoriesOnly = false) {
  fs::path dir = DatasetDir(generator, scale);
  if (inventoriesOnly) dir += "-inventories";
  varnel::bench::EnsureDataset(dir, generator, scale, inventoriesOnly);
  return dir;
}

fs::path OutputDir(const std::string& name) {
  fs::path dir = DataRoot() / ("out-" + name);
  fs::create_directories(dir);
  return dir;
}

// Every timed run writes new files: replacing the last run's outputs would add the file
// system's truncation work, which depends on how much of them is still being written back.
void EmptyDir(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir))
    fs::remove_all(entry.path());
}

// Counts the stations written, and otherwise stays quiet.
class CountingLog : public varnel::ProgressLog {
 public:
  void AddLine(std::string_view line) override {
    if (line.rfind("Writing", 0) == 0) ++stations;
  }
  long stations = 0;
};

struct Box {
  const char* name;
  const char* maxLat;
  const char* minLat;
  const char* maxLon;
  const char* minLon;
};
constexpr Box kWorld = {"world", "90", "-90", "180", "-180"};
// Around the centre of the generator's last country: a few stations, all near the files' ends.
constexpr Box kSmall = {"small", "-32", "-35", "152.5", "149.5"};

fs::path ProgramDirectory() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// The AR6 regions beside this program, as varnel-cli finds them beside itself.
std::string RegionsPath() {
  return (varnel::InstalledData(ProgramDirectory(), "regions") / varnel::kReferenceRegionsFile)
      .string();
}

// The land outlines beside this program, as varnel-cli finds them beside itself.
varnel::MapLayerFiles MapLayers() {
  return varnel::MapLayerFiles::Installed(ProgramDirectory().string());
}

// The version whose passes the generator writes the files of.
const varnel::Version& VersionOf(const Generator& generator) {
  const varnel::RegisteredVersion* registered = varnel::FindVersion(generator.version);
  if (!registered) throw std::runtime_error("no version " + std::string(generator.version));
  return registered->version;
}

// Runs a search of the generated passes with its outputs in `outDir`, and with `map` its map as
// varnel-cli --map draws it; returns the stations written.
long RunSearch(const Generator& generator, const fs::path& dataDir, const fs::path& outDir,
               varnel::SearchMode mode, const varnel::RequestTexts& texts, bool tables = false,
               const std::string& map = {}, bool netcdf = false) {
  const varnel::Version& row = VersionOf(generator);
  varnel::SearchEnvironment env{.directory = [d = dataDir.string()] { return d; },
                                .datasetStrings = generator.datasetStrings,
                                .locale = {},
                                .elements = generator.elements,
                                .tables = tables,
                                .netcdf = netcdf,
                                .outputDirectory = outDir.string(),
                                .referenceRegions = RegionsPath(),
                                .versionCommand = std::string(generator.version),
                                .mapFile = map,
                                .mapLayers = map.empty() ? varnel::MapLayerFiles{} : MapLayers()};
  // The passes of a directory of their own read the generated one.
  if (!generator.elements.empty()) {
    env.directories.assign(row.SettingNames(varnel::SettingsLine::Kind::Directory).size(),
                           dataDir.string());
  }
  const varnel::SearchRequest request = varnel::ReadRequest(row, mode, texts, env.locale);
  if (auto refusal = varnel::Validate(row, request)) throw std::runtime_error(*refusal);
  CountingLog log;
  if (auto noLand = varnel::RunSearch(row, request, env, log).mapWithoutLand) {
    throw std::runtime_error(*noLand);
  }
  return log.stations;
}

long RunBox(const Generator& generator, const fs::path& dataDir, const fs::path& outDir,
            const Box& box, bool tables = false, const std::string& map = {}, bool netcdf = false) {
  varnel::RequestTexts texts;
  texts.name = box.name;
  texts.maxLat = box.maxLat;
  texts.minLat = box.minLat;
  texts.maxLon = box.maxLon;
  texts.minLon = box.minLon;
  return RunSearch(generator, dataDir, outDir, varnel::SearchMode::Box, texts, tables, map, netcdf);
}

// `p` as one word of a shell command.
std::string ShellQuoted(const fs::path& p) {
  std::string out = "'";
  for (char c : p.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

double TimedShell(const std::string& command) {
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// `cat` of the files in their order; of more than a command line holds, through xargs over the
// list `list`.
std::string CatCommand(const std::vector<fs::path>& files, const fs::path& list = {}) {
  if (files.size() > 1000) {
    std::ofstream out(list);
    for (const fs::path& f : files)
      out << f.string() << "\n";
    return "xargs -d '\\n' -a " + ShellQuoted(list) + " cat";
  }
  std::string command = "cat";
  for (const fs::path& f : files) {
    command += ' ';
    command += ShellQuoted(f);
  }
  return command;
}

std::uintmax_t TotalSize(const std::vector<fs::path>& files) {
  std::uintmax_t total = 0;
  for (const fs::path& f : files)
    total += fs::file_size(f);
  return total;
}

// One search timed beside its floor: for a world box copying every byte through a pipe into a
// file, for a small box reading every byte. Where each station has a file of its own, the world
// box's floor is `cat` of every station's file in ID order into one file.
void SearchBesideFloor(benchmark::State& state, const Generator& generator, const Box& box,
                       double target, int scale = 1) {
  const fs::path data = Dataset(generator, scale);
  const fs::path out =
      OutputDir(std::string(generator.name) + "-" + box.name + "-x" + std::to_string(scale));
  const std::vector<fs::path> inputs = varnel::bench::InputFiles(data, generator);
  const fs::path list = out.parent_path() / (std::string(generator.name) + "-files.txt");
  const bool world = &box == &kWorld;
  std::string floor;
  if (varnel::bench::FilesPerStation(generator)) {
    // Its files after the inventory, which comes first.
    floor = CatCommand({inputs.begin() + 1, inputs.end()}, list) + " > " +
            ShellQuoted(out / "floor.out");
  } else {
    floor = CatCommand(inputs, list) +
            (world ? " | cat > " + ShellQuoted(out / "floor.out") : " > /dev/null");
  }

  TimedShell(CatCommand(inputs, list) + " > /dev/null");  // warm the page cache for both
  double searchSeconds = 0, floorSeconds = 0;
  long stations = 0;
  for (auto _ : state) {
    EmptyDir(out);
    floorSeconds += TimedShell(floor);
    EmptyDir(out);
    auto start = Clock::now();
    stations = RunBox(generator, data, out, box);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    searchSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  EmptyDir(out);
  fs::remove(list);
  const double n = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(TotalSize(inputs)) * state.iterations());
  state.counters["input_MB"] = static_cast<double>(TotalSize(inputs)) / 1e6;
  state.counters["stations"] = static_cast<double>(stations);
  state.counters["search_s"] = searchSeconds / n;
  state.counters["floor_s"] = floorSeconds / n;
  state.counters["ratio"] = searchSeconds / floorSeconds;
  state.counters["target"] = target;
}

// A search by the first country of the files: its stations come first, and every file is still
// read to its end to check its order. Beside the floor of reading every byte.
void FirstCountry(benchmark::State& state, const Generator& generator) {
  const fs::path data = Dataset(generator, 1);
  const fs::path out = OutputDir(std::string(generator.name) + "-country");
  const std::vector<fs::path> inputs = varnel::bench::InputFiles(data, generator);
  varnel::RequestTexts texts;
  texts.name = "first";
  texts.countryCode = std::string(generator.firstCountry);
  TimedShell(CatCommand(inputs) + " > /dev/null");  // warm the page cache
  double searchSeconds = 0, floorSeconds = 0;
  long stations = 0;
  for (auto _ : state) {
    floorSeconds += TimedShell(CatCommand(inputs) + " > /dev/null");
    EmptyDir(out);
    auto start = Clock::now();
    stations = RunSearch(generator, data, out, varnel::SearchMode::Country, texts);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    searchSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["stations"] = static_cast<double>(stations);
  state.counters["search_s"] = searchSeconds / n;
  state.counters["floor_s"] = floorSeconds / n;
  state.counters["ratio"] = searchSeconds / floorSeconds;
}

// The world box with its CSV tables beside the same search without them, in the same run.
void WorldBoxWithTables(benchmark::State& state, const Generator& generator) {
  const fs::path data = Dataset(generator, 1);
  const fs::path out = OutputDir(std::string(generator.name) + "-tables");
  double with = 0, without = 0;
  for (auto _ : state) {
    EmptyDir(out);
    auto start = Clock::now();
    RunBox(generator, data, out, kWorld);
    without += std::chrono::duration<double>(Clock::now() - start).count();
    EmptyDir(out);
    start = Clock::now();
    RunBox(generator, data, out, kWorld, true);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    with += seconds;
    state.SetIterationTime(seconds);
  }
  std::uintmax_t tableBytes = 0;
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".csv") tableBytes += entry.file_size();
  EmptyDir(out);
  const double n = static_cast<double>(state.iterations());
  state.counters["with_s"] = with / n;
  state.counters["without_s"] = without / n;
  state.counters["ratio"] = with / without;
  state.counters["tables_MB"] = static_cast<double>(tableBytes) / 1e6;
  state.counters["target"] = 2.5;
}

// Bytes of every file in `dir`.
std::uintmax_t DirBytes(const fs::path& dir) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

// The world box with its tables beside `dd` writing as many bytes into the same folder, the
// page cache synced before each side: into an empty folder, and over the set of the run before
// (as users re-run searches, when the file system frees the files replaced). Then the same search
// with --netcdf instead, and with neither.
void TablesBesideDd(benchmark::State& state, const Generator& generator) {
  const fs::path data = Dataset(generator, 1);
  const fs::path out = OutputDir(std::string(generator.name) + "-dd");
  TimedShell(CatCommand(varnel::bench::InputFiles(data, generator)) + " > /dev/null");
  EmptyDir(out);
  RunBox(generator, data, out, kWorld, true);
  const std::uintmax_t bytes = DirBytes(out);
  const std::string dd = "dd if=/dev/zero of=" + ShellQuoted(out / "dd.out") +
                         " bs=1M count=" + std::to_string(bytes >> 20) + " status=none";
  std::vector<double> floor, floorReplacing, fresh, replaced, netcdf, plain;
  const auto timed = [](auto run) {
    TimedShell("sync");
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  // Each side starts where the other's set was just removed, as the kernel's cost of finding
  // pages for a file depends on what was freed before it: dd over the search's set, the search
  // over dd's file. Replacing: each over its own file of the run before.
  for (auto _ : state) {
    EmptyDir(out);
    floor.push_back(timed([&] { TimedShell(dd); }));
    floorReplacing.push_back(timed([&] { TimedShell(dd); }));
    EmptyDir(out);
    fresh.push_back(timed([&] { RunBox(generator, data, out, kWorld, true); }));
    replaced.push_back(timed([&] { RunBox(generator, data, out, kWorld, true); }));
    state.SetIterationTime(fresh.back());
  }
  // The same search with --netcdf instead, and with neither, each over nothing.
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EmptyDir(out);
    netcdf.push_back(timed([&] { RunBox(generator, data, out, kWorld, false, {}, true); }));
    EmptyDir(out);
    plain.push_back(timed([&] { RunBox(generator, data, out, kWorld); }));
  }
  EmptyDir(out);
  const auto median = [](std::vector<double> v) {
    std::ranges::sort(v);
    return v[v.size() / 2];
  };
  state.counters["set_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["dd_s"] = median(floor);
  state.counters["dd_replacing_s"] = median(floorReplacing);
  state.counters["csv_s"] = median(fresh);
  state.counters["csv_replacing_s"] = median(replaced);
  state.counters["netcdf_s"] = median(netcdf);
  state.counters["plain_s"] = median(plain);
  state.counters["ratio"] = median(fresh) / median(floor);
  state.counters["replacing_ratio"] = median(replaced) / median(floorReplacing);
  state.counters["netcdf_over_csv"] = median(netcdf) / median(fresh);
  state.counters["cores"] = static_cast<double>(varnel::CoresAvailable());
  state.counters["target"] = 2.0;
}

// Instructions of the table work a table row: the world box with --csv less the same search
// without, counted by callgrind over varnel-cli, over the rows of every table (and of the data
// tables alone), with the parts of it the functions that do them count. Repeatable on any
// machine; the digests' share (SHA-256 as the CPU callgrind emulates computes it) apart.
void TableInstructions(benchmark::State& state, const Generator& generator) {
  const fs::path data = Dataset(generator, 1);
  const std::string version(generator.name);
  const fs::path out = OutputDir(version + "-callgrind");
  const fs::path cli =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "cli" / "varnel-cli";
  std::string strings;
  const std::vector<std::string_view> names =
      VersionOf(generator).SettingNames(varnel::SettingsLine::Kind::DatasetString);
  // An edition the generator gives no string of takes its unadjusted one's (GHCN4's qcf).
  for (std::size_t i = 0; i < std::min(names.size(), generator.datasetStrings.size()); ++i)
    strings += " --" + std::string(names[i]) + " " + generator.datasetStrings[i];
  // Instructions in all, and in the digests, of one run.
  const auto count = [&](const char* extra) {
    EmptyDir(out);
    const fs::path profile = out.parent_path() / (version + "-callgrind.out");
    TimedShell("valgrind --tool=callgrind --callgrind-out-file=" + ShellQuoted(profile) + " " +
               ShellQuoted(cli) + " " + version +
               " box --name world --max-lat 90 --min-lat -90 --max-lon 180 --min-lon -180 --dir " +
               ShellQuoted(data) + strings + " --output-dir " + ShellQuoted(out) + " --quiet " +
               extra + " > /dev/null 2>&1");
    const fs::path report = out.parent_path() / (version + "-callgrind.txt");
    TimedShell("callgrind_annotate --inclusive=yes --threshold=100 " + ShellQuoted(profile) +
               " > " + ShellQuoted(report));
    // The parts, by the functions that do them (inclusive), the largest line of each.
    const std::pair<const char*, const char*> parts[] = {
        {"total", "PROGRAM TOTALS"},
        {"digests", "varnel::StreamDigest::RunPending()"},
        {"formatting", "varnel::TableWork::Shared::Run()"},
        {"pairing", "varnel::Pairing::Add("},
        {"availability", "varnel::AvailabilityCount::Add("},
        {"availability", "varnel::AvailabilityCount::Take("},
        {"handing_over", "varnel::TableWork::Table::Put("}};
    std::map<std::string, double> counted;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
      const auto number = [&line] {
        std::string digits;
        for (char c : line.substr(0, line.find(' ', line.find_first_not_of(' '))))
          if (c >= '0' && c <= '9') digits += c;
        return digits.empty() ? 0.0 : std::stod(digits);
      };
      for (const auto& [name, function] : parts) {
        if (line.find(function) != std::string::npos) {
          // The availability's two functions add up; each other part is one function.
          counted[name] = std::string_view(name) == "availability"
                              ? counted[name] + number()
                              : std::max(counted[name], number());
        }
      }
    }
    fs::remove(profile);
    fs::remove(report);
    return counted;
  };
  double perRow = 0, perDataRow = 0, rows = 0, dataRows = 0;
  std::map<std::string, double> csv;
  for (auto _ : state) {
    std::map<std::string, double> plain = count("");
    csv = count("--csv");
    rows = dataRows = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".csv") || name.ends_with(".stations.csv")) continue;
      std::ifstream table(entry.path());
      const double lines =
          static_cast<double>(std::count(std::istreambuf_iterator<char>(table), {}, '\n')) - 1;
      rows += lines;
      if (!name.ends_with(".paired.csv")) dataRows += lines;
    }
    const double work = (csv["total"] - csv["digests"]) - (plain["total"] - plain["digests"]);
    perRow = work / rows;
    perDataRow = work / dataRows;
    csv["digests"] -= plain["digests"];
    state.SetIterationTime(1);
  }
  EmptyDir(out);
  state.counters["rows"] = rows;
  state.counters["data_rows"] = dataRows;
  state.counters["instructions_per_row"] = perRow;
  state.counters["instructions_per_data_row"] = perDataRow;
  for (const char* part : {"formatting", "pairing", "availability", "handing_over", "digests"})
    state.counters[std::string(part) + "_per_row"] = csv[part] / rows;
  state.counters["target"] = 80;
}

// The world box with varnel-cli --map's figure beside the same search without it, in the same
// run: the figure draws every station of the first pass's inventory.
void WorldBoxWithMap(benchmark::State& state, const Generator& generator) {
  const fs::path data = Dataset(generator, 1);
  const fs::path out = OutputDir(std::string(generator.name) + "-map");
  RunBox(generator, data, out, kWorld);  // the page cache warmed for both
  // The best of each: on a machine shared with other work, the slowest runs measure the others.
  double with = 1e9, without = 1e9;
  bool mapFirst = false;
  for (auto _ : state) {
    double seconds = 0;
    for (const bool map : {mapFirst, !mapFirst}) {
      EmptyDir(out);
      const auto start = Clock::now();
      RunBox(generator, data, out, kWorld, false, map ? (out / "world.svg").string() : "");
      const double run = std::chrono::duration<double>(Clock::now() - start).count();
      (map ? with : without) = std::min(map ? with : without, run);
      if (map) seconds = run;
    }
    mapFirst = !mapFirst;
    state.SetIterationTime(seconds);
  }
  EmptyDir(out);
  RunBox(generator, data, out, kWorld, false, (out / "world.svg").string());
  const double mapBytes = static_cast<double>(fs::file_size(out / "world.svg"));
  EmptyDir(out);
  state.counters["with_s"] = with;
  state.counters["without_s"] = without;
  state.counters["ratio"] = with / without;
  state.counters["map_MB"] = mapBytes / 1e6;
  state.counters["target"] = 1.1;
}

// The count the map shows under a box being dragged: at every move of the pointer, the box's
// bounds and the search's own test over every station of a real-size inventory (GHCN4's, or
// GMP4's 120,000 at scale 10).
void MapBoxCount(benchmark::State& state, const Generator& generator, int scale) {
  const fs::path data = Dataset(generator, scale, true);
  const varnel::Version& version = VersionOf(generator);
  const std::vector<varnel::MapStation> stations = varnel::ReadMapStations(
      version, varnel::bench::GeneratedPasses(generator, varnel::SearchMode::Country).front(),
      data.string());
  // The pointer's path: from a corner in Europe across Asia and the Pacific, past 180.
  long moves = 0;
  std::size_t counted = 0;
  for (auto _ : state) {
    const double t = static_cast<double>(moves++ % 400) / 400;
    const varnel::MapBox box = varnel::BoxBetween(version, {-10, 70}, {-5 + 230 * t, 65 - 120 * t});
    counted = varnel::CountInBox(stations, box);
    benchmark::DoNotOptimize(counted);
  }
  state.counters["stations"] = static_cast<double>(stations.size());
  state.counters["target_us"] = 1000;
}

// The count under a polygon drawn on the map, as the map makes it once the polygon is closed:
// its test of each station of a real-size inventory (GMP4's 120,000 at scale 10) against a
// polygon of 12 corners across Europe, moved a degree at each step (goal: under 5 ms).
void MapPolygonCount(benchmark::State& state, const Generator& generator, int scale) {
  const fs::path data = Dataset(generator, scale, true);
  const std::vector<varnel::MapStation> stations = varnel::ReadMapStations(
      VersionOf(generator),
      varnel::bench::GeneratedPasses(generator, varnel::SearchMode::Country).front(),
      data.string());
  long moves = 0;
  std::size_t counted = 0;
  for (auto _ : state) {
    const double shift = static_cast<double>(moves++ % 40);
    varnel::Ring ring;
    for (int k = 0; k < 12; ++k) {
      const double angle = k * 3.14159265358979 / 6;
      const double reach = k % 2 == 0 ? 20 : 12;
      ring.push_back({10 + shift + reach * std::cos(angle), 48 + 0.6 * reach * std::sin(angle)});
    }
    const varnel::PolygonSet area(varnel::WithinOneTurn(ring));
    varnel::MapChoice choice;
    choice.area = &area;
    choice.elevations = varnel::ElevationRange{0, 1500};
    const std::vector<std::uint8_t> chosen = varnel::Choose(stations, choice);
    counted = static_cast<std::size_t>(std::ranges::count(chosen, 1));
    benchmark::DoNotOptimize(counted);
  }
  state.counters["stations"] = static_cast<double>(stations.size());
  state.counters["chosen"] = static_cast<double>(counted);
  state.counters["target_us"] = 5000;
}

// A file listing every `step`-th station of the dataset's first inventory, up to `count`, by
// the IDs the tables write.
fs::path StationList(const Generator& generator, const fs::path& data, const fs::path& out,
                     std::size_t count) {
  const varnel::Version& version = VersionOf(generator);
  const varnel::Pass first =
      varnel::bench::GeneratedPasses(generator, varnel::SearchMode::List).front();
  std::vector<std::string> ids;
  varnel::TextReader inventory((data / first.inventory).string());
  static const varnel::StationFilter kAll = [](const varnel::Station&) { return false; };
  varnel::StationLine line;
  while (!inventory.Eof()) {
    varnel::Station station;
    first.readStation(inventory.ReadLine(), kAll, station, line);
    ids.push_back(varnel::FullStationId(station, version.key));
  }
  const std::size_t step = std::max<std::size_t>(1, ids.size() / count);
  const fs::path list = out.parent_path() / (std::string(generator.name) + "-list.txt");
  std::ofstream file(list);
  for (std::size_t i = 0, written = 0; i < ids.size() && written < count; i += step, ++written)
    file << ids[i] << "\n";
  return list;
}

// The ways of choosing stations beside the plain world box of the same version, each timed in
// the same run: a list of 500 IDs, 500 km and the 50 nearest around a point, a box across the
// 180th meridian, and the world box with a minimum record length.
void Selections(benchmark::State& state, const Generator& generator) {
  const fs::path data = Dataset(generator, 1);
  const fs::path out = OutputDir(std::string(generator.name) + "-selections");
  const fs::path list = StationList(generator, data, out, 500);
  const auto texts = [](auto fill) {
    varnel::RequestTexts t;
    t.name = "chosen";
    fill(t);
    return t;
  };
  const struct {
    const char* name;
    varnel::SearchMode mode;
    varnel::RequestTexts texts;
  } kinds[] = {
      {"list500", varnel::SearchMode::List,
       texts([&](varnel::RequestTexts& t) { t.listFile = list.string(); })},
      {"near500km", varnel::SearchMode::Near, texts([](varnel::RequestTexts& t) {
         t.latitude = "-33.5";
         t.longitude = "151";
         t.radiusKm = "500";
       })},
      {"nearest50", varnel::SearchMode::Near, texts([](varnel::RequestTexts& t) {
         t.latitude = "-33.5";
         t.longitude = "151";
         t.nearest = "50";
       })},
      {"across180", varnel::SearchMode::Box, texts([](varnel::RequestTexts& t) {
         t.maxLat = "90";
         t.minLat = "-90";
         t.maxLon = "-100";
         t.minLon = "100";
         t.across180 = true;
       })},
      {"years30", varnel::SearchMode::Box, texts([](varnel::RequestTexts& t) {
         t.maxLat = "90";
         t.minLat = "-90";
         t.maxLon = "180";
         t.minLon = "-180";
         t.minYears = "30";
         t.fromYear = "1951";
         t.toYear = "2020";
       })},
  };
  std::vector<double> seconds(std::size(kinds));
  std::vector<long> stations(std::size(kinds));
  double world = 0;
  for (auto _ : state) {
    EmptyDir(out);
    auto start = Clock::now();
    RunBox(generator, data, out, kWorld);
    const double worldSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    world += worldSeconds;
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
      EmptyDir(out);
      start = Clock::now();
      stations[k] = RunSearch(generator, data, out, kinds[k].mode, kinds[k].texts);
      seconds[k] += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetIterationTime(worldSeconds);
  }
  EmptyDir(out);
  fs::remove(list);
  const double n = static_cast<double>(state.iterations());
  state.counters["world_s"] = world / n;
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    state.counters[std::string(kinds[k].name) + "_ratio"] = seconds[k] / world;
    state.counters[std::string(kinds[k].name) + "_stations"] = static_cast<double>(stations[k]);
  }
  state.counters["target"] = 1.5;
}

// The search by region beside the world box of the same version, in the same run (goal: within
// 1.2): the 58 AR6 regions of the installed file taken together, which hold nearly every station
// (but those in the slivers the file leaves between some neighbours) and so write nearly what the
// world box writes, each station tested against them; the AR6 region ENA; a
// polygon of the whole world drawn with 200,000 vertices, whose cost beyond the world box's is
// mostly the reading of its 3.7 MB of GeoJSON; a saw of 20,000 teeth from 80 S to 80 N, each
// edge reaching nearly every latitude, whose index must not grow as the square of its edges;
// and 50,000 small squares over the globe, of which a station must not be tested against all.
void Regions(benchmark::State& state, const Generator& generator) {
  const fs::path data = Dataset(generator, 1);
  const std::string name(generator.name);
  const fs::path out = OutputDir(name + "-regions");
  const fs::path polygon = out.parent_path() / (name + "-world.geojson");
  const fs::path saw = out.parent_path() / (name + "-saw.geojson");
  const fs::path squares = out.parent_path() / (name + "-squares.geojson");
  {
    std::ofstream file(saw);
    file.precision(10);
    file << R"({"type": "Polygon", "coordinates": [[)";
    constexpr int kTeeth = 20000;
    for (int i = 0; i < kTeeth; ++i)
      file << (i == 0 ? "" : ",") << "[" << -179 + 358.0 * i / kTeeth << ","
           << (i % 2 == 0 ? -80 : 80) << "]";
    file << ",[179,-85],[0,-85],[-179,-85],[-179,-80]]]}";
  }
  {
    std::ofstream file(squares);
    file << R"({"type": "MultiPolygon", "coordinates": [)";
    constexpr int kAcross = 250, kDown = 200;
    for (int i = 0; i < kAcross; ++i) {
      for (int j = 0; j < kDown; ++j) {
        const double w = -180 + 360.0 * i / kAcross, s = -90 + 180.0 * j / kDown;
        file << (i + j == 0 ? "" : ",") << "[[[" << w << "," << s << "],[" << w + 0.5 << "," << s
             << "],[" << w + 0.5 << "," << s + 0.5 << "],[" << w << "," << s + 0.5 << "],[" << w
             << "," << s << "]]]";
      }
    }
    file << "]}";
  }
  {
    // Round the world along its edges, 50,000 vertices a side, each a hair inside the edge.
    std::ofstream file(polygon);
    file << R"({"type": "Polygon", "coordinates": [[)";
    constexpr int kSide = 50000;
    const auto at = [&file](double lon, double lat, bool first) {
      file << (first ? "" : ",") << "[" << lon << "," << lat << "]";
    };
    file.precision(10);
    for (int i = 0; i < kSide; ++i)
      at(-180 + 360.0 * i / kSide, -90 + (i % 2) * 1e-7, i == 0);
    for (int i = 0; i < kSide; ++i)
      at(180 - (i % 2) * 1e-7, -90 + 180.0 * i / kSide, false);
    for (int i = 0; i < kSide; ++i)
      at(180 - 360.0 * i / kSide, 90 - (i % 2) * 1e-7, false);
    for (int i = 0; i < kSide; ++i)
      at(-180 + (i % 2) * 1e-7, 90 - 180.0 * i / kSide, false);
    at(-180, -90, false);
    file << "]]}";
  }
  const auto region = [](auto fill) {
    varnel::RequestTexts t;
    t.name = "region";
    fill(t);
    return t;
  };
  const struct {
    const char* name;
    varnel::RequestTexts texts;
  } kinds[] = {
      {"ar6all", region([&](varnel::RequestTexts& t) { t.polygonFile = RegionsPath(); })},
      {"ENA", region([](varnel::RequestTexts& t) { t.ar6 = "ENA"; })},
      {"world200k", region([&](varnel::RequestTexts& t) { t.polygonFile = polygon.string(); })},
      {"saw20k", region([&](varnel::RequestTexts& t) { t.polygonFile = saw.string(); })},
      {"squares50k", region([&](varnel::RequestTexts& t) { t.polygonFile = squares.string(); })},
  };
  std::vector<double> seconds(std::size(kinds));
  std::vector<long> stations(std::size(kinds));
  double world = 0;
  long worldStations = 0;
  for (auto _ : state) {
    EmptyDir(out);
    auto start = Clock::now();
    worldStations = RunBox(generator, data, out, kWorld);
    const double worldSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    world += worldSeconds;
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
      EmptyDir(out);
      start = Clock::now();
      stations[k] = RunSearch(generator, data, out, varnel::SearchMode::Region, kinds[k].texts);
      seconds[k] += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetIterationTime(worldSeconds);
  }
  EmptyDir(out);
  for (const fs::path& file : {polygon, saw, squares})
    fs::remove(file);
  const double n = static_cast<double>(state.iterations());
  state.counters["world_s"] = world / n;
  state.counters["world_stations"] = static_cast<double>(worldStations);
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    state.counters[std::string(kinds[k].name) + "_ratio"] = seconds[k] / world;
    state.counters[std::string(kinds[k].name) + "_stations"] = static_cast<double>(stations[k]);
  }
  state.counters["target"] = 1.2;
}

// Where each station has a file of its own: searches that read the inventory and the files of
// the stations they select, nothing else, each beside `cat` of exactly those files into one file
// in the same run: the first country, one station, a 1-degree box, a list of 50 and the
// stations within 50 km of a point.
void SelectedBesideFloor(benchmark::State& state, const Generator& generator, int scale) {
  const fs::path data = Dataset(generator, scale);
  const std::string name(generator.name);
  const fs::path out = OutputDir(name + "-selected-x" + std::to_string(scale));
  const varnel::Pass pass =
      varnel::bench::GeneratedPasses(generator, varnel::SearchMode::Country).front();
  const fs::path list = StationList(generator, data, out, 50);
  std::string firstListed;
  std::getline(std::ifstream(list), firstListed);
  varnel::RequestTexts texts;
  texts.name = "selected";
  struct Kind {
    const char* name;
    varnel::SearchMode mode;
    varnel::RequestTexts texts;
    std::vector<fs::path> files = {};  // those the search reads
    double search = 0, floor = 0;
    long stations = 0;
  };
  std::vector<Kind> kinds = {
      {"country", varnel::SearchMode::Country, texts},
      {"station", varnel::SearchMode::Station, texts},
      {"box1deg", varnel::SearchMode::Box, texts},
      {"list50", varnel::SearchMode::List, texts},
      {"near50km", varnel::SearchMode::Near, texts},
  };
  kinds[0].texts.countryCode = std::string(generator.firstCountry);
  kinds[1].texts.stationCode = firstListed;
  kinds[2].texts.maxLat = "-33";
  kinds[2].texts.minLat = "-34";
  kinds[2].texts.maxLon = "151.5";
  kinds[2].texts.minLon = "150.5";
  kinds[3].texts.listFile = list.string();
  kinds[4].texts.latitude = "-33.5";
  kinds[4].texts.longitude = "151";
  kinds[4].texts.radiusKm = "50";
  // What each reads: the inventory, and the files of the stations its inventory output names.
  for (Kind& kind : kinds) {
    EmptyDir(out);
    RunSearch(generator, data, out, kind.mode, kind.texts);
    kind.files = {data / pass.inventory};
    bool header = true;
    std::ifstream written(out / ("selected" + pass.inventoryOutputSuffix));
    for (std::string line; std::getline(written, line);) {
      if (!header) kind.files.push_back(data / (line.substr(0, 11) + pass.files.front().input));
      header = header && line != " \r";
    }
  }
  for (auto _ : state) {
    double seconds = 0;
    for (Kind& kind : kinds) {
      EmptyDir(out);
      kind.floor += TimedShell(CatCommand(kind.files) + " > " + ShellQuoted(out / "floor.out"));
      EmptyDir(out);
      const auto start = Clock::now();
      kind.stations = RunSearch(generator, data, out, kind.mode, kind.texts);
      const double run = std::chrono::duration<double>(Clock::now() - start).count();
      kind.search += run;
      seconds += run;
    }
    state.SetIterationTime(seconds);
  }
  EmptyDir(out);
  fs::remove(list);
  for (const Kind& kind : kinds) {
    state.counters[std::string(kind.name) + "_ratio"] = kind.search / kind.floor;
    state.counters[std::string(kind.name) + "_stations"] = static_cast<double>(kind.stations);
  }
  state.counters["target"] = 2;
}

// Peak resident memory of a world-box search in a fresh process: this program started again in
// its child mode. The child reports the high-water mark of its own address space (VmHWM), which,
// unlike the ru_maxrss a parent collects, does not inherit the benchmark process's size across
// fork and exec.
long ChildPeakKiB(const Generator& generator, const fs::path& data, const fs::path& out,
                  const char* kind) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    const std::string name(generator.name);
    execl("/proc/self/exe", "varnel_bench", "--memory-child", name.c_str(), data.c_str(),
          out.c_str(), kind, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string reply;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    reply.append(buffer, n);
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("memory child failed");
  }
  return std::stol(reply);
}

// The high-water mark of this process's resident memory, KiB.
long OwnPeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  throw std::runtime_error("no VmHWM in /proc/self/status");
}

// `kind`: "plain", "tables" (with the CSV tables) or "years" (with a minimum record length,
// which holds a station's block of records).
void PeakMemory(benchmark::State& state, const Generator& generator, const char* kind) {
  const fs::path data1 = Dataset(generator, 1);
  const fs::path data10 = Dataset(generator, 10);
  const fs::path out1 = OutputDir(std::string(generator.name) + "-memory-x1");
  const fs::path out10 = OutputDir(std::string(generator.name) + "-memory-x10");
  long kib1 = 0, kib10 = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    kib1 = ChildPeakKiB(generator, data1, out1, kind);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    kib10 = ChildPeakKiB(generator, data10, out10, kind);
  }
  state.counters["input_MB_1x"] =
      static_cast<double>(TotalSize(varnel::bench::InputFiles(data1, generator))) / 1e6;
  state.counters["input_MB_10x"] =
      static_cast<double>(TotalSize(varnel::bench::InputFiles(data10, generator))) / 1e6;
  state.counters["peak_MiB_1x"] = static_cast<double>(kib1) / 1024;
  state.counters["peak_MiB_10x"] = static_cast<double>(kib10) / 1024;
  state.counters["growth"] = static_cast<double>(kib10) / static_cast<double>(kib1);
  // The 10x data and every output are large; keep only the 1x data for the next run.
  fs::remove_all(out1);
  fs::remove_all(out10);
  fs::remove_all(data10);
}

// A download as NOAA serves it, made once from the generated files: a gzip-compressed tar of
// `members` (paths in the archive) read from `files`.
fs::path Download(const fs::path& archive, const std::vector<fs::path>& files,
                  const std::vector<std::string>& members) {
  const fs::path done = archive.string() + ".complete";
  if (fs::exists(done)) return archive;
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, archive.c_str()) != ARCHIVE_OK)
    throw std::runtime_error("cannot write " + archive.string());
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < files.size(); ++i) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, members[i].c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(fs::file_size(files[i])));
    archive_write_header(a, e);
    std::ifstream in(files[i], std::ios::binary);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
      archive_write_data(a, block.data(), static_cast<std::size_t>(in.gcount()));
    archive_entry_free(e);
  }
  if (archive_write_close(a) != ARCHIVE_OK)
    throw std::runtime_error("cannot write " + archive.string());
  archive_write_free(a);
  std::ofstream{done};
  return archive;
}

double Median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Importing a download beside `tar -xzf` of it into the same file system, the import's checks
// included, in turns (which one goes first alternating), every file system's write-back done
// before each; medians of the rounds. GHCN4's unadjusted archive as NOAA publishes it (its
// folder, its two files), or GMP4's of every station's own file at its top.
void ImportBesideTar(benchmark::State& state, const Generator& generator, int scale) {
  const fs::path data = Dataset(generator, scale);
  std::vector<fs::path> files;
  std::vector<std::string> members;
  if (varnel::bench::FilesPerStation(generator)) {
    for (const fs::path& f : varnel::bench::InputFiles(data, generator)) {
      if (f.extension() != ".csv") continue;
      files.push_back(f);
      members.push_back(f.filename().string());
    }
  } else {
    const std::string stem = generator.datasetStrings.front();
    for (const char* kind : {".qcu.inv", ".qcu.dat"}) {
      files.push_back(data / (stem + kind));
      members.push_back("ghcnm.v4.0.1.20261201/" + stem + kind);
    }
  }
  const fs::path archive = Download(
      DataRoot() / (std::string(generator.name) + "-x" + std::to_string(scale) + ".tar.gz"), files,
      members);
  const fs::path out = OutputDir(std::string(generator.name) + "-import-x" + std::to_string(scale));
  TimedShell("cat " + ShellQuoted(archive) + " > /dev/null");  // the download in the page cache
  std::vector<double> imports, tars;
  bool tarFirst = true;
  for (auto _ : state) {
    for (const bool tar : {tarFirst, !tarFirst}) {
      EmptyDir(out);
      TimedShell("sync");
      if (tar) {
        tars.push_back(TimedShell("tar -xzf " + ShellQuoted(archive) + " -C " + ShellQuoted(out)));
        continue;
      }
      CountingLog log;
      const auto start = Clock::now();
      varnel::ImportDownloads(varnel::ImportTargets(),
                              {.files = {archive.string()}, .settingsDirectory = out.string()},
                              log);
      imports.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    tarFirst = !tarFirst;
    state.SetIterationTime(imports.back());
  }
  EmptyDir(out);
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(archive)) / 1e6;
  state.counters["files_MB"] = static_cast<double>(TotalSize(files)) / 1e6;
  state.counters["members"] = static_cast<double>(files.size());
  state.counters["import_s"] = Median(imports);
  state.counters["tar_s"] = Median(tars);
  state.counters["ratio"] = Median(imports) / Median(tars);
  state.counters["target"] = 1.5;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--memory-child") == 0) {
    try {
      const Generator& generator = varnel::bench::GeneratorFor(argv[2]);
      const std::string_view kind = argv[5];
      if (kind == "years") {
        varnel::RequestTexts t;
        t.name = kWorld.name;
        t.maxLat = kWorld.maxLat;
        t.minLat = kWorld.minLat;
        t.maxLon = kWorld.maxLon;
        t.minLon = kWorld.minLon;
        t.minYears = "30";
        RunSearch(generator, argv[3], argv[4], varnel::SearchMode::Box, t);
      } else {
        RunBox(generator, argv[3], argv[4], kWorld, kind == "tables");
      }
      std::cout << OwnPeakKiB() << "\n";
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "varnel_bench: " << e.what() << "\n";
      return 1;
    }
  }
  const auto add = [](const std::string& name, int iterations, auto run) {
    return benchmark::RegisterBenchmark(("BM_" + name).c_str(), run)
        ->UseManualTime()
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
  };
  // Per generated dataset, in registry order: GHCN2WorldBox, GHCN2SmallBox, ..., then the
  // memory of each. The small searches over files of each station's own are timed beside their
  // own floors, at a tenth of the real size and at the real size (x10).
  for (const Generator& g : varnel::bench::Generators()) {
    const std::string name(g.title);
    add(name + "WorldBox", 5,
        [&g](benchmark::State& state) { SearchBesideFloor(state, g, kWorld, 1.5); });
    if (varnel::bench::FilesPerStation(g)) {
      add(name + "WorldBoxReal", 3,
          [&g](benchmark::State& state) { SearchBesideFloor(state, g, kWorld, 1.5, 10); });
      add(name + "Selected", 3,
          [&g](benchmark::State& state) { SelectedBesideFloor(state, g, 1); });
      add(name + "SelectedReal", 3,
          [&g](benchmark::State& state) { SelectedBesideFloor(state, g, 10); });
    } else {
      add(name + "SmallBox", 5,
          [&g](benchmark::State& state) { SearchBesideFloor(state, g, kSmall, 3.0); });
      add(name + "FirstCountry", 5, [&g](benchmark::State& state) { FirstCountry(state, g); });
    }
    add(name + "Selections", 3, [&g](benchmark::State& state) { Selections(state, g); });
    add(name + "Regions", 3, [&g](benchmark::State& state) { Regions(state, g); });
    add(name + "WorldBoxMap", 10, [&g](benchmark::State& state) { WorldBoxWithMap(state, g); });
    add(name + "WorldBoxTables", 3,
        [&g](benchmark::State& state) { WorldBoxWithTables(state, g); });
  }
  // NOAA's downloads imported: GHCN4's unadjusted archive at its real size, and GMP4's at a
  // tenth and at its real size (120,000 station files, about 6 GB).
  add("ImportGHCN4Qcu", 5, [](benchmark::State& state) {
    ImportBesideTar(state, varnel::bench::GeneratorFor("ghcn4"), 1);
  });
  add("ImportGMP4", 3, [](benchmark::State& state) {
    ImportBesideTar(state, varnel::bench::GeneratorFor("ghcn4p"), 1);
  });
  add("ImportGMP4Real", 3, [](benchmark::State& state) {
    ImportBesideTar(state, varnel::bench::GeneratorFor("ghcn4p"), 10);
  });
  benchmark::RegisterBenchmark(
      "BM_GHCN4TablesBesideDd",
      [](benchmark::State& state) { TablesBesideDd(state, varnel::bench::GeneratorFor("ghcn4")); })
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_GHCN4TableInstructions",
                               [](benchmark::State& state) {
                                 TableInstructions(state, varnel::bench::GeneratorFor("ghcn4"));
                               })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_MapBoxCount", [](benchmark::State& state) {
    MapBoxCount(state, varnel::bench::GeneratorFor("ghcn4"), 1);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_GMP4MapBoxCount", [](benchmark::State& state) {
    MapBoxCount(state, varnel::bench::GeneratorFor("ghcn4p"), 10);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_GMP4MapPolygonCount", [](benchmark::State& state) {
    MapPolygonCount(state, varnel::bench::GeneratorFor("ghcn4p"), 10);
  })->Unit(benchmark::kMicrosecond);
  for (const Generator& g : varnel::bench::Generators()) {
    for (const auto& [kind, suffix] : {std::pair{"plain", "PeakMemory"},
                                       {"tables", "PeakMemoryTables"},
                                       {"years", "PeakMemoryYears"}}) {
      add(std::string(g.title) + suffix, 1,
          [&g, kind](benchmark::State& state) { PeakMemory(state, g, kind); });
    }
  }
#ifdef VARNEL_BENCH_WINDOW
  const auto ghcn4 = [] { return Dataset(varnel::bench::GeneratorFor("ghcn4"), 1); };
  varnel::bench::RegisterWindowVsCli(ghcn4, OutputDir);
  varnel::bench::RegisterMap("", ghcn4, OutputDir);
  // GMP4's 120,000 stations: its inventory alone.
  varnel::bench::RegisterMap(
      "GMP4", [] { return Dataset(varnel::bench::GeneratorFor("ghcn4p"), 10, true); }, OutputDir,
      true);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::cerr << "varnel_bench: " << e.what() << "\n";
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
