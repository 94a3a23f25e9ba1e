#pragma once
// The station map: the stations of an inventory, the projection, the box a map selects with
// (the test of the search by coordinates), the frame of a figure and the SVG figure itself. The
// desktop program's map window and varnel-cli's --map share it.
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/choose.h"
#include "core/geojson.h"
#include "core/search.h"
#include "core/version.h"

namespace varnel {

class OutputSet;

// The colours of the map, the same in the window and in the figure.
struct MapColours {
  std::string_view sea, land, coast, graticule, station, selected, selectedEdge;
};
inline constexpr MapColours kMapColours{"#dbe9f4", "#f2eedf", "#a39a78", "#9fb3c8",
                                        "#2b4c7e", "#e4572e", "#7a1f0a"};

// The Natural Earth land outlines installed with the program (share/varnel/maps).
inline constexpr std::string_view kLandOutlineFile = "ne_110m_land.geojson";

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
// The same of the inventory output at `path`.
std::vector<StationKey> ReadWrittenStations(const Version& version, const std::string& path);

// For each station, whether `written` (sorted) holds its key.
std::vector<std::uint8_t> MarkWritten(std::span<const MapStation> stations,
                                      std::span<const StationKey> written);

// The first pass a search of `mode` in `env` runs (see PassRuns), or none.
std::optional<Pass> FirstPassRun(const Version& version, SearchMode mode,
                                 const SearchEnvironment& env);

// ---- The projection: plate carree (equirectangular), one degree of longitude as wide as one of
// latitude everywhere, longitudes continuing past 180 so that a view may cross it. ----

// `lon` moved by whole turns into [from, from + 360).
inline double EastOf(double lon, double from) {
  return lon - 360 * std::floor((lon - from) / 360);
}

// A longitude moved by whole turns into [-180, 180).
inline double NormalLongitude(double lon) {
  return EastOf(lon, -180);
}

// Pixels of a view or figure: its left edge at longitude `west` (which may lie outside
// [-180, 180)), its top edge at latitude `north`, `scale` pixels a degree both ways.
struct Projection {
  double west = -180;
  double north = 90;
  double scale = 1;

  double X(double lon) const { return (lon - west) * scale; }
  double Y(double lat) const { return (north - lat) * scale; }
  LonLat At(double x, double y) const { return {west + x / scale, north - y / scale}; }
};

// The graticule's step in degrees for a view `span` degrees wide: 30 over much of the world,
// finer as the view narrows, so that a few lines always show.
double GraticuleStep(double span);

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

// Whether the search by coordinates with `box`'s request selects the station.
bool InBox(const MapStation& station, const MapBox& box);

std::size_t CountInBox(std::span<const MapStation> stations, const MapBox& box);

// ---- Finding a station ----

// The stations whose name or ID holds `part`, in any case: names that begin with it first,
// then by name; at most `limit`. Blank `part` finds none.
std::vector<std::size_t> FindStations(std::span<const MapStation> stations, std::string_view part,
                                      std::size_t limit = 200);

// ---- The figure ----

// A part of the globe: longitudes west to east (east - west at most 360, west may lie outside
// [-180, 180)), latitudes south to north.
struct Frame {
  double west = -180, east = 180, south = -90, north = 90;
};

// The frame of a figure of `points`: the smallest span of longitude holding them all (across the
// 180th meridian where that is smaller) and their latitudes, each widened by `margin` degrees
// (latitudes within -90 to 90); the whole world when there is no point or the points span more
// than 180 degrees of longitude.
Frame FrameAround(std::span<const LonLat> points, double margin = 10);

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

// The outlines installed beside a program in `programDirectory` (its bin/), in an installed tree
// and in the build tree alike.
std::string LandOutlinePath(const std::string& programDirectory);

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

  // Once the search's passes have ended: writes into `set`, as `svgPath`, the figure of the
  // stations its first pass wrote into its inventory output in the set (named `outputs` and
  // the pass's suffix); returns why the land is missing, if it is.
  std::optional<std::string> Write(OutputSet& set, const std::string& outputs,
                                   const std::string& svgPath);

 private:
  struct Prepared {
    std::vector<MapStation> stations;
    std::optional<LandOutlines> land;
    std::optional<std::string> problem;
  };
  const Version& version_;
  std::string name_;
  std::optional<Pass> pass_;
  std::future<Prepared> prepared_;
};

}  // namespace varnel
