#pragma once
// The small settings files: one value per line.
#include <string>
#include <vector>

namespace varnel {

// The first `count` lines of the file; lines past its end read as empty values and extra
// lines are ignored.
std::vector<std::string> ReadSettingLines(const std::string& path, std::size_t count);

// Creates the file anew with exactly these lines.
void WriteSettingLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace varnel
