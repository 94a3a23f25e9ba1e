#include "core/choose.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <set>

#include "core/failure.h"
#include "core/geo/coordinates.h"
#include "core/monthly.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// The ID of a list token as the tables write it, and its key; none when it is no ID.
std::optional<ListedStation> ParseId(std::string token, const KeyLayout& key) {
  if (token.size() != key.columns()) return std::nullopt;
  if (key.text) {
    // Upper case comes before the check and the key, so that two spellings of one ID that differ
    // in case give one key and count once in the list.
    token = AsciiUpper(token);
    if (!IsIdText(token)) return std::nullopt;
    const TextKey parts = ToTextKey(token, key.countryColumns, key.columns());
    return ListedStation{token, {parts.country, parts.station}};
  }
  // Leaves ToInteger nothing but digits to convert. With 3 country columns, 42572503000 splits
  // into 425 and 72503000.
  if (!std::ranges::all_of(token, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return ListedStation{token,
                       {ToInteger(token.substr(0, key.countryColumns)),
                        ToInteger(token.substr(key.countryColumns))}};
}

// A header's first token: "station", "Station", "STATION_ID" and the like.
bool NamesStations(std::string_view token) {
  constexpr std::string_view kWord = "STATION";
  return token.size() >= kWord.size() && AsciiUpper(token.substr(0, kWord.size())) == kWord;
}

}  // namespace

StationList ReadStationList(const std::string& path, const KeyLayout& key) {
  TextReader in(path);
  StationList list;
  std::set<StationKey> seen;
  bool first = true;  // no line that says something has come yet: a header may
  while (!in.Eof()) {
    std::string_view line = in.ReadLine();
    // Spreadsheets save "CSV UTF-8" with a byte-order mark before the first line.
    if (in.LinesRead() == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') continue;
    const std::string_view rest = line.substr(start);
    const std::string token(rest.substr(0, rest.find_first_of(" \t,;")));
    const std::optional<ListedStation> station = ParseId(token, key);
    const bool header = !station && first && NamesStations(token);
    first = false;
    if (header) {
      list.header = std::string(line);
      continue;
    }
    if (!station) {
      throw RequestRefused("Line " + std::to_string(in.LinesRead()) + " of " + Quoted(path) + ": " +
                           Quoted(token) + " is not a station ID (begin a comment line with #)");
    }
    if (seen.insert(station->key).second) list.stations.push_back(*station);
  }
  in.Close();
  if (list.stations.empty()) throw RequestRefused(Quoted(path) + " lists no stations");
  return list;
}

std::string StationListText(std::span<const std::string> header, std::span<const std::string> ids) {
  std::string text;
  for (const std::string& line : header)
    text += "# " + line + "\n";
  for (const std::string& id : ids)
    text += id + "\n";
  return text;
}

std::vector<StationKey> NearestStations(TextReader& inventory, StationReader read, double latitude,
                                        double longitude, std::size_t count) {
  // The `count` best so far by (distance, line), the worst on top.
  using Candidate = std::pair<std::pair<double, std::size_t>, StationKey>;
  std::priority_queue<Candidate> best;
  static const StationFilter kNone = [](const Station&) { return false; };
  StationLine unused;
  std::optional<StationKey> previous;
  for (std::size_t line = 0; !inventory.Eof(); ++line) {
    Station station;
    read(inventory.ReadLine(), kNone, station, unused);
    // Checked as the pass checks it, so that an unsorted inventory fails before anything is
    // chosen; a line repeating its key is the station already met.
    const StationKey key{station.country, station.station};
    if (previous && key < *previous) throw NotSorted(inventory.path(), inventory.LinesRead());
    if (previous && key == *previous) continue;
    previous = key;
    const double d = DistanceKm(latitude, longitude, station.latitude, station.longitude);
    const Candidate candidate{{d, line}, key};
    if (best.size() < count) {
      best.push(candidate);
    } else if (!best.empty() && candidate.first < best.top().first) {
      best.pop();
      best.push(candidate);
    }
  }
  std::vector<StationKey> keys;
  for (; !best.empty(); best.pop())
    keys.push_back(best.top().second);
  return keys;
}

namespace {

// The distinct years among `years`.
int Distinct(std::vector<std::int32_t>& years) {
  std::ranges::sort(years);
  return static_cast<int>(std::unique(years.begin(), years.end()) - years.begin());
}

// The year of a record at `column`, where it reads and `length` counts it.
bool CountedYear(std::string_view rest, std::size_t keyColumns, std::size_t column,
                 const RecordLength& length, std::int32_t& year) {
  return ReadFieldInteger(RecordField(rest, keyColumns, column, 4), year) &&
         YearPeriod{length.from, length.to}.Holds(year);
}

}  // namespace

int YearsWithData(const TableLayout& layout, std::size_t keyColumns,
                  std::span<const std::string_view> rests, const RecordLength& length,
                  std::vector<std::int32_t>& years) {
  years.clear();
  for (const std::string_view rest : rests) {
    std::int32_t year = 0;
    if (CountedYear(rest, keyColumns, layout.yearColumn, length, year) &&
        MonthsWithValues(layout, keyColumns, rest) != 0) {
      years.push_back(year);
    }
  }
  return Distinct(years);
}

int YearsWithData(const StationFileLayout& layout, std::size_t keyColumns,
                  std::span<const std::string_view> rests, const RecordLength& length,
                  std::vector<std::int32_t>& years) {
  years.clear();
  for (const std::string_view rest : rests) {
    std::int32_t year = 0;
    if (CountedYear(rest, keyColumns, layout.monthColumn, length, year)) years.push_back(year);
  }
  return Distinct(years);
}

}  // namespace varnel
