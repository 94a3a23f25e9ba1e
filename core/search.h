#pragma once
// A search: the request as typed, its validation, and the run over a version's passes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/choose.h"
#include "core/geo/box.h"
#include "core/geo/geojson.h"
#include "core/geo/regions.h"
#include "core/log.h"
#include "core/version.h"

namespace varnel {

// What the user typed, exactly; every edit starts as a single blank.
struct RequestTexts {
  std::string name = " ";
  std::string countryCode = " ";
  std::string stationCode = " ";
  std::string maxLat = " ", minLat = " ", maxLon = " ", minLon = " ";
  bool includeElevation = false;
  std::string maxElev = " ", minElev = " ";
  bool across180 = false;      // the box reaches from the minimum longitude east across 180
  std::string listFile = " ";  // a file of station IDs, one a line
  std::string latitude = " ", longitude = " ";  // the point of a search near a point
  std::string radiusKm = " ", nearest = " ";    // one of them: within a radius, or the nearest
  // At least `minYears` years with data from `fromYear` to `toYear` (either may be open).
  std::string minYears = " ", fromYear = " ", toYear = " ";
  // Copy only the records of the years from `fromYear` to `toYear`.
  bool trim = false;
  // The region of a search by region: an AR6 reference region's acronym, or a GeoJSON file of
  // polygons and, of its features, those named `feature` (blank: every polygon).
  std::string ar6 = " ";
  std::string polygonFile = " ", feature = " ";
};

inline constexpr std::int32_t kNotSet = -999;

// A search mode as varnel-cli names it: "country", ...
struct ModeWord {
  std::string_view word;
  SearchMode mode;
};
inline constexpr ModeWord kModeWords[] = {
    {"country", SearchMode::Country}, {"station", SearchMode::Station},
    {"box", SearchMode::Box},         {"list", SearchMode::List},
    {"near", SearchMode::Near},       {"region", SearchMode::Region}};
std::string_view ModeName(SearchMode mode);

// The option of varnel-cli that carries a text of the request, and the text.
struct TextOption {
  std::string_view option;  // "--max-lat"
  std::string RequestTexts::*text;
};
inline constexpr TextOption kTextOptions[] = {
    {"--name", &RequestTexts::name},           {"--code", &RequestTexts::countryCode},
    {"--station", &RequestTexts::stationCode}, {"--max-lat", &RequestTexts::maxLat},
    {"--min-lat", &RequestTexts::minLat},      {"--max-lon", &RequestTexts::maxLon},
    {"--min-lon", &RequestTexts::minLon},      {"--max-elev", &RequestTexts::maxElev},
    {"--min-elev", &RequestTexts::minElev},    {"--file", &RequestTexts::listFile},
    {"--lat", &RequestTexts::latitude},        {"--lon", &RequestTexts::longitude},
    {"--radius-km", &RequestTexts::radiusKm},  {"--nearest", &RequestTexts::nearest},
    {"--min-years", &RequestTexts::minYears},  {"--from", &RequestTexts::fromYear},
    {"--to", &RequestTexts::toYear},           {"--ar6", &RequestTexts::ar6},
    {"--polygon", &RequestTexts::polygonFile}, {"--feature", &RequestTexts::feature}};

// The options of varnel-cli that carry the request of a search of `mode`, texts and flags
// ("--across-180", "--elevation", "--trim"), in the order its usage names them.
std::vector<std::string> RequestOptions(const Version& version, SearchMode mode);

struct SearchRequest {
  SearchMode mode = SearchMode::Country;
  std::string name = " ";
  std::int64_t country = kNotSet;  // the country key (see Station)
  std::string countryCode;         // as the log, the header and the closing line show it
  // Numbers: as typed, converted where the scan meets the requested country. Text keys: the
  // identifier as read with the request, and its station key.
  std::string stationCode = " ";
  std::int64_t station = kNotSet;
  double maxLat = kNotSet, minLat = kNotSet, maxLon = kNotSet, minLon = kNotSet;
  bool includeElevation = false;
  double maxElev = kNotSet, minElev = kNotSet;  // whole metres in versions with integer elevations
  bool across180 = false;
  std::string listFile;  // as typed
  // As typed; empty where blank.
  std::string ar6, polygonFile;
  std::optional<std::string> feature;
  // A number typed is held as read; a blank field is none.
  std::optional<double> latitude, longitude, radiusKm, nearest;
  std::optional<double> minYears, fromYear, toYear;
  bool trim = false;  // copy only the records from `fromYear` to `toYear`
  // The first text that was to be a number and is not: refused before everything else.
  std::optional<std::string> notANumber;
  RequestTexts texts;  // as read
};

// The box of a search by coordinates, and its elevation range where it includes one.
GeoBox BoxOf(const SearchRequest& request);
std::optional<ElevationRange> ElevationsOf(const SearchRequest& request);

// The decimal and thousands separators of the user's locale, for the coordinate edits and log.
struct NumberLocale {
  char decimal = '.';
  char group = ',';
};

// Where a run finds its files.
struct SearchEnvironment {
  std::function<std::string()> directory;   // the dataset directory, read at every pass
  std::vector<std::string> datasetStrings;  // taken when the search window is shown
  NumberLocale locale;
  // Set by another thread to end the run at the next line: it then raises SearchStopped.
  const std::atomic<bool>* stop = nullptr;
  // The passes to run, by their keys (PassKey), in their usual order; empty: every pass.
  std::vector<std::string> elements = {};
  // Progress lines name every station by its whole identifier, zero-padded, where the windows
  // name it by its number.
  bool fullIds = false;
  // A pass whose dataset string is empty is skipped with a line saying so, instead of failing
  // to find its files: researchers often hold only some of the elements NOAA publishes apart.
  bool skipEmptyDatasetStrings = false;
  // Also write the CSV tables: NAME_vN.KEY.csv beside every data output, with a row per month of
  // every record, NAME_vN.KEY.stations.csv beside every inventory output, and
  // NAME_vN.KEY.paired.csv where both editions of an element were written.
  bool tables = false;
  // Also write NAME_vN.KEY.nc beside every data output: its records as netCDF time series.
  bool netcdf = false;
  // Where the outputs, their temporary files and the search's lock go; empty: the current
  // directory.
  std::string outputDirectory = {};
  // The AR6 reference regions installed with the program, for a search by region.
  std::string referenceRegions = {};
  // The version as varnel-cli names it ("ghcn2"), for the command the record repeats the search
  // with.
  std::string versionCommand = {};
  // Also draw the stations the search wrote, as an SVG map at `mapFile` (see SearchMap), over
  // the land and borders of `mapLayers`.
  std::string mapFile = {};
  MapLayerFiles mapLayers = {};
  // The directories of the passes that read from one of their own (Pass::directory), by the
  // version's directory settings: a pass whose directory is empty or missing does not run, and
  // says nothing, as for installations that do not hold its data.
  std::vector<std::string> directories = {};
};

// What a search wrote: the stations of its first inventory output, every file, and where.
struct SearchSummary {
  long stations = 0;
  int files = 0;
  std::string directory;  // absolute
  // Why its map shows no land, where it has a map without.
  std::optional<std::string> mapWithoutLand;
};

// "N stations written to M files in DIR", the line that ends every search.
std::string SummaryLine(const SearchSummary& summary);

// Converts the edits in the window's order; raises the conversion failure of the first bad one.
SearchRequest ReadRequest(const Version& version, SearchMode mode, const RequestTexts& texts,
                          NumberLocale locale);

// The message box text when the request is incomplete.
std::optional<std::string> Validate(const Version& version, const SearchRequest& request);

// What the name of a search's record has after the search name: "_v2.record.json".
std::string RecordSuffix(const Version& version);

// The message box text when an output of the search would bear a name longer than a file name
// may hold: every output of every pass is checked, before any file is created.
std::optional<std::string> OutputNameRefusal(const Version& version, SearchMode mode,
                                             const std::string& name,
                                             std::span<const std::string> datasetStrings,
                                             bool tables = false, bool netcdf = false);

// What a search reads from the files its request names before anything else, and whatever they
// lack refuses it: the stations of a list, the region of a search by region.
struct RequestFiles {
  StationList list;
  std::optional<SearchRegion> region;
};
RequestFiles ReadRequestFiles(const Version& version, const SearchRequest& request,
                              const SearchEnvironment& env);

// The region a search by region names (see ReadReferenceRegion and ReadPolygonFile).
SearchRegion ReadRegion(const SearchRequest& request, const SearchEnvironment& env);

// The lines the run logs before its first pass.
std::vector<std::string> RequestLog(const Version& version, const SearchRequest& request,
                                    NumberLocale locale, const RequestFiles& files = {});

// The keys of the version's passes in run order (PassKey).
std::vector<std::string> ElementKeys(const Version& version);

// Whether a search in `env` runs the pass of `version`: its element is asked for, it is not
// skipped for an empty dataset string (once resolved), and it has its directory where it reads
// one of its own.
bool PassRuns(const Version& version, const Pass& pass, const SearchEnvironment& env);

// The directory a search in `env` reads the pass's files from.
std::string PassDirectory(const Pass& pass, const SearchEnvironment& env);

// Every file a search in `env` reads or writes, or owns, that can be named before it runs: the
// files of the passes it runs (of files of each station's own, none: which are read depends on
// the run) and the import records beside them, its station list, the land outlines of its map,
// every output its name may have (also of the passes it does not run, whose files it leaves as
// they are), its record and its lock; not its map. Paths as the run opens them.
std::vector<std::string> SearchFiles(const Version& version, const SearchRequest& request,
                                     const SearchEnvironment& env);

// Logs a validated request and runs the passes of the version in order (see the environment for
// those it skips), then puts the set of files it wrote in place with its record and logs the
// summary line. Conversion and file failures raise, and leave every file as it was before.
SearchSummary RunSearch(const Version& version, const SearchRequest& request,
                        const SearchEnvironment& env, ProgressLog& log);

}  // namespace varnel
