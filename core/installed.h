#pragma once
// What the program brings along, installed beside it: help, sample data, maps, regions.
#include <filesystem>
#include <string_view>

namespace varnel {

// share/varnel/`what` beside the program (`programDirectory` its bin/): in an installed tree
// and in the build tree alike.
std::filesystem::path InstalledData(const std::filesystem::path& programDirectory,
                                    std::string_view what);

}  // namespace varnel
