#pragma once
// Deterministic GHCN2 and GHCN3 datasets of real size for the benchmarks. The same scale
// always gives the same bytes; `scale` multiplies the number of stations of every country.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnel::bench {

// The dataset strings the generated files of a version ("ghcn3") are named after.
std::vector<std::string> DatasetStrings(const std::string& version);

// Writes the nineteen GHCN2 files into `dir`.
void WriteGhcn2(const std::filesystem::path& dir, int scale);

// Writes the twelve GHCN3 files (four per dataset string) into `dir`.
void WriteGhcn3(const std::filesystem::path& dir, int scale);

// Writes the generated dataset of a version ("ghcn2", "ghcn3") into `dir`.
void WriteDataset(const std::filesystem::path& dir, const std::string& version, int scale);

// Makes sure `dir` holds the dataset of that version and scale; generates it only when a
// previous generation is missing or was not finished.
void EnsureDataset(const std::filesystem::path& dir, const std::string& version, int scale);

// Every input file a search of that version reads, as its element table names them.
std::vector<std::filesystem::path> InputFiles(const std::filesystem::path& dir,
                                              const std::string& version);

}  // namespace varnel::bench
