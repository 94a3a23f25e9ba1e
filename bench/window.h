#pragma once
// The desktop program's search time beside varnel-cli's for the same search, and how long its
// progress log went without showing a new line.
#include <filesystem>
#include <functional>
#include <string>

namespace varnel::bench {

// Registers WindowVsCli. `dataset` makes (once) and returns the GHCN4 dataset of real size;
// `outputs` returns an existing directory of the name given, for one side's files.
void RegisterWindowVsCli(std::function<std::filesystem::path()> dataset,
                         std::function<std::filesystem::path(const std::string&)> outputs);

// Registers PREFIX + MapReady (from the menu item to the map window of the GHCN4 dataset
// painted) and PREFIX + MapRepaint (the map drawn whole at 1920 x 1080, offscreen), with the
// same arguments; with `precipitation` the dataset is GHCN4's precipitation directory, whose
// inventory the map shows.
void RegisterMap(const std::string& prefix, std::function<std::filesystem::path()> dataset,
                 std::function<std::filesystem::path(const std::string&)> outputs,
                 bool precipitation = false);

}  // namespace varnel::bench
