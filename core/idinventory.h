#pragma once
// The inventory lines of GHCN3 and GHCN4 and of editions that share their layout: an 11-column
// station key, then after one blank each a latitude (8 columns), a longitude (9) and an
// elevation (6), and one blank: 37 columns, then the name and what follows it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/version.h"

namespace varnel {

struct IdInventoryLayout {
  KeyLayout key;  // 3 + 8 digits, or 2 + 9 identifier characters
  // The elevation that means unknown, which then lies in no elevation range; none where every
  // value is compared as written.
  std::optional<double> unknownElevation;
  // The columns after the first 37 that the station line keeps as read; npos keeps them all.
  std::size_t restColumns;
};

// A StationReader for that layout: the separator columns are written as blanks, numbers in
// their widths, a text key and the rest as read.
bool ReadIdInventoryLine(std::string_view line, const StationFilter& selects, Station& station,
                         StationLine& stationLine, const IdInventoryLayout& layout);

}  // namespace varnel
