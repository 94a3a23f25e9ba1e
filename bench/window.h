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

}  // namespace varnel::bench
