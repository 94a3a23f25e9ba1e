#pragma once
// The paired table of an element whose unadjusted and adjusted editions a search wrote: one row
// per station and month of a record in either, the two values side by side with each edition's
// flags apart. Made from the two data outputs, both sorted by station, in one streaming pass.
#include <functional>
#include <string>
#include <string_view>

#include "core/outputs/written.h"
#include "core/version.h"

namespace varnel {

class TextWriter;

// The header line of a version's paired tables.
std::string PairedTableHeader(const TableLayout& layout);

// Writes the rows of `unadjusted` and `adjusted` into `out` (header included) and closes it.
// `element`: the unadjusted edition's key, which every row names. Raises SearchStopped once
// `stopped` says so at a station, and what reading or writing raises.
void WritePairedTable(const TableLayout& layout, const KeyLayout& key, const Measure& measure,
                      std::string_view element, const WrittenOutput& unadjusted,
                      const WrittenOutput& adjusted, TextWriter& out,
                      const std::function<bool()>& stopped);

}  // namespace varnel
