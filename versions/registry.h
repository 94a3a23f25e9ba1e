#pragma once
// The registered dataset versions: the one list that the command line, the windows, the menus,
// the benchmarks and the tests take the versions from.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settingsfile.h"
#include "core/version.h"

namespace varnel {

// A document a menu of the main window opens: its item's object name and caption, and its file.
struct MenuDocument {
  std::string_view menuItem;  // "GHCN3HelpMenuItem"
  std::string_view caption;   // "GHCN Version &3 Help"
  std::string_view file;      // "GHCN3.html"
};

// An inventory copied into the start-up directory for viewing, and the item of the Inventories
// menu that opens the copy.
struct InventoryView {
  InventoryCopy copy;
  std::string_view menuItem;  // "GHCN3TAVGUMenuItem"
  std::string_view caption;   // "&9 GHCN3 Mean Temperature Site Inventory"
};

// An edit of the main window that shows one line of the version's settings file, with its label;
// positions in the window's client area: x, y, width, height.
struct MainWindowEdit {
  std::size_t line;  // 0 the directory, n the version's n-th settings line
  std::string_view edit;
  std::string_view label;
  std::string_view caption;
  std::array<int, 4> labelGeometry;
  std::array<int, 4> editGeometry;
};

struct RegisteredVersion {
  std::string_view command;  // "ghcn2", as varnel-cli takes it
  const Version& version;
  std::string_view settingsFile;  // "GHCN2.ini": the directory, then the version's settings lines
  bool settingsOptional = false;  // a missing file holds empty settings
  MenuDocument help;
  // Made at start-up (the required ones first) and when a setting of the version is saved; the
  // Inventories menu opens them in this order.
  std::vector<InventoryView> inventories = {};
  // In tab order. A version with none has its settings edited at the top of its search windows.
  std::vector<MainWindowEdit> mainWindowEdits = {};

  SettingsLayout settings() const {
    return {.fileName = settingsFile, .lines = version.settings, .optional = settingsOptional};
  }
};

// In menu order.
std::span<const RegisteredVersion> Registry();

// The version varnel-cli names `command`; null when none does.
const RegisteredVersion* FindVersion(std::string_view command);

// What is wrong with rows: each message names its row. Run over the registry once at start-up
// (RegistryProblem) and by the tests over every row.
std::vector<std::string> RowProblems(std::span<const RegisteredVersion> rows);

// The first problem of the registry, if any.
std::optional<std::string> RegistryProblem();

}  // namespace varnel
