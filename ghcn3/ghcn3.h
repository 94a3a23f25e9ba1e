#pragma once
#include "core/version.h"

namespace varnel::ghcn3 {

// GHCN version 3: six temperature passes, an inventory and a data file each, named after the
// TAVG, TMAX and TMIN dataset strings.
const Version& Ghcn3();

// The reader of its inventory lines, for editions that share their layout.
bool ReadStation(std::string_view line, const StationFilter& selects, Station& station,
                 StationLine& stationLine);

}  // namespace varnel::ghcn3
