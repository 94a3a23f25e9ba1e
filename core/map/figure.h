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
#include "core/map/stations.h"
#include "core/search.h"
#include "core/version.h"

namespace varnel {

// The colours of the map, the same in the window and in the figure.
struct MapColours {
  std::string_view sea, land, coast, graticule, station, selected, selectedEdge;
};
inline constexpr MapColours kMapColours{"#dbe9f4", "#f2eedf", "#a39a78", "#9fb3c8",
                                        "#2b4c7e", "#e4572e", "#7a1f0a"};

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
