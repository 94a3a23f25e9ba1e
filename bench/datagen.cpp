#include "bench/datagen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "versions/registry.h"

namespace fs = std::filesystem;

namespace varnel::bench {
namespace {

// splitmix64: tiny, fast and the same on every platform, unlike the standard distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int Uniform(int lo, int hi) {  // inclusive
    return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  bool OneIn(int n) { return Next() % static_cast<std::uint64_t>(n) == 0; }

 private:
  std::uint64_t state_;
};

// Lines go into a large buffer written out in big blocks. Each line ends with LF, or with
// `end`; with `lastEnd` false the last line has no line end, as some real files have.
class Writer {
 public:
  explicit Writer(const fs::path& path, std::string_view end = "\n", bool lastEnd = true)
      : file_(std::fopen(path.c_str(), "wb")), end_(end), lastEnd_(lastEnd) {
    if (!file_) throw std::runtime_error("cannot create " + path.string());
    line.reserve(256);
    buffer_.reserve(kBlock + 4096);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    if (pending_ && lastEnd_) buffer_ += end_;
    Flush();
    std::fclose(file_);
  }
  // Ends `line` and queues it; its line end is written before the next line.
  void EndLine() {
    if (pending_) buffer_ += end_;
    buffer_ += line;
    pending_ = true;
    line.clear();
    if (buffer_.size() >= kBlock) Flush();
  }

  std::string line;

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  void Flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      throw std::runtime_error("write failed");
    }
    buffer_.clear();
  }
  std::FILE* file_;
  std::string_view end_;
  bool lastEnd_;
  bool pending_ = false;  // a line waits for its end
  std::string buffer_;
};

void PutInt(std::string& s, long value, int width) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  int n = static_cast<int>(result.ptr - digits);
  if (n < width) s.append(static_cast<std::size_t>(width - n), ' ');
  s.append(digits, static_cast<std::size_t>(n));
}

void PutZeroPadded(std::string& s, long value, int width) {
  char digits[16];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  s.append(digits, static_cast<std::size_t>(width));
}

template <typename... Args>
void PutFormat(std::string& s, const char* format, Args... args) {
  char text[256];
  int n = std::snprintf(text, sizeof text, format, args...);
  s.append(text, static_cast<std::size_t>(n));
}

struct Site {
  int country;
  long number;  // 8 digits: WMO number and modifier
  int k;        // index within the country: decides which files list the site
  double lat, lon;
  int elev;  // -999 = missing
  std::string name;
  std::string description;  // 39 columns
};

constexpr int kCountries = 200;
constexpr double kLastCountryLat = -33.5;
constexpr double kLastCountryLon = 151.0;
constexpr int kSitesPerCountry = 100;  // precipitation sites; 35 of them also measure temperature

std::vector<Site> MakeSites(int scale, int perCountry = kSitesPerCountry) {
  static const char* const kVegetation[] = {"WARM CROPS",       "COOL CONIFER", "WATER",
                                            "WARM GRASS/SHRUB", "TUNDRA",       "HOT DESERT"};
  static const char* const kTopography[] = {"FL", "HI", "MV", "MT"};
  Rng rng(20261201);
  std::vector<Site> sites;
  sites.reserve(static_cast<std::size_t>(kCountries * perCountry * scale));
  for (int i = 0; i < kCountries; ++i) {
    const int country = 101 + 3 * i;
    double centerLat = -55 + 120 * rng.Unit();
    double centerLon = -175 + 350 * rng.Unit();
    if (i == kCountries - 1) {
      // The small box of the benchmarks lies here: its stations are the last of every file,
      // so a search reaches them only after reading nearly everything.
      centerLat = kLastCountryLat;
      centerLon = kLastCountryLon;
    }
    const long base = i % 2 == 0 ? 100 : 10000;  // half the countries have leading zeros
    for (int k = 0; k < perCountry * scale; ++k) {
      Site s;
      s.country = country;
      s.k = k;
      s.number = (base + 9L * k + rng.Uniform(0, 8)) * 1000 + rng.Uniform(0, 2);
      s.lat =
          std::round(std::clamp(centerLat + 10 * (rng.Unit() - 0.5), -89.99, 89.99) * 100) / 100;
      s.lon =
          std::round(std::clamp(centerLon + 10 * (rng.Unit() - 0.5), -179.99, 179.99) * 100) / 100;
      s.elev = rng.OneIn(40) ? -999 : rng.Uniform(0, 3500);
      s.name = "SITE " + std::to_string(country) + "-" + std::to_string(k);
      char desc[64];
      std::snprintf(desc, sizeof desc, "%5d%c%5d%s%s%s%2d%c%2d%-16s%c",
                    std::max(s.elev, 0) + rng.Uniform(0, 50), "URS"[rng.Uniform(0, 2)],
                    rng.OneIn(2) ? -9 : rng.Uniform(10, 9000), kTopography[rng.Uniform(0, 3)], "xx",
                    rng.OneIn(3) ? "CO" : "no", rng.OneIn(2) ? -9 : rng.Uniform(1, 30),
                    rng.OneIn(2) ? 'A' : 'x', rng.OneIn(2) ? -9 : rng.Uniform(1, 20),
                    kVegetation[rng.Uniform(0, 5)], "ABC"[rng.Uniform(0, 2)]);
      s.description = desc;
      sites.push_back(std::move(s));
    }
  }
  return sites;
}

std::uint64_t SiteSeed(const Site& s, std::uint64_t salt) {
  return (static_cast<std::uint64_t>(s.country) << 40) ^
         (static_cast<std::uint64_t>(s.number) << 8) ^ (salt * 0x9e3779b97f4a7c15ULL);
}

void PutKey(std::string& s, const Site& site) {
  PutZeroPadded(s, site.country, 3);
  PutZeroPadded(s, site.number, 8);
}

// --- GHCN1 ------------------------------------------------------------------------------

// GHCN1's 7-digit station number: the site's number without its modifier.
void PutV1Key(std::string& s, const Site& site) {
  PutZeroPadded(s, site.country, 3);
  PutZeroPadded(s, site.number / 10, 7);
}

// About 7,500 precipitation, 6,000 temperature and 1,800 pressure stations at scale 1.
bool V1Precipitation(const Site& s) {
  return s.k % 8 < 3;
}
bool V1Temperature(const Site& s) {
  return s.k % 10 < 3;
}
bool V1Pressure(const Site& s) {
  return s.k % 100 < 9;
}

// One element's three files. Inventory lines run to 77 columns (some past it), with DS in one
// column; data and flag records to 74. The temperature files end their lines with CR LF and the
// precipitation data file has no line end after its last line, as real fixed-width files may.
void WriteV1Element(const fs::path& dir, const std::vector<Site>& sites, const std::string& stem,
                    bool (*listed)(const Site&), int base, int spread, std::uint64_t salt) {
  const std::string_view end = stem == "temp" ? "\r\n" : "\n";
  Writer inv(dir / (stem + ".statinv"), end);
  Writer flags(dir / (stem + ".flag"), end);
  Writer data(dir / (stem + ".data"), end, stem != "precip");
  int values[12];
  for (const Site& s : sites) {
    if (!listed(s)) continue;
    Rng rng(SiteSeed(s, salt));
    const int years = rng.Uniform(40, 80);
    PutV1Key(inv.line, s);
    PutFormat(inv.line, "  %-25.25s %6.2f %7.2f %4d %4d %4d %4.1f %4d", s.name.c_str(), s.lat,
              s.lon, s.elev, 1990 - years, 1989, 20.0 * rng.Unit(), rng.Uniform(1, 3));
    if (rng.OneIn(5)) inv.line += " EXTRA COLUMNS";
    inv.EndLine();
    for (int year = 1990 - years; year < 1990; ++year) {
      bool flagged = false;
      for (int& v : values) {
        v = rng.OneIn(33)
                ? -9999
                : base + static_cast<int>(rng.Next() % static_cast<std::uint64_t>(spread));
        flagged = flagged || rng.OneIn(80);
      }
      PutV1Key(data.line, s);
      PutInt(data.line, year, 4);
      for (int v : values)
        PutInt(data.line, v, 5);
      data.EndLine();
      if (!flagged) continue;
      PutV1Key(flags.line, s);
      PutInt(flags.line, year, 4);
      for (int m = 0; m < 12; ++m)
        flags.line += rng.OneIn(6) ? "    X" : "     ";
      flags.EndLine();
    }
  }
}

void WriteGhcn1(const fs::path& dir, int scale) {
  fs::create_directories(dir);
  const std::vector<Site> sites = MakeSites(scale);
  WriteV1Element(dir, sites, "precip", &V1Precipitation, 0, 3000, 21);
  WriteV1Element(dir, sites, "press.sea", &V1Pressure, 9950, 400, 22);
  WriteV1Element(dir, sites, "press.sta", &V1Pressure, 8000, 2200, 23);
  WriteV1Element(dir, sites, "temp", &V1Temperature, -300, 600, 24);
}

// --- GHCN2 ------------------------------------------------------------------------------

bool IsTemperature(const Site& s) {
  return s.k % 20 < 7;
}

void WriteV2Inventory(const fs::path& path, const std::vector<Site>& sites,
                      const std::function<bool(const Site&)>& listed, bool temperature) {
  Writer out(path);
  for (const Site& s : sites) {
    if (!listed(s)) continue;
    PutKey(out.line, s);
    if (temperature) {
      PutFormat(out.line, " %-30.30s", s.name.c_str());
    } else {
      PutFormat(out.line, " %-20.20s%-10.10s", s.name.c_str(), "COUNTRY");
    }
    PutFormat(out.line, "%7.2f%8.2f%5d", s.lat, s.lon, s.elev);
    if (temperature) out.line += s.description;
    out.EndLine();
  }
}

// One element's data file with its adjusted copy and its QC files, written together.
struct V2Series {
  const char* data;
  const char* adjusted;     // or nullptr
  const char* flags;        // or nullptr
  const char* flagsBefore;  // QC file of the years before 1997, or nullptr
  std::function<bool(const Site&)> listed, listedAdjusted;
  int minYears, maxYears;
  int base, spread;  // values in file units
  bool precipitation;
  bool pressure;
};

void WriteV2Series(const fs::path& dir, const std::vector<Site>& sites, const V2Series& series,
                   std::uint64_t salt) {
  Writer data(dir / series.data);
  std::optional<Writer> adjusted, flags, flagsBefore;
  if (series.adjusted) adjusted.emplace(dir / series.adjusted);
  if (series.flags) flags.emplace(dir / series.flags);
  if (series.flagsBefore) flagsBefore.emplace(dir / series.flagsBefore);
  int values[12];
  for (const Site& s : sites) {
    if (!series.listed(s)) continue;
    Rng rng(SiteSeed(s, salt));
    const int years = rng.Uniform(series.minYears, series.maxYears);
    const int duplicates = rng.OneIn(7) ? 2 : 1;
    const int step = rng.Uniform(-8, 8);
    const bool withAdjusted = adjusted && series.listedAdjusted(s);
    for (int dup = 0; dup < duplicates; ++dup) {
      const int span = dup == 0 ? years : std::min(years, 20);
      for (int year = 2010 - span; year < 2010; ++year) {
        for (int& v : values) {
          if (rng.OneIn(33)) {
            v = -9999;
          } else if (series.precipitation && rng.OneIn(50)) {
            v = -8888;
          } else {
            v = series.base +
                static_cast<int>(rng.Next() % static_cast<std::uint64_t>(series.spread));
          }
        }
        for (Writer* w : {&data, withAdjusted ? &*adjusted : nullptr}) {
          if (!w) continue;
          PutKey(w->line, s);
          w->line += static_cast<char>('0' + dup);
          PutInt(w->line, year, 4);
          for (int v : values)
            PutInt(w->line, w == &data || v < -8000 ? v : v + step, 5);
          w->EndLine();
        }
        if (flags && rng.OneIn(60)) {
          Writer& f = flagsBefore && year < 1997 ? *flagsBefore : *flags;
          PutKey(f.line, s);
          f.line += static_cast<char>('0' + dup);
          PutInt(f.line, year, 4);
          PutZeroPadded(f.line, rng.Uniform(1, 12), 2);
          PutInt(f.line, series.base + series.spread + rng.Uniform(0, 500),
                 series.pressure ? 8 : 6);
          f.line += ' ';
          f.line += "OSTXD"[rng.Uniform(0, 4)];
          if (rng.OneIn(3)) PutFormat(f.line, " z=%4.1f", 3.0 + 3.0 * rng.Unit());
          f.EndLine();
        }
      }
    }
  }
}

void WriteGhcn2(const fs::path& dir, int scale) {
  fs::create_directories(dir);
  const std::vector<Site> sites = MakeSites(scale);
  auto all = [](const Site&) { return true; };
  auto adjustedPrecip = [](const Site& s) { return s.k % 20 >= 14; };
  auto pressure = [](const Site& s) { return s.k % 10 == 0; };
  auto below = [](int n) { return [n](const Site& s) { return s.k % 20 < n; }; };

  WriteV2Inventory(dir / "v2.prcp.inv", sites, all, false);
  WriteV2Inventory(dir / "v2.prcp.adj.inv", sites, adjustedPrecip, false);
  WriteV2Inventory(dir / "v2.slp.inv", sites, pressure, false);
  WriteV2Inventory(dir / "v2.temperature.inv", sites, IsTemperature, true);

  // Sizes as NOAA's files: v2.prcp about 100 MB, v2.mean about 45 MB.
  WriteV2Series(dir, sites,
                {"v2.prcp", nullptr, "v2.prcp.failed.qc", "v2.prcp.failed.qc_pre1997", all, nullptr,
                 45, 80, 0, 3000, true, false},
                1);
  WriteV2Series(dir, sites,
                {"v2.prcp_adj", nullptr, nullptr, nullptr, adjustedPrecip, nullptr, 45, 80, 0, 3000,
                 true, false},
                2);
  WriteV2Series(dir, sites,
                {"v2.slp", nullptr, "v2.slp.failed.qc", nullptr, pressure, nullptr, 40, 70, 9950,
                 400, false, true},
                3);
  WriteV2Series(dir, sites,
                {"v2.mean", "v2.mean_adj", "v2.mean.failed.qc", nullptr, IsTemperature, below(5),
                 60, 100, -200, 500, false, false},
                4);
  WriteV2Series(dir, sites,
                {"v2.max", "v2.max_adj", "v2.max.failed.qc", nullptr, below(4), below(3), 60, 100,
                 -100, 500, false, false},
                5);
  WriteV2Series(dir, sites,
                {"v2.min", "v2.min_adj", "v2.min.failed.qc", nullptr, below(4), below(3), 60, 100,
                 -300, 500, false, false},
                6);
}

const std::vector<std::string> kGhcn3Strings = {
    "ghcnm.tavg.v3.3.0.20261201", "ghcnm.tmax.v3.3.0.20261201", "ghcnm.tmin.v3.3.0.20261201"};

void WriteGhcn3(const fs::path& dir, int scale) {
  fs::create_directories(dir);
  const std::vector<Site> sites = MakeSites(scale);
  const std::vector<std::string>& names = kGhcn3Strings;
  struct Edition {
    std::string stem;
    const char* element;
    const char* suffix;
    int below;  // sites with k % 20 below this are listed
    int base;
  };
  // TAVG unadjusted is the full-size file (about 50 MB); TMAX and TMIN are smaller.
  const Edition editions[] = {
      {names[0], "TAVG", "qcu", 7, -500},  {names[0], "TAVG", "qca", 6, -500},
      {names[1], "TMAX", "qcu", 2, 0},     {names[1], "TMAX", "qca", 1, 0},
      {names[2], "TMIN", "qcu", 2, -1000}, {names[2], "TMIN", "qca", 1, -1000},
  };
  std::uint64_t salt = 10;
  for (const Edition& e : editions) {
    Writer inv(dir / (e.stem + "." + e.suffix + ".inv"));
    Writer dat(dir / (e.stem + "." + e.suffix + ".dat"));
    for (const Site& s : sites) {
      if (s.k % 20 >= e.below) continue;
      PutKey(inv.line, s);
      PutFormat(inv.line, " %8.4f %9.4f %6.1f %-30.30s", s.lat, s.lon, static_cast<double>(s.elev),
                s.name.c_str());
      inv.line += s.description;
      inv.EndLine();

      Rng rng(SiteSeed(s, salt));
      const int years = rng.Uniform(40, 80);
      for (int year = 2016 - years; year < 2016; ++year) {
        PutKey(dat.line, s);
        PutInt(dat.line, year, 4);
        dat.line += e.element;
        for (int m = 0; m < 12; ++m) {
          if (rng.OneIn(33)) {
            dat.line += "-9999   ";
            continue;
          }
          PutInt(dat.line, e.base + rng.Uniform(0, 3500), 5);
          dat.line += rng.OneIn(40) ? 'a' : ' ';
          dat.line += rng.OneIn(50) ? 'O' : ' ';
          dat.line += "CGKUW0 "[rng.Uniform(0, 6)];
        }
        dat.EndLine();
      }
    }
    ++salt;
  }
}

// --- GHCN4 ------------------------------------------------------------------------------

const std::vector<std::string> kGhcn4Strings = {"ghcnm.tavg.v4.0.1.20261201"};

// 135 sites per country: about 27,000 stations at scale 1, as NOAA's current files hold.
constexpr int kV4SitesPerCountry = 135;

// The 11-character identifier: a 2-letter country code rising with the country, a network
// character and 8 characters rising with the site. The first third of a country's sites have
// CoCoRaHS-like letter identifiers (network '1', then counting in `digits`, which sort in their
// order), the rest WMO-like digits (networks 'C', 'M' and 'W'), so both kinds of key are read
// and every identifier is greater than the one before.
void PutSiteId(std::string& s, const Site& site, int perCountry, std::string_view digits) {
  const int country = (site.country - 101) / 3;
  s += static_cast<char>('A' + country / 26);
  s += static_cast<char>('A' + country % 26);
  if (site.k < perCountry / 3) {
    s += "1ST";
    long n = site.number;
    char text[6];
    for (int i = 5; i >= 0; --i) {
      text[i] = digits[static_cast<std::size_t>(n % static_cast<long>(digits.size()))];
      n /= static_cast<long>(digits.size());
    }
    s.append(text, sizeof text);
    return;
  }
  s += "CMW"[std::min(2, 3 * (site.k - perCountry / 3) / (perCountry - perCountry / 3))];
  PutZeroPadded(s, site.number, 8);
}

// GHCN4's letter identifiers count in '-', digits and letters.
void PutV4Id(std::string& s, const Site& site, int perCountry) {
  PutSiteId(s, site, perCountry, "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// Both editions list the same stations; the adjusted values differ by a step per station and
// a few more are removed by the quality control. Lines are 115 columns: identifier, year,
// element and twelve groups of a 5-column value and three flags.
void WriteGhcn4(const fs::path& dir, int scale) {
  fs::create_directories(dir);
  const int perCountry = kV4SitesPerCountry * scale;
  const std::vector<Site> sites = MakeSites(scale, kV4SitesPerCountry);
  const std::string& stem = kGhcn4Strings[0];
  Writer invU(dir / (stem + ".qcu.inv")), invF(dir / (stem + ".qcf.inv"));
  Writer datU(dir / (stem + ".qcu.dat")), datF(dir / (stem + ".qcf.dat"));
  int values[12];
  char flags[12][3];
  for (const Site& s : sites) {
    for (Writer* inv : {&invU, &invF}) {
      PutV4Id(inv->line, s, perCountry);
      PutFormat(inv->line, " %8.4f %9.4f %6.1f %-30.30s", s.lat, s.lon,
                s.elev < 0 ? 9999.0 : static_cast<double>(s.elev), s.name.c_str());
      if (s.k % 50 == 7) inv->line += 'U';  // the column-69 mark of some NOAA inventories
      inv->EndLine();
    }
    Rng rng(SiteSeed(s, 40));
    const int years = rng.Uniform(20, 90);
    const int step = rng.Uniform(-40, 40);
    for (int year = 2026 - years; year < 2026; ++year) {
      for (int m = 0; m < 12; ++m) {
        const bool missing = rng.OneIn(25);
        values[m] = missing ? -9999 : -1500 + rng.Uniform(0, 4500);
        flags[m][0] = missing || !rng.OneIn(60) ? ' ' : 'a';
        flags[m][1] = ' ';
        flags[m][2] = missing ? ' ' : "CGKPUW03"[rng.Uniform(0, 7)];
      }
      for (Writer* dat : {&datU, &datF}) {
        const bool adjusted = dat == &datF;
        PutV4Id(dat->line, s, perCountry);
        PutInt(dat->line, year, 4);
        dat->line += "TAVG";
        for (int m = 0; m < 12; ++m) {
          const bool removed = adjusted && values[m] != -9999 && rng.OneIn(200);
          PutInt(dat->line,
                 removed || values[m] == -9999 ? -9999 : values[m] + (adjusted ? step : 0), 5);
          dat->line += flags[m][0];
          dat->line += removed ? "OSTW"[rng.Uniform(0, 3)] : flags[m][1];
          dat->line += flags[m][2];
        }
        dat->EndLine();
      }
    }
  }
}

// --- GHCN4 precipitation (GMP4) ---------------------------------------------------------

// 60 sites per country: 12,000 stations at scale 1, a tenth of NOAA's 120,000, which scale 10
// gives (about 6 GB).
constexpr int kPrcpSitesPerCountry = 60;

// GMP4's count in the 38 characters of its identifiers, '_' last, as they sort.
void PutPrcpId(std::string& s, const Site& site, int perCountry) {
  PutSiteId(s, site, perCountry, "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_");
}

// The inventory, and a file of each station's own of 109-column lines: 20 to 150 years, most
// records short, with months and whole years absent, traces, flags, and a position that moves
// in a tenth of the records.
// Without `files`, only the inventory (for the map's benchmarks), the years as with them.
void WriteGmp4(const fs::path& dir, int scale, bool files) {
  fs::create_directories(dir);
  const int perCountry = kPrcpSitesPerCountry * scale;
  const std::vector<Site> sites = MakeSites(scale, kPrcpSitesPerCountry);
  Writer inv(dir / "ghcn-m_v4_prcp_inventory.txt");
  std::string id;
  for (const Site& s : sites) {
    id.clear();
    PutPrcpId(id, s, perCountry);
    Rng rng(SiteSeed(s, 50));
    const int years = 20 + static_cast<int>(130 * std::pow(rng.Unit(), 2.5));
    const int last = 2025 - (rng.OneIn(3) ? rng.Uniform(0, 40) : 0);
    const bool moves = rng.OneIn(10);
    const double elevation = s.elev < 0 ? -999.9 : static_cast<double>(s.elev);
    const char source = "DMRSW"[rng.Uniform(0, 4)];
    const long index = rng.Uniform(1, 122904);
    int first = 0, final = 0;
    {
      std::optional<Writer> csv;
      if (files) csv.emplace(dir / (id + ".csv"));
      for (int year = last - years + 1; year <= last; ++year) {
        if (rng.OneIn(4)) continue;  // a year without data
        const bool moved = moves && year >= last - years / 2;
        for (int m = 1; m <= 12; ++m) {
          if (rng.OneIn(8)) continue;
          if (first == 0) first = year;
          final = year;
          const int value = rng.OneIn(900) ? -1 : rng.Uniform(0, 3000);
          const char mflag = source == 'D' && rng.OneIn(20) ? "ABCDE"[rng.Uniform(0, 4)] : ' ';
          const char qc = rng.OneIn(60) ? "DKLOSTW"[rng.Uniform(0, 6)] : ' ';
          if (!csv) continue;
          csv->line += id;
          PutFormat(csv->line, ",%40s,%9.4f,%10.4f,%8.1f,%04d%02d,%6d,%c,%c,%c,%06ld",
                    ("\"" + s.name + (moved ? " NEW" : "") + "\"").c_str(),
                    s.lat + (moved ? 0.01 : 0.0), s.lon, elevation, year, m, value, mflag, qc,
                    source, index);
          csv->EndLine();
        }
      }
    }
    inv.line += id;
    PutFormat(inv.line, " %8.4f %9.4f %6.1f %2s %-38.38s %5s %4d %4d", s.lat, s.lon, elevation,
              s.k % 7 == 0 ? "XX" : "", s.name.c_str(), s.k % 5 == 0 ? "12345" : "99999",
              first == 0 ? last : first, final == 0 ? last : final);
    inv.EndLine();
  }
}

void WriteGmp4Files(const fs::path& dir, int scale) {
  WriteGmp4(dir, scale, true);
}

void WriteGmp4Inventory(const fs::path& dir, int scale) {
  WriteGmp4(dir, scale, false);
}

}  // namespace

std::span<const Generator> Generators() {
  static const std::vector<Generator> generators = {
      {"ghcn1", "GHCN1", "ghcn1", &WriteGhcn1, {}, "101"},
      {"ghcn2", "GHCN2", "ghcn2", &WriteGhcn2, {}, "101"},
      {"ghcn3", "GHCN3", "ghcn3", &WriteGhcn3, kGhcn3Strings, "101"},
      {"ghcn4", "GHCN4", "ghcn4", &WriteGhcn4, kGhcn4Strings, "AA"},
      // GHCN4's dataset string names no file here: its passes are not the generated ones.
      {"ghcn4p", "GMP4", "ghcn4", &WriteGmp4Files, {""}, "AA", {"prcp"}, &WriteGmp4Inventory},
  };
  return generators;
}

const Generator& GeneratorFor(std::string_view name) {
  for (const Generator& g : Generators())
    if (g.name == name) return g;
  throw std::runtime_error("no generator for " + std::string(name));
}

std::vector<Pass> GeneratedPasses(const Generator& generator, SearchMode mode) {
  const RegisteredVersion* row = FindVersion(generator.version);
  if (!row) throw std::runtime_error("no version " + std::string(generator.version));
  std::vector<Pass> passes;
  for (Pass& pass : row->version.PassesFor(mode, generator.datasetStrings)) {
    const bool named =
        std::ranges::find(generator.elements, PassKey(pass)) != generator.elements.end();
    if (generator.elements.empty() ? !pass.directory : named) passes.push_back(std::move(pass));
  }
  return passes;
}

bool FilesPerStation(const Generator& generator) {
  for (const Pass& pass : GeneratedPasses(generator, SearchMode::Box))
    for (const MergeFile& file : pass.files)
      if (file.perStation) return true;
  return false;
}

void EnsureDataset(const fs::path& dir, const Generator& generator, int scale,
                   bool inventoriesOnly) {
  const std::string stamp = "varnel bench data 2 " + std::string(generator.name) + " x" +
                            std::to_string(scale) + (inventoriesOnly ? " inventories" : "");
  const fs::path stampPath = dir / "complete.stamp";
  {
    std::ifstream in(stampPath);
    std::string held;
    if (in && std::getline(in, held) && held == stamp) return;
  }
  fs::remove_all(dir);
  (inventoriesOnly && generator.writeInventories ? generator.writeInventories : generator.write)(
      dir, scale);
  std::ofstream(stampPath) << stamp << "\n";
}

std::vector<fs::path> InputFiles(const fs::path& dir, const Generator& generator) {
  const std::size_t keyColumns = FindVersion(generator.version)->version.key.columns();
  std::vector<fs::path> files;
  for (const Pass& pass : GeneratedPasses(generator, SearchMode::Box)) {
    files.push_back(dir / pass.inventory);
    for (const MergeFile& file : pass.files) {
      if (!file.perStation) {
        files.push_back(dir / file.input);
        continue;
      }
      std::ifstream inventory(dir / pass.inventory);
      for (std::string line; std::getline(inventory, line);)
        files.push_back(dir / (line.substr(0, keyColumns) + file.input));
    }
  }
  return files;
}

}  // namespace varnel::bench
