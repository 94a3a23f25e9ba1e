#pragma once
// The state of each version's dataset at a glance: what its directories hold for its settings,
// the stems it offers for each dataset string, and the string a search takes where none is set.
#include <string>
#include <vector>

#include "core/datasets/import.h"
#include "core/log.h"
#include "core/settingsfile.h"

namespace varnel {

// The stems whose files the directory holds for dataset string `string` of the target, sorted.
std::vector<std::string> StemsIn(const ImportTarget& target, const std::string& directory,
                                 std::size_t string);

// What the dataset string names, as the messages say it: "GHCN4 unadjusted", "GHCN3 TAVG
// adjusted".
std::string DatasetKind(const ImportTarget& target, std::size_t string);

struct DatasetStatus {
  bool set = false;       // a directory is given: the version is one the user means to run
  bool complete = false;  // every file of every pass its settings name is there
  // "27,415 stations, qcu 2024-01-01 and qcf 2024-01-02, 1701-2023", or what is missing, by name:
  // "ghcnm.tavg.v4.0.1.20240101.qcf.inv not found in /home/u/ghcn4"; then the passes of each
  // directory of their own that is set: "; precipitation: 120,000 stations, 1697-2024".
  std::string line;
};

// The status of the settings, their directories as the files are opened (DatasetDirectoryIn).
// An empty dataset string is taken as a search takes it (ChooseDatasetStrings).
DatasetStatus StatusOf(const ImportTarget& target, const DatasetSettings& settings);

// The dataset strings a search of the target takes, resolved (Version::ResolvedStrings): each
// one left empty is the one stem of its kind the directory holds (logged "Using STEM, the one
// GHCN4 unadjusted dataset in DIR") and stays empty where it holds none; several are refused
// (RequestRefused) listing them. One with a fallback is its fallback's where that is marked in
// `asGiven`, or the directory holds that stem for it too, or no stem of its kind. Those marked in
// `asGiven` stay as they are.
std::vector<std::string> ChooseDatasetStrings(const ImportTarget& target,
                                              const std::string& directory,
                                              std::vector<std::string> datasetStrings,
                                              ProgressLog* log,
                                              const std::vector<bool>& asGiven = {});

}  // namespace varnel
