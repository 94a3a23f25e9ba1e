#pragma once
#include "core/version.h"

namespace varnel::ghcn1 {

// GHCN version 1: four passes, each over an inventory, a flag file and a data file.
const Version& Ghcn1();

}  // namespace varnel::ghcn1
