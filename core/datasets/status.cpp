#include "core/datasets/status.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/failure.h"
#include "core/json.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {
namespace fs = std::filesystem;
namespace {

// What follows the stem of string `string` in the names of the files of its passes.
std::vector<std::string> RestsOf(const Version& version, std::size_t string) {
  const std::string mark{kStringMark, static_cast<char>('A' + string)};
  std::vector<std::string> rests;
  for (const Pass& pass : MarkedPasses(version)) {
    if (pass.directory) continue;
    std::vector<std::string> names = {pass.inventory};
    for (const MergeFile& file : pass.files)
      names.push_back(file.input);
    for (const std::string& name : names)
      if (name.starts_with(mark)) rests.push_back(name.substr(mark.size()));
  }
  return rests;
}

// "qcu" of "ghcnm.tavg.v4.0.1.20240101.qcu.inv": the edition a pass's inventory names.
std::string Edition(const std::string& inventory, const std::string& stem) {
  std::string rest = inventory.substr(std::min(stem.size(), inventory.size()));
  if (rest.starts_with('.')) rest.erase(0, 1);
  if (const auto dot = rest.rfind('.'); dot != std::string::npos) rest.resize(dot);
  return rest;
}

// "2024-01-01" of a stem ending in its date, as NOAA's do; else the stem.
std::string DateOf(const std::string& stem) {
  if (stem.size() >= 8 &&
      std::all_of(stem.end() - 8, stem.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const std::string d = stem.substr(stem.size() - 8);
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
  }
  return stem;
}

// What the import record of the folder says of each file it names, by name.
std::map<std::string, const Json*> Recorded(const Json& record) {
  std::map<std::string, const Json*> members;
  if (const Json* imports = record.Member("imports")) {
    for (const Json& entry : imports->items)
      if (const Json* list = entry.Member("members"))
        for (const Json& member : list->items)
          if (const Json* name = member.Member("name")) members[name->text] = &member;
  }
  return members;
}

std::string_view StringName(const Version& version, std::size_t string) {
  return version.SettingNames(SettingsLine::Kind::DatasetString).at(string);
}

}  // namespace

std::vector<std::string> StemsIn(const ImportTarget& target, const std::string& directory,
                                 std::size_t string) {
  std::set<std::string> stems;
  if (string >= target.stems.size() || directory.empty()) return {};
  const std::vector<std::string> rests = RestsOf(target.version, string);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    const std::string name = entry.path().filename().string();
    for (const std::string& rest : rests) {
      if (!name.ends_with(rest) || name.size() <= rest.size()) continue;
      const std::string stem = name.substr(0, name.size() - rest.size());
      if (stem.size() > target.stems[string].size() && stem.starts_with(target.stems[string]))
        stems.insert(stem);
    }
  }
  return {stems.begin(), stems.end()};
}

std::string DatasetKind(const ImportTarget& target, std::size_t string) {
  bool adjusted = false, unadjusted = false;
  for (const Pass& pass : MarkedPasses(target.version)) {
    if (pass.datasetString != string) continue;
    (pass.words.starts_with("adjusted") ? adjusted : unadjusted) = true;
  }
  const std::string version(target.version.name);
  if (adjusted != unadjusted) return version + (adjusted ? " adjusted" : " unadjusted");
  return version + " " + AsciiUpper(StringName(target.version, string));
}

std::vector<std::string> ChooseDatasetStrings(const ImportTarget& target,
                                              const std::string& directory,
                                              std::vector<std::string> strings, ProgressLog* log,
                                              const std::vector<bool>& asGiven) {
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (!strings[i].empty() || (i < asGiven.size() && asGiven[i])) continue;
    const std::vector<std::string> stems = StemsIn(target, directory, i);
    if (stems.size() == 1) {
      strings[i] = stems.front();
      if (log) {
        log->AddLine("Using " + stems.front() + ", the one " + DatasetKind(target, i) +
                     " dataset in " + directory);
      }
    } else if (stems.size() > 1) {
      std::string list;
      for (const std::string& stem : stems)
        list += (list.empty() ? "" : ", ") + stem;
      throw RequestRefused(directory + " holds several " + DatasetKind(target, i) + " datasets (" +
                           list + "): give the " + AsciiUpper(StringName(target.version, i)) +
                           " string of the one to search");
    }
  }
  return strings;
}

DatasetStatus StatusOf(const ImportTarget& target, const std::string& directory,
                       const std::vector<std::string>& given) {
  DatasetStatus status;
  if (directory.empty()) {
    status.line = "No directory set";
    return status;
  }
  status.set = true;
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    status.line = directory + " does not exist";
    return status;
  }
  std::vector<std::string> strings;
  try {
    strings = ChooseDatasetStrings(target, directory, given, nullptr);
  } catch (const RequestRefused& refusal) {
    status.line = refusal.what();
    return status;
  }
  const std::vector<Pass> passes = target.version.PassesFor(SearchMode::Country, strings);
  Json record;
  try {
    std::ifstream in(JoinPath(directory, kImportRecord), std::ios::binary);
    if (in) record = ParseJson(std::string(std::istreambuf_iterator<char>(in), {}));
  } catch (const JsonProblem&) {
  }
  const std::map<std::string, const Json*> recorded = Recorded(record);
  std::vector<std::string> missingStrings;
  std::optional<std::uint64_t> stations;
  int first = 0, last = 0;
  // Each edition with its date, in the passes' order: "qcu 2024-01-01".
  std::vector<std::pair<std::string, std::string>> editions;
  bool anyRuns = false;
  for (const Pass& pass : passes) {
    if (pass.directory) continue;
    if (pass.datasetString && strings[*pass.datasetString].empty()) {
      const std::string name(StringName(target.version, *pass.datasetString));
      if (std::ranges::find(missingStrings, name) == missingStrings.end())
        missingStrings.push_back(name);
      continue;
    }
    anyRuns = true;
    std::vector<std::string> names = {pass.inventory};
    for (const MergeFile& file : pass.files)
      names.push_back(file.input);
    for (const std::string& name : names) {
      if (!fs::is_regular_file(JoinPath(directory, name), ec)) {
        status.line = name + " not found in " + directory;
        return status;
      }
    }
    if (!stations) {
      TextReader in(JoinPath(directory, pass.inventory));
      std::uint64_t lines = 0;
      while (!in.Eof()) {
        if (!IsBlank(in.ReadLine())) ++lines;
      }
      stations = lines;
    }
    for (const MergeFile& file : pass.files) {
      const auto it = recorded.find(file.input);
      if (!file.principal || it == recorded.end()) continue;
      const Json* from = it->second->Member("first_year");
      const Json* to = it->second->Member("last_year");
      if (!from || !to) continue;
      const int a = static_cast<int>(from->number), b = static_cast<int>(to->number);
      first = first == 0 ? a : std::min(first, a);
      last = std::max(last, b);
    }
    if (pass.datasetString) {
      const std::string& stem = strings[*pass.datasetString];
      std::string edition = Edition(pass.inventory, stem);
      if (target.version.DatasetStringCount() > 1)
        edition = std::string(StringName(target.version, *pass.datasetString)) + " " + edition;
      editions.emplace_back(edition, DateOf(stem));
    }
  }
  if (!anyRuns) {
    std::string list;
    for (const std::string& name : missingStrings)
      list += (list.empty() ? "" : ", ") + AsciiUpper(name);
    status.line = "No " + list + " string, and no dataset of its kind in " + directory;
    return status;
  }
  status.complete = true;
  std::vector<std::string> parts = {Grouped(*stations) + " stations"};
  // Editions of one date together: "qcu and qcf 2024-01-01"; else each with its own.
  std::string dated;
  for (std::size_t i = 0; i < editions.size();) {
    std::size_t j = i;
    std::string names;
    while (j < editions.size() && editions[j].second == editions[i].second) {
      names +=
          (j == i                                                                    ? ""
           : j + 1 < editions.size() && editions[j + 1].second == editions[i].second ? ", "
                                                                                     : " and ") +
          editions[j].first;
      ++j;
    }
    dated += (dated.empty()          ? ""
              : j >= editions.size() ? " and "
                                     : ", ") +
             names + " " + editions[i].second;
    i = j;
  }
  if (!dated.empty()) parts.push_back(dated);
  if (first > 0) parts.push_back(std::to_string(first) + "-" + std::to_string(last));
  for (const std::string& name : missingStrings)
    parts.push_back("no " + AsciiUpper(name) + " string");
  status.line.clear();
  for (const std::string& part : parts)
    status.line += (status.line.empty() ? "" : ", ") + part;
  return status;
}

}  // namespace varnel
