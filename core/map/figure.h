#pragma once
// The station map as a figure: its colours, and the SVG document that varnel-cli's --map writes
// and the map window saves.
#include <cstdint>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geo/geojson.h"
#include "core/geo/projection.h"
#include "core/map/records.h"
#include "core/map/stations.h"
#include "core/search.h"
#include "core/version.h"

namespace varnel {

class OutputSet;

// The colours of the map, the same in the window and in the figure.
struct MapColours {
  std::string_view sea, land, coast, border, graticule, station, selected, selectedEdge;
};
inline constexpr MapColours kMapColours{"#dbe9f4", "#f2eedf", "#a39a78", "#9c8f74",
                                        "#9fb3c8", "#2b4c7e", "#e4572e", "#7a1f0a"};

struct MapFigure {
  std::string title;  // above the legend; may be empty
  std::span<const MapStation> stations;
  std::span<const std::uint8_t> selected;  // per station; drawn over the others
  // Where given, per station the value it is coloured by on `scale`'s ramp (NaN: grey), the
  // selected ones ringed; else the stations in one colour and the selected in a second.
  std::span<const double> values;
  ColourScale scale;
  const LandOutlines* land = nullptr;  // none: stations without land
  std::span<const GeoLine> borders;
  Frame frame;
  // What chose the stations, outlined over them: a box, or polygons (in GeoJSON's longitudes).
  std::optional<GeoBox> box;
  std::span<const Polygon> polygons;
  std::string credit;                    // after "Made with Natural Earth", where given
  int maxWidth = 1200, maxHeight = 800;  // of the map, in pixels
};

// The figure as an SVG document: the land and borders, a graticule labelled in degrees along the
// map's left and lower edges, the box or polygons, each station inside the frame as one <circle>
// of class "station" ("station selected" for a selected one, drawn over the others) titled with
// its ID and name, and a legend counting the stations shown and selected, with the colour bar of
// the values, crediting Natural Earth. At the scale of the world the stations are drawn
// translucent, so that density shows as density.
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

  // Once the search's passes have ended: writes into `set`, as `svgPath`, the figure of the
  // stations its first pass wrote into its inventory output in the set (named `outputs` and
  // the pass's suffix), and what chose them; returns why the land is missing, if it is.
  std::optional<std::string> Write(OutputSet& set, const std::string& outputs,
                                   const std::string& svgPath);

 private:
  struct Prepared {
    std::vector<MapStation> stations;
    std::optional<LandOutlines> land;
    std::optional<std::string> problem;
    std::vector<Polygon> region;  // of a search by region
  };
  const Version& version_;
  std::string name_;
  std::optional<Pass> pass_;
  std::optional<GeoBox> box_;  // of a search by coordinates
  std::string credit_;         // of the AR6 regions
  std::future<Prepared> prepared_;
};

}  // namespace varnel
