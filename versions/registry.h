#pragma once
// The registered dataset versions: the one list that the command line, the windows, the
// benchmarks and the tests take the versions from.
#include <span>
#include <string_view>
#include <vector>

#include "core/settingsfile.h"
#include "core/version.h"

namespace varnel {

struct RegisteredVersion {
  std::string_view command;  // "ghcn2", as varnel-cli takes it
  const Version& version;
  SettingsLayout settings;
  // Remade at start-up (the required ones first) and when a settings edit of the version is
  // left.
  std::vector<InventoryCopy> inventoryCopies = {};
};

// In menu order.
std::span<const RegisteredVersion> Registry();

// The version varnel-cli names `command`; null when none does.
const RegisteredVersion* FindVersion(std::string_view command);

}  // namespace varnel
