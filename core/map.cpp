/*
 * Draws the stations of an inventory and those a search chose as an SVG figure, and answers a
 * map's questions about boxes and station names. SearchMap makes the figure: its constructor
 * starts a thread that reads the inventory and the land outlines, and Write waits for it, matches
 * the stations by key with the inventory the search put in its output set, frames the chosen ones
 * and passes all to MapSvg. Write therefore has to come after that inventory is written. A frame's
 * longitudes may run past 180, so land and stations are turned to meet it.
 */
#include "core/map.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <future>

#include "core/cleanup.h"
#include "core/failure.h"
#include "core/monthly.h"
#include "core/outputs/outputset.h"
#include "core/pass.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// Tenths of a pixel, as a figure's coordinates are written: by the ten thousand, so without the
// general formatting of a real.
void AppendTenths(std::string& out, double value) {
  // Rounding comes before the sign is looked at, so -0.04 becomes 0 and is written "0.0" without a
  // minus; -12.34 becomes -123 and is written "-12.3".
  long long tenths = std::llround(value * 10);
  if (tenths < 0) {
    out += '-';
    tenths = -tenths;
  }
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, tenths / 10).ptr;
  out.append(digits, end);
  out += '.';
  out += static_cast<char>('0' + tenths % 10);
}

std::string Number(double value, int decimals, char point = '.') {
  if (value == 0) value = 0;  // no "-0.00"
  std::string text;
  AppendFixed(text, value, 0, decimals, point);
  return text;
}

// Appends text for XML: markup characters escaped, control characters (which XML 1.0 cannot
// carry) as '?', and bytes that are not UTF-8 taken as Latin-1, which older inventories may use.
void AppendXml(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          // Of the characters below 0x20 only the tab passes; a line end becomes '?' as well.
          out += c < 0x20 && c != '\t' ? '?' : static_cast<char>(c);
      }
      continue;
    }
    // A whole UTF-8 sequence passes as it is.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    bool sequence = length > 0 && c < 0xF5 && i + length <= text.size();
    for (std::size_t k = 1; sequence && k < length; ++k)
      sequence = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (sequence) {
      out.append(text.substr(i, length));
      i += length - 1;
    } else {
      // Only this one byte is used up, and the next is judged afresh. Latin-1 codes equal the
      // Unicode ones, so E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

std::string XmlText(std::string_view text) {
  std::string out;
  AppendXml(out, text);
  return out;
}

}  // namespace

std::vector<MapStation> ReadMapStations(const Version& version, const Pass& pass,
                                        const std::string& directory) {
  TextReader in(JoinPath(directory, pass.inventory));
  // A reader such as ReadIdInventoryLine fills the station line only for a station that is
  // selected, and the name is taken from that line.
  static const StationFilter kEvery = [](const Station&) { return true; };
  std::vector<MapStation> stations;
  // Room for as many stations as the file may have lines: every inventory's are longer than 48.
  std::error_code ec;
  // If the size cannot be had, only the reservation is lost; the vector grows as it is filled.
  const std::uintmax_t bytes = std::filesystem::file_size(in.path(), ec);
  if (!ec) stations.reserve(static_cast<std::size_t>(bytes / 48));
  Station station;
  StationLine line;
  const auto& unknown = (pass.table ? *pass.table : version.table).unknownElevations;
  while (!in.Eof()) {
    const std::string_view text = in.ReadLine();
    // Both are used again for each line, so nothing of the station before may stay in them.
    station = {};
    line.Clear();
    try {
      pass.readStation(text, kEvery, station, line);
    } catch (const ConversionFailure& e) {
      throw Failure(Quoted(std::filesystem::path(in.path()).filename().string()) + " line " +
                    std::to_string(in.LinesRead()) + ": " + e.what());
    }
    MapStation& s = stations.emplace_back();
    s.id = FullStationId(station, version.key);
    s.name = Trimmed(line.Get(StationField::Name));
    s.latitude = station.latitude;
    s.longitude = station.longitude;
    // An elevation that means unknown is not copied, and MapStation's initial value stays. A NaN,
    // as ReadIdInventoryLine gives for unknown, equals no entry of the list and is copied.
    if (std::ranges::find(unknown, station.elevation) == unknown.end())
      s.elevation = station.elevation;
    s.key = {station.country, station.station};
  }
  in.Close();
  return stations;
}

std::vector<StationKey> ReadWrittenStations(const Version& version, const Pass& pass,
                                            const std::string& name,
                                            const std::string& outputDirectory) {
  const std::string outputs = outputDirectory.empty() ? name : JoinPath(outputDirectory, name);
  return ReadWrittenStations(version, outputs + pass.inventoryOutputSuffix);
}

// Returns the keys in ascending order, which MarkWritten relies on. A file without the blank line
// that ends the header gives no keys.
std::vector<StationKey> ReadWrittenStations(const Version& version, const std::string& path) {
  TextReader in(path);
  const KeyLayout& key = version.key;
  std::vector<StationKey> keys;
  bool header = true;  // it ends with a line holding one blank
  while (!in.Eof()) {
    const std::string_view line = in.ReadLine();
    if (header) {
      header = line != " ";
      continue;
    }
    if (key.text) {
      const TextKey parts =
          ToTextKey(line.substr(0, key.columns()), key.countryColumns, key.columns());
      keys.emplace_back(parts.country, parts.station);
    } else {
      // The two numbers stand side by side: with 3 + 8 digits, columns 1 to 3 are the country and
      // 4 to 11 the station.
      keys.emplace_back(ToInteger(line.substr(0, key.countryColumns)),
                        ToInteger(line.substr(key.countryColumns, key.stationColumns)));
    }
  }
  in.Close();
  // A search writes its stations in the inventory's order, which is the keys' own.
  if (!std::ranges::is_sorted(keys)) std::ranges::sort(keys);
  return keys;
}

// `written` must be sorted, for the walk and the binary search alike. The marks run parallel to
// `stations`: keys 1, 3, 5 with 3 and 5 written give 0, 1, 1.
std::vector<std::uint8_t> MarkWritten(std::span<const MapStation> stations,
                                      std::span<const StationKey> written) {
  std::vector<std::uint8_t> marks(stations.size());
  // Both in key order, as the inventory is sorted: one walk; else a search for each.
  const bool sorted = std::ranges::is_sorted(stations, {}, &MapStation::key);
  auto next = written.begin();
  for (std::size_t i = 0; i < stations.size(); ++i) {
    if (!sorted) {
      marks[i] = std::ranges::binary_search(written, stations[i].key) ? 1 : 0;
      continue;
    }
    // `next` stays on a match, so a further station with the same key is marked too.
    while (next != written.end() && *next < stations[i].key)
      ++next;
    marks[i] = next != written.end() && *next == stations[i].key ? 1 : 0;
  }
  return marks;
}

// The order of PassesFor decides which pass is mapped when several would run; without any,
// SearchMap draws a map with no stations.
std::optional<Pass> FirstPassRun(const Version& version, SearchMode mode,
                                 const SearchEnvironment& env) {
  for (const Pass& pass : version.PassesFor(mode, env.datasetStrings))
    if (PassRuns(pass, env)) return pass;
  return std::nullopt;
}

// Keeps the number of meridians small at any span: 360 degrees take a line every 30, 20 degrees
// one every 5.
double GraticuleStep(double span) {
  if (span >= 90) return 30;
  if (span >= 30) return 10;
  if (span >= 15) return 5;
  if (span >= 6) return 2;
  return 1;
}

MapBox BoxBetween(const Version& version, LonLat a, LonLat b, NumberLocale locale) {
  const int d = version.logDecimals;
  // With two decimals 12.345 goes down to 12.34 and up to 12.35. The 1e-6 absorbs binary rounding:
  // 0.29 * 100 comes out just below 29, and a bare floor would make it 0.28.
  const double unit = std::pow(10.0, d);
  // Outward to the decimals; a value already on them (within rounding) stays.
  const auto down = [unit](double x) { return std::floor(x * unit + 1e-6) / unit; };
  const auto up = [unit](double x) { return std::ceil(x * unit - 1e-6) / unit; };
  MapBox box;
  box.request.mode = SearchMode::Box;
  box.request.name = {};
  const auto bound = [&](double value, std::string& text, double& read) {
    // The bound is read back from its own text, so that the request holds exactly the value the
    // text shows.
    text = Number(value, d, locale.decimal);
    read = ToLocaleReal(text, locale.decimal, locale.group);
  };
  SearchRequest& r = box.request;
  bound(std::max(-90.0, down(std::min(a.lat, b.lat))), box.minLat, r.minLat);
  bound(std::min(90.0, up(std::max(a.lat, b.lat))), box.maxLat, r.maxLat);
  // The corners may come in any order. The width is taken before the west side is normalised, as
  // the difference would be lost afterwards. With west 170 and width 20 the east side is 190,
  // which becomes -170 in a box across 180.
  const double width = std::abs(a.lon - b.lon);
  const double west = NormalLongitude(std::min(a.lon, b.lon));
  double minLon = down(west), maxLon = up(west + width);
  if (maxLon > 180) {
    maxLon = up(west + width - 360);
    box.across180 = true;
  }
  // A box that rounding closes round the globe becomes the whole turn: west 10 and width 359.999
  // give an east side of 9.999, which goes up to 10.00 at two decimals and meets the west side.
  if (width >= 360 || (box.across180 && maxLon >= minLon)) {
    minLon = -180;
    maxLon = 180;
    box.across180 = false;
  }
  bound(minLon, box.minLon, r.minLon);
  bound(maxLon, box.maxLon, r.maxLon);
  r.across180 = box.across180;
  return box;
}

// Asks FitsSearchCriteria with the box's own request, so bounds and the crossing of 180 are not
// judged a second way here. The key fields stay unset, as the station is built from its position
// and elevation alone.
bool InBox(const MapStation& station, const MapBox& box) {
  Station s;
  s.latitude = station.latitude;
  s.longitude = station.longitude;
  s.elevation = station.elevation;
  return FitsSearchCriteria(s, box.request);
}

std::size_t CountInBox(std::span<const MapStation> stations, const MapBox& box) {
  std::size_t count = 0;
  for (const MapStation& s : stations)
    count += InBox(s, box) ? 1 : 0;
  return count;
}

// Looks for the part in names and ids, blanks around it and ASCII case aside; an empty part finds
// nothing. Names that begin with it come first: "par" puts PARIS before GASPAR. Everything found
// is sorted before `limit` cuts it, so the best matches remain.
std::vector<std::size_t> FindStations(std::span<const MapStation> stations, std::string_view part,
                                      std::size_t limit) {
  const std::string wanted = AsciiUpper(Trimmed(part));
  if (wanted.empty()) return {};
  struct Found {
    bool begins;
    std::string name;
    std::size_t index;
  };
  std::vector<Found> found;
  for (std::size_t i = 0; i < stations.size(); ++i) {
    std::string name = AsciiUpper(stations[i].name);
    const std::size_t at = name.find(wanted);
    if (at == std::string::npos && AsciiUpper(stations[i].id).find(wanted) == std::string::npos)
      continue;
    found.push_back({at == 0, std::move(name), i});
  }
  std::ranges::sort(found, [](const Found& x, const Found& y) {
    if (x.begins != y.begins) return x.begins;
    if (x.name != y.name) return x.name < y.name;
    return x.index < y.index;
  });
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < found.size() && i < limit; ++i)
    indices.push_back(found[i].index);
  return indices;
}

Frame FrameAround(std::span<const LonLat> points, double margin) {
  if (points.empty()) return {};
  std::vector<double> lons;
  lons.reserve(points.size());
  double south = 90, north = -90;
  for (const LonLat& p : points) {
    lons.push_back(NormalLongitude(p.lon));
    south = std::min(south, p.lat);
    north = std::max(north, p.lat);
  }
  std::ranges::sort(lons);
  // The points span the turn less its widest gap; the frame begins east of that gap.
  double gap = lons.front() + 360 - lons.back();
  // Longitudes -170, 170 and 175 leave gaps of 15 across the turn, 340 and 5. The widest ends at
  // 170, so the frame starts there and spans 20 degrees, to 190 and not to -170.
  double start = lons.front();
  for (std::size_t i = 1; i < lons.size(); ++i) {
    if (lons[i] - lons[i - 1] > gap) {
      gap = lons[i] - lons[i - 1];
      start = lons[i];
    }
  }
  const double span = 360 - gap;
  // Points spread over more than half the turn get the default frame, as no points do.
  if (span > 180) return {};
  return {start - margin, start + span + margin, std::max(-90.0, south - margin),
          std::min(90.0, north + margin)};
}

std::string MapSvg(const MapFigure& figure) {
  const Frame& f = figure.frame;
  const double lonSpan = f.east - f.west, latSpan = f.north - f.south;
  const double scale = std::min(figure.maxWidth / lonSpan, figure.maxHeight / latSpan);
  const double width = std::round(lonSpan * scale), height = std::round(latSpan * scale);
  // The legend needs room of its own: a narrow map stands in the middle of a wider figure.
  constexpr double kLegendWidth = 560;
  const double figureWidth = std::max(width, kLegendWidth);
  const double left = std::round((figureWidth - width) / 2);
  const double legendTop = height + 8;
  // The title's row takes the 22 more that `row` moves down by in the legend.
  const double figureHeight = legendTop + (figure.title.empty() ? 28 : 50);
  const Projection p{f.west, f.north, scale};
  const auto num = [](double value) { return Number(value, 1); };
  const auto rect = [&num](double x, double y, double w, double h) {
    return "x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
           "\"";
  };

  // Presentation attributes rather than a style sheet: every renderer takes them.
  std::string svg;
  svg.reserve(4096 + figure.stations.size() * 128 + (figure.land ? figure.land->points * 16 : 0));
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(figureWidth) +
         "\" height=\"" + num(figureHeight) + "\" viewBox=\"0 0 " + num(figureWidth) + " " +
         num(figureHeight) + "\">\n";
  if (!figure.title.empty()) svg += "<title>" + XmlText(figure.title) + "</title>\n";
  svg += "<defs><clipPath id=\"map-area\"><rect " + rect(0, 0, width, height) +
         "/></clipPath></defs>\n";
  svg += "<rect " + rect(0, 0, figureWidth, figureHeight) + " fill=\"#ffffff\"/>\n";
  // Within this group x counts from the map's left edge; the white covers, border and legend after
  // it count from the figure's and add `left` themselves.
  svg += "<g transform=\"translate(" + num(left) + " 0)\">\n";
  svg += "<rect class=\"sea\" " + rect(0, 0, width, height) + " fill=\"" +
         std::string(kMapColours.sea) + "\"/>\n";
  svg += "<g class=\"map\" clip-path=\"url(#map-area)\" data-west=\"" + Number(f.west, 4) +
         "\" data-east=\"" + Number(f.east, 4) + "\" data-south=\"" + Number(f.south, 4) +
         "\" data-north=\"" + Number(f.north, 4) + "\">\n";

  if (figure.land) {
    svg += "<g class=\"land\" fill=\"" + std::string(kMapColours.land) + "\" stroke=\"" +
           std::string(kMapColours.coast) + "\" stroke-width=\"0.6\" fill-rule=\"evenodd\">\n";
    for (const LandPolygon& polygon : figure.land->polygons) {
      // Each copy of the polygon a whole turn away that meets the frame.
      for (const double shift : {-360.0, 0.0, 360.0}) {
        // For a frame from 170 to 190, land between -180 and -170 is passed over unshifted and
        // drawn with 360 added, at 180 to 190.
        if (polygon.bounds.east + shift < f.west || polygon.bounds.west + shift > f.east ||
            polygon.bounds.north < f.south || polygon.bounds.south > f.north)
          continue;
        // All rings go into one path, because the even-odd rule leaves holes open only among the
        // rings of the same path.
        svg += "<path d=\"";
        for (const auto& ring : polygon.rings) {
          char command = 'M';
          for (const LonLat& point : ring) {
            svg += command;
            AppendTenths(svg, p.X(point.lon + shift));
            svg += ' ';
            AppendTenths(svg, p.Y(point.lat));
            command = 'L';
          }
          // Z draws the line back to the ring's first point, so a ring that does not repeat it is
          // closed as well.
          svg += 'Z';
        }
        svg += "\"/>\n";
      }
    }
    svg += "</g>\n";
  }

  const double step = GraticuleStep(lonSpan);
  svg += "<path class=\"graticule\" fill=\"none\" stroke=\"" + std::string(kMapColours.graticule) +
         "\" stroke-width=\"0.5\" d=\"";
  // Starts at the first multiple of the step inside the frame: west 167 with step 5 gives 34 * 5 =
  // 170. Latitudes use the same step, though it is chosen by the span of longitude.
  for (double lon = std::ceil(f.west / step) * step; lon <= f.east; lon += step)
    svg += "M" + num(p.X(lon)) + " 0V" + num(height);
  for (double lat = std::ceil(f.south / step) * step; lat <= f.north; lat += step)
    svg += "M0 " + num(p.Y(lat)) + "H" + num(width);
  svg += "\"/>\n";

  // Selected stations are drawn last, over the others.
  std::size_t shown = 0, selected = 0;
  for (const bool drawSelected : {false, true}) {
    svg += drawSelected ? "<g fill=\"" + std::string(kMapColours.selected) + "\" stroke=\"" +
                              std::string(kMapColours.selectedEdge) + "\" stroke-width=\"0.6\">\n"
                        : "<g fill=\"" + std::string(kMapColours.station) +
                              "\" stroke=\"#ffffff\" stroke-width=\"0.4\">\n";
    for (std::size_t i = 0; i < figure.stations.size(); ++i) {
      // A station beyond the end of `selected` counts as not selected, so the marks may be left
      // out.
      const bool isSelected = i < figure.selected.size() && figure.selected[i];
      if (isSelected != drawSelected) continue;
      const MapStation& s = figure.stations[i];
      // In a frame from 170 to 190 a station at -175 has to count as 185 to be found inside.
      const double lon = EastOf(s.longitude, f.west);
      if (lon > f.east || s.latitude < f.south || s.latitude > f.north) continue;
      // Counted only once the station is known to lie in the frame, so the legend gives what is
      // drawn and not what the search found in all.
      ++shown;
      selected += isSelected ? 1 : 0;
      // Written straight into the figure: tens of thousands of stations.
      svg += isSelected ? "<circle class=\"station selected\" cx=\""
                        : "<circle class=\"station\" cx=\"";
      AppendTenths(svg, p.X(lon));
      svg += "\" cy=\"";
      AppendTenths(svg, p.Y(s.latitude));
      svg += isSelected ? "\" r=\"3\"><title>" : "\" r=\"2.2\"><title>";
      AppendXml(svg, s.id);
      svg += ' ';
      AppendXml(svg, s.name);
      svg += "</title></circle>\n";
    }
    svg += "</g>\n";
  }
  svg += "</g>\n</g>\n";
  // Renderers that ignore clip paths draw land past the frame: white covers it.
  svg += "<g fill=\"#ffffff\">";
  // The right strip takes what is left over rather than `left` again: a map 201 wide in a figure
  // of 560 has 180 to its left and 179 to its right.
  if (left > 0) {
    svg += "<rect " + rect(0, 0, left, height) + "/>";
    svg += "<rect " + rect(left + width, 0, figureWidth - left - width, height) + "/>";
  }
  // This covers the legend's place too, so the legend must be drawn after it.
  svg += "<rect " + rect(0, height, figureWidth, figureHeight - height) + "/></g>\n";
  svg += "<rect class=\"border\" " + rect(left, 0, width, height) +
         " fill=\"none\" stroke=\"#555555\" stroke-width=\"1\"/>\n";

  // The legend: its marks are no stations, and carry classes of their own.
  svg += "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#222222\">\n";
  double row = legendTop + 16;
  if (!figure.title.empty()) {
    svg += "<text x=\"8\" y=\"" + num(row) + "\">" + XmlText(figure.title) + "</text>\n";
    row += 22;
  }
  svg += "<circle class=\"key\" cx=\"14\" cy=\"" + num(row - 4) + "\" r=\"3\" fill=\"" +
         std::string(kMapColours.station) + "\"/>\n";
  svg += "<text class=\"shown\" x=\"24\" y=\"" + num(row) +
         "\">Stations shown: " + std::to_string(shown) + "</text>\n";
  svg += "<circle class=\"key\" cx=\"204\" cy=\"" + num(row - 4) + "\" r=\"3.5\" fill=\"" +
         std::string(kMapColours.selected) + "\"/>\n";
  svg += "<text class=\"selected\" x=\"214\" y=\"" + num(row) +
         "\">Stations selected: " + std::to_string(selected) + "</text>\n";
  svg += "<text class=\"credit\" x=\"" + num(figureWidth - 8) + "\" y=\"" + num(row) +
         "\" text-anchor=\"end\">Made with Natural Earth</text>\n";
  svg += "</g>\n</svg>\n";
  return svg;
}

std::string LandOutlinePath(const std::string& programDirectory) {
  return (std::filesystem::path(programDirectory) / ".." / "share" / "varnel" / "maps" /
          kLandOutlineFile)
      .lexically_normal()
      .string();
}

SearchMap::SearchMap(const Version& version, const SearchRequest& request,
                     const SearchEnvironment& env, const std::string& landPath)
    : version_(version), name_(request.name) {
  // Set before the thread starts, which reads it without a lock; it must not change while the
  // thread runs.
  pass_ = FirstPassRun(version, request.mode, env);
  // What the search does not write is read beside it, on a thread that inherits the interrupts
  // held and so never takes one (see HoldInterrupts).
  std::string directory = pass_ ? PassDirectory(*pass_, env) : std::string();
  const HoldInterrupts held;
  // The thread uses this object through `this`, so the object must stay where it is until the
  // thread ends. A failure to read the stations travels in the future and is raised by get() in
  // Write.
  prepared_ = std::async(std::launch::async, [this, directory = std::move(directory), landPath] {
    Prepared prepared;
    if (pass_) prepared.stations = ReadMapStations(version_, *pass_, directory);
    try {
      prepared.land = ReadLandOutlines(landPath);
    } catch (const Failure& e) {
      // The land is only the background: its failure is kept as a message, and the figure is drawn
      // without it.
      prepared.problem = e.what();
    }
    return prepared;
  });
}

SearchMap::~SearchMap() {
  // Waits while all members still exist, since the thread reads some of them. After Write the
  // future is no longer valid and there is nothing to wait for.
  if (prepared_.valid()) prepared_.wait();
}

std::optional<std::string> SearchMap::Write(OutputSet& set, const std::string& outputs,
                                            const std::string& svgPath) {
  // Waits for the thread and empties the future, so Write can be called only once.
  Prepared prepared = prepared_.get();
  std::vector<std::uint8_t> selected(prepared.stations.size());
  MapFigure figure;
  // Null where no pass runs or the search wrote no such inventory. No station is marked then, the
  // title stays empty and FrameAround, given no points, returns its default frame.
  const SetFile* written = pass_ ? set.Find(outputs + pass_->inventoryOutputSuffix) : nullptr;
  if (written) {
    // Read under its temporary name, as the file still belongs to the output set.
    selected = MarkWritten(prepared.stations, ReadWrittenStations(version_, written->temporary));
    figure.title = name_ + ": " + std::string(version_.name) + " " + pass_->words +
                   " stations of " + pass_->inventory;
  }
  std::vector<LonLat> points;
  for (std::size_t i = 0; i < prepared.stations.size(); ++i)
    if (selected[i])
      points.push_back({prepared.stations[i].longitude, prepared.stations[i].latitude});
  figure.stations = prepared.stations;
  figure.selected = selected;
  figure.frame = FrameAround(points);
  // Points into `prepared`, which has to outlive the call of MapSvg below.
  if (prepared.land) figure.land = &*prepared.land;
  TextWriter out(set, svgPath);
  out.Write(MapSvg(figure));
  out.Close();
  // The message about the land outlines, if there is one; the figure has been written either way.
  return prepared.problem;
}

}  // namespace varnel
