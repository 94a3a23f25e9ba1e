#include "core/search.h"

#include "core/pass.h"
#include "core/record.h"
#include "core/searchlock.h"

namespace varnel {
namespace {

double BoundFromText(const std::string& text, NumberLocale locale) {
  return IsBlank(text) ? kNotSet : ToLocaleReal(text, locale.decimal, locale.group);
}

double ElevationFromText(const Version& version, const std::string& text, NumberLocale locale) {
  if (IsBlank(text)) return kNotSet;
  return version.realElevation ? ToLocaleReal(text, locale.decimal, locale.group) : ToInteger(text);
}

std::string Fixed(double value, int width, int decimals, char point = '.') {
  std::string s;
  AppendFixed(s, value, width, decimals, point);
  return s;
}

// Elevation bounds: whole metres in I0, or reals in F`width`.1.
std::string Elevation(const Version& version, double value, int width, char point = '.') {
  return version.realElevation ? Fixed(value, width, 1, point)
                               : std::to_string(static_cast<std::int64_t>(value));
}

std::vector<std::string> InventoryHeader(const Version& version, const SearchRequest& r) {
  switch (r.mode) {
    case SearchMode::Country:
      return {"SEARCH CRITERIA", "Country Code = " + std::to_string(r.country), " "};
    case SearchMode::Station:
      return {"SEARCH CRITERIA", "Station ID = " + r.stationCode, " "};
    case SearchMode::Box:
      break;
  }
  const int d = version.headerDecimals;
  const int lat = version.headerLatitudeWidth, lon = version.headerLongitudeWidth;
  std::vector<std::string> lines = {"SEARCH CRITERIA",
                                    "Maximum latitude = " + Fixed(r.maxLat, lat, d),
                                    "Minimum latitude = " + Fixed(r.minLat, lat, d),
                                    "Maximum longitude = " + Fixed(r.maxLon, lon, d),
                                    "Minimum longitude = " + Fixed(r.minLon, lon, d)};
  if (r.includeElevation) {
    lines.push_back("Maximum elevation = " + Elevation(version, r.maxElev, 6));
    lines.push_back("Minimum elevation = " + Elevation(version, r.minElev, 6));
  }
  lines.push_back(" ");
  return lines;
}

// The integer a station code denotes; converted only when a line of the requested country is
// tested, so that a code that is no integer fails there and not before.
std::int32_t StationNumber(const std::string& code) {
  return ToInteger(code);
}

PassRules RulesFor(const Version& version, const SearchRequest& r) {
  const ModeRules& mode = version.Rules(r.mode);
  PassRules rules;
  rules.header = InventoryHeader(version, r);
  rules.form = mode.form;
  const std::int32_t c = r.country;
  switch (r.mode) {
    case SearchMode::Country:
      rules.selects = [c](const Station& s) { return s.country == c; };
      break;
    case SearchMode::Station:
      rules.selects = [c, code = r.stationCode](const Station& s) {
        return s.country == c && s.station == StationNumber(code);
      };
      break;
    case SearchMode::Box:
      rules.selects = [r](const Station& s) { return FitsSearchCriteria(s, r); };
      break;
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
      rules.stops = [c, code = r.stationCode](const Station& s) {
        return s.country > c || (s.country == c && s.station > StationNumber(code));
      };
      break;
    case StopRule::EndOfFile:
      rules.stops = [](const Station&) { return false; };
      break;
  }
  switch (mode.closing) {
    case ClosingCode::Country:
      rules.closing = " data found for Country " + std::to_string(c);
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

SearchRequest ReadRequest(const Version& version, SearchMode mode, const RequestTexts& texts,
                          NumberLocale locale) {
  SearchRequest r;
  r.mode = mode;
  r.name = texts.name;
  if (mode != SearchMode::Box) {
    r.country = IsBlank(texts.countryCode) ? kNotSet : ToInteger(texts.countryCode);
    if (mode == SearchMode::Station) r.stationCode = texts.stationCode;
    return r;
  }
  r.maxLat = BoundFromText(texts.maxLat, locale);
  r.minLat = BoundFromText(texts.minLat, locale);
  r.maxLon = BoundFromText(texts.maxLon, locale);
  r.minLon = BoundFromText(texts.minLon, locale);
  r.includeElevation = texts.includeElevation;
  if (r.includeElevation) {
    r.maxElev = ElevationFromText(version, texts.maxElev, locale);
    r.minElev = ElevationFromText(version, texts.minElev, locale);
  }
  return r;
}

std::optional<std::string> Validate(const SearchRequest& r) {
  switch (r.mode) {
    case SearchMode::Country:
      if (IsBlank(r.name) || r.country == kNotSet) {
        return "Country Name and Country Code must be provided.";
      }
      break;
    case SearchMode::Station:
      if (IsBlank(r.name) || IsBlank(r.stationCode) || r.country == kNotSet) {
        return "Station Name, Station Code, and Country Code must be provided.";
      }
      break;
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
  // The outputs belong in the start-up directory: a name with a directory in it would put
  // them elsewhere.
  if (r.name.find('/') != std::string::npos) return "The search name must not contain \"/\".";
  return std::nullopt;
}

std::vector<std::string> RequestLog(const Version& version, const SearchRequest& r,
                                    NumberLocale locale) {
  const std::string text(version.Rules(r.mode).requestText);
  switch (r.mode) {
    case SearchMode::Country:
      return {" ", text + std::to_string(r.country), " "};
    case SearchMode::Station:
      return {" ", text + r.stationCode, " "};
    case SearchMode::Box:
      break;
  }
  const int d = version.logDecimals;
  const char p = locale.decimal;
  // "(North" opens a parenthesis it never closes: kept as earlier logs have it.
  std::vector<std::string> lines = {" ",
                                    "Searching for geographic coordinates ...",
                                    "Maximum latitude = " + Fixed(r.maxLat, 0, d, p),
                                    "Minimum latitude = " + Fixed(r.minLat, 0, d, p),
                                    "(North is positive, south is negative.",
                                    " ",
                                    "Maximum longitude = " + Fixed(r.maxLon, 0, d, p),
                                    "Minimum longitude = " + Fixed(r.minLon, 0, d, p),
                                    "East is positive, west is negative.",
                                    " "};
  if (r.includeElevation) {
    lines.push_back("Maximum elevation = " + Elevation(version, r.maxElev, 0, p) + " meters");
    lines.push_back("Minimum elevation = " + Elevation(version, r.minElev, 0, p) + " meters");
  }
  lines.push_back(" ");
  return lines;
}

void RunSearch(const Version& version, const SearchRequest& request, const SearchEnvironment& env,
               ProgressLog& log) {
  const SearchLock lock(request.name);
  for (const std::string& line : RequestLog(version, request, env.locale))
    log.AddLine(line);
  const PassRules rules = RulesFor(version, request);
  for (const Pass& pass : version.passes(request.mode, env.datasetStrings)) {
    RunPass(version, pass, env.directory(), request.name, rules, log);
  }
}

}  // namespace varnel
