// Reads the fuzzed bytes as a text file and holds every line against a plain model of the line
// ends: LF, CR LF or a lone CR ends a line, the first Ctrl-Z ends the file, a line longer than
// kMaxLine comes as its first kMaxLine characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/textfile.h"
#include "fuzz_support.h"

namespace {

using varnel::fuzz::Check;

// The reader's block: inputs are a few KB, so only padding brings them to its boundary.
constexpr std::size_t kBlock = 1 << 18;
constexpr char kCtrlZ = 26;

constexpr std::size_t kMaxLine = varnel::TextReader::kMaxLine;

std::size_t Find(std::string_view bytes, char c, std::size_t from) {
  const void* at = std::memchr(bytes.data() + from, c, bytes.size() - from);
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data()) : bytes.size();
}

// Views into `bytes`: the padding makes thousands of lines, which copies would make slow.
std::vector<std::string_view> ModelLines(std::string_view bytes) {
  bytes = bytes.substr(0, Find(bytes, kCtrlZ, 0));
  std::vector<std::string_view> lines;
  std::size_t lf = Find(bytes, '\n', 0), cr = Find(bytes, '\r', 0);
  for (std::size_t start = 0; start < bytes.size();) {
    if (lf < start) lf = Find(bytes, '\n', start);
    if (cr < start) cr = Find(bytes, '\r', start);
    const std::size_t end = std::min(lf, cr);
    lines.push_back(bytes.substr(start, std::min(end - start, kMaxLine)));
    start = end + 1;
    if (end == cr && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

// What goes before the input so that its first bytes lie `selector & 0x3f` bytes before the end
// of the reader's first block: nothing, short LF lines, short CR lines, or short lines and then
// one unbroken line that the input's first line carries past the cut of long lines.
void AppendPadding(std::string& out, std::uint8_t selector) {
  const int form = selector >> 6;
  if (form == 0) return;
  const std::size_t length = kBlock - (selector & 0x3f);
  std::size_t shortLines = length;
  if (form == 3) shortLines -= kMaxLine - 32;
  const char end = form == 2 ? '\r' : '\n';
  const std::size_t from = out.size();
  out.append(length, 'p');
  for (std::size_t i = 63; i < shortLines; i += 64)
    out[from + i] = end;
  out[from + shortLines - 1] = end;
}

// Each line is held against the model's as it comes: the view lasts until the next read.
void ReadAll(varnel::TextReader& reader, std::size_t fileSize,
             const std::vector<std::string_view>& expected) {
  std::size_t count = 0;
  std::size_t total = 0;
  while (!reader.Eof()) {
    // Each line takes at least one byte of the file: more lines than bytes mean a stall.
    Check(count < fileSize, "more lines than bytes in the file");
    const std::string_view line = reader.ReadLine();
    Check(line.find('\n') == std::string_view::npos, "a line holds LF");
    Check(line.find('\r') == std::string_view::npos, "a line holds CR");
    Check(line.find(kCtrlZ) == std::string_view::npos, "a line holds Ctrl-Z");
    total += line.size();
    Check(total <= fileSize, "the lines hold more bytes than the file");
    Check(count < expected.size() && line == expected[count], "a line differs from the model's");
    ++count;
  }
  Check(count == expected.size(), "the file ended early");
  for (int i = 0; i < 2; ++i) {
    Check(reader.ReadLine().empty(), "a line after the end of the file");
    Check(reader.Eof(), "the end of the file is forgotten");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Kept across runs: a fresh string of a whole block each run costs more than the reading.
  static std::string bytes;
  bytes.clear();
  if (size > 0) {
    AppendPadding(bytes, data[0]);
    bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  varnel::fuzz::TempDir dir;
  const std::string path = (dir.path() / "in.txt").string();
  varnel::fuzz::WriteFile(path, bytes);

  const std::vector<std::string_view> expected = ModelLines(bytes);
  varnel::TextReader reader(path);
  ReadAll(reader, bytes.size(), expected);
  // Reopening the same reader must start afresh, whatever its buffer holds from the first read.
  reader.Open(path);
  ReadAll(reader, bytes.size(), expected);
  reader.Close();
  return 0;
}
