#pragma once
// Tests that run once per registered version take their parameters from here.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "versions/registry.h"

namespace varnel::testing {

inline std::vector<const RegisteredVersion*> RegisteredVersions() {
  std::vector<const RegisteredVersion*> rows;
  for (const RegisteredVersion& row : Registry())
    rows.push_back(&row);
  return rows;
}

// Names each instance after its version: EveryVersion/RequestTest.X/GHCN2.
inline std::string VersionName(const ::testing::TestParamInfo<const RegisteredVersion*>& param) {
  return std::string(param.param->version.name);
}

}  // namespace varnel::testing
