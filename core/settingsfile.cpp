#include "core/settingsfile.h"

#include <cstdlib>
#include <filesystem>

#include "core/textfile.h"

namespace varnel {
namespace {

std::string SettingsPath(const std::string& directory, const SettingsLayout& layout) {
  return directory.empty() ? std::string(layout.fileName) : JoinPath(directory, layout.fileName);
}

}  // namespace

DatasetSettings ReadDatasetSettings(const std::string& directory, const SettingsLayout& layout) {
  DatasetSettings settings;
  const std::string path = SettingsPath(directory, layout);
  std::error_code ec;
  if (layout.optional && !std::filesystem::exists(path, ec)) {
    settings.datasetStrings.resize(layout.datasetStrings.size());
    return settings;
  }
  TextReader in{path};
  settings.directory = in.ReadLine();
  for (std::size_t i = 0; i < layout.datasetStrings.size(); ++i)
    settings.datasetStrings.emplace_back(in.ReadLine());
  in.Close();
  return settings;
}

void WriteDatasetSettings(const std::string& directory, const SettingsLayout& layout,
                          const DatasetSettings& settings, OutputSet* set) {
  TextWriter out;
  out.Create(SettingsPath(directory, layout), {}, set);
  out.WriteLine(settings.directory);
  for (std::size_t i = 0; i < layout.datasetStrings.size(); ++i)
    out.WriteLine(i < settings.datasetStrings.size() ? settings.datasetStrings[i] : "");
  out.Close();
}

std::string ExpandHome(const std::string& directory) {
  if (directory != "~" && !directory.starts_with("~/")) return directory;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return directory;
  return std::string(home) + directory.substr(1);
}

std::string DatasetDirectoryIn(const std::string& settingsDirectory, const std::string& typed) {
  const std::string directory = ExpandHome(typed);
  if (settingsDirectory.empty() || directory.empty() ||
      std::filesystem::path(directory).is_absolute())
    return directory;
  return JoinPath(settingsDirectory, directory);
}

void MakeInventoryCopy(const std::string& startupDirectory, const DatasetSettings& settings,
                       const InventoryCopy& copy) {
  std::string name(copy.source);
  if (copy.datasetString) {
    // An element the user does not hold: nothing to copy, as its passes are skipped.
    const std::string& stem = settings.datasetStrings.at(*copy.datasetString);
    if (stem.empty()) return;
    name.insert(0, stem);
  }
  const std::string path = JoinPath(settings.directory, name);
  std::error_code ec;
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
