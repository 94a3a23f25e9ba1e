#include "core/idinventory.h"

#include <algorithm>
#include <limits>

#include "core/record.h"

namespace varnel {
namespace {

constexpr std::size_t kNameColumns = 30;  // the name, first of what follows the 37 columns

}  // namespace

bool ReadIdInventoryLine(std::string_view line, const StationFilter& selects, Station& s,
                         StationLine& out, const IdInventoryLayout& layout) {
  const KeyLayout& key = layout.key;
  // A text key is checked before any number, so that a line of another layout fails on it.
  const std::string_view id = EatChars(line, key.columns());
  if (key.text) {
    const TextKey parts = ToTextKey(id, key.countryColumns, key.columns());
    s.country = parts.country;
    s.station = parts.station;
    s.id = id;
  } else {
    std::string_view numbers = id;
    s.country = ToInteger(EatChars(numbers, key.countryColumns));
    s.station = ToInteger(EatChars(numbers, key.stationColumns));
  }
  EatChars(line, 1);
  s.latitude = ToReal(EatChars(line, 8));
  EatChars(line, 1);
  s.longitude = ToReal(EatChars(line, 9));
  EatChars(line, 1);
  const double elevation = ToReal(EatChars(line, 6));
  EatChars(line, 1);
  // An unknown elevation lies in no range: NaN compares false with every bound.
  s.elevation =
      elevation == layout.unknownElevation ? std::numeric_limits<double>::quiet_NaN() : elevation;
  if (!selects(s)) return false;
  std::string& t = out.text;
  if (key.text) {
    t += id;
  } else {
    AppendInt(t, s.country, static_cast<int>(key.countryColumns));
    AppendInt(t, s.station, static_cast<int>(key.stationColumns));
  }
  t += ' ';
  out.Field(StationField::Latitude, [&](std::string& f) { AppendFixed(f, s.latitude, 8, 4); });
  t += ' ';
  out.Field(StationField::Longitude, [&](std::string& f) { AppendFixed(f, s.longitude, 9, 4); });
  t += ' ';
  out.Field(StationField::Elevation, [&](std::string& f) { AppendFixed(f, elevation, 6, 1); });
  t += ' ';
  const std::string_view rest = EatChars(line, layout.restColumns);
  out.Field(StationField::Name, [&](std::string& f) { f += rest.substr(0, kNameColumns); });
  t += rest.substr(std::min(rest.size(), kNameColumns));
  return true;
}

}  // namespace varnel
