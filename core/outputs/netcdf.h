#pragma once
// The netCDF file of a data output: its stations' records as CF-1.8 time series (featureType
// timeSeries, the orthogonal layout: dimensions station and time, one time a month from the
// first to the last month of its records), as xarray, Panoply and ArcGIS open them. netCDF-4,
// defined through netCDF's C library, in chunks of one station shuffled and deflated, which are
// compressed on a few threads and written through HDF5 as they are.
#include <functional>
#include <string>
#include <vector>

#include "core/outputs/written.h"
#include "core/version.h"

namespace varnel {

// What the file is made of.
struct NetcdfSource {
  WrittenOutput data;  // the data output, read back
  const TableLayout* layout;
  // Of a pass whose stations have files of their own: their layout, a month a record.
  const StationFileLayout* perStation = nullptr;
  KeyLayout key;
  StationReader readStation;  // reads the output's station lines as the pass read its inventory
  Measure measure;
  std::string element;              // the output's key: "tavg.adj"
  std::vector<std::string> inputs;  // the dataset files it was copied from
  std::string record;               // the name of the search's record
};

// The name of the values' variable: the key with '_' for '.' ("tavg_adj").
std::string NetcdfVariable(std::string_view element);

// Writes the file at `path`, which the caller owns. Raises Failure when the library fails,
// SearchStopped once `stopped` says so at a station, and what reading raises.
void WriteNetcdf(const NetcdfSource& source, const std::string& path,
                 const std::function<bool()>& stopped);

}  // namespace varnel
