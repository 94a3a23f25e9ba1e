#pragma once
// Choosing stations the way researchers ask: a list of IDs, the stations near a point, and a
// minimum record length.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/version.h"

namespace varnel {

class TextReader;

// A station's merge key: country and station.
using StationKey = std::pair<std::int64_t, std::int64_t>;

// A station of a list: its ID as the tables write it, and its key.
struct ListedStation {
  std::string id;
  StationKey key;
};

// What a list file holds: its stations, in its order, each once, and the header line it began
// with, when it had one.
struct StationList {
  std::vector<ListedStation> stations;
  std::optional<std::string> header;
};

// Reads a list of stations. A line whose first non-blank character is '#' and a blank line are
// skipped; of every other line the first token (up to a blank, a tab, a comma or a semicolon, as
// spreadsheets save tables where the comma is the decimal sign) is the ID. A first line (comment
// and blank lines aside) whose first token is no ID and begins with "station" in any case is the
// header of a table (the
// station tables Varnel writes are lists as they stand), and a byte-order mark before it is no
// part of it. Raises RequestRefused for a token that is no ID of the version ("Line N of "FILE":
// "TOKEN" is not a station ID (begin a comment line with #)") and for a file that lists none; a
// file that cannot be read raises as any input.
StationList ReadStationList(const std::string& path, const KeyLayout& key);

// A station list as ReadStationList reads it: each line of `header` after "# ", then the IDs,
// one a line, each line ended by LF.
std::string StationListText(std::span<const std::string> header, std::span<const std::string> ids);

// The keys of the `count` stations of an inventory nearest to a point; of stations at the same
// distance at the last place, the earlier line's. Reads the inventory to its end.
std::vector<StationKey> NearestStations(TextReader& inventory, StationReader read, double latitude,
                                        double longitude, std::size_t count);

// A minimum record length: at least `years` distinct years from `from` to `to` (inclusive;
// absent bounds open) in each of which at least one month holds a value.
struct RecordLength {
  int years = 0;  // 0: no minimum asked
  std::optional<int> from, to;
};

// The distinct years of a station's records (the rests of its block, after `keyColumns` key
// columns) that count for `length`. `scratch` is the caller's to keep from station to station,
// so that counting allocates nothing once it has grown.
int YearsWithData(const TableLayout& layout, std::size_t keyColumns,
                  std::span<const std::string_view> rests, const RecordLength& length,
                  std::vector<std::int32_t>& scratch);
// The same for records of one month a line, where a record is there only for a month with data.
int YearsWithData(const StationFileLayout& layout, std::size_t keyColumns,
                  std::span<const std::string_view> rests, const RecordLength& length,
                  std::vector<std::int32_t>& scratch);

}  // namespace varnel
