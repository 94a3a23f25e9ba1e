#pragma once
// NOAA's downloads taken as they are: each archive or file read once, its files written flat
// into its version's folder and checked as a search reads them while they are written, the
// settings made to name them, and what was imported recorded beside them. Nothing is put in
// place unless everything is: a failed or interrupted import changes no file, folder or setting.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/importrecord.h"
#include "core/failure.h"
#include "core/log.h"
#include "core/settingsfile.h"
#include "core/version.h"

namespace varnel {

// What the import takes of a dataset version (the registry gives one for each).
struct ImportTarget {
  const Version& version;
  SettingsLayout settings;
  std::string_view folder;  // "ghcn4": the version's folder in the one imported into
  // What NOAA's stems of each dataset string begin with ("ghcnm.tavg.v4."), by its index; a
  // string with a fallback that has none here takes its fallback's. A file named after a
  // dataset string is the version's only with a stem of that form.
  std::span<const std::string_view> stems = {};
  std::string_view downloads = {};  // what of NOAA's the version imports, as the refusal says it
  // The folder of each directory setting's files ("ghcn4p"), by its index, beside `folder`.
  std::span<const std::string_view> directoryFolders = {};
};

// What NOAA's stems of dataset string `string` of the target begin with; empty where none is
// known, and no file is named after the string.
std::string_view StemStart(const ImportTarget& target, std::size_t string);

// The version's passes with each dataset string standing as kStringMark and its letter ('A' the
// first), so that where each file's name takes its stem shows.
inline constexpr char kStringMark = '\x01';
std::vector<Pass> MarkedPasses(const Version& version);

struct ImportRequest {
  std::vector<std::string> files = {};
  // Where the versions' folders are made; empty: the settings' directory.
  std::string into = {};
  std::string settingsDirectory = {};  // empty: the current directory
  const std::atomic<bool>* stop = nullptr;
  // Told, now and then, how far the import has read each download: its place in `files`, the
  // bytes read and its size.
  std::function<void(std::size_t file, std::uint64_t read, std::uint64_t size)> progress = {};
};

// The user stopped the import: nothing was imported.
class ImportStopped : public Failure {
 public:
  ImportStopped() : Failure("Import stopped: nothing imported") {}
};

// Imports the downloads, logging one line per dataset imported
// ("Imported GHCN4 adjusted STEM: 27,415 stations, 1,432,881 records, 1701-2023"), and puts
// every file in place with the settings and the import records only at the end. Raises a Failure
// naming the download and its file for anything refused; ImportStopped when stopped.
void ImportDownloads(std::span<const ImportTarget> targets, const ImportRequest& request,
                     ProgressLog& log);

}  // namespace varnel
