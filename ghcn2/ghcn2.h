#pragma once
#include "core/version.h"

namespace varnel::ghcn2 {

// GHCN version 2: four passes over nineteen files in one dataset directory.
const Version& Ghcn2();

}  // namespace varnel::ghcn2
