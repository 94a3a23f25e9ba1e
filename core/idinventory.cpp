#include "core/idinventory.h"

#include <limits>

#include "core/record.h"

namespace varnel {

bool ReadIdInventoryLine(std::string_view line, const StationFilter& selects, Station& s,
                         std::string& out, const IdInventoryLayout& layout) {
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
  s.elevation = elevation == layout.unknownElevation ? std::numeric_limits<double>::quiet_NaN()
                                                     : elevation;
  if (!selects(s)) return false;
  if (key.text) {
    out += id;
  } else {
    AppendInt(out, s.country, static_cast<int>(key.countryColumns));
    AppendInt(out, s.station, static_cast<int>(key.stationColumns));
  }
  out += ' ';
  AppendFixed(out, s.latitude, 8, 4);
  out += ' ';
  AppendFixed(out, s.longitude, 9, 4);
  out += ' ';
  AppendFixed(out, elevation, 6, 1);
  out += ' ';
  out += EatChars(line, layout.restColumns);
  return true;
}

}  // namespace varnel
