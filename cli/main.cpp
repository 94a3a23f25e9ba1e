// varnel-cli: the searches of the desktop program, for scripts and batch work.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/search.h"
#include "core/settingsfile.h"
#include "core/version.h"
#include "ghcn2/ghcn2.h"
#include "ghcn3/ghcn3.h"

namespace {

constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kFailed = 2;
constexpr int kUsage = 64;

constexpr const char* kUsageText =
    "usage:\n"
    "  varnel-cli ghcn1|ghcn2|ghcn3 country --name TEXT --code TEXT\n"
    "  varnel-cli ghcn1|ghcn2|ghcn3 station --name TEXT --code TEXT --station TEXT\n"
    "  varnel-cli ghcn1|ghcn2|ghcn3 box --name TEXT --max-lat TEXT --min-lat TEXT\n"
    "             --max-lon TEXT --min-lon TEXT [--elevation --max-elev TEXT --min-elev TEXT]\n"
    "options for all:\n"
    "  --dir DIR       the dataset directory instead of the settings file's\n"
    "  --tavg, --tmax, --tmin STRING\n"
    "                  GHCN3 dataset strings instead of the settings file's\n"
    "  --help          this text\n"
    "Settings (GHCN1.ini, GHCN2.ini, GHCN3.ini) are read from the current directory and the\n"
    "outputs are written there. Every TEXT is taken exactly as typed into the window's edit;\n"
    "an omitted one is the edit's initial single blank. Coordinates use '.' as decimal point.\n"
    "Exit status: 0 done, 1 request refused, 2 run failed, 64 bad command line.\n";

class StdoutLog : public varnel::ProgressLog {
 public:
  void AddLine(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
};

struct CommandLine {
  std::string version;
  varnel::SearchMode mode = varnel::SearchMode::Country;
  varnel::RequestTexts texts;
  std::optional<std::string> dir, tavg, tmax, tmin;
};

int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "varnel-cli: " << problem << "\n";
  std::cerr << kUsageText;
  return kUsage;
}

// Returns the exit status when the command line ends the program.
bool IsHelp(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

std::optional<int> Parse(int argc, char** argv, CommandLine& cl) {
  // Help where an option may stand; an option's value is text like any other.
  for (int i = 1; i < argc; ++i) {
    if (IsHelp(argv[i])) {
      std::cout << kUsageText;
      return kDone;
    }
    if (i >= 3 && std::strncmp(argv[i], "--", 2) == 0 && !std::strchr(argv[i], '=') &&
        std::strcmp(argv[i], "--elevation") != 0) {
      ++i;
    }
  }
  if (argc < 3) return Usage("a version and a search mode are needed");
  cl.version = argv[1];
  if (cl.version != "ghcn1" && cl.version != "ghcn2" && cl.version != "ghcn3") {
    return Usage("unknown version '" + cl.version + "'");
  }
  std::string mode = argv[2];
  if (mode == "country") {
    cl.mode = varnel::SearchMode::Country;
  } else if (mode == "station") {
    cl.mode = varnel::SearchMode::Station;
  } else if (mode == "box") {
    cl.mode = varnel::SearchMode::Box;
  } else {
    return Usage("unknown search mode '" + mode + "'");
  }

  using varnel::SearchMode;
  varnel::RequestTexts& t = cl.texts;
  const bool box = cl.mode == SearchMode::Box;
  const std::map<std::string, std::string*> options = {
      {"--name", &t.name},
      {"--code", cl.mode != SearchMode::Box ? &t.countryCode : nullptr},
      {"--station", cl.mode == SearchMode::Station ? &t.stationCode : nullptr},
      {"--max-lat", box ? &t.maxLat : nullptr},
      {"--min-lat", box ? &t.minLat : nullptr},
      {"--max-lon", box ? &t.maxLon : nullptr},
      {"--min-lon", box ? &t.minLon : nullptr},
      {"--max-elev", box ? &t.maxElev : nullptr},
      {"--min-elev", box ? &t.minElev : nullptr},
  };
  const std::map<std::string, std::optional<std::string>*> settings = {
      {"--dir", &cl.dir}, {"--tavg", &cl.tavg}, {"--tmax", &cl.tmax}, {"--tmin", &cl.tmin}};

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
    bool known = (option != options.end() && option->second) || setting != settings.end();
    if (!known) return Usage("unknown option '" + arg + "' for " + mode);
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

int Run(const CommandLine& cl) {
  if (cl.version == "ghcn1") {
    std::cerr << "varnel-cli: GHCN1 searches are not available yet\n";
    return kFailed;
  }
  const bool v3 = cl.version == "ghcn3";
  const varnel::Version& version = v3 ? varnel::ghcn3::Ghcn3() : varnel::ghcn2::Ghcn2();

  // A refused request says so before any settings file is needed, as in the window.
  varnel::NumberLocale locale;
  if (auto message = varnel::Validate(varnel::ReadRequest(version, cl.mode, cl.texts, locale))) {
    std::cerr << *message << "\n";
    return kRefused;
  }

  varnel::SearchEnvironment env;
  env.locale = locale;
  std::string directory;
  if (v3) {
    if (!cl.dir || !cl.tavg || !cl.tmax || !cl.tmin) {
      auto lines = varnel::ReadSettingLines("GHCN3.ini", 4);
      directory = lines[0];
      env.names = {lines[1], lines[2], lines[3]};
    }
    if (cl.tavg) env.names.tavg = *cl.tavg;
    if (cl.tmax) env.names.tmax = *cl.tmax;
    if (cl.tmin) env.names.tmin = *cl.tmin;
  } else if (!cl.dir) {
    directory = varnel::ReadSettingLines("GHCN2.ini", 1)[0];
  }
  if (cl.dir) directory = *cl.dir;
  env.directory = [directory] { return directory; };

  StdoutLog log;
  varnel::SearchOutcome outcome = varnel::RunSearch(version, cl.mode, cl.texts, env, log);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::cerr << "varnel-cli: the progress lines could not be written\n";
    return kFailed;
  }
  if (outcome.refused) {
    std::cerr << outcome.message << "\n";
    return kRefused;
  }
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl;
  if (auto status = Parse(argc, argv, cl)) return *status;
  try {
    return Run(cl);
  } catch (const varnel::Failure& failure) {
    std::fflush(stdout);
    std::cerr << failure.what() << "\n";
    return kFailed;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::cerr << e.what() << "\n";
    return kFailed;
  }
}
