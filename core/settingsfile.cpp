#include "core/settingsfile.h"

#include "core/textfile.h"

namespace varnel {

std::vector<std::string> ReadSettingLines(const std::string& path, std::size_t count) {
  TextReader in(path);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i)
    lines.emplace_back(in.ReadLine());
  in.Close();
  return lines;
}

void WriteSettingLines(const std::string& path, const std::vector<std::string>& lines) {
  TextWriter out(path);
  for (const std::string& line : lines)
    out.WriteLine(line);
  out.Close();
}

}  // namespace varnel
