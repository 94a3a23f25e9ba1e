#pragma once
// Deterministic datasets of real size for the benchmarks. The same scale
// always gives the same bytes; `scale` multiplies the number of stations of every country.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/version.h"

namespace varnel::bench {

// The generator of a registered version's dataset, or of the passes that read a directory of
// their own.
struct Generator {
  std::string_view name;     // "ghcn2", "ghcn4p"
  std::string_view title;    // of its benchmarks: "GHCN2", "GMP4"
  std::string_view version;  // the registry's name for the version: "ghcn2"
  void (*write)(const std::filesystem::path& dir, int scale);
  std::vector<std::string> datasetStrings;  // the generated files are named after them
  std::string_view firstCountry;            // the code of the country whose stations come first
  // The passes whose files it writes, by their keys; empty: those of the dataset directory.
  // Where set, the generated directory is theirs (SearchEnvironment::directories).
  std::vector<std::string> elements = {};
  // Writes only the inventories, where the data is large and a benchmark wants only them.
  void (*writeInventories)(const std::filesystem::path& dir, int scale) = nullptr;
};

// One row per dataset the benchmarks cover.
std::span<const Generator> Generators();

// The generator of that name; raises when there is none.
const Generator& GeneratorFor(std::string_view name);

// The passes of a search of `mode` over a generated dataset: those it writes the files of.
std::vector<Pass> GeneratedPasses(const Generator& generator, SearchMode mode);

// Whether the generated passes read a file of each station's own.
bool FilesPerStation(const Generator& generator);

// Makes sure `dir` holds the dataset of that generator and scale (with `inventoriesOnly`, its
// inventories alone where it can write them so); generates it only when a previous generation
// is missing, was not finished or was of the other kind.
void EnsureDataset(const std::filesystem::path& dir, const Generator& generator, int scale,
                   bool inventoriesOnly = false);

// Every input file a search of that dataset reads, as its element table names them: of files
// of each station's own, every station's, in the inventory's order.
std::vector<std::filesystem::path> InputFiles(const std::filesystem::path& dir,
                                              const Generator& generator);

}  // namespace varnel::bench
