#include "core/datasets/status.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/datasets/importrecord.h"
#include "core/failure.h"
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
    std::vector<std::string> names = {pass.inventory};
    for (const MergeFile& file : pass.files)
      names.push_back(file.input);
    for (const std::string& name : names)
      if (name.starts_with(mark)) rests.push_back(name.substr(mark.size()));
  }
  return rests;
}

// The name of the element a dataset string is of, as its fallback names it where it has one:
// "tavg" for "tavg" and "tavg-adj".
std::string_view ElementOf(const Version& version, std::size_t string) {
  const SettingsLine& line = version.DatasetStringLine(string);
  return line.fallback ? version.DatasetStringLine(*line.fallback).name : line.name;
}

// Whether the version's dataset strings name more than one element.
bool SeveralElements(const Version& version) {
  std::set<std::string_view> elements;
  for (std::size_t i = 0; i < version.DatasetStringCount(); ++i)
    elements.insert(ElementOf(version, i));
  return elements.size() > 1;
}

// How the messages ask for the string: "the TAVG string", "the TAVG adjusted string".
std::string StringWords(const Version& version, std::size_t string) {
  const SettingsLine& line = version.DatasetStringLine(string);
  std::string words =
      line.caption.empty() ? AsciiUpper(line.name) + " string:" : std::string(line.caption);
  if (words.ends_with(':')) words.pop_back();
  return words;
}

// "qcu" of "ghcnm.tavg.v4.0.1.20240101.qcu.inv": the edition a pass's inventory names.
std::string EditionOf(const std::string& inventory, const std::string& stem) {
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

std::string Joined(const std::vector<std::string>& parts, const std::string& last = " and ") {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? last : ", ") + parts[i];
  return text;
}

// The non-blank lines of an inventory: its stations.
std::uint64_t StationsIn(const std::string& path) {
  TextReader in(path);
  std::uint64_t lines = 0;
  while (!in.Eof())
    if (!IsBlank(in.ReadLine())) ++lines;
  return lines;
}

// An edition of a pass: its element where the version has several ("TAVG"), its name ("qcu")
// and the date of its stem.
struct Edition {
  std::string element, name, date;
};

// The editions with their dates, in the passes' order: "qcu and qcf 2024-01-01" where they all
// share it, else each with its own, "qcu 2024-01-01 and qcf 2024-01-02", by element where there
// are several ("TAVG qcu 2016-11-12, TAVG qca 2016-11-13, ...").
std::string EditionsText(const std::vector<Edition>& editions) {
  const bool oneDate = std::ranges::all_of(
      editions, [&editions](const Edition& e) { return e.date == editions.front().date; });
  std::vector<std::string> groups;
  for (std::size_t i = 0; i < editions.size();) {
    std::vector<std::string> names;
    std::size_t j = i;
    for (; j < editions.size() && editions[j].date == editions[i].date; ++j) {
      const Edition& e = editions[j];
      const std::string name = oneDate || e.element.empty() ? e.name : e.element + " " + e.name;
      if (std::ranges::find(names, name) == names.end()) names.push_back(name);
    }
    groups.push_back(Joined(names) + " " + editions[i].date);
    i = j;
  }
  return Joined(groups);
}

// The years of the passes as the import records of `directory` say them.
struct Years {
  int first = 0, last = 0;
  void Add(const ImportedDataset* d) {
    if (!d) return;
    first = first == 0 ? d->firstYear : std::min(first, d->firstYear);
    last = std::max(last, d->lastYear);
  }
  std::string Text() const {
    return first > 0 ? std::to_string(first) + "-" + std::to_string(last) : std::string();
  }
};

// The status of the passes that read the dataset directory.
DatasetStatus DatasetDirectoryStatus(const ImportTarget& target, const DatasetSettings& settings) {
  DatasetStatus status;
  const std::string& directory = settings.directory;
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
  const Version& version = target.version;
  std::vector<std::string> strings;
  try {
    strings = ChooseDatasetStrings(target, directory, settings.datasetStrings, nullptr);
  } catch (const RequestRefused& refusal) {
    status.line = refusal.what();
    return status;
  }
  const std::shared_ptr<const ImportRecord> record = ImportRecord::Of(directory);
  const bool several = SeveralElements(version);
  std::vector<std::string> missing;
  std::optional<std::uint64_t> stations;
  Years years;
  std::vector<Edition> editions;
  for (const Pass& pass : version.PassesFor(SearchMode::Country, strings)) {
    if (pass.directory) continue;
    if (pass.datasetString && strings[*pass.datasetString].empty()) {
      const std::string name = AsciiUpper(ElementOf(version, *pass.datasetString));
      if (std::ranges::find(missing, name) == missing.end()) missing.push_back(name);
      continue;
    }
    std::vector<std::string> names = {pass.inventory};
    for (const MergeFile& file : pass.files)
      names.push_back(file.input);
    for (const std::string& name : names) {
      if (!fs::is_regular_file(JoinPath(directory, name), ec)) {
        status.line = name + " not found in " + directory;
        return status;
      }
    }
    if (!stations) stations = StationsIn(JoinPath(directory, pass.inventory));
    const std::string stem = pass.datasetString ? strings[*pass.datasetString] : std::string();
    years.Add(record->Dataset(PassKey(pass), stem));
    if (pass.datasetString) {
      editions.push_back(
          {.element = several ? AsciiUpper(ElementOf(version, *pass.datasetString)) : "",
           .name = EditionOf(pass.inventory, stem),
           .date = DateOf(stem)});
    }
  }
  if (!stations) {
    status.line =
        "No " + Joined(missing, ", ") + " string, and no dataset of its kind in " + directory;
    return status;
  }
  status.complete = true;
  std::vector<std::string> parts = {Grouped(*stations) + " stations"};
  if (!editions.empty()) parts.push_back(EditionsText(editions));
  if (!years.Text().empty()) parts.push_back(years.Text());
  for (const std::string& name : missing)
    parts.push_back("no " + name + " string");
  status.line = Joined(parts, ", ");
  return status;
}

// The status of the passes that read directory setting `d`: none where it is not set.
std::optional<DatasetStatus> DirectoryStatus(const ImportTarget& target,
                                             const DatasetSettings& settings, std::size_t d) {
  const std::string directory = d < settings.directories.size() ? settings.directories[d] : "";
  if (directory.empty()) return std::nullopt;
  DatasetStatus status{.set = true, .complete = false, .line = {}};
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    status.line = directory + " does not exist";
    return status;
  }
  const std::shared_ptr<const ImportRecord> record = ImportRecord::Of(directory);
  std::vector<std::string> parts;
  for (const Pass& pass : target.version.PassesFor(SearchMode::Country, settings.datasetStrings)) {
    if (pass.directory != d) continue;
    // A station without a file of its own has no records: the inventory is what must be there.
    const std::string inventory = JoinPath(directory, pass.inventory);
    if (!fs::is_regular_file(inventory, ec)) {
      status.line = pass.inventory + " not found in " + directory;
      return status;
    }
    std::string part = pass.words + ": " + Grouped(StationsIn(inventory)) + " stations";
    Years years;
    years.Add(record->Dataset(PassKey(pass), {}));
    if (!years.Text().empty()) part += ", " + years.Text();
    parts.push_back(part);
  }
  status.complete = true;
  status.line = Joined(parts, ", ");
  return status;
}

}  // namespace

std::vector<std::string> StemsIn(const ImportTarget& target, const std::string& directory,
                                 std::size_t string) {
  std::set<std::string> stems;
  const std::string_view start = StemStart(target, string);
  if (start.empty() || directory.empty()) return {};
  const std::vector<std::string> rests = RestsOf(target.version, string);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    const std::string name = entry.path().filename().string();
    for (const std::string& rest : rests) {
      if (!name.ends_with(rest) || name.size() <= rest.size()) continue;
      const std::string stem = name.substr(0, name.size() - rest.size());
      if (stem.size() > start.size() && stem.starts_with(start)) stems.insert(stem);
    }
  }
  return {stems.begin(), stems.end()};
}

std::string DatasetKind(const ImportTarget& target, std::size_t string) {
  const Version& version = target.version;
  bool adjusted = false, unadjusted = false;
  for (const Pass& pass : MarkedPasses(version)) {
    if (pass.datasetString != string) continue;
    (pass.words.starts_with("adjusted") ? adjusted : unadjusted) = true;
  }
  std::string kind(version.name);
  if (SeveralElements(version)) {
    kind += ' ';
    kind += AsciiUpper(ElementOf(version, string));
  }
  if (adjusted != unadjusted) kind += adjusted ? " adjusted" : " unadjusted";
  return kind;
}

std::vector<std::string> ChooseDatasetStrings(const ImportTarget& target,
                                              const std::string& directory,
                                              std::vector<std::string> strings, ProgressLog* log,
                                              const std::vector<bool>& asGiven) {
  const Version& version = target.version;
  strings.resize(version.DatasetStringCount());
  const auto given = [&asGiven](std::size_t i) { return i < asGiven.size() && asGiven[i]; };
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (!strings[i].empty() || given(i)) continue;
    const std::optional<std::size_t> fallback = version.DatasetStringLine(i).fallback;
    // Its fallback given (on the command line) names it too, as it always did; given empty,
    // neither.
    if (fallback && given(*fallback)) continue;
    const std::vector<std::string> stems = StemsIn(target, directory, i);
    if (fallback && !strings[*fallback].empty() &&
        (stems.empty() || std::ranges::find(stems, strings[*fallback]) != stems.end()))
      continue;  // the same stem as its fallback, as the file's old form says
    if (stems.size() == 1) {
      strings[i] = stems.front();
      if (log) {
        log->AddLine("Using " + stems.front() + ", the one " + DatasetKind(target, i) +
                     " dataset in " + directory);
      }
    } else if (stems.size() > 1) {
      throw RequestRefused(directory + " holds several " + DatasetKind(target, i) + " datasets (" +
                           Joined(stems, ", ") + "): give the " + StringWords(version, i) +
                           " of the one to search");
    }
  }
  return version.ResolvedStrings(strings);
}

DatasetStatus StatusOf(const ImportTarget& target, const DatasetSettings& settings) {
  DatasetStatus status = DatasetDirectoryStatus(target, settings);
  const std::size_t directories = target.version.SettingNames(SettingsLine::Kind::Directory).size();
  for (std::size_t d = 0; d < directories; ++d) {
    const std::optional<DatasetStatus> own = DirectoryStatus(target, settings, d);
    if (!own) continue;
    // A version held only in a directory of its own is complete there.
    status.complete = (status.complete || !status.set) && own->complete;
    status.set = true;
    status.line += "; " + own->line;
  }
  return status;
}

}  // namespace varnel
