#pragma once
// The settings file of a dataset version, in the start-up directory: the dataset directory on
// its first line, then the lines the version declares (dataset strings, directories of passes
// of their own). And the plain-text copies of inventories made beside it for viewing.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/version.h"

namespace varnel {

struct SettingsLayout {
  std::string_view fileName;                 // "GHCN3.ini", in the directory the caller names
  std::span<const SettingsLine> lines = {};  // after the directory
  bool optional = false;                     // a missing file holds empty settings
};

// What a settings file holds: each line in the list of its kind.
struct DatasetSettings {
  std::string directory;
  std::vector<std::string> datasetStrings;
  std::vector<std::string> directories =
      {};  // of passes of their own (SettingsLine::Kind::Directory)
};

// Every line empty.
DatasetSettings EmptySettings(const SettingsLayout& layout);

// Of line `line` (from 1) of `lines`: its kind, and its place among the lines of that kind.
std::pair<SettingsLine::Kind, std::size_t> SettingPlace(std::span<const SettingsLine> lines,
                                                        std::size_t line);

// The value of line `line` of the settings: 0 the directory, n the n-th of `lines` (a version's
// settings lines after the directory).
std::string& SettingValue(DatasetSettings& settings, std::span<const SettingsLine> lines,
                          std::size_t line);
const std::string& SettingValue(const DatasetSettings& settings,
                                std::span<const SettingsLine> lines, std::size_t line);

// Reads the file in `directory` (empty: the current directory, and messages name the file
// alone). Lines past the layout's are ignored and a missing line reads as an empty value; the
// file is closed again at once. A missing optional file gives empty settings.
DatasetSettings ReadDatasetSettings(const std::string& directory, const SettingsLayout& layout);

// Creates the file in `directory` (as above) anew, holding the layout's lines, each ended by
// CR LF: every line up to the last that is not optional, and the optional ones up to the last
// that is set.
void WriteDatasetSettings(const std::string& directory, const SettingsLayout& layout,
                          const DatasetSettings& settings);

// The dataset directory of settings read in `settingsDirectory`, as its files are opened: a
// relative one lies in that directory. An empty one stays empty, as it always was passed on, and
// so does every one when `settingsDirectory` is empty (the current directory).
std::string DatasetDirectoryIn(const std::string& settingsDirectory, const std::string& directory);

// An inventory copied, line by line, to a fixed name in the start-up directory.
struct InventoryCopy {
  std::optional<std::size_t> datasetString =
      {};  // the string the source's name begins with, if any
  // The directory setting the source lies in (Pass::directory), where not the dataset directory.
  std::optional<std::size_t> directory = {};
  std::string_view source;  // the rest of its name: ".qcu.inv", or the whole "precip.statinv"
  std::string_view copy;    // "ghcnm_v3_tavg_inv.txt"
  bool required = true;     // a missing source fails; else the copy is not made
};

// Copies the source (in the dataset directory) to the copy's name in `startupDirectory`, the
// source's lines, each ended by CR LF. The end-of-file test follows the first
// line, so an empty source gives one empty line. A source named after an empty dataset string,
// or in an empty directory setting, is not copied.
void MakeInventoryCopy(const std::string& startupDirectory, const DatasetSettings& settings,
                       const InventoryCopy& copy);

}  // namespace varnel
