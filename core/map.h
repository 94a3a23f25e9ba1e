#pragma once
// The station map: the stations of an inventory, the box a map selects with (the test of the
// search by coordinates), the name finder and the SVG figure. The desktop program's map window
// and varnel-cli's --map share it; its geometry is core/geo's.
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/choose.h"
#include "core/geo/box.h"
#include "core/geo/geojson.h"
#include "core/geo/projection.h"
#include "core/geo/regions.h"
#include "core/search.h"
#include "core/version.h"

namespace varnel {

// The colours of the map, the same in the window and in the figure.
struct MapColours {
  std::string_view sea, land, coast, graticule, station, selected, selectedEdge;
};
inline constexpr MapColours kMapColours{"#dbe9f4", "#f2eedf", "#a39a78", "#9fb3c8",
                                        "#2b4c7e", "#e4572e", "#7a1f0a"};

// A station as the map shows it.
struct MapStation {
  std::string id;    // as the tables write it (FullStationId)
  std::string name;  // without the blanks around it
  double latitude = 0;
  double longitude = 0;
  double elevation = std::numeric_limits<double>::quiet_NaN();  // NaN when unknown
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

// ---- Finding a station ----

// The stations whose name or ID holds `part`, in any case: names that begin with it first,
// then by name; at most `limit`. Blank `part` finds none.
std::vector<std::size_t> FindStations(std::span<const MapStation> stations, std::string_view part,
                                      std::size_t limit = 200);

// ---- The figure ----

struct MapFigure {
  std::string title;  // above the legend; may be empty
  std::span<const MapStation> stations;
  std::span<const std::uint8_t> selected;  // per station; drawn in the second colour
  const LandOutlines* land = nullptr;      // none: stations without land
  Frame frame;
  int maxWidth = 1200, maxHeight = 800;  // of the map, in pixels
};

// The figure as an SVG document: the land, a graticule, each station inside the frame as one
// <circle> of class "station" ("station selected" for a selected one, drawn over the others),
// and a legend counting the stations shown and selected, crediting Natural Earth.
std::string MapSvg(const MapFigure& figure);

// The figure of a search, begun with the search: the stations of its first pass's inventory and
// the land are read on a thread of their own while the search runs, so that the figure adds
// little to the search's time. Read failures of the inventory raise from Write.
class SearchMap {
 public:
  SearchMap(const Version& version, const SearchRequest& request, const SearchEnvironment& env,
            const std::string& landPath);
  ~SearchMap();  // waits for the reading
  SearchMap(const SearchMap&) = delete;
  SearchMap& operator=(const SearchMap&) = delete;

  // Once the search has ended: writes the figure of the stations its first pass wrote (its
  // inventory output) to `svgPath`; returns why the land is missing, if it is.
  std::optional<std::string> Write(const std::string& svgPath);

 private:
  struct Prepared {
    std::vector<MapStation> stations;
    std::optional<LandOutlines> land;
    std::optional<std::string> problem;
  };
  const Version& version_;
  std::string name_;
  std::string outputDirectory_;
  std::optional<Pass> pass_;
  std::future<Prepared> prepared_;
};

}  // namespace varnel
