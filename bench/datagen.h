#pragma once
// Deterministic datasets of real size for the benchmarks. The same scale
// always gives the same bytes; `scale` multiplies the number of stations of every country.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::bench {

// The generator of one registered version's dataset.
struct Generator {
  std::string_view version;  // the registry's name for it: "ghcn2"
  void (*write)(const std::filesystem::path& dir, int scale);
  std::vector<std::string> datasetStrings;  // the generated files are named after them
  std::string_view firstCountry;            // the code of the country whose stations come first
};

// One row per version the benchmarks cover.
std::span<const Generator> Generators();

// The generator of a version; raises when there is none.
const Generator& GeneratorFor(std::string_view version);

// Makes sure `dir` holds the dataset of that version and scale; generates it only when a
// previous generation is missing or was not finished.
void EnsureDataset(const std::filesystem::path& dir, const Generator& generator, int scale);

// Every input file a search of that version reads, as its element table names them.
std::vector<std::filesystem::path> InputFiles(const std::filesystem::path& dir,
                                              const Generator& generator);

}  // namespace varnel::bench
