#pragma once
#include "core/version.h"

namespace varnel::ghcn3 {

// GHCN version 3: six temperature passes, an inventory and a data file each, named after the
// TAVG, TMAX and TMIN dataset strings.
const Version& Ghcn3();

}  // namespace varnel::ghcn3
