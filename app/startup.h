#pragma once
// Where the program works and what it brings along: the folder a desktop start works in, and
// the sample data installed beside the program (core/installed.h finds it).
#include <filesystem>
#include <string>
#include <string_view>

namespace varnel::app {

// Where the program started from the desktop menu works: `current` when it holds a settings
// file of a registered version (the user keeps their settings there), else `home`/Varnel,
// made when missing, so that settings and outputs do not land in the home folder itself.
// Where that folder cannot be made, `current`.
std::filesystem::path DesktopFolder(const std::filesystem::path& current,
                                    const std::filesystem::path& home);

// Copies the sample data (its dataset folders, settings files and README) from `sample` into
// `folder`, which must hold no settings file and nothing of those names. Raises a Failure
// saying why not: a refusal before anything is copied, a copy that fails where it failed.
void CopySampleData(const std::filesystem::path& sample, const std::filesystem::path& folder);

}  // namespace varnel::app
