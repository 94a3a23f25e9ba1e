#pragma once
// The stations of a station map: those of an inventory, those a search wrote, the box a map
// selects with (the test of the search by coordinates) and the name finder. The desktop
// program's map window and varnel-cli's --map share them; their geometry is core/geo's.
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/choose.h"
#include "core/geo/box.h"
#include "core/geo/regions.h"
#include "core/search.h"
#include "core/version.h"

namespace varnel {

// A station as the map shows it.
struct MapStation {
  std::string id;    // as the tables write it (FullStationId)
  std::string name;  // without the blanks around it
  double latitude = 0;
  double longitude = 0;
  double elevation = std::numeric_limits<double>::quiet_NaN();  // NaN when unknown
  // As the search compares it with an elevation range (NaN where it lies in none).
  double searchedElevation = std::numeric_limits<double>::quiet_NaN();
  StationKey key;
};

// Every station of the pass's inventory in `directory`, read with the version's own reader, in
// file order. A file that cannot be read raises as for a search; a line that does not read
// raises a Failure naming the file and the line.
std::vector<MapStation> ReadMapStations(const Version& version, const Pass& pass,
                                        const std::string& directory);

// The keys of the stations the search named `name` wrote into the pass's inventory output in
// `outputDirectory` (empty: the current directory): the lines after its header, sorted.
std::vector<StationKey> ReadWrittenStations(const Version& version, const Pass& pass,
                                            const std::string& name,
                                            const std::string& outputDirectory);
// The same of the inventory output at `path`.
std::vector<StationKey> ReadWrittenStations(const Version& version, const std::string& path);

// The station key a line of an inventory output or a data file begins with, as the version's
// keys are read; raises ConversionFailure where it does not read.
StationKey LineKey(std::string_view line, const KeyLayout& key);

// For each station, whether `written` (sorted) holds its key.
std::vector<std::uint8_t> MarkWritten(std::span<const MapStation> stations,
                                      std::span<const StationKey> written);

// The first pass a search of `mode` in `env` runs (see PassRuns), or none.
std::optional<Pass> FirstPassRun(const Version& version, SearchMode mode,
                                 const SearchEnvironment& env);

// ---- Selecting by a box: the search by coordinates' own test, elevation left out. ----

// A box as the box window takes it: the four bounds as typed (the version's decimals, the given
// decimal separator), and the request the search by coordinates reads from them.
struct MapBox {
  std::string maxLat, minLat, maxLon, minLon;
  bool across180 = false;
  SearchRequest request;  // mode Box, no name, no elevation range
};

// The box drawn between two corners; longitudes are those of the view (any number of turns
// from [-180, 180)), so a box drawn across the 180th meridian gives a minimum longitude greater
// than the maximum and `across180`. Bounds are moved outward to the version's decimals, so that
// what lies inside the drawn box lies inside its bounds; a box a full turn wide spans
// -180 to 180.
MapBox BoxBetween(const Version& version, LonLat a, LonLat b, NumberLocale locale = {});

// What a search window's Map button asks the map to show of what is typed there: the box or the
// region, and the elevation range the map's counts then respect.
struct MapRequest {
  std::optional<MapBox> box;
  std::shared_ptr<const SearchRegion> region;
  std::optional<ElevationRange> elevations;
};

// Whether the search by coordinates with `box`'s request selects the station.
bool InBox(const MapStation& station, const MapBox& box);

std::size_t CountInBox(std::span<const MapStation> stations, const MapBox& box);

// What a map chooses stations with: a box or polygons, within an elevation range, and single
// stations added or taken (by their places in the list).
struct MapChoice {
  std::optional<GeoBox> box;
  const PolygonSet* area = nullptr;
  std::optional<ElevationRange> elevations;
  std::span<const std::size_t> toggled;
};

// Per station whether the choice holds it: in the box or the polygons and the elevation range,
// by the tests of the searches by coordinates and by region, or else toggled.
std::vector<std::uint8_t> Choose(std::span<const MapStation> stations, const MapChoice& choice);

// ---- Finding a station ----

// Country names by the codes that begin a version's identifiers, from a file of "CODE NAME"
// lines such as NOAA's ghcnm-countries.txt.
using CountryNames = std::map<std::string, std::string, std::less<>>;
CountryNames ReadCountryNames(const std::string& path);

// A station's country as the finder shows it: the name of its code in `names`, else the code
// ("country 425", "country FO").
std::string StationCountry(const Version& version, const MapStation& station,
                           const CountryNames& names);

// The stations whose name or ID holds `part`, in any case: names that begin with it first,
// then by name; at most `limit`. Blank `part` finds none.
std::vector<std::size_t> FindStations(std::span<const MapStation> stations, std::string_view part,
                                      std::size_t limit = 200);

}  // namespace varnel
