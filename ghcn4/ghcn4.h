#pragma once
#include "core/version.h"

namespace varnel::ghcn4 {

// GHCN version 4, NOAA's monthly mean temperature dataset: two passes (unadjusted and adjusted)
// over files named after one dataset string, stations named by 11-character identifiers; and a
// third, where its directory is set, over NOAA's monthly precipitation of version 4 (GMP4).
const Version& Ghcn4();

// The reader of its inventory lines, for editions that share their layout.
bool ReadStation(std::string_view line, const StationFilter& selects, Station& station,
                 StationLine& stationLine);

}  // namespace varnel::ghcn4
