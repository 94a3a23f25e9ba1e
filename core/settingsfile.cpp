/*
 * Keeps a line-based settings file in memory, reads and writes it, and copies inventories as text.
 * A setting is addressed by its line number: SettingPlace turns the number into a kind and an
 * index, ListOf picks the list of that kind, and SettingValue returns the string itself. Reading
 * and writing both go through SettingValue, so the order of layout.lines alone fixes the order in
 * the file, and changing it changes what existing files mean.
 */
#include "core/settingsfile.h"

#include <algorithm>
#include <filesystem>

#include "core/textfile.h"

namespace varnel {
namespace {

std::string SettingsPath(const std::string& directory, const SettingsLayout& layout) {
  return directory.empty() ? std::string(layout.fileName) : JoinPath(directory, layout.fileName);
}

}  // namespace

DatasetSettings EmptySettings(const SettingsLayout& layout) {
  DatasetSettings settings;
  for (const SettingsLine& line : layout.lines) {
    (line.kind == SettingsLine::Kind::Directory ? settings.directories : settings.datasetStrings)
        .emplace_back();
  }
  return settings;
}

std::pair<SettingsLine::Kind, std::size_t> SettingPlace(std::span<const SettingsLine> lines,
                                                        std::size_t line) {
  const SettingsLine::Kind kind = lines[line - 1].kind;
  return {kind, static_cast<std::size_t>(std::count_if(
                    lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(line - 1),
                    [kind](const SettingsLine& l) { return l.kind == kind; }))};
}

namespace {

// The list that holds line `line` (from 1) of the settings, and its place there.
template <class Settings>
auto& ListOf(Settings& settings, std::span<const SettingsLine> lines, std::size_t line,
             std::size_t& place) {
  const auto [kind, index] = SettingPlace(lines, line);
  place = index;
  // Both lists have the same type, so this yields a reference to the list itself, const when the
  // settings are.
  return kind == SettingsLine::Kind::Directory ? settings.directories : settings.datasetStrings;
}

}  // namespace

const std::string& SettingValue(const DatasetSettings& settings,
                                std::span<const SettingsLine> lines, std::size_t line) {
  // Static, since the caller gets a reference that must outlive this call.
  static const std::string kUnset;
  if (line == 0) return settings.directory;
  std::size_t place = 0;
  const std::vector<std::string>& list = ListOf(settings, lines, line, place);
  return place < list.size() ? list[place] : kUnset;
}

std::string& SettingValue(DatasetSettings& settings, std::span<const SettingsLine> lines,
                          std::size_t line) {
  if (line == 0) return settings.directory;
  std::size_t place = 0;
  std::vector<std::string>& list = ListOf(settings, lines, line, place);
  // Grows a short list up to the place asked for, so settings not made by EmptySettings can be
  // filled too.
  if (list.size() <= place) list.resize(place + 1);
  return list[place];
}

DatasetSettings ReadDatasetSettings(const std::string& directory, const SettingsLayout& layout) {
  DatasetSettings settings = EmptySettings(layout);
  const std::string path = SettingsPath(directory, layout);
  std::error_code ec;
  // An error in the check itself also counts as a missing file, as exists then returns false.
  if (layout.optional && !std::filesystem::exists(path, ec)) return settings;
  TextReader in{path};
  settings.directory = in.ReadLine();
  for (std::size_t line = 1; line <= layout.lines.size(); ++line)
    SettingValue(settings, layout.lines, line) = in.ReadLine();
  in.Close();
  return settings;
}

void WriteDatasetSettings(const std::string& directory, const SettingsLayout& layout,
                          const DatasetSettings& settings) {
  // The number of lines to write, the directory included. With three layout lines, the last two
  // optional and only the second set, it ends at 3. An unset optional line before a set one is
  // written empty, which keeps the later ones in place.
  std::size_t lines = 1;
  for (std::size_t line = 1; line <= layout.lines.size(); ++line) {
    if (!layout.lines[line - 1].optional || !SettingValue(settings, layout.lines, line).empty())
      lines = line + 1;
  }
  TextWriter out{SettingsPath(directory, layout)};
  for (std::size_t line = 0; line < lines; ++line)
    out.WriteLine(SettingValue(settings, layout.lines, line));
  out.Close();
}

std::string DatasetDirectoryIn(const std::string& settingsDirectory, const std::string& directory) {
  if (settingsDirectory.empty() || directory.empty() ||
      std::filesystem::path(directory).is_absolute())
    return directory;
  return JoinPath(settingsDirectory, directory);
}

void MakeInventoryCopy(const std::string& startupDirectory, const DatasetSettings& settings,
                       const InventoryCopy& copy) {
  std::string name(copy.source);
  // The string's index must exist, or at() throws; a directory index past its list counts as empty
  // instead. A string "abc" before ".qcu.inv" gives "abc.qcu.inv".
  if (copy.datasetString) {
    // An element the user does not hold: nothing to copy, as its passes are skipped.
    const std::string& stem = settings.datasetStrings.at(*copy.datasetString);
    if (stem.empty()) return;
    name.insert(0, stem);
  }
  std::string directory = settings.directory;
  if (copy.directory) {
    directory = *copy.directory < settings.directories.size()
                    ? settings.directories[*copy.directory]
                    : std::string();
    if (directory.empty()) return;  // a dataset not held here
  }
  const std::string path = JoinPath(directory, name);
  std::error_code ec;
  // Returning before the target is opened leaves an earlier copy as it was.
  if (!copy.required && !std::filesystem::exists(path, ec)) return;
  TextReader source(path);
  TextWriter target(JoinPath(startupDirectory, copy.copy));
  do {
    target.WriteLine(source.ReadLine());
  } while (!source.Eof());
  source.Close();
  target.Close();
}

}  // namespace varnel
