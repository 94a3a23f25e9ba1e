/*
 * Decides by the settings files the registry names, both where a desktop start works and whether a
 * folder may take the sample data. The copy runs in two phases: every check comes first and throws
 * on refusal, and only then is anything written.
 */
#include "app/startup.h"

#include <algorithm>
#include <vector>

#include "core/failure.h"
#include "versions/registry.h"

namespace varnel::app {

namespace fs = std::filesystem;

namespace {

// A path that cannot be examined counts as not there, since the error code overload returns false
// instead of throwing.
bool HoldsSettings(const fs::path& folder) {
  std::error_code ec;
  return std::ranges::any_of(Registry(), [&](const RegisteredVersion& row) {
    return fs::exists(folder / row.settingsFile, ec);
  });
}

}  // namespace

fs::path DesktopFolder(const fs::path& current, const fs::path& home) {
  // With an empty `home`, the path below would be the relative "Varnel", made inside the current
  // directory.
  if (HoldsSettings(current) || home.empty()) return current;
  const fs::path folder = home / "Varnel";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The result decides, not the error code: a plain file named Varnel also leads back to
  // `current`.
  return fs::is_directory(folder, ec) ? folder : current;
}

void CopySampleData(const fs::path& sample, const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(sample, ec)) {
    throw Failure("The sample data cannot be copied: it is not in " + sample.string() + ".");
  }
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(sample, ec))
    entries.push_back(entry.path().filename());
  if (ec) {
    throw Failure("The sample data cannot be copied: " + Quoted(sample.string()) + ": " +
                  ec.message());
  }
  // Directory order is unspecified; sorting makes the first clash reported and the copying order
  // repeatable.
  std::ranges::sort(entries);
  std::string held;
  for (const RegisteredVersion& row : Registry()) {
    if (fs::exists(folder / row.settingsFile, ec)) {
      held += held.empty() ? "" : ", ";
      held += row.settingsFile;
    }
  }
  if (!held.empty()) {
    throw Failure("This folder already holds settings files (" + held +
                  "): the sample data is copied only into a folder without them, so that no "
                  "setting of yours is replaced.");
  }
  for (const fs::path& name : entries) {
    // `exists` follows links, so a dangling link needs the second test to count as taken.
    if (fs::exists(folder / name, ec) || fs::is_symlink(folder / name, ec)) {
      throw Failure("The sample data cannot be copied: this folder already holds " +
                    Quoted(name.string()) + ".");
    }
  }
  // Nothing is rolled back: entries copied before a failure stay.
  for (const fs::path& name : entries) {
    fs::copy(sample / name, folder / name, fs::copy_options::recursive, ec);
    if (ec) {
      throw Failure("The sample data cannot be copied: " + Quoted((folder / name).string()) + ": " +
                    ec.message());
    }
    // Installed read-only for everybody; the copies are the user's to change.
    for (const auto& entry : fs::recursive_directory_iterator(folder / name, ec))
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    // The iterator above visits only what lies inside a folder, so the entry itself, folder or
    // plain file, is done here.
    fs::permissions(folder / name, fs::perms::owner_write, fs::perm_options::add, ec);
  }
}

}  // namespace varnel::app
