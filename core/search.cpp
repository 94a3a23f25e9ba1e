#include "core/search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <ranges>
#include <set>
#include <unordered_set>

#include "core/choose.h"
#include "core/failure.h"
#include "core/geo/coordinates.h"
#include "core/map/figure.h"
#include "core/outputs/derived.h"
#include "core/outputs/netcdf.h"
#include "core/outputs/outputset.h"
#include "core/outputs/paired.h"
#include "core/outputs/setrecord.h"
#include "core/outputs/tablework.h"
#include "core/pass.h"
#include "core/record.h"
#include "core/searchlock.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// A blank text becomes kNotSet instead of raising, so that Validate can answer with the message
// naming the missing fields; a text that is no number raises ConversionFailure here.
double BoundFromText(const std::string& text, NumberLocale locale) {
  return IsBlank(text) ? kNotSet : ToLocaleReal(text, locale.decimal, locale.group);
}

// Versions with whole-metre elevations go through ToInteger, which knows no locale and refuses
// decimals: "12.5" raises there, while a version with real elevations accepts it where '.' is the
// decimal separator.
double ElevationFromText(const Version& version, const std::string& text, NumberLocale locale) {
  if (IsBlank(text)) return kNotSet;
  return version.realElevation ? ToLocaleReal(text, locale.decimal, locale.group) : ToInteger(text);
}

// Width 0 turns the padding off, which is how the log lines and the table column get numbers
// without leading blanks.
std::string Fixed(double value, int width, int decimals, char point = '.') {
  std::string s;
  AppendFixed(s, value, width, decimals, point);
  return s;
}

// Elevation bounds: whole metres in I0, or reals in F`width`.1.
std::string Elevation(const Version& version, double value, int width, char point = '.') {
  // The cast loses nothing for a bound that ElevationFromText read with ToInteger. Whole metres
  // ignore `width` and `point`.
  return version.realElevation ? Fixed(value, width, 1, point)
                               : std::to_string(static_cast<std::int64_t>(value));
}

// A whole number as typed, with no decimals however large it is: "30", "5000000000".
std::string Whole(double value) {
  return Fixed(value == 0 ? 0 : value, 0, 0);  // "-0" is 0
}

// "1 station", "2 stations": `number` as written.
std::string Count(const std::string& number, const char* one, const char* many) {
  // The comparison is on the written text, so "0" takes the plural. Both `one` and `many` bring
  // their own leading blank.
  return number + (number == "1" ? one : many);
}

// Whether the request asks for a minimum record length: a number of years, or a year bound
// alone (which asks for one year) where the bounds do not only cut the records copied.
bool AsksLength(const SearchRequest& r) {
  return r.minYears || (!r.trim && (r.fromYear || r.toYear));
}

// "Records from 1951 to 2020", an absent bound "any"; the numbers as typed.
std::string TrimLine(const SearchRequest& r) {
  const auto bound = [](const std::optional<double>& year) {
    return year ? Whole(*year) : std::string("any");
  };
  return "Records from " + bound(r.fromYear) + " to " + bound(r.toYear);
}

// A number of years or a year bound beyond any year a file can hold (four columns) selects as
// this one does, and fits an int.
int YearsBound(double value) {
  // The clamp has to come before the cast, since converting a double outside the range of int is
  // undefined: 5000000000 becomes 1000000000.
  constexpr double kBound = 1e9;
  return static_cast<int>(std::clamp(value, -kBound, kBound));
}

// The years whose records are copied, where the request cuts them.
std::optional<YearPeriod> TrimOf(const SearchRequest& r) {
  if (!r.trim) return std::nullopt;
  YearPeriod period;
  if (r.fromYear) period.from = YearsBound(*r.fromYear);
  if (r.toYear) period.to = YearsBound(*r.toYear);
  return period;
}

// More than any inventory holds, and within a size_t.
constexpr double kMostStations = 1e15;

// A year bound without a number of years sets `years` to 1, because RunPass looks at record
// lengths only when `years` is above 0. An absent bound keeps the default of RecordLength.
RecordLength LengthOf(const SearchRequest& r) {
  if (!AsksLength(r)) return {};
  RecordLength length;
  length.years = r.minYears ? YearsBound(*r.minYears) : 1;
  if (r.fromYear) length.from = YearsBound(*r.fromYear);
  if (r.toYear) length.to = YearsBound(*r.toYear);
  return length;
}

// "Years with data >= 30 (1951 to 2020)", an absent bound "any"; the numbers as typed.
std::string YearsLine(const SearchRequest& r) {
  const auto bound = [](const std::optional<double>& year) {
    return year ? Whole(*year) : std::string("any");
  };
  // With 30 years, a first year of 1951 and no last year this gives "Years with data >= 30 (1951
  // to any)". The numbers come from the request and not from LengthOf, so they appear unclamped.
  return "Years with data >= " + (r.minYears ? Whole(*r.minYears) : std::string("1")) + " (" +
         bound(r.fromYear) + " to " + bound(r.toYear) + ")";
}

// The elevation lines of the box's and the region's criteria.
void ElevationHeader(const Version& version, const SearchRequest& r,
                     std::vector<std::string>& lines) {
  if (!r.includeElevation) return;
  lines.push_back("Maximum elevation = " + Elevation(version, r.maxElev, 6));
  lines.push_back("Minimum elevation = " + Elevation(version, r.minElev, 6));
}

std::vector<std::string> InventoryHeader(const Version& version, const SearchRequest& r,
                                         const RequestFiles& files) {
  const int d = version.headerDecimals;
  const int lat = version.headerLatitudeWidth, lon = version.headerLongitudeWidth;
  std::vector<std::string> lines = {"SEARCH CRITERIA"};
  switch (r.mode) {
    case SearchMode::Country:
      lines.push_back("Country Code = " + r.countryCode);
      break;
    case SearchMode::Station:
      lines.push_back("Station ID = " + r.stationCode);
      break;
    case SearchMode::List:
      lines.push_back("Station list = " + r.listFile);
      lines.push_back("Stations listed = " + std::to_string(files.list.stations.size()));
      break;
    case SearchMode::Region:
      lines.push_back("Region = " + files.region->label);
      ElevationHeader(version, r, lines);
      break;
    case SearchMode::Near:
      lines.push_back("Latitude = " + Fixed(*r.latitude, lat, d));
      lines.push_back("Longitude = " + Fixed(*r.longitude, lon, d));
      lines.push_back(r.radiusKm ? "Radius = " + Fixed(*r.radiusKm, 0, 1) + " km"
                                 : "Nearest stations = " + Whole(*r.nearest));
      break;
    case SearchMode::Box:
      lines.insert(lines.end(), {"Maximum latitude = " + Fixed(r.maxLat, lat, d),
                                 "Minimum latitude = " + Fixed(r.minLat, lat, d),
                                 "Maximum longitude = " + Fixed(r.maxLon, lon, d),
                                 "Minimum longitude = " + Fixed(r.minLon, lon, d)});
      if (r.across180) lines.push_back("Across the 180th meridian");
      ElevationHeader(version, r, lines);
      break;
  }
  if (AsksLength(r)) lines.push_back(YearsLine(r));
  if (r.trim) lines.push_back(TrimLine(r));
  lines.push_back(" ");
  return lines;
}

// A code typed where keys are text: without its leading blanks, a-z made A-Z.
std::string Normalized(std::string_view text) {
  // For a text of blanks only the search returns npos, which the minimum turns into the text's
  // size, so substr yields an empty text instead of throwing. Blanks at the end stay and count
  // towards the length the callers check.
  return AsciiUpper(text.substr(std::min(text.find_first_not_of(' '), text.size())));
}

// Fills the country and station of a search by either. Blank texts leave the key fields at their
// defaults for Validate to judge, while malformed ones raise ConversionFailure, except a numeric
// station code, which is kept as typed and converted only during the scan.
void ReadCodes(const Version& version, SearchMode mode, const RequestTexts& texts,
               SearchRequest& r) {
  const KeyLayout& key = version.key;
  if (!key.text) {
    if (!IsBlank(texts.countryCode)) r.country = ToInteger(texts.countryCode);
    // Written back from the number, so the header and the closing line show "425" for a typed
    // "0425".
    r.countryCode = std::to_string(r.country);
    if (mode == SearchMode::Station) r.stationCode = texts.stationCode;
    return;
  }
  if (mode == SearchMode::Country) {
    if (IsBlank(texts.countryCode)) return;
    const std::string code = Normalized(texts.countryCode);
    // Narrower than IsIdText: a '-' may stand in an identifier but not in a country code.
    const bool letters = std::ranges::all_of(
        code, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
    if (code.size() != key.countryColumns || !letters) {
      throw ConversionFailure(Quoted(texts.countryCode) + " is an invalid country code");
    }
    // The number must be made as ToTextKey makes the country part of a key, or no station would
    // compare equal. "US" gives 31 * 37 + 29 = 1176, from the places of 'U' and 'S' among the 37
    // identifier characters.
    r.country = IdNumber(code);
    r.countryCode = code;
    return;
  }
  // The text as typed is stored before the blank test so that Validate sees it blank and refuses
  // it; a valid identifier replaces it below with its normalized form.
  r.stationCode = texts.stationCode;
  if (IsBlank(texts.stationCode)) return;
  const std::string id = Normalized(texts.stationCode);
  if (id.size() != key.columns() || !IsIdText(id)) {
    throw ConversionFailure(Quoted(texts.stationCode) + " is an invalid station ID");
  }
  // The identifier carries its own country, so any text typed as the country code is not read in
  // this mode.
  const TextKey parts = ToTextKey(id, key.countryColumns, key.columns());
  r.country = parts.country;
  r.station = parts.station;
  r.countryCode = id.substr(0, key.countryColumns);
  r.stationCode = id;
}

// Selects the stations whose keys are among `keys`.
StationFilter Among(std::set<StationKey> keys) {
  // The filter owns its set, since it is called long after the vector or local set that supplied
  // the keys has gone.
  return [keys = std::move(keys)](const Station& s) {
    return keys.contains({s.country, s.station});
  };
}

// `files` outlives the passes that take the rules.
PassRules RulesFor(const Version& version, const SearchRequest& r, const RequestFiles& files) {
  const ModeRules& mode = version.Rules(r.mode);
  PassRules rules;
  rules.header = InventoryHeader(version, r, files);
  rules.recordLength = LengthOf(r);
  rules.trim = TrimOf(r);
  rules.form = mode.form;
  const std::int64_t c = r.country;
  // The station a search by station names. A number is converted only when a line of the
  // requested country is tested, so that a code that is no integer fails there and not before.
  const auto station = [text = version.key.text, code = r.stationCode, key = r.station] {
    return text ? key : std::int64_t{ToInteger(code)};
  };
  switch (r.mode) {
    case SearchMode::Country:
      rules.selects = [c](const Station& s) { return s.country == c; };
      break;
    case SearchMode::Station:
      rules.selects = [c, station](const Station& s) {
        return s.country == c && s.station == station();
      };
      break;
    case SearchMode::Box:
      rules.selects = [box = BoxOf(r), elevations = ElevationsOf(r)](const Station& s) {
        return (!elevations || elevations->Contains(s.elevation)) &&
               box.Contains(s.latitude, s.longitude);
      };
      break;
    case SearchMode::List: {
      std::set<StationKey> keys;
      for (const ListedStation& entry : files.list.stations)
        keys.insert(entry.key);
      rules.selects = Among(std::move(keys));
      break;
    }
    case SearchMode::Region:
      rules.selects = [area = &files.region->area, elevations = ElevationsOf(r)](const Station& s) {
        return (!elevations || elevations->Contains(s.elevation)) &&
               area->Contains({s.longitude, s.latitude});
      };
      break;
    case SearchMode::Near: {
      const double latitude = *r.latitude, longitude = *r.longitude;
      const auto distance = [latitude, longitude](const Station& s) {
        return DistanceKm(latitude, longitude, s.latitude, s.longitude);
      };
      if (r.radiusKm) {
        rules.selects = [latitude, longitude, radius = *r.radiusKm](const Station& s) {
          return WithinKm(latitude, longitude, s.latitude, s.longitude, radius);
        };
      } else {
        const auto count = static_cast<std::size_t>(std::min(*r.nearest, kMostStations));
        rules.choose = [latitude, longitude, count](TextReader& inventory, StationReader read) {
          const std::vector<StationKey> nearest =
              NearestStations(inventory, read, latitude, longitude, count);
          return Among({nearest.begin(), nearest.end()});
        };
      }
      rules.tableExtraName = "distance_km";
      rules.tableExtra = [distance](const Station& s) { return Fixed(distance(s), 0, 1); };
      break;
    }
  }
  switch (mode.stop) {
    case StopRule::LaterCountry:
      rules.stops = [c](const Station& s) { return s.country > c; };
      break;
    case StopRule::StationOrLaterCountry:
      rules.stops = [selects = rules.selects, c](const Station& s) {
        return selects(s) || s.country > c;
      };
      break;
    case StopRule::PastStation:
      rules.stops = [c, station](const Station& s) {
        return s.country > c || (s.country == c && s.station > station());
      };
      break;
    case StopRule::AtOrPastStation:
      rules.stops = [c, station](const Station& s) {
        return s.country > c || (s.country == c && s.station >= station());
      };
      break;
    case StopRule::EndOfFile:
      rules.stops = [](const Station&) { return false; };
      break;
  }
  switch (mode.closing) {
    case ClosingCode::Country:
      rules.closing = " data found for Country " + r.countryCode;
      break;
    case ClosingCode::StationAsTyped:
      rules.closing = " data found for Station " + r.stationCode;
      break;
    case ClosingCode::None:
      rules.closing = " data fit search criteria";
      break;
  }
  return rules;
}

}  // namespace

GeoBox BoxOf(const SearchRequest& r) {
  return {r.minLat, r.maxLat, r.minLon, r.maxLon, r.across180};
}

std::optional<ElevationRange> ElevationsOf(const SearchRequest& r) {
  if (!r.includeElevation) return std::nullopt;
  return ElevationRange{r.minElev, r.maxElev};
}

SearchRequest ReadRequest(const Version& version, SearchMode mode, const RequestTexts& texts,
                          NumberLocale locale) {
  SearchRequest r;
  r.mode = mode;
  r.name = texts.name;
  r.texts = texts;
  // The point, radius and number of stations of a search near a point, and the years of a minimum
  // record length: a blank text is not set, one that is no number is refused with the request.
  const auto number = [&](const std::string& text, std::optional<double>& into) {
    if (IsBlank(text)) return;
    try {
      into = ToLocaleReal(text, locale.decimal, locale.group);
    } catch (const ConversionFailure&) {
      if (!r.notANumber) r.notANumber = text;
    }
  };
  if (mode == SearchMode::Near) {
    number(texts.latitude, r.latitude);
    number(texts.longitude, r.longitude);
    number(texts.radiusKm, r.radiusKm);
    number(texts.nearest, r.nearest);
  }
  number(texts.minYears, r.minYears);
  number(texts.fromYear, r.fromYear);
  number(texts.toYear, r.toYear);
  r.trim = texts.trim;
  if (mode == SearchMode::List) r.listFile = texts.listFile;
  if (mode == SearchMode::List || mode == SearchMode::Near) return r;
  if (mode != SearchMode::Box && mode != SearchMode::Region) {
    ReadCodes(version, mode, texts, r);
    return r;
  }
  if (mode == SearchMode::Region) {
    if (!IsBlank(texts.ar6)) r.ar6 = texts.ar6;
    if (!IsBlank(texts.polygonFile)) r.polygonFile = texts.polygonFile;
    if (!IsBlank(texts.feature)) r.feature = texts.feature;
  } else {
    r.across180 = texts.across180;
    r.maxLat = BoundFromText(texts.maxLat, locale);
    r.minLat = BoundFromText(texts.minLat, locale);
    r.maxLon = BoundFromText(texts.maxLon, locale);
    r.minLon = BoundFromText(texts.minLon, locale);
  }
  r.includeElevation = texts.includeElevation;
  if (r.includeElevation) {
    r.maxElev = ElevationFromText(version, texts.maxElev, locale);
    r.minElev = ElevationFromText(version, texts.minElev, locale);
  }
  return r;
}

std::optional<std::string> Validate(const Version& version, const SearchRequest& r) {
  const bool chosen = r.mode == SearchMode::List || r.mode == SearchMode::Near;
  // The searches by a list and near a point refuse a text that is no number before all else.
  if (chosen && r.notANumber) return Quoted(*r.notANumber) + " is not a number.";
  switch (r.mode) {
    case SearchMode::List:
      if (IsBlank(r.name) || IsBlank(r.listFile)) {
        return "Search Name and Station List must be provided.";
      }
      break;
    case SearchMode::Near:
      if (IsBlank(r.name) || !r.latitude || !r.longitude || (!r.radiusKm && !r.nearest)) {
        return "Search Name, Latitude, Longitude, and a Radius or a Number of Stations must be "
               "provided.";
      }
      break;
    case SearchMode::Country:
      if (IsBlank(r.name) || r.country == kNotSet) {
        return "Country Name and Country Code must be provided.";
      }
      break;
    case SearchMode::Station:
      if (!version.station.asksCountry) {
        if (IsBlank(r.name) || IsBlank(r.stationCode)) {
          return "Station Name and Station ID must be provided.";
        }
      } else if (IsBlank(r.name) || IsBlank(r.stationCode) || r.country == kNotSet) {
        return "Station Name, Station Code, and Country Code must be provided.";
      }
      break;
    case SearchMode::Region: {
      const bool region = !IsBlank(r.name) && (!r.ar6.empty() || !r.polygonFile.empty());
      if (r.includeElevation) {
        if (!region || r.maxElev == kNotSet || r.minElev == kNotSet) {
          return "Search Name, an AR6 Region or a Polygon File, and Maximum and Minimum "
                 "Elevation must be provided.";
        }
      } else if (!region) {
        return "Search Name and an AR6 Region or a Polygon File must be provided.";
      }
      if (!r.ar6.empty() && !r.polygonFile.empty()) {
        return "Give an AR6 region or a polygon file, not both.";
      }
      if (r.feature && r.polygonFile.empty()) return "A feature is named only in a polygon file.";
      break;
    }
    case SearchMode::Box: {
      bool box = !IsBlank(r.name) && r.maxLat != kNotSet && r.minLat != kNotSet &&
                 r.maxLon != kNotSet && r.minLon != kNotSet;
      if (r.includeElevation) {
        if (!box || r.maxElev == kNotSet || r.minElev == kNotSet) {
          return "Search Name, Maximum and Minimum Latitude, Maximum and Minimum Longitude, and "
                 "Maximum and Minimum Elevation must be provided";
        }
      } else if (!box) {
        return "Search Name, Maximum and Minimum Latitude, and Maximum and Minimum Longitude "
               "must be provided";
      }
      break;
    }
  }
  // The outputs belong in the output directory: a name with a directory in it would put them
  // elsewhere.
  if (r.name.find('/') != std::string::npos) return "The search name must not contain \"/\".";
  if (r.mode == SearchMode::Near) {
    if (r.radiusKm && r.nearest) return "Give a radius or a number of stations, not both.";
    if (*r.latitude < -90 || *r.latitude > 90) return "Latitude must lie between -90 and 90.";
    if (*r.longitude < -180 || *r.longitude > 180) {
      return "Longitude must lie between -180 and 180.";
    }
    if (r.radiusKm && !(*r.radiusKm > 0)) return "The radius must be greater than 0.";
    if (r.nearest && !(*r.nearest >= 1 && std::trunc(*r.nearest) == *r.nearest)) {
      return "The number of stations must be a whole number of at least 1.";
    }
  }
  if (r.mode == SearchMode::Box && r.across180 && !(r.minLon > r.maxLon)) {
    return "With Across the 180th meridian, the Minimum longitude must be greater than the "
           "Maximum longitude.";
  }
  if (r.notANumber) return Quoted(*r.notANumber) + " is not a number.";
  const auto whole = [](double value) { return std::trunc(value) == value; };
  if (r.minYears && !(*r.minYears >= 1 && whole(*r.minYears))) {
    return "The number of years must be a whole number of at least 1.";
  }
  for (const auto& year : {r.fromYear, r.toYear})
    if (year && !whole(*year)) return "A year must be a whole number.";
  if (r.fromYear && r.toYear && *r.fromYear > *r.toYear) {
    return "The first year must not be after the last year.";
  }
  if (r.trim && !r.fromYear && !r.toYear) {
    return "To copy only the years of a period, give its first year, its last year or both.";
  }
  return std::nullopt;
}

std::string_view ModeName(SearchMode mode) {
  return std::ranges::find(kModeWords, mode, &ModeWord::mode)->word;
}

std::vector<std::string> RequestOptions(const Version& version, SearchMode mode) {
  std::vector<std::string> options = {"--name"};
  if (mode == SearchMode::Country || (mode == SearchMode::Station && version.station.asksCountry)) {
    options.emplace_back("--code");
  }
  if (mode == SearchMode::Station) options.emplace_back("--station");
  if (mode == SearchMode::Box) {
    options.insert(options.end(), {"--max-lat", "--min-lat", "--max-lon", "--min-lon",
                                   "--across-180", "--elevation", "--max-elev", "--min-elev"});
  }
  if (mode == SearchMode::List) options.emplace_back("--file");
  if (mode == SearchMode::Near) {
    options.insert(options.end(), {"--lat", "--lon", "--radius-km", "--nearest"});
  }
  if (mode == SearchMode::Region) {
    options.insert(options.end(),
                   {"--ar6", "--polygon", "--feature", "--elevation", "--max-elev", "--min-elev"});
  }
  options.insert(options.end(), {"--min-years", "--from", "--to", "--trim"});
  return options;
}

std::string RecordSuffix(const Version& version) {
  return std::string(version.outputStem) + ".record.json";
}

std::optional<std::string> OutputNameRefusal(const Version& version, SearchMode mode,
                                             const std::string& name,
                                             std::span<const std::string> datasetStrings,
                                             bool tables, bool netcdf) {
  // The longest name is the one that overflows first, whatever the name's length.
  constexpr std::size_t kNameMax = 255;  // NAME_MAX of the file systems the outputs go to
  std::string longest;
  auto consider = [&](const std::string& suffix) {
    if (name.size() + suffix.size() > longest.size()) longest = name + suffix;
  };
  consider(RecordSuffix(version));
  for (const Pass& pass : version.PassesFor(mode, datasetStrings)) {
    consider(pass.inventoryOutputSuffix);
    if (tables) consider(StationTableSuffix(version, pass));
    for (const MergeFile& file : pass.files) {
      consider(file.outputSuffix);
      if (tables && file.measure) consider(DataTableSuffix(version, file));
      if (tables && !file.unadjusted.empty()) consider(PairedTableSuffix(version, file));
      if (netcdf && file.measure) consider(NetcdfSuffix(version, file));
    }
  }
  if (longest.size() <= kNameMax) return std::nullopt;
  return "The search name is too long: " + longest +
         " would exceed the 255 bytes a file name may "
         "hold.";
}

namespace {

// The elevation lines of the box's and the region's request log.
void ElevationLog(const Version& version, const SearchRequest& r, char point,
                  std::vector<std::string>& lines) {
  if (!r.includeElevation) return;
  lines.push_back("Maximum elevation = " + Elevation(version, r.maxElev, 0, point) + " meters");
  lines.push_back("Minimum elevation = " + Elevation(version, r.minElev, 0, point) + " meters");
}

}  // namespace

std::vector<std::string> RequestLog(const Version& version, const SearchRequest& r,
                                    NumberLocale locale, const RequestFiles& files) {
  const std::string text(version.Rules(r.mode).requestText);
  const int d = version.logDecimals;
  const char p = locale.decimal;
  std::vector<std::string> lines = {" "};
  switch (r.mode) {
    case SearchMode::Country:
      lines.push_back(text + r.countryCode);
      break;
    case SearchMode::Station:
      lines.push_back(text + r.stationCode);
      break;
    case SearchMode::List:
      lines.push_back("Searching for the stations listed in " + r.listFile);
      lines.push_back(
          Count(std::to_string(files.list.stations.size()), " station listed", " stations listed"));
      break;
    case SearchMode::Region:
      lines.push_back("Searching region " + files.region->label + " ...");
      ElevationLog(version, r, p, lines);
      break;
    case SearchMode::Near:
      lines.push_back("Searching near a point ...");
      lines.push_back("Latitude = " + Fixed(*r.latitude, 0, d, p));
      lines.push_back("Longitude = " + Fixed(*r.longitude, 0, d, p));
      lines.push_back(r.radiusKm ? "Within " + Fixed(*r.radiusKm, 0, 1, p) + " km"
                                 : "Nearest " + Count(Whole(*r.nearest), " station", " stations"));
      break;
    case SearchMode::Box:
      // "(North" opens a parenthesis it never closes: kept as earlier logs have it.
      lines.insert(lines.end(), {"Searching for geographic coordinates ...",
                                 "Maximum latitude = " + Fixed(r.maxLat, 0, d, p),
                                 "Minimum latitude = " + Fixed(r.minLat, 0, d, p),
                                 "(North is positive, south is negative.", " ",
                                 "Maximum longitude = " + Fixed(r.maxLon, 0, d, p),
                                 "Minimum longitude = " + Fixed(r.minLon, 0, d, p),
                                 "East is positive, west is negative."});
      if (r.across180) lines.push_back("Across the 180th meridian");
      lines.push_back(" ");
      ElevationLog(version, r, p, lines);
      break;
  }
  if (AsksLength(r)) lines.push_back(YearsLine(r));
  if (r.trim) lines.push_back(TrimLine(r));
  lines.push_back(" ");
  return lines;
}

std::string SummaryLine(const SearchSummary& s) {
  // One station and three files in "out" give "1 station written to 3 files in out".
  return Count(std::to_string(s.stations), " station", " stations") + " written to " +
         Count(std::to_string(s.files), " file", " files") + " in " + s.directory;
}

std::vector<std::string> ElementKeys(const Version& version) {
  std::vector<std::string> keys;
  const std::vector<std::string> strings(version.DatasetStringCount());
  for (const Pass& pass : version.PassesFor(SearchMode::Country, strings))
    keys.emplace_back(PassKey(pass));
  return keys;
}

namespace {

// An empty list of elements asks for all of them. Otherwise the key must match exactly, case
// included.
bool ElementAsked(const Pass& pass, const SearchEnvironment& env) {
  return env.elements.empty() ||
         std::ranges::find(env.elements, PassKey(pass)) != env.elements.end();
}

bool LacksDirectory(const Pass& pass, const SearchEnvironment& env) {
  return pass.directory && PassDirectory(pass, env).empty();
}

}  // namespace

bool PassRuns(const Version& version, const Pass& pass, const SearchEnvironment& env) {
  return ElementAsked(pass, env) &&
         !(env.skipEmptyDatasetStrings && pass.datasetString &&
           version.ResolvedStrings(env.datasetStrings).at(*pass.datasetString).empty()) &&
         !LacksDirectory(pass, env);
}

std::string PassDirectory(const Pass& pass, const SearchEnvironment& env) {
  if (!pass.directory) return env.directory();
  return *pass.directory < env.directories.size() ? env.directories[*pass.directory]
                                                  : std::string();
}

SearchRegion ReadRegion(const SearchRequest& request, const SearchEnvironment& env) {
  if (!request.ar6.empty()) return ReadReferenceRegion(env.referenceRegions, request.ar6);
  return ReadPolygonFile(request.polygonFile, request.feature);
}

RequestFiles ReadRequestFiles(const Version& version, const SearchRequest& request,
                              const SearchEnvironment& env) {
  RequestFiles files;
  if (request.mode == SearchMode::List) files.list = ReadStationList(request.listFile, version.key);
  if (request.mode == SearchMode::Region) files.region = ReadRegion(request, env);
  return files;
}

namespace {

bool DefaultLocale(NumberLocale locale) {
  return locale.decimal == '.' && locale.group == ',';
}

// A number as typed in `locale`, as varnel-cli reads it: the shortest text of its value where
// the locale writes numbers otherwise.
std::string CommandNumber(const std::string& text, NumberLocale locale) {
  if (DefaultLocale(locale)) return text;
  char digits[32];
  const double value = ToLocaleReal(text, locale.decimal, locale.group);
  return {digits, std::to_chars(digits, digits + sizeof digits, value).ptr};
}

// The texts that are numbers read in the user's locale; the others are codes, names and paths,
// or whole metres read as integers.
bool LocaleNumber(const Version& version, std::string_view option) {
  for (const std::string_view number :
       {"--max-lat", "--min-lat", "--max-lon", "--min-lon", "--lat", "--lon", "--radius-km",
        "--nearest", "--min-years", "--from", "--to"}) {
    if (option == number) return true;
  }
  return version.realElevation && (option == "--max-elev" || option == "--min-elev");
}

// The flag of the request an option without a value sets, or null for an option with one.
const bool* RequestFlag(const RequestTexts& texts, std::string_view option) {
  if (option == "--across-180") return &texts.across180;
  if (option == "--elevation") return &texts.includeElevation;
  if (option == "--trim") return &texts.trim;
  return nullptr;
}

// The varnel-cli command that repeats the search: its request as typed, the dataset directory
// and strings it used, the elements it ran where they were not all, and its tables and map.
std::vector<std::string> CommandOf(const Version& version, const SearchRequest& request,
                                   const SearchEnvironment& env,
                                   const std::vector<std::string>& elementsRun) {
  std::vector<std::string> words = {
      "varnel-cli", env.versionCommand.empty() ? AsciiLower(version.name) : env.versionCommand,
      std::string(ModeName(request.mode))};
  const RequestTexts& texts = request.texts;
  for (const std::string& option : RequestOptions(version, request.mode)) {
    if (const bool* flag = RequestFlag(texts, option)) {
      if (*flag) words.push_back(option);
      continue;
    }
    if ((option == "--max-elev" || option == "--min-elev") && !texts.includeElevation) continue;
    const auto text = std::ranges::find(kTextOptions, option, &TextOption::option);
    const std::string& typed = texts.*(text->text);
    if (IsBlank(typed)) continue;
    words.push_back(option);
    words.push_back(LocaleNumber(version, option) ? CommandNumber(typed, env.locale) : typed);
  }
  words.push_back("--dir");
  words.push_back(AbsolutePath(env.directory().empty() ? "." : env.directory()));
  std::size_t strings = 0, directories = 0;
  for (const SettingsLine& line : version.settings) {
    if (line.kind == SettingsLine::Kind::DatasetString) {
      words.push_back("--" + std::string(line.name));
      words.push_back(strings < env.datasetStrings.size() ? env.datasetStrings[strings]
                                                          : std::string());
      ++strings;
      continue;
    }
    // A directory not given is given empty: the command runs none of its passes, wherever it
    // runs, as the search did.
    const std::size_t index = directories++;
    const bool given = index < env.directories.size() && !env.directories[index].empty();
    words.push_back("--" + std::string(line.name) + "-dir");
    words.push_back(given ? AbsolutePath(env.directories[index]) : std::string());
  }
  // The elements of passes whose directory is not held here are not left out by choice.
  std::vector<std::string> held;
  for (const Pass& pass : version.PassesFor(SearchMode::Country, std::vector<std::string>(strings)))
    if (!LacksDirectory(pass, env)) held.emplace_back(PassKey(pass));
  if (elementsRun != held) {
    std::string keys;
    for (const std::string& key : elementsRun)
      keys += (keys.empty() ? "" : ",") + key;
    words.push_back("--elements");
    words.push_back(keys);
  }
  if (env.tables) words.push_back("--csv");
  if (env.netcdf) words.push_back("--netcdf");
  if (!env.mapFile.empty()) {
    words.push_back("--map");
    words.push_back(env.mapFile);
  }
  return words;
}

// The request as the record holds it: the mode, the texts as typed, and what was read of them.
Json RequestJson(const Version& version, const SearchRequest& r, const RequestFiles& files) {
  Json texts = Json::Object();
  for (const std::string& option : RequestOptions(version, r.mode)) {
    if (RequestFlag(r.texts, option)) continue;
    const auto text = std::ranges::find(kTextOptions, option, &TextOption::option);
    texts.Set(option.substr(2), Json::String(r.texts.*(text->text)));
  }
  Json values = Json::Object();
  const auto number = [&values](const char* key, double value) {
    values.Set(key, Json::Number(value));
  };
  const auto optional = [&number](const char* key, const std::optional<double>& value) {
    if (value) number(key, *value);
  };
  values.Set("name", Json::String(r.name));
  switch (r.mode) {
    case SearchMode::Country:
      values.Set("country", Json::String(r.countryCode));
      break;
    case SearchMode::Station:
      if (version.station.asksCountry) values.Set("country", Json::String(r.countryCode));
      values.Set("station", Json::String(r.stationCode));
      break;
    case SearchMode::Box:
      number("max_latitude", r.maxLat);
      number("min_latitude", r.minLat);
      number("max_longitude", r.maxLon);
      number("min_longitude", r.minLon);
      values.Set("across_180", Json::Boolean(r.across180));
      values.Set("elevation", Json::Boolean(r.includeElevation));
      if (r.includeElevation) {
        number("max_elevation", r.maxElev);
        number("min_elevation", r.minElev);
      }
      break;
    case SearchMode::List:
      values.Set("file", Json::String(r.listFile));
      number("stations_listed", static_cast<double>(files.list.stations.size()));
      break;
    case SearchMode::Near:
      optional("latitude", r.latitude);
      optional("longitude", r.longitude);
      optional("radius_km", r.radiusKm);
      optional("nearest", r.nearest);
      break;
    case SearchMode::Region:
      if (!r.ar6.empty()) values.Set("ar6", Json::String(r.ar6));
      if (!r.polygonFile.empty()) values.Set("polygon", Json::String(r.polygonFile));
      if (r.feature) values.Set("feature", Json::String(*r.feature));
      values.Set("region", Json::String(files.region ? files.region->label : std::string()));
      number("vertices", static_cast<double>(files.region ? files.region->area.vertices() : 0));
      values.Set("elevation", Json::Boolean(r.includeElevation));
      if (r.includeElevation) {
        number("max_elevation", r.maxElev);
        number("min_elevation", r.minElev);
      }
      break;
  }
  optional("min_years", r.minYears);
  optional("from_year", r.fromYear);
  optional("to_year", r.toYear);
  values.Set("trim", Json::Boolean(r.trim));
  Json request = Json::Object();
  request.Set("mode", Json::String(std::string(ModeName(r.mode))));
  request.Set("texts", std::move(texts));
  request.Set("values", std::move(values));
  return request;
}

// The files a request names, which the search reads before its passes: a list of stations, a
// polygon file or the AR6 regions.
std::vector<std::string> NamedFiles(const SearchRequest& request, const SearchEnvironment& env) {
  if (request.mode == SearchMode::List) return {request.listFile};
  if (request.mode != SearchMode::Region) return {};
  return {request.ar6.empty() ? request.polygonFile : env.referenceRegions};
}

// The unadjusted edition's data file of an adjusted edition's, among the search's passes.
const MergeFile* UnadjustedOf(const Version& version, const std::vector<Pass>& passes,
                              const MergeFile& adjusted) {
  if (adjusted.unadjusted.empty()) return nullptr;
  for (const Pass& pass : passes)
    for (const MergeFile& file : pass.files)
      if (DataKey(version, file) == adjusted.unadjusted) return &file;
  return nullptr;
}

// A data output this search has written and closed, where it lies until the set is in place.
std::optional<WrittenOutput> Written(const OutputSet& set, const std::string& outputs,
                                     const MergeFile& file) {
  const SetFile* written = set.Find(outputs + file.outputSuffix);
  if (!written || !written->complete) return std::nullopt;
  return WrittenOutput{written->temporary, file.header.size()};
}

// The paired table of each element both of whose editions `pass` wrote (GHCN2's series, which
// come from one pass): made from their outputs beside the passes that follow, its rows formatted
// by the table work. An element whose unadjusted edition an earlier pass wrote has been paired
// as the pass copied it.
void PairAfterPass(const Version& version, const Pass& pass, const std::vector<Pass>& passes,
                   const std::string& outputs, OutputSet& set, TableWork& tables,
                   DerivedWork& derived) {
  const TableLayout& layout = pass.table ? *pass.table : version.table;
  for (const MergeFile& adjusted : pass.files) {
    const MergeFile* unadjusted = UnadjustedOf(version, passes, adjusted);
    if (!unadjusted || !adjusted.measure) continue;
    const std::string name = outputs + PairedTableSuffix(version, adjusted);
    if (set.Find(name)) continue;
    const std::optional<WrittenOutput> u = Written(set, outputs, *unadjusted);
    const std::optional<WrittenOutput> a = Written(set, outputs, adjusted);
    if (!u || !a) continue;  // an edition that did not run
    TableWork::Table& paired = OpenPairedTable(tables, set, name, layout, *adjusted.measure,
                                               adjusted.unadjusted, version.key.columns());
    derived.Start([&version, &layout, &tables, &paired, &derived, u = *u, a = *a] {
      PairWrittenOutputs(u, a, layout, version.key, paired,
                         [&derived] { return derived.Stopped(); });
      tables.Submit(paired);
    });
  }
}

// The netCDF file of each data output of `pass`, made from it once written, beside the passes that
// follow.
void StartNetcdf(const Version& version, const Pass& pass, const std::string& directory,
                 const std::string& outputs, const std::string& record, OutputSet& set,
                 DerivedWork& derived) {
  for (const MergeFile& file : pass.files) {
    if (!file.measure) continue;
    const std::optional<WrittenOutput> data = Written(set, outputs, file);
    if (!data) continue;
    // A station's own files are named by what they all are: DIR/ID.csv.
    const std::string input = file.perStation ? "ID" + file.input : file.input;
    NetcdfSource source{.data = *data,
                        .layout = pass.table ? pass.table : &version.table,
                        .perStation = file.perStation,
                        .key = version.key,
                        .readStation = pass.readStation,
                        .measure = *file.measure,
                        .element = std::string(DataKey(version, file)),
                        .inputs = {AbsolutePath(JoinPath(directory, input)),
                                   AbsolutePath(JoinPath(directory, pass.inventory))},
                        .record = record};
    TextWriter created(set, outputs + NetcdfSuffix(version, file));
    SetFile& nc = created.HandOver();
    derived.Start([&derived, &nc, source = std::move(source)] {
      WriteNetcdf(source, nc.temporary, [&derived] { return derived.Stopped(); });
      OutputSet::Complete(nc);
    });
  }
}

}  // namespace

std::vector<std::string> SearchFiles(const Version& version, const SearchRequest& request,
                                     const SearchEnvironment& env) {
  std::vector<std::string> files = NamedFiles(request, env);
  const std::string& output = env.outputDirectory;
  const std::string outputs = output.empty() ? request.name : JoinPath(output, request.name);
  for (const Pass& pass : version.PassesFor(request.mode, env.datasetStrings)) {
    // The outputs of every pass: those of a pass that does not run stay as they are.
    files.push_back(outputs + pass.inventoryOutputSuffix);
    files.push_back(outputs + StationTableSuffix(version, pass));
    for (const MergeFile& file : pass.files) {
      files.push_back(outputs + file.outputSuffix);
      if (file.measure) files.push_back(outputs + DataTableSuffix(version, file));
      if (!file.unadjusted.empty()) files.push_back(outputs + PairedTableSuffix(version, file));
      if (file.measure) files.push_back(outputs + NetcdfSuffix(version, file));
    }
    if (!PassRuns(version, pass, env)) continue;
    const std::string directory = PassDirectory(pass, env);
    files.push_back(JoinPath(directory, pass.inventory));
    for (const MergeFile& file : pass.files)
      if (!file.perStation) files.push_back(JoinPath(directory, file.input));
    // Where the inputs came from, which the record is told.
    files.push_back(JoinPath(directory, kImportRecord));
  }
  files.push_back(outputs + RecordSuffix(version));
  files.push_back(output.empty() ? LockFileName(request.name)
                                 : JoinPath(output, LockFileName(request.name)));
  const MapLayerFiles& layers = env.mapLayers;
  for (const std::string* layer :
       {&layers.land, &layers.fineLand, &layers.borders, &layers.fineBorders})
    if (!layer->empty()) files.push_back(*layer);
  return files;
}

SearchSummary RunSearch(const Version& version, const SearchRequest& request,
                        const SearchEnvironment& given, ProgressLog& log) {
  const std::int64_t started = SecondsNow();
  // Every string as the passes take it, so that the record's command names each.
  SearchEnvironment env = given;
  env.datasetStrings = version.ResolvedStrings(given.datasetStrings);
  // What the request names is read before anything else: what it lacks refuses the request.
  const RequestFiles files = ReadRequestFiles(version, request, env);
  InputLog read;
  for (const std::string& named : NamedFiles(request, env)) {
    const FileStamp stamp = StampOf(named);
    read.Read(named, &stamp);
  }
  const std::string& output = env.outputDirectory;
  const SearchLock lock(output, request.name);
  // Every file of the search joins its set; the set puts them in place only once all are
  // written, and removes them if the run ends before.
  OutputSet set(lock.tag(), lock.directory());
  const std::string outputs = output.empty() ? request.name : JoinPath(output, request.name);
  std::optional<SearchMap> map;
  if (!env.mapFile.empty()) {
    // A map elsewhere leaves its temporary file there: one a killed run left is removed.
    const std::string folder = std::filesystem::path(env.mapFile).parent_path().string();
    RemoveStaleTemporaries(folder.empty() ? "." : folder, set.TagFor(folder));
    map.emplace(version, request, env, env.mapLayers);
  }
  for (const std::string& line : RequestLog(version, request, env.locale, files))
    log.AddLine(line);
  if (files.list.header) log.AddLine("Skipping the header line " + Quoted(*files.list.header));
  PassRules rules = RulesFor(version, request, files);
  std::set<StationKey> found;
  if (request.mode == SearchMode::List) {
    rules.written = [&found](const Station& s) { found.insert({s.country, s.station}); };
  }
  rules.stop = env.stop;
  rules.set = &set;
  rules.inputs = &read;
  rules.fullIds = env.fullIds;
  // The tables' rows are written beside the passes, the last of them after the last pass.
  std::optional<TableWork> tables;
  if (env.tables) tables.emplace();
  rules.tables = tables ? &*tables : nullptr;
  SearchSummary summary;
  summary.directory = lock.directory();
  SetRecord record;
  std::vector<std::string> elementsRun;
  bool first = true;
  // Kept for the files made from the outputs after the passes that wrote them.
  const std::vector<Pass> passes = version.PassesFor(request.mode, env.datasetStrings);
  rules.unadjustedOf = [&](const MergeFile& adjusted) -> std::optional<WrittenOutput> {
    const MergeFile* unadjusted = UnadjustedOf(version, passes, adjusted);
    return unadjusted ? Written(set, outputs, *unadjusted) : std::nullopt;
  };
  DerivedWork derived(env.stop);
  for (const Pass& pass : passes) {
    if (!PassRuns(version, pass, env)) {
      // An element asked for that does not run lacks its dataset string; one without its
      // directory is not held here, and says nothing.
      if (ElementAsked(pass, env) && !LacksDirectory(pass, env))
        log.AddLine("Skipping " + pass.words + ": no dataset string");
      continue;
    }
    const PassOutcome outcome =
        RunPass(version, pass, PassDirectory(pass, env), outputs, rules, log);
    if (first) summary.stations = outcome.stations;
    first = false;
    elementsRun.emplace_back(PassKey(pass));
    record.passes.push_back({elementsRun.back(), outcome.stations});
    if (tables) PairAfterPass(version, pass, passes, outputs, set, *tables, derived);
    if (env.netcdf) {
      StartNetcdf(version, pass, PassDirectory(pass, env), outputs,
                  request.name + RecordSuffix(version), set, derived);
    }
  }
  // The files made from the outputs first: some hand their rows to the table work.
  derived.Finish();
  if (tables) tables->Finish();
  for (const ListedStation& station : files.list.stations)
    if (!found.contains(station.key)) log.AddLine("Not found in any inventory: " + station.id);
  if (map) {
    const FigureDrawn drawn = map->Write(set, outputs, env.mapFile);
    summary.mapWithoutLand = drawn.withoutLand;
    for (const std::string& layer : drawn.layers) {
      const FileStamp stamp = StampOf(layer);
      read.Read(layer, &stamp);
    }
  }

  record.started = UtcTime(started);
  record.command = CommandOf(version, request, env, elementsRun);
  std::error_code ec;
  record.workingDirectory = std::filesystem::current_path(ec).string();
  record.outputDirectory = summary.directory;
  record.request = RequestJson(version, request, files);
  record.inputs = &read;
  // Where an input came from, as the import record beside it says.
  record.originOf = [](const InputFile& input) {
    return ImportedFrom(input.path, input.stamp.size);
  };
  for (const auto& file : set.files())
    record.outputs.push_back(file.get());
  record.stations = summary.stations;
  record.finished = UtcTime(SecondsNow());
  TextWriter recordOut(set, outputs + RecordSuffix(version));
  WriteRecordText(record, [&recordOut](std::string_view piece) { recordOut.Write(piece); });
  recordOut.Close();

  set.Commit();
  summary.files = static_cast<int>(set.files().size());
  log.AddLine(SummaryLine(summary));
  return summary;
}

}  // namespace varnel
