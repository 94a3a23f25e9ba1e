/*
 * Gives the shared test helpers their bodies: a temporary directory that lives as long as one
 * test, whole files read and written as raw bytes, and snapshots of a directory that can be
 * compared. Snapshot reads contents through ReadBytes, so line ends and encodings count in the
 * comparison.
 */
#include "support/testing.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace varnel::testing {

void TempDirTest::SetUp() {
  std::random_device rd;
  // Two random draws keep tests that run at once apart; create_directories would accept an
  // existing directory without an error.
  dir_ = std::filesystem::temp_directory_path() /
         ("varnel-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
}

void TempDirTest::TearDown() {
  std::error_code ec;
  // Owner access comes back first, since a test may have taken it from the directory and
  // remove_all could then not empty it. Errors go to `ec`, so clean-up throws nothing for them.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir_, ec);
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives the empty string, just as an empty file does.
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view end) {
  std::string s;
  for (const std::string& line : lines) {
    s += line;
    s += end;
  }
  return s;
}

std::filesystem::path SourceDir() {
  return VARNEL_SOURCE_DIR;
}

std::filesystem::path RealDataDir() {
  return SourceDir() / "tests" / "data" / "real";
}

std::string Comparable(const std::string& record) {
  std::string out = record;
  for (const std::string_view key : {"\"started\": \"", "\"finished\": \"",
                                     "\"working_directory\": \"", "\"output_directory\": \""}) {
    const std::size_t at = out.find(key);
    if (at == std::string::npos) continue;
    // Only the text between the quotes goes: "started": "10:15" becomes "started": "", so the key
    // still has to be present in both records.
    const std::size_t from = at + key.size(), end = out.find('"', from);
    if (end != std::string::npos) out.erase(from, end - from);
  }
  return out;
}

std::map<std::string, FileState> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, FileState> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    files[entry.path().filename().string()] = {
        ReadBytes(entry.path()), entry.status().permissions(), entry.last_write_time()};
  }
  return files;
}

void Age(const std::filesystem::path& dir, const std::filesystem::path& file) {
  // 24 * 400 hours is 400 days back, far enough that a file written during the test cannot share
  // the time.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) std::filesystem::last_write_time(entry.path(), old);
  std::filesystem::permissions(file, std::filesystem::perms(0600));
}

}  // namespace varnel::testing
