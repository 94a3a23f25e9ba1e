/*
 * Reads a pass's inventory into the map's station list and works out which of those stations are
 * chosen. The choice comes from a search's written inventory, by way of ReadWrittenStations and
 * MarkWritten, or from a box, an area and single toggles in Choose. Either way the result is one
 * mark per station, by its index in the list, so marks are good only for the list they were made
 * from. BoxBetween turns two corners into a box request, and the remaining functions find stations
 * by text and name their countries.
 */
#include "core/map/stations.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/failure.h"
#include "core/monthly.h"
#include "core/pass.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {

// Parses each line with the pass's own reader and a filter that accepts everything, so the list
// follows the inventory's order. A line that does not convert ends the reading with a Failure
// giving the file and line.
std::vector<MapStation> ReadMapStations(const Version& version, const Pass& pass,
                                        const std::string& directory) {
  TextReader in(JoinPath(directory, pass.inventory));
  static const StationFilter kEvery = [](const Station&) { return true; };
  std::vector<MapStation> stations;
  // Room for as many stations as the file may have lines: every inventory's are longer than 48.
  std::error_code ec;
  // The form with an error code does not throw; if the size is unknown, only the reservation is
  // lost.
  const std::uintmax_t bytes = std::filesystem::file_size(in.path(), ec);
  if (!ec) stations.reserve(static_cast<std::size_t>(bytes / 48));
  Station station;
  StationLine line;
  // A pass with a table of its own brings its own codes for unknown elevations, which replace the
  // version's.
  const auto& unknown = (pass.table ? *pass.table : version.table).unknownElevations;
  while (!in.Eof()) {
    const std::string_view text = in.ReadLine();
    // Both objects are reused from line to line, so they are reset lest a field from the station
    // before remain.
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
    // An elevation that is a code for unknown is not taken over for display, but
    // `searchedElevation` below keeps the number as read, for Choose to test.
    if (std::ranges::find(unknown, station.elevation) == unknown.end())
      s.elevation = station.elevation;
    s.searchedElevation = station.elevation;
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

// Returns the keys in ascending order, which MarkWritten needs. Lines up to and including the one
// holding a single blank are skipped unparsed, so a file without that line yields no keys.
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
    keys.push_back(LineKey(line, key));
  }
  in.Close();
  // A search writes its stations in the inventory's order, which is the keys' own.
  if (!std::ranges::is_sorted(keys)) std::ranges::sort(keys);
  return keys;
}

// Splits the key columns into country and station, as text or as numbers depending on the layout.
// ReadStationRecords uses it too, so data lines and written stations are compared by the same kind
// of key.
StationKey LineKey(std::string_view line, const KeyLayout& key) {
  if (key.text) {
    const TextKey parts =
        ToTextKey(line.substr(0, key.columns()), key.countryColumns, key.columns());
    return {parts.country, parts.station};
  }
  return {ToInteger(line.substr(0, key.countryColumns)),
          ToInteger(line.substr(key.countryColumns, key.stationColumns))};
}

// `written` must be in ascending order for the walk and the binary search alike; `stations` need
// not be.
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
    // `next` stays on a match, so stations sharing a key are all marked: keys 1, 3, 3, 5 against
    // 3, 5 give 0, 1, 1, 1.
    while (next != written.end() && *next < stations[i].key)
      ++next;
    marks[i] = next != written.end() && *next == stations[i].key ? 1 : 0;
  }
  return marks;
}

// Returns a copy of the first pass, in the version's order, that runs in this environment, or
// nothing if none does.
std::optional<Pass> FirstPassRun(const Version& version, SearchMode mode,
                                 const SearchEnvironment& env) {
  for (const Pass& pass : version.PassesFor(mode, env.datasetStrings))
    if (PassRuns(version, pass, env)) return pass;
  return std::nullopt;
}

// Longitudes may run on past 180: from 170 to 190 the width is 20, the east end becomes 190 - 360
// = -170, and the box is marked as crossing 180 degrees.
MapBox BoxBetween(const Version& version, LonLat a, LonLat b, NumberLocale locale) {
  const int d = version.logDecimals;
  const double unit = std::pow(10.0, d);
  // Outward to the decimals; a value already on them (within rounding) stays.
  const auto down = [unit](double x) { return std::floor(x * unit + 1e-6) / unit; };
  const auto up = [unit](double x) { return std::ceil(x * unit - 1e-6) / unit; };
  MapBox box;
  box.request.mode = SearchMode::Box;
  box.request.name = {};
  // The number in the request is read back from the text, so what is shown and what is searched
  // cannot differ.
  const auto bound = [&](double value, std::string& text, double& read) {
    text = FixedText(value, d, locale.decimal);
    read = ToLocaleReal(text, locale.decimal, locale.group);
  };
  SearchRequest& r = box.request;
  // Rounding outward could pass a pole, hence the limits.
  bound(std::max(-90.0, down(std::min(a.lat, b.lat))), box.minLat, r.minLat);
  bound(std::min(90.0, up(std::max(a.lat, b.lat))), box.maxLat, r.maxLat);
  const double width = std::abs(a.lon - b.lon);
  const double west = NormalLongitude(std::min(a.lon, b.lon));
  double minLon = down(west), maxLon = up(west + width);
  if (maxLon > 180) {
    maxLon = up(west + width - 360);
    box.across180 = true;
  }
  // Rounding can also make a wrapped box meet itself. With no decimals, a west end of 10.2 and a
  // width of 359.5 give 10 to 10, which would be a sliver, so the box becomes the full circle and
  // no longer crosses 180.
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

// Tests against the rounded bounds of the request, not the corners the box was made from.
bool InBox(const MapStation& station, const MapBox& box) {
  return BoxOf(box.request).Contains(station.latitude, station.longitude);
}

std::size_t CountInBox(std::span<const MapStation> stations, const MapBox& box) {
  std::size_t count = 0;
  for (const MapStation& s : stations)
    count += InBox(s, box) ? 1 : 0;
  return count;
}

// A box takes precedence over an area, and the elevation range narrows either of them but chooses
// nothing alone. Toggles come last, so they can add a station outside the box or remove one inside
// it.
std::vector<std::uint8_t> Choose(std::span<const MapStation> stations, const MapChoice& choice) {
  std::vector<std::uint8_t> chosen(stations.size());
  if (choice.box || choice.area) {
    for (std::size_t i = 0; i < stations.size(); ++i) {
      const MapStation& s = stations[i];
      // The box takes latitude first, the area longitude first.
      const bool in = choice.box ? choice.box->Contains(s.latitude, s.longitude)
                                 : choice.area->Contains({s.longitude, s.latitude});
      chosen[i] = in && (!choice.elevations || choice.elevations->Contains(s.searchedElevation));
    }
  }
  // Each entry flips its station, so an index listed twice cancels out; indices beyond the list
  // are ignored.
  for (const std::size_t i : choice.toggled)
    if (i < chosen.size()) chosen[i] ^= 1;
  return chosen;
}

// The code runs to the first blank and the trimmed remainder is the name, which may itself hold
// blanks. Lines that start with a blank or have none are skipped.
CountryNames ReadCountryNames(const std::string& path) {
  TextReader in(path);
  CountryNames names;
  while (!in.Eof()) {
    const std::string_view line = in.ReadLine();
    const std::size_t blank = line.find(' ');
    if (blank == 0 || blank == std::string_view::npos) continue;
    names.emplace(std::string(line.substr(0, blank)), std::string(Trimmed(line.substr(blank))));
  }
  in.Close();
  return names;
}

// Relies on the full ID beginning with the country's columns. A code without a name gives, for
// example, "country 101".
std::string StationCountry(const Version& version, const MapStation& station,
                           const CountryNames& names) {
  const std::string code = station.id.substr(0, version.key.countryColumns);
  const auto found = names.find(code);
  return found != names.end() ? found->second : "country " + code;
}

// Matches the text anywhere in a name or an ID, ignoring ASCII case. Blank text finds nothing
// rather than every station.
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
    // Only a name can count as beginning with the text; a station found by its ID alone ranks with
    // the names that hold it further in.
    found.push_back({at == 0, std::move(name), i});
  }
  // For "york", YORK comes before NEW YORK. The index settles equal names, so the order is the
  // same each time.
  std::ranges::sort(found, [](const Found& x, const Found& y) {
    if (x.begins != y.begins) return x.begins;
    if (x.name != y.name) return x.name < y.name;
    return x.index < y.index;
  });
  std::vector<std::size_t> indices;
  // The limit is applied after sorting, so it drops the lowest ranked, not the last in the
  // inventory.
  for (std::size_t i = 0; i < found.size() && i < limit; ++i)
    indices.push_back(found[i].index);
  return indices;
}

}  // namespace varnel
