#pragma once
// A dataset version as data: its element table (one pass per element), the reader of its
// inventory lines, the formats of its box bounds and its table of mode rules.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// How a search chooses its stations: by country, one station, a box of coordinates, a list of
// station IDs, the stations near a point, or those in a region.
enum class SearchMode { Country, Station, Box, List, Near, Region };
// As many as there are.
inline constexpr std::size_t kSearchModes = static_cast<std::size_t>(SearchMode::Region) + 1;

// What a pass needs of an inventory line: the merge keys and the values the box test takes.
// Keys order stations as the files are sorted: numbers as integers, text keys byte for byte
// (see TextKey).
struct Station {
  std::int64_t country = 0;
  std::int64_t station = 0;
  double latitude = 0;
  double longitude = 0;
  double elevation = 0;  // whole metres where the version's elevations are integers
  std::string_view id;   // the station as progress lines name it; empty: by its number
};

// The key columns that begin every inventory, data and flag line of a version: a country code
// and a station code, either integer fields (written back right-aligned, so leading zeros
// become blanks) or characters A-Z, 0-9, '-' and '_' (written back as read).
struct KeyLayout {
  std::size_t countryColumns;
  std::size_t stationColumns;
  bool text = false;
  constexpr std::size_t columns() const { return countryColumns + stationColumns; }
};

// Whether a pass writes a station.
using StationFilter = std::function<bool(const Station&)>;

// The fields of a station line that its station table takes.
enum class StationField : std::uint8_t {
  Name,
  Latitude,
  Longitude,
  Elevation,
  // GHCN1's carried fields.
  FirstYear,
  LastYear,
  MissingPercent,
  Discontinuity,
  // GHCN4 precipitation's.
  State,
  WmoId,
};
// Counted from the last of them, which a new field must follow.
inline constexpr std::size_t kStationFields = static_cast<std::size_t>(StationField::WmoId) + 1;

// A station line as a reader writes it, with where each of its fields stands.
struct StationLine {
  std::string text;
  std::array<std::pair<std::uint32_t, std::uint32_t>, kStationFields> fields{};

  // Appends what `write` appends to the text as `field`.
  template <class Write>
  void Field(StationField field, Write write) {
    const std::size_t begin = text.size();
    write(text);
    fields[static_cast<std::size_t>(field)] = {static_cast<std::uint32_t>(begin),
                                               static_cast<std::uint32_t>(text.size())};
  }
  std::string_view Get(StationField field) const {
    const auto [begin, end] = fields[static_cast<std::size_t>(field)];
    return std::string_view(text).substr(begin, end - begin);
  }
  void Clear() {
    text.clear();
    fields = {};
  }
};

// Cuts and converts every field of an inventory line into `station` (the first that does not
// convert raises); when `selects` takes the station, writes into `stationLine` the line as every
// output of the pass carries it, marking its fields, and returns true. Only a selected line is
// formatted: most lines are read, few written.
using StationReader = bool (*)(std::string_view line, const StationFilter& selects,
                               Station& station, StationLine& stationLine);

// How the values of a data file read as physical quantities, for its table and its netCDF file.
struct Measure {
  int decimals;                        // the stored integer's scale: 1 tenths, 2 hundredths
  std::string_view units;              // "degC", "mm", "hPa"
  bool traceCode = false;              // -8888 means a trace of precipitation
  std::string_view standardName = {};  // CF's: "air_temperature"
  std::string_view cellMethods = "time: mean";  // how a month's value is made of its days
};

// A flag column of a version's records, as the tables and the netCDF files name it.
struct FlagColumn {
  std::string_view name;     // "qcflag"
  std::string_view meaning;  // "quality control flag"
};

// A field of the station line that the station table carries as a column of its own.
struct CarriedColumn {
  StationField field;
  std::string_view name;       // "first_year"
  std::string_view none = {};  // the value that means none, written as an empty field: "99999"
};

// Where a version's data records hold their year, duplicate digit and months, and what its
// station tables carry, for the tables.
struct TableLayout {
  std::size_t yearColumn = 0;       // the first of its 4 columns, counting from 1
  std::size_t duplicateColumn = 0;  // the duplicate digit's column; 0 where records have none
  std::size_t monthsColumn = 0;     // the first column of January's field
  std::size_t monthWidth = 5;       // 5: a value; 8: a value and its three flags
  bool traceColumn = false;         // the tables have a trace column
  std::span<const double> unknownElevations = {};
  std::span<const CarriedColumn> carried = {};
};

// What a line of a version's settings file after its first, the dataset directory, holds.
struct SettingsLine {
  enum class Kind : std::uint8_t {
    DatasetString,  // the common stem of some passes' file names
    Directory,      // a directory some passes read from instead of the dataset directory
  };
  Kind kind;
  // As the command line names it: "tavg" gives --tavg STRING, "prcp" gives --prcp-dir DIR.
  std::string_view name;
  // Its label in the windows that edit it ("Precipitation directory:"); a dataset string's is
  // its name in capitals ("TAVG string:") where none is given.
  std::string_view caption = {};
  // A line the version's settings files did not always have: a file may end before it, and is
  // written without it, in the form it had before, while it and every line after it are empty.
  bool optional = false;
  // Of a dataset string: the dataset string (by its place among them) that it is, left empty.
  // An edition published apart (NOAA's adjusted archive, often a day after the unadjusted one)
  // has a stem of its own only where it differs.
  std::optional<std::size_t> fallback = {};
};

// The files each station of a pass has of its own (GHCN4's precipitation: DIR/ID.csv), one
// month a line, a month without data absent, in a layout the version's TableLayout does not
// describe.
struct StationFileLayout {
  // The columns every line holds at least.
  std::size_t columns;
  // The first of the six columns YYYYMM, counting from 1; a file's months strictly increase.
  std::size_t monthColumn;
  // What else is wrong with a line (whole, of `columns` at least) whose station and order are
  // right, said as "\"FILE\" " + it + " at line N" ("holds month 13"), or nothing.
  std::optional<std::string> (*problem)(std::string_view line);
  // Its data table: the header, with its line end, and the row of one record (`station` as the
  // table names it, `element` the output's key, `rest` the record after its key, as copied), put
  // at `row`, which has room for kRowRoom bytes; returns the row's end.
  std::string_view tableHeader;
  char* (*tableRow)(char* row, std::string_view station, std::string_view element,
                    std::string_view rest);
  static constexpr std::size_t kRowRoom = 256;
  // A line's month as the netCDF files hold it: its year and month (1 to 12), its value as
  // stored (in the measure's scale), whether it is a trace (its value then 0), and the flags as
  // read, one a flag column.
  struct Month {
    std::int32_t year = 0;
    int month = 0;
    std::int32_t value = 0;
    bool trace = false;
    char flags[3] = {};
  };
  void (*readMonth)(std::string_view rest, Month& month) = nullptr;
  std::span<const FlagColumn> flags = {};
};

// A data or flag file of a pass and the output it is copied into.
struct MergeFile {
  // The file name in the dataset directory; of files of each station's own, what follows the
  // station's identifier in their names (".csv").
  std::string input;
  std::string outputSuffix;
  std::size_t restWidth;                 // characters a record keeps after its key
  std::vector<std::string> header = {};  // written once at the top of the output
  // Where records name their element ("TAVG") after the key and the 4-column year: the element
  // every record must carry, so that a wrong dataset string cannot pass another element's
  // records for this one's. Empty where records name none.
  std::string element = {};
  // A data file's values, for its table; none for a flag file, which has no table.
  std::optional<Measure> measure = {};
  // The file whose records a minimum record length counts: one data file of each pass.
  bool principal = false;
  // Of an adjusted edition's data file: the key of its unadjusted edition's data output, beside
  // whose values its paired table sets its own.
  std::string unadjusted = {};
  // Where each station has a file of its own, opened only for the stations selected: their
  // layout. None: one file, sorted by station, holds every station's records.
  const StationFileLayout* perStation = nullptr;
};

// One element: an inventory and the data and flag files merged for its stations, in their
// opening, creation and merge order.
struct Pass {
  std::string words;  // the element in the progress lines: "precipitation"
  std::string inventory;
  std::string inventoryOutputSuffix;
  StationReader readStation;
  std::vector<MergeFile> files;
  std::string opening = {};       // when not "Searching " + words + " data ..."
  std::string closingWords = {};  // when the closing line names the element otherwise
  // The dataset string its files are named after, where they are: without it the pass has no
  // files and is skipped.
  std::optional<std::size_t> datasetString = {};
  // The directory setting its files lie in, where not the dataset directory: without it the
  // pass does not run.
  std::optional<std::size_t> directory = {};
  // The layout of its tables, where not the version's.
  const TableLayout* table = nullptr;
};

// The element's key, as its outputs are named: "prcp.adj" for "_v2.prcp.adj.inv", "a" for
// "_a.inv".
std::string_view PassKey(const Pass& pass);

enum class MergeForm {
  // Skip-then-copy whose read-ahead starts only while the cursor's country is not past the
  // target's and its station number is below the target's. The searches by country and by
  // station use it: their targets all lie in one country, where on sorted files it moves
  // exactly as Ordered does.
  WithinCountryEntry,
  Ordered,       // skip-then-copy, read ahead while (country, station) is below
  FilteredScan,  // copy every record of the station up to the first record past it
};

// When the inventory scan ends, tested after each line is handled.
enum class StopRule {
  LaterCountry,           // a line of a greater country code
  StationOrLaterCountry,  // the requested station, or a line of a greater country code
  PastStation,            // a line past the requested station in (country, station) order
  AtOrPastStation,        // the requested station or a line past it
  EndOfFile,
};

// What the closing line of a pass ends with.
enum class ClosingCode {
  Country,         // " data found for Country " and the requested code
  StationAsTyped,  // " data found for Station " and the station code as typed
  None,            // " data fit search criteria"
};

// How one search mode runs in a version.
struct ModeRules {
  std::string_view requestText;  // the request log line before the requested code
  ClosingCode closing;
  MergeForm form;
  StopRule stop;
  // A search by station asks for a country code and a station code, or for the station's
  // identifier alone (which holds its country).
  bool asksCountry = true;
};

// The rules most versions follow; a version's table differs only where it must.
inline constexpr ModeRules kCountryRules{"Searching for country code = ", ClosingCode::Country,
                                         MergeForm::WithinCountryEntry, StopRule::LaterCountry};
inline constexpr ModeRules kStationRules{"Searching for Station = ", ClosingCode::StationAsTyped,
                                         MergeForm::WithinCountryEntry,
                                         StopRule::StationOrLaterCountry};
inline constexpr ModeRules kBoxRules{
    {}, ClosingCode::None, MergeForm::Ordered, StopRule::EndOfFile};
// The searches by a list, near a point and by region, the same in every version: every inventory
// line is read and merged as the search by coordinates merges.
inline constexpr ModeRules kChosenRules = kBoxRules;

// Whether a search of `mode` is one of those.
constexpr bool ChosenEverywhere(SearchMode mode) {
  return mode == SearchMode::List || mode == SearchMode::Near || mode == SearchMode::Region;
}

struct Version {
  std::string_view name;        // "GHCN2": begins every window and control name of the version
  std::string_view outputStem;  // "_v2": what every output's name has after the search name
  KeyLayout key;
  // Elevation bounds are read and written as whole metres (I0 in the log and in the header) or
  // as reals (F0.1 in the log, F6.1 in the header).
  bool realElevation;
  int logDecimals;  // coordinate bounds in the request log, F0.d
  int headerDecimals;
  int headerLatitudeWidth;  // coordinate bounds in the inventory outputs' header, Fw.d
  int headerLongitudeWidth;
  ModeRules country = kCountryRules;
  ModeRules station = kStationRules;
  ModeRules box = kBoxRules;
  TableLayout table = {};
  // The lines of its settings file after the directory. A pass counts its dataset string and
  // its directory among the lines of their kind, in this order. A version whose files have fixed
  // names in one directory has none.
  std::span<const SettingsLine> settings = {};
  // The passes in run order, for the dataset strings of the version's settings.
  std::vector<Pass> (*passes)(SearchMode mode, std::span<const std::string> datasetStrings);
  // A file installed in share/varnel/countries that names the countries of its codes; none: the
  // codes are shown as they are.
  std::string_view countryNames = {};

  // The names of its settings lines of `kind`, in their order: "tavg", "tmax", ...
  std::vector<std::string_view> SettingNames(SettingsLine::Kind kind) const {
    std::vector<std::string_view> names;
    for (const SettingsLine& line : settings)
      if (line.kind == kind) names.push_back(line.name);
    return names;
  }
  std::size_t DatasetStringCount() const {
    return SettingNames(SettingsLine::Kind::DatasetString).size();
  }
  // The place in `settings` of the n-th line of `kind`; settings.size() where there is none.
  std::size_t SettingIndex(SettingsLine::Kind kind, std::size_t n) const {
    for (std::size_t i = 0; i < settings.size(); ++i)
      if (settings[i].kind == kind && n-- == 0) return i;
    return settings.size();
  }
  // The line of dataset string `string`, which must be declared.
  const SettingsLine& DatasetStringLine(std::size_t string) const {
    return settings[SettingIndex(SettingsLine::Kind::DatasetString, string)];
  }

  // The dataset strings as the passes take them: one for each the version declares (missing
  // ones empty), and an empty one that has a fallback the string it falls back on.
  std::vector<std::string> ResolvedStrings(std::span<const std::string> strings) const {
    std::vector<std::string> resolved;
    for (const SettingsLine& line : settings) {
      if (line.kind != SettingsLine::Kind::DatasetString) continue;
      const std::size_t i = resolved.size();
      resolved.push_back(i < strings.size() ? strings[i] : std::string());
      if (resolved.back().empty() && line.fallback && *line.fallback < i)
        resolved.back() = resolved[*line.fallback];
    }
    return resolved;
  }

  const ModeRules& Rules(SearchMode mode) const {
    switch (mode) {
      case SearchMode::Country:
        return country;
      case SearchMode::Station:
        return station;
      case SearchMode::Box:
        return box;
      case SearchMode::List:
      case SearchMode::Near:
      case SearchMode::Region:
        break;
    }
    return kChosenRules;
  }

  // The passes of a search of `mode`: the searches by a list, near a point and by region name
  // their outputs and word their progress lines as the search by country does. The strings are
  // resolved first (ResolvedStrings).
  std::vector<Pass> PassesFor(SearchMode mode, std::span<const std::string> strings) const {
    return passes(ChosenEverywhere(mode) ? SearchMode::Country : mode, ResolvedStrings(strings));
  }
};

}  // namespace varnel
