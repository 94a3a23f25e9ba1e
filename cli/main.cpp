// varnel-cli: the searches of the desktop program, for scripts and batch work.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cleanup.h"
#include "core/datasets/import.h"
#include "core/datasets/status.h"
#include "core/failure.h"
#include "core/map/figure.h"
#include "core/outputs/setrecord.h"
#include "core/record.h"
#include "core/search.h"
#include "core/settingsfile.h"
#include "versions/registry.h"

namespace {

using varnel::RegisteredVersion;
using varnel::SearchMode;

constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kFailed = 2;
constexpr int kUsage = 64;
constexpr int kBrokenVersion = 70;

// Every line of a message on standard error begins with the program's name, so that it can be
// told from other programs' in a script's log.
void Tell(std::string_view message) {
  std::fflush(stdout);
  for (std::size_t start = 0; start <= message.size();) {
    std::size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    std::cerr << "varnel-cli: " << message.substr(start, end - start) << "\n";
    start = end + 1;
  }
}

using varnel::kModeWords;
using varnel::ModeWord;

// Options that take no value.
constexpr std::string_view kFlags[] = {"--elevation", "--across-180", "--trim",  "--quiet",
                                       "--full-ids",  "--csv",        "--netcdf"};

bool IsFlag(std::string_view name) {
  return std::ranges::find(kFlags, name) != std::end(kFlags);
}

// The option that gives a settings line: "--tavg" for a dataset string, "--prcp-dir" for a
// directory.
std::string SettingOption(const varnel::SettingsLine& line) {
  return "--" + std::string(line.name) +
         (line.kind == varnel::SettingsLine::Kind::Directory ? "-dir" : "");
}

// What a directory line names, in a sentence: "the GHCN4 precipitation directory".
std::string DirectoryWords(const varnel::Version& version, const varnel::SettingsLine& line) {
  std::string words(line.caption.substr(0, line.caption.find(':')));
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(words[0]));
  return "the " + std::string(version.name) + " " + words;
}

// The options a version's search mode takes, values and flags, in the order usage names them.
std::vector<std::string> OptionsOf(const RegisteredVersion& row, SearchMode mode) {
  std::vector<std::string> options = varnel::RequestOptions(row.version, mode);
  options.insert(options.end(), {"--dir", "--output-dir", "--elements", "--csv", "--netcdf",
                                 "--map", "--quiet", "--full-ids"});
  for (const varnel::SettingsLine& line : row.version.settings)
    options.push_back(SettingOption(line));
  return options;
}

// Options that take a value, in any version and mode.
bool IsValueOption(std::string_view name) {
  if (IsFlag(name)) return false;
  for (const RegisteredVersion& row : varnel::Registry()) {
    for (const ModeWord& m : kModeWords) {
      const std::vector<std::string> options = OptionsOf(row, m.mode);
      if (std::ranges::find(options, name) != options.end()) return true;
    }
  }
  return false;
}

// "a|b|c" of the registered versions for which `take` holds.
template <class Take>
std::string VersionNames(Take take) {
  std::string names;
  for (const RegisteredVersion& row : varnel::Registry()) {
    if (!take(row)) continue;
    if (!names.empty()) names += '|';
    names += row.command;
  }
  return names;
}

std::string Joined(const std::vector<std::string>& words, std::string_view between) {
  std::string text;
  for (const std::string& w : words) {
    if (!text.empty()) text += between;
    text += w;
  }
  return text;
}

std::string UsageText() {
  const std::string versions = VersionNames([](const RegisteredVersion&) { return true; });
  // A search by station takes a country code and a station code, or an identifier alone.
  const std::string byCode =
      VersionNames([](const RegisteredVersion& r) { return r.version.station.asksCountry; });
  const std::string byId =
      VersionNames([](const RegisteredVersion& r) { return !r.version.station.asksCountry; });
  std::string strings;
  std::string elements;
  for (const RegisteredVersion& row : varnel::Registry()) {
    elements += "                  " + std::string(row.command) + ": " +
                Joined(varnel::ElementKeys(row.version), ",") + "\n";
    const std::vector<std::string_view> names =
        row.version.SettingNames(varnel::SettingsLine::Kind::DatasetString);
    if (!names.empty()) {
      std::string options;
      for (std::string_view name : names) {
        options += options.empty() ? "  --" : ", --";
        options += name;
      }
      strings += options;
      strings += " STRING\n                  ";
      strings += row.version.name;
      strings += names.size() == 1 ? " dataset string" : " dataset strings";
      strings += " instead of the settings file's\n";
    }
    for (const varnel::SettingsLine& line : row.version.settings) {
      if (line.kind != varnel::SettingsLine::Kind::Directory) continue;
      strings += "  " + SettingOption(line) + " DIR\n                  " +
                 DirectoryWords(row.version, line) + " instead of the settings file's\n";
    }
  }
  std::string text = "usage:\n";
  const std::pair<const std::string*, const char*> lines[] = {
      {&versions, " country --name TEXT --code TEXT\n"},
      {&byCode, " station --name TEXT --code TEXT --station TEXT\n"},
      {&byId, " station --name TEXT --station TEXT\n"},
      {&versions,
       " box --name TEXT --max-lat TEXT --min-lat TEXT\n"
       "             --max-lon TEXT --min-lon TEXT [--across-180]\n"
       "             [--elevation --max-elev TEXT --min-elev TEXT]\n"},
      {&versions, " list --name TEXT --file PATH\n"},
      {&versions,
       " near --name TEXT --lat TEXT --lon TEXT\n"
       "             (--radius-km TEXT | --nearest TEXT)\n"},
      {&versions,
       " region --name TEXT\n"
       "             (--ar6 ACRONYM | --polygon FILE.geojson [--feature TEXT])\n"
       "             [--elevation --max-elev TEXT --min-elev TEXT]\n"}};
  for (const auto& [names, mode] : lines) {
    if (names->empty()) continue;
    text += "  varnel-cli ";
    text += *names;
    text += mode;
  }
  text +=
      "  varnel-cli verify NAME_vN.record.json\n"
      "  varnel-cli import FILE... [--into DIR]\n"
      "  varnel-cli datasets\n"
      "  varnel-cli --version\n"
      "options for all searches:\n"
      "  --dir DIR       the dataset directory instead of the settings file's\n"
      "  --output-dir DIR\n"
      "                  write the outputs (and the search's lock) into DIR, which must\n"
      "                  exist, instead of the current directory\n";
  text += strings;
  text +=
      "  --min-years N [--from YEAR] [--to YEAR]\n"
      "                  only stations with at least N years holding data from YEAR to\n"
      "                  YEAR (either alone, without --trim: one year)\n"
      "  --trim          copy only the records of the years from --from to --to (either\n"
      "                  may be left out) into every output and table\n"
      "  --elements KEY[,KEY...]\n"
      "                  run only these elements' passes, in their usual order:\n";
  text += elements;
  text +=
      "  --csv           also write CSV tables: NAME_vN.KEY.csv beside each data output\n"
      "                  (a row per month: station, element, year, month, value in\n"
      "                  degC, mm or hPa, flags), NAME_vN.KEY.stations.csv beside\n"
      "                  each inventory output (with when each station has data), and\n"
      "                  NAME_vN.KEY.paired.csv with the unadjusted and the adjusted\n"
      "                  value of each month side by side\n"
      "  --netcdf        also write NAME_vN.KEY.nc beside each data output: CF-1.8\n"
      "                  station time series that xarray opens\n"
      "  --map FILE.svg  also draw the stations the search wrote (those of its first\n"
      "                  pass) over every station of that pass's inventory, the land\n"
      "                  and the country borders, framed on them, as an SVG map\n"
      "                  (with the region of a search by region)\n"
      "  --quiet         print only the summary line and errors\n"
      "  --full-ids      name each station by its whole identifier in the progress lines\n"
      "  --help          this text\n"
      "  --              ends the options\n"
      "Settings (the version's .ini file, such as GHCN2.ini) are read from the current\n"
      "directory, and the outputs are written there unless --output-dir says otherwise.\n"
      "Every TEXT is taken exactly as typed into the window's edit; an omitted one is the\n"
      "edit's initial single blank. Coordinates use '.' as decimal point. A search ends with\n"
      "the line\n"
      "'N stations written to M files in DIR'.\n"
      "Exit status: 0 done, 1 request refused, 2 run failed, 64 bad command line,\n"
      "70 version of this build broken, 128+N ended by signal N.\n";
  return text;
}

// Writes the progress lines to standard output. The lines are a report, the files the
// product: a line that cannot be written is said once on standard error, and the run goes on.
class StdoutLog : public varnel::ProgressLog {
 public:
  // `closed`: standard output was closed when the program started. `quiet`: no progress line.
  StdoutLog(bool closed, bool quiet) : quiet_(quiet) {
    if (closed) Failed("standard output is closed");
  }
  void AddLine(std::string_view line) override {
    if (!quiet_) Write(line);
  }
  void Write(std::string_view line) {
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fputc('\n', stdout) == EOF) {
      Failed(errno);
    }
  }
  void Finish() {
    if (std::fflush(stdout) != 0) Failed(errno);
  }

 private:
  void Failed(int error) {
    // A reader that went away (`| head`) wanted no more lines: nothing to report.
    if (error != EPIPE) Failed(std::strerror(error));
    warned_ = true;
  }
  void Failed(const char* why) {
    if (!warned_) {
      std::cerr << "varnel-cli: the progress lines cannot be written: " << why << "\n";
    }
    warned_ = true;
  }
  bool quiet_;
  bool warned_ = false;
};

struct CommandLine {
  const RegisteredVersion* version = nullptr;
  SearchMode mode = SearchMode::Country;
  varnel::RequestTexts texts;
  std::optional<std::string> dir;
  std::string outputDir;           // empty: the current directory
  std::optional<std::string> map;  // the SVG map to draw after the search
  // As the command line gives them, by the settings lines they stand for.
  std::vector<std::optional<std::string>> settings;
  std::vector<std::string> elements;
  bool quiet = false;
  bool fullIds = false;
  bool tables = false;
  bool netcdf = false;
};

int Usage(const std::string& problem) {
  Tell(problem);
  std::cerr << UsageText();
  return kUsage;
}

// An option as the command line gave it: its name and, unless it is a flag, its value.
struct GivenOption {
  std::string name;
  std::optional<std::string> value;
};

// The directory the running program lies in (its bin/), where its installed data is found.
std::string ProgramDirectory() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

// The AR6 reference regions installed beside the program.
std::string ReferenceRegionsPath() {
  return varnel::InstalledReferenceRegions(ProgramDirectory());
}

// For a completing shell: the words that may come next after `words` (a version, then a
// search mode), one a line: the versions, the modes, the options, or with "--elements" last,
// the element keys, with "--ar6" last the AR6 regions' acronyms. "--flags" alone: the options
// that take no value.
int Complete(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  const RegisteredVersion* row = words.empty() ? nullptr : varnel::FindVersion(words[0]);
  if (words.size() == 1 && words[0] == "--flags") {
    out.assign(std::begin(kFlags), std::end(kFlags));
    out.insert(out.end(), {"--help", "-h", "--version"});
  } else if (words.empty()) {
    for (const RegisteredVersion& r : varnel::Registry())
      out.emplace_back(r.command);
    out.insert(out.end(), {"verify", "import", "datasets"});
  } else if (row && words.size() == 1) {
    for (const ModeWord& m : kModeWords)
      out.emplace_back(m.word);
  } else if (row && words.size() >= 2) {
    const auto mode = std::ranges::find(kModeWords, words[1], &ModeWord::word);
    if (mode != std::end(kModeWords) && words.size() == 3 && words[2] == "--ar6") {
      try {
        for (const varnel::ReferenceRegion& region :
             varnel::ReadReferenceRegions(ReferenceRegionsPath()))
          out.push_back(region.acronym);
      } catch (const varnel::Failure&) {
        // Nothing to offer: the search says why when it runs.
      }
    } else if (mode != std::end(kModeWords)) {
      out = words.size() == 3 && words[2] == "--elements" ? varnel::ElementKeys(row->version)
                                                          : OptionsOf(*row, mode->mode);
    }
  }
  for (const std::string& word : out)
    std::cout << word << "\n";
  return kDone;
}

// Returns the exit status when the command line ends the program.
std::optional<int> Parse(int argc, char** argv, CommandLine& cl) {
  if (argc >= 2 && std::strcmp(argv[1], "--complete") == 0)
    return Complete(std::vector<std::string>(argv + 2, argv + argc));
  std::vector<std::string> positional;
  std::vector<GivenOption> given;
  std::optional<std::string> problem;  // the first, reported unless help or the version is asked
  bool help = false, version = false, endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (endOfOptions || (!arg.starts_with("--") && arg != "-h")) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      endOfOptions = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      help = true;
      continue;
    }
    if (arg == "--version") {
      version = true;
      continue;
    }
    std::optional<std::string> value;
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    if (IsFlag(arg)) {
      if (value && !problem) problem = "option '" + arg + "' takes no value";
      given.push_back({arg, std::nullopt});
      continue;
    }
    if (!IsValueOption(arg)) {
      if (!problem) problem = "unknown option '" + arg + "'";
      continue;
    }
    if (!value) {
      if (i + 1 >= argc) {
        if (!problem) problem = "option '" + arg + "' needs a value";
        continue;
      }
      value = argv[++i];
    }
    given.push_back({arg, value});
  }
  if (help) {
    std::cout << UsageText();
    return kDone;
  }
  if (version) {
    std::cout << "varnel-cli " VARNEL_VERSION "\n";
    return kDone;
  }
  if (problem) return Usage(*problem);
  if (positional.size() < 2) return Usage("a version and a search mode are needed");
  cl.version = varnel::FindVersion(positional[0]);
  if (!cl.version) return Usage("unknown version '" + positional[0] + "'");
  const auto mode = std::ranges::find(kModeWords, positional[1], &ModeWord::word);
  if (mode == std::end(kModeWords)) return Usage("unknown search mode '" + positional[1] + "'");
  cl.mode = mode->mode;
  if (positional.size() > 2) return Usage("unexpected argument '" + positional[2] + "'");

  varnel::RequestTexts& t = cl.texts;
  const std::vector<std::string> valid = OptionsOf(*cl.version, cl.mode);
  const auto& lines = cl.version->version.settings;
  cl.settings.resize(lines.size());
  std::vector<std::string> seen;
  std::optional<std::string> elements;
  for (const GivenOption& option : given) {
    const std::string& name = option.name;
    if (std::ranges::find(valid, name) == valid.end()) {
      return Usage("unknown option '" + name + "' for " + positional[0] + " " + positional[1]);
    }
    if (std::ranges::find(seen, name) != seen.end()) {
      return Usage("option '" + name + "' given twice");
    }
    seen.push_back(name);
    if (name == "--elevation") {
      t.includeElevation = true;
    } else if (name == "--across-180") {
      t.across180 = true;
    } else if (name == "--trim") {
      t.trim = true;
    } else if (name == "--quiet") {
      cl.quiet = true;
    } else if (name == "--full-ids") {
      cl.fullIds = true;
    } else if (name == "--csv") {
      cl.tables = true;
    } else if (name == "--netcdf") {
      cl.netcdf = true;
    } else if (name == "--dir") {
      cl.dir = option.value;
    } else if (name == "--output-dir") {
      cl.outputDir = *option.value;
      std::error_code ec;
      if (!std::filesystem::is_directory(cl.outputDir, ec)) {
        return Usage("the output directory '" + cl.outputDir + "' is not a directory");
      }
    } else if (name == "--map") {
      cl.map = *option.value;
      const std::filesystem::path map(*cl.map), folder = map.parent_path();
      std::error_code ec;
      if (map.filename().empty() || std::filesystem::is_directory(map, ec)) {
        return Usage("the map '" + *cl.map + "' names a directory, not a file");
      }
      if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        return Usage("the map's directory '" + folder.string() + "' is not a directory");
      }
    } else if (name == "--elements") {
      elements = option.value;
    } else if (auto text =
                   std::ranges::find(varnel::kTextOptions, name, &varnel::TextOption::option);
               text != std::end(varnel::kTextOptions)) {
      t.*(text->text) = *option.value;
    } else {
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (name == SettingOption(lines[i])) cl.settings[i] = option.value;
    }
  }
  for (const char* bound : {"--max-elev", "--min-elev"}) {
    if (!t.includeElevation && std::ranges::find(seen, bound) != seen.end()) {
      return Usage("option '" + std::string(bound) + "' needs '--elevation'");
    }
  }
  if (elements) {
    const std::vector<std::string> keys = varnel::ElementKeys(cl.version->version);
    for (std::size_t start = 0; start <= elements->size();) {
      std::size_t end = elements->find(',', start);
      if (end == std::string::npos) end = elements->size();
      const std::string key = elements->substr(start, end - start);
      if (std::ranges::find(keys, key) == keys.end()) {
        return Usage("unknown element '" + key + "' for " + positional[0] + "; its elements are " +
                     Joined(keys, ","));
      }
      cl.elements.push_back(key);
      start = end + 1;
    }
  }
  return std::nullopt;
}

// The settings file, in the current directory, is read only for what the command line leaves
// out.
varnel::DatasetSettings Settings(const CommandLine& cl) {
  // Every line given needs no file; every line but optional ones, none where it is missing.
  bool complete = cl.dir.has_value(), required = complete;
  for (std::size_t i = 0; i < cl.settings.size(); ++i) {
    complete = complete && cl.settings[i].has_value();
    required = required && (cl.settings[i].has_value() || cl.version->version.settings[i].optional);
  }
  const varnel::SettingsLayout layout = cl.version->settings();
  std::error_code ec;
  if (required && !std::filesystem::exists(layout.fileName, ec)) complete = true;
  varnel::DatasetSettings settings =
      complete ? varnel::EmptySettings(layout) : varnel::ReadDatasetSettings("", layout);
  if (cl.dir) settings.directory = *cl.dir;
  for (std::size_t i = 0; i < cl.settings.size(); ++i)
    if (cl.settings[i]) varnel::SettingValue(settings, layout.lines, i + 1) = *cl.settings[i];
  return settings;
}

// Everything typed that the window converts only while it runs, converted before any file is
// made: a code that is no number refuses the request instead of failing a run part-way.
void ConvertAhead(const CommandLine& cl) {
  if (cl.mode == SearchMode::Station && !cl.version->version.key.text &&
      !varnel::IsBlank(cl.texts.stationCode)) {
    varnel::ToInteger(cl.texts.stationCode);
  }
}

// The first pass of the run in `env` that lacks a setting, as a refusal: one it takes (PassRuns)
// whose files are named after an empty dataset string, or one asked for by --elements without
// its directory.
std::optional<std::string> MissingSetting(const CommandLine& cl,
                                          const varnel::SearchEnvironment& env) {
  const varnel::RegisteredVersion& row = *cl.version;
  const varnel::Version& version = row.version;
  // The settings line, counting from 0 after the directory, of the n-th line of `kind`.
  const auto lineOf = [&version](varnel::SettingsLine::Kind kind, std::size_t n) {
    for (std::size_t i = 0; i < version.settings.size(); ++i)
      if (version.settings[i].kind == kind && n-- == 0) return i;
    return version.settings.size();
  };
  for (const varnel::Pass& pass : version.PassesFor(cl.mode, env.datasetStrings)) {
    std::size_t line = version.settings.size();
    if (pass.directory && varnel::PassDirectory(pass, env).empty() &&
        std::ranges::find(env.elements, varnel::PassKey(pass)) != env.elements.end()) {
      line = lineOf(varnel::SettingsLine::Kind::Directory, *pass.directory);
    } else if (varnel::PassRuns(version, pass, env) && pass.datasetString &&
               env.datasetStrings.at(*pass.datasetString).empty()) {
      line = lineOf(varnel::SettingsLine::Kind::DatasetString, *pass.datasetString);
    }
    if (line == version.settings.size()) continue;
    const varnel::SettingsLine& setting = version.settings[line];
    const bool directory = setting.kind == varnel::SettingsLine::Kind::Directory;
    const std::string option = SettingOption(setting);
    const std::string what = directory ? DirectoryWords(version, setting).substr(4)
                                       : std::string(setting.name) + " dataset string";
    // Where the empty setting came from: the command line, a missing file, or a line of it.
    std::error_code ec;
    const std::string where =
        cl.settings[line] ? option + " is empty"
        : !std::filesystem::exists(row.settingsFile, ec)
            ? std::string(row.settingsFile) + " is missing"
            : "line " + std::to_string(line + 2) + " of " + std::string(row.settingsFile);
    return "no " + what + " (" + where + "): give " + option + (directory ? " DIR" : " STRING") +
           ", or leave its elements out with --elements";
  }
  return std::nullopt;
}

// The file of `files` that the map's path names (the same file by another path or link
// included), as the message names it; none.
std::optional<std::string> MapClash(const std::string& map, const std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path mapPath = fs::weakly_canonical(map, ec);
  for (const std::string& file : files) {
    std::error_code fileEc;
    const bool same =
        (!ec && fs::weakly_canonical(file, fileEc) == mapPath && !fileEc) ||
        (fs::exists(map, fileEc) && fs::exists(file, fileEc) && fs::equivalent(map, file, fileEc));
    if (same) return "'" + file + "'";
  }
  return std::nullopt;
}

// Where the map's path names a file of each station's own that the search may read, the
// directory it lies in, as the message names it: which are read depends on the run.
std::optional<std::string> StationFileClash(const std::string& map, const varnel::Version& version,
                                            const varnel::SearchRequest& request,
                                            const varnel::SearchEnvironment& env) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path mapPath = fs::weakly_canonical(map, ec);
  if (ec) return std::nullopt;
  for (const varnel::Pass& pass : version.PassesFor(request.mode, env.datasetStrings)) {
    if (!varnel::PassRuns(version, pass, env)) continue;
    const std::string directory = varnel::PassDirectory(pass, env);
    for (const varnel::MergeFile& file : pass.files) {
      if (!file.perStation || !mapPath.filename().string().ends_with(file.input)) continue;
      if (fs::weakly_canonical(directory, ec) == mapPath.parent_path() && !ec)
        return "a station file of '" + directory + "'";
    }
  }
  return std::nullopt;
}

// The line said after a failed run's own message, once the run has begun.
std::string nothingWritten;

int Run(const CommandLine& cl, bool stdoutClosed) {
  const varnel::Version& version = cl.version->version;
  // A refused request says so before any settings file is needed, as in the window.
  const varnel::NumberLocale locale;
  varnel::SearchRequest request;
  try {
    request = varnel::ReadRequest(version, cl.mode, cl.texts, locale);
    std::optional<std::string> refusal = varnel::Validate(version, request);
    if (!refusal) {
      refusal = varnel::OutputNameRefusal(version, cl.mode, request.name,
                                          std::vector<std::string>(version.DatasetStringCount()),
                                          cl.tables, cl.netcdf);
    }
    if (refusal) {
      Tell(*refusal);
      return kRefused;
    }
    ConvertAhead(cl);
  } catch (const varnel::ConversionFailure& e) {
    Tell(e.what());
    return kRefused;
  }
  // Every directory as the files are opened: "~/ghcn4p" on line 3 or --prcp-dir too.
  varnel::DatasetSettings settings = varnel::DirectoriesIn("", Settings(cl));
  StdoutLog log(stdoutClosed, cl.quiet);
  const std::string directory = settings.directory;
  // A string the settings leave empty is the one dataset of its kind the directory holds; one
  // given empty on the command line asks for none.
  std::vector<bool> given;
  for (std::size_t line = 0; line < cl.settings.size(); ++line) {
    if (version.settings[line].kind == varnel::SettingsLine::Kind::DatasetString)
      given.push_back(cl.settings[line].has_value());
  }
  settings.datasetStrings = varnel::ChooseDatasetStrings(
      varnel::TargetOf(*cl.version), directory, std::move(settings.datasetStrings), &log, given);
  const varnel::SearchEnvironment env{
      .directory = [directory] { return directory; },
      .datasetStrings = std::move(settings.datasetStrings),
      .locale = locale,
      .elements = cl.elements,
      .fullIds = cl.fullIds,
      .tables = cl.tables,
      .netcdf = cl.netcdf,
      .outputDirectory = cl.outputDir,
      .referenceRegions = ReferenceRegionsPath(),
      .versionCommand = std::string(cl.version->command),
      .mapFile = cl.map.value_or(""),
      .mapLayers =
          cl.map ? varnel::MapLayerFiles::Installed(ProgramDirectory()) : varnel::MapLayerFiles{},
      .directories = std::move(settings.directories)};
  if (auto missing = MissingSetting(cl, env)) {
    Tell(*missing);
    return kRefused;
  }
  if (cl.map) {
    std::vector<std::string> files = varnel::SearchFiles(version, request, env);
    for (const RegisteredVersion& row : varnel::Registry())
      files.emplace_back(row.settingsFile);
    std::optional<std::string> clash = MapClash(*cl.map, files);
    if (!clash) clash = StationFileClash(*cl.map, version, request, env);
    if (clash) {
      const std::string same = *clash == "'" + *cl.map + "'" ? "" : " (" + *clash + ")";
      return Usage("the map '" + *cl.map + "' is a file the search reads or writes" + same);
    }
  }
  varnel::SearchSummary summary;
  try {
    summary = varnel::RunSearch(version, request, env, log);
  } catch (const varnel::RequestRefused&) {
    throw;
  } catch (const varnel::SearchBusy&) {
    throw;
  } catch (const varnel::SetPartlyReplaced&) {
    throw;  // it says itself what is not as it was
  } catch (const std::exception&) {
    // Said after the failure's own message, which the caller tells.
    nothingWritten =
        "Nothing written: the files of " + varnel::Quoted(request.name) + " are as they were";
    throw;
  }
  if (cl.quiet) log.Write(varnel::SummaryLine(summary));
  log.Finish();
  // Land is context: a map without it still shows what the search took.
  if (summary.mapWithoutLand)
    Tell(*summary.mapWithoutLand + "; the map shows the stations without land");
  return kDone;
}

// varnel-cli verify RECORD.json: the set against its record, a line a file, then the count.
int Verify(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[2]).starts_with("-")) {
    return Usage("verify takes the record of a set: varnel-cli verify NAME_vN.record.json");
  }
  try {
    const varnel::Verification v = varnel::VerifySet(argv[2]);
    for (const std::string& line : v.lines)
      std::cout << line << "\n";
    std::cout << v.Summary() << std::endl;
    return v.differ == 0 ? kDone : kFailed;
  } catch (const varnel::IoFailure& e) {
    const std::string detail = e.Detail();
    Tell(detail.empty() ? std::string(e.what()) : e.what() + ("\n" + detail));
  } catch (const std::exception& e) {
    Tell(e.what());
  }
  return kFailed;
}

// varnel-cli import FILE... [--into DIR]: NOAA's downloads into the versions' folders, with the
// settings files of the current directory naming them.
int Import(int argc, char** argv) {
  varnel::ImportRequest request;
  bool endOfOptions = false, into = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (!endOfOptions && arg == "--") {
      endOfOptions = true;
    } else if (!endOfOptions && (arg == "--into" || arg.starts_with("--into="))) {
      if (into) return Usage("option '--into' given twice");
      into = true;
      if (arg == "--into") {
        if (i + 1 >= argc) return Usage("option '--into' needs a value");
        request.into = argv[++i];
      } else {
        request.into = arg.substr(7);
      }
      std::error_code ec;
      if (!std::filesystem::is_directory(varnel::ExpandHome(request.into), ec)) {
        return Usage("the folder '" + request.into + "' to import into is not a directory");
      }
    } else if (!endOfOptions && arg.starts_with("-")) {
      return Usage("unknown option '" + arg + "' for import");
    } else {
      request.files.push_back(arg);
    }
  }
  if (request.files.empty()) {
    return Usage("import takes NOAA's downloads: varnel-cli import FILE... [--into DIR]");
  }
  StdoutLog log(false, false);
  try {
    varnel::ImportDownloads(varnel::ImportTargets(), request, log);
    log.Finish();
    return kDone;
  } catch (const varnel::IoFailure& e) {
    const std::string detail = e.Detail();
    Tell(detail.empty() ? std::string(e.what()) : e.what() + ("\n" + detail));
    Tell("Nothing imported: every file and setting is as it was");
    return kFailed;
  } catch (const varnel::ConversionFailure& e) {
    Tell(e.where().empty() ? std::string(e.what()) : e.what() + ("\n" + e.where()));
    Tell("Nothing imported: every file and setting is as it was");
    return kRefused;
  } catch (const std::exception& e) {
    Tell(e.what());
    Tell("Nothing imported: every file and setting is as it was");
    return kRefused;
  }
}

// varnel-cli datasets: the state of every version's dataset from the settings here, a line
// each; 0 when every version whose directory is set is complete.
int Datasets(int argc) {
  if (argc != 2) return Usage("datasets takes nothing more: varnel-cli datasets");
  bool complete = true;
  for (const RegisteredVersion& row : varnel::Registry()) {
    const varnel::SettingsLayout layout = row.settings();
    std::error_code ec;
    varnel::DatasetSettings settings = varnel::EmptySettings(layout);
    if (std::filesystem::exists(row.settingsFile, ec)) {
      try {
        settings = varnel::ReadDatasetSettings("", layout);
      } catch (const std::exception& e) {
        std::cout << row.version.name << ": " << row.settingsFile << ": " << e.what() << "\n";
        complete = false;
        continue;
      }
    }
    const varnel::DatasetStatus status =
        varnel::StatusOf(varnel::TargetOf(row), varnel::DirectoriesIn("", std::move(settings)));
    complete = complete && (status.complete || !status.set);
    std::cout << row.version.name << ": " << status.line << "\n";
  }
  std::cout.flush();
  return complete ? kDone : kRefused;
}

// Opens /dev/null on each of the standard descriptors that is closed, so that no file the run
// opens takes its number and receives what is meant for it; true when standard output was
// closed.
bool OccupyClosedStandardDescriptors() {
  bool stdoutClosed = false;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdoutClosed = true;
    // The lowest free number is this one.
    static_cast<void>(::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY));
  }
  return stdoutClosed;
}

}  // namespace

int main(int argc, char** argv) {
  const bool stdoutClosed = OccupyClosedStandardDescriptors();
  // A closed standard output must not end the run part-way through an output file.
  std::signal(SIGPIPE, SIG_IGN);
  varnel::InstallSignalCleanup();
  // A registry row that does not hold together is a fault of this build, found before use.
  if (const auto problem = varnel::RegistryProblem()) {
    Tell(*problem);
    return kBrokenVersion;
  }
  if (argc >= 2 && std::strcmp(argv[1], "verify") == 0) return Verify(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "import") == 0) return Import(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "datasets") == 0) return Datasets(argc);
  CommandLine cl;
  if (auto status = Parse(argc, argv, cl)) return *status;
  const auto failed = [](const std::string& message) {
    Tell(nothingWritten.empty() ? message : message + "\n" + nothingWritten);
    return kFailed;
  };
  try {
    return Run(cl, stdoutClosed);
  } catch (const varnel::RequestRefused& e) {
    Tell(e.what());  // found where the run read what the request names; nothing written
    return kRefused;
  } catch (const varnel::IoFailure& e) {
    // The message as the window shows it, then the file it concerns.
    const std::string detail = e.Detail();
    return failed(detail.empty() ? std::string(e.what()) : e.what() + ("\n" + detail));
  } catch (const varnel::ConversionFailure& e) {
    // Then where in a file it was met.
    return failed(e.where().empty() ? std::string(e.what()) : e.what() + ("\n" + e.where()));
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}
