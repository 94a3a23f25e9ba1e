// varnel-cli: the searches of the desktop program, for scripts and batch work.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cleanup.h"
#include "core/failure.h"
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

std::string UsageText() {
  const std::string versions = VersionNames([](const RegisteredVersion&) { return true; });
  // A search by station takes a country code and a station code, or an identifier alone.
  const std::string byCode =
      VersionNames([](const RegisteredVersion& r) { return r.version.station.asksCountry; });
  const std::string byId =
      VersionNames([](const RegisteredVersion& r) { return !r.version.station.asksCountry; });
  std::string strings;
  for (const RegisteredVersion& row : varnel::Registry()) {
    if (row.settings.datasetStrings.empty()) continue;
    std::string options;
    for (std::string_view name : row.settings.datasetStrings) {
      options += options.empty() ? "  --" : ", --";
      options += name;
    }
    strings += options;
    strings += " STRING\n                  ";
    strings += row.version.name;
    strings += row.settings.datasetStrings.size() == 1 ? " dataset string" : " dataset strings";
    strings += " instead of the settings file's\n";
  }
  std::string text = "usage:\n";
  const std::pair<const std::string*, const char*> lines[] = {
      {&versions, " country --name TEXT --code TEXT\n"},
      {&byCode, " station --name TEXT --code TEXT --station TEXT\n"},
      {&byId, " station --name TEXT --station TEXT\n"},
      {&versions,
       " box --name TEXT --max-lat TEXT --min-lat TEXT\n"
       "             --max-lon TEXT --min-lon TEXT [--elevation --max-elev TEXT --min-elev TEXT]\n"}};
  for (const auto& [names, mode] : lines) {
    if (names->empty()) continue;
    text += "  varnel-cli ";
    text += *names;
    text += mode;
  }
  text +=
      "  varnel-cli --version\n"
      "options for all:\n"
      "  --dir DIR       the dataset directory instead of the settings file's\n";
  text += strings;
  text +=
      "  --help          this text\n"
      "Settings (the version's .ini file, such as GHCN2.ini) are read from the current\n"
      "directory and the outputs are written there. Every TEXT is taken exactly as typed into\n"
      "the window's edit; an omitted one is the edit's initial single blank. Coordinates use\n"
      "'.' as decimal point.\n"
      "Exit status: 0 done, 1 request refused, 2 run failed, 64 bad command line.\n";
  return text;
}

// Writes the progress lines to standard output. The lines are a report, the files the
// product: a line that cannot be written is said once on standard error, and the run goes on.
class StdoutLog : public varnel::ProgressLog {
 public:
  // `closed`: standard output was closed when the program started.
  explicit StdoutLog(bool closed) {
    if (closed) Failed("standard output is closed");
  }
  void AddLine(std::string_view line) override {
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
    if (!warned_) std::cerr << "varnel-cli: the progress lines cannot be written: " << why << "\n";
    warned_ = true;
  }
  bool warned_ = false;
};

struct CommandLine {
  const RegisteredVersion* version = nullptr;
  SearchMode mode = SearchMode::Country;
  varnel::RequestTexts texts;
  std::optional<std::string> dir;
  std::vector<std::optional<std::string>> datasetStrings;  // as the settings layout names them
};

int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "varnel-cli: " << problem << "\n";
  std::cerr << UsageText();
  return kUsage;
}

bool Is(const char* arg, const char* option) {
  return std::strcmp(arg, option) == 0;
}

// Returns the exit status when the command line ends the program.
std::optional<int> Parse(int argc, char** argv, CommandLine& cl) {
  // Help and the version where an option may stand; an option's value is text like any other.
  for (int i = 1; i < argc; ++i) {
    if (Is(argv[i], "--help") || Is(argv[i], "-h")) {
      std::cout << UsageText();
      return kDone;
    }
    if (Is(argv[i], "--version")) {
      std::cout << "varnel-cli " VARNEL_VERSION "\n";
      return kDone;
    }
    if (i >= 3 && std::strncmp(argv[i], "--", 2) == 0 && !std::strchr(argv[i], '=') &&
        !Is(argv[i], "--elevation")) {
      ++i;
    }
  }
  if (argc < 3) return Usage("a version and a search mode are needed");
  const std::string version = argv[1];
  cl.version = varnel::FindVersion(version);
  if (!cl.version) return Usage("unknown version '" + version + "'");
  const std::string mode = argv[2];
  if (mode == "country") {
    cl.mode = SearchMode::Country;
  } else if (mode == "station") {
    cl.mode = SearchMode::Station;
  } else if (mode == "box") {
    cl.mode = SearchMode::Box;
  } else {
    return Usage("unknown search mode '" + mode + "'");
  }

  varnel::RequestTexts& t = cl.texts;
  const bool box = cl.mode == SearchMode::Box;
  std::map<std::string, std::string*> options = {{"--name", &t.name}};
  if (cl.mode == SearchMode::Country ||
      (cl.mode == SearchMode::Station && cl.version->version.station.asksCountry)) {
    options["--code"] = &t.countryCode;
  }
  if (cl.mode == SearchMode::Station) options["--station"] = &t.stationCode;
  if (box) {
    options.insert({{"--max-lat", &t.maxLat},
                    {"--min-lat", &t.minLat},
                    {"--max-lon", &t.maxLon},
                    {"--min-lon", &t.minLon},
                    {"--max-elev", &t.maxElev},
                    {"--min-elev", &t.minElev}});
  }
  std::map<std::string, std::optional<std::string>*> settings = {{"--dir", &cl.dir}};
  const auto& names = cl.version->settings.datasetStrings;
  cl.datasetStrings.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    settings["--" + std::string(names[i])] = &cl.datasetStrings[i];

  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--elevation" && box) {
      t.includeElevation = true;
      continue;
    }
    std::optional<std::string> value;
    if (std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    auto option = options.find(arg);
    auto setting = settings.find(arg);
    if (option == options.end() && setting == settings.end()) {
      return Usage("unknown option '" + arg + "' for " + version + " " + mode);
    }
    if (!value) {
      if (i + 1 >= argc) return Usage("option '" + arg + "' needs a value");
      value = argv[++i];
    }
    if (option != options.end()) {
      *option->second = *value;
    } else {
      *setting->second = *value;
    }
  }
  return std::nullopt;
}

// The settings file is read only for what the command line leaves out.
varnel::DatasetSettings Settings(const CommandLine& cl) {
  bool complete = cl.dir.has_value();
  for (const auto& s : cl.datasetStrings)
    complete = complete && s.has_value();
  varnel::DatasetSettings settings;
  if (!complete) settings = varnel::ReadDatasetSettings(cl.version->settings);
  if (cl.dir) settings.directory = *cl.dir;
  settings.datasetStrings.resize(cl.datasetStrings.size());
  for (std::size_t i = 0; i < cl.datasetStrings.size(); ++i)
    if (cl.datasetStrings[i]) settings.datasetStrings[i] = *cl.datasetStrings[i];
  return settings;
}

int Run(const CommandLine& cl, bool stdoutClosed) {
  const varnel::Version& version = cl.version->version;
  // A refused request says so before any settings file is needed, as in the window.
  const varnel::NumberLocale locale;
  const varnel::SearchRequest request = varnel::ReadRequest(version, cl.mode, cl.texts, locale);
  if (auto message = varnel::Validate(version, request)) {
    std::cerr << *message << "\n";
    return kRefused;
  }
  varnel::DatasetSettings settings = Settings(cl);
  const varnel::SearchEnvironment env{
      .directory = [directory = settings.directory] { return directory; },
      .datasetStrings = std::move(settings.datasetStrings),
      .locale = locale};
  StdoutLog log(stdoutClosed);
  varnel::RunSearch(version, request, env, log);
  log.Finish();
  return kDone;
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
  CommandLine cl;
  if (auto status = Parse(argc, argv, cl)) return *status;
  try {
    return Run(cl, stdoutClosed);
  } catch (const varnel::IoFailure& e) {
    // The message as the window shows it, then the file it concerns.
    std::fflush(stdout);
    std::cerr << e.what() << "\n";
    if (const std::string detail = e.Detail(); !detail.empty()) std::cerr << detail << "\n";
    return kFailed;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::cerr << e.what() << "\n";
    return kFailed;
  }
}
