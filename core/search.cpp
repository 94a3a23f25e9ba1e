#include "core/search.h"

#include "core/pass.h"
#include "core/record.h"
#include "core/version.h"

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
  return FormatFixed(value, width, decimals, point);
}

// Elevation bounds: whole metres in I0, or reals in F`width`.1.
std::string Elevation(const Version& version, double value, int width, char point = '.') {
  return version.realElevation ? Fixed(value, width, 1, point)
                               : IntToStr(static_cast<std::int64_t>(value));
}

std::vector<std::string> InventoryHeader(const Version& version, const SearchRequest& r) {
  switch (r.mode) {
    case SearchMode::Country:
      return {"SEARCH CRITERIA", "Country Code = " + IntToStr(r.country), " "};
    case SearchMode::Station:
      return {"SEARCH CRITERIA", "Station ID = " + r.stationCode, " "};
    case SearchMode::Box:
      break;
  }
  const int d = version.logDecimals;
  std::vector<std::string> lines = {
      "SEARCH CRITERIA", "Maximum latitude = " + Fixed(r.maxLat, version.latitudeWidth, d),
      "Minimum latitude = " + Fixed(r.minLat, version.latitudeWidth, d),
      "Maximum longitude = " + Fixed(r.maxLon, version.longitudeWidth, d),
      "Minimum longitude = " + Fixed(r.minLon, version.longitudeWidth, d)};
  if (r.includeElevation) {
    lines.push_back("Maximum elevation = " + Elevation(version, r.maxElev, 6));
    lines.push_back("Minimum elevation = " + Elevation(version, r.minElev, 6));
  }
  lines.push_back(" ");
  return lines;
}

PassRules RulesFor(const Version& version, const SearchRequest& r) {
  PassRules rules;
  rules.header = InventoryHeader(version, r);
  switch (r.mode) {
    case SearchMode::Country:
      rules.selects = [c = r.country](const Station& s) { return s.country == c; };
      rules.stops = [c = r.country](const Station& s) { return s.country > c; };
      rules.form = MergeForm::CountryBounded;
      rules.closingCode = IntToStr(r.country);
      break;
    case SearchMode::Station: {
      // The code text converts only when a line of the requested country is tested.
      auto selects = [c = r.country, code = r.stationCode](const Station& s) {
        return s.country == c && s.station == ToInteger(code);
      };
      rules.selects = selects;
      rules.stops = [selects, c = r.country](const Station& s) {
        return selects(s) || s.country > c;
      };
      rules.form = version.stationForm;
      rules.closingCode = version.stationClosesWithCountry ? IntToStr(r.country) : r.stationCode;
      break;
    }
    case SearchMode::Box:
      rules.selects = [r](const Station& s) { return FitsSearchCriteria(s, r); };
      rules.stops = [](const Station&) { return false; };
      rules.form = MergeForm::Ordered;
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
  return std::nullopt;
}

std::vector<std::string> RequestLog(const Version& version, const SearchRequest& r,
                                    NumberLocale locale) {
  switch (r.mode) {
    case SearchMode::Country:
      return {" ", "Searching for country code = " + IntToStr(r.country), " "};
    case SearchMode::Station:
      return {" ", version.stationRequestText + r.stationCode, " "};
    case SearchMode::Box:
      break;
  }
  const int d = version.logDecimals;
  const char p = locale.decimal;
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

SearchOutcome RunSearch(const Version& version, SearchMode mode, const RequestTexts& texts,
                        const SearchEnvironment& env, ProgressLog& log) {
  SearchRequest request = ReadRequest(version, mode, texts, env.locale);
  if (auto message = Validate(request)) return {true, *message};
  for (const std::string& line : RequestLog(version, request, env.locale))
    log.AddLine(line);
  PassRules rules = RulesFor(version, request);
  for (const Pass& pass : version.passes(mode, env.names)) {
    RunPass(version, pass, env.directory(), request.name, rules, log);
  }
  return {};
}

}  // namespace varnel
