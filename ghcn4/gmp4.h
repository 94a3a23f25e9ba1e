#pragma once
// GHCN-M version 4 precipitation (GMP4), GHCN4's third pass: NOAA's inventory of the stations
// and the file of each station's monthly totals, ID.csv, in their own layouts.
#include "core/version.h"

namespace varnel::ghcn4 {

// The inventory's lines: identifier 1-11, latitude 13-20, longitude 22-30, elevation 32-37
// (-999.9 unknown), state 39-40, name 42-79, WMO number 81-85 (99999 none), first and last year
// 87-90 and 92-95. The station line is the first 95 columns as read, its numbers converted and
// checked.
bool ReadPrecipitationStation(std::string_view line, const StationFilter& selects, Station& station,
                              StationLine& stationLine);

// The lines of ID.csv, fixed columns although commas separate them: identifier 1-11, name 13-52
// (quoted, right-aligned), latitude 54-62, longitude 64-73, elevation 75-82, YYYYMM 84-89,
// value 91-96 (tenths of a millimetre, -1 a trace), measurement, quality and source flags 98,
// 100 and 102, source index 104-109.
extern const StationFileLayout kPrecipitationFiles;

// The tables of the pass: the stations with their state, WMO number and years.
extern const TableLayout kPrecipitationTable;

}  // namespace varnel::ghcn4
