#pragma once
// One element pass: open its files, write headers, scan the inventory, merge every selected
// station's records, log, close.
#include <functional>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/version.h"

namespace varnel {

// What a search mode contributes to every pass.
struct PassRules {
  std::vector<std::string> header;  // top of the inventory output
  std::function<bool(const Station&)> selects;
  std::function<bool(const Station&)> stops;  // tested after each line is handled
  MergeForm form = MergeForm::CountryBounded;
  std::string closingCode;  // appended to the pass's closing text
};

void RunPass(const Version& version, const Pass& pass, const std::string& directory,
             const std::string& searchName, const PassRules& rules, ProgressLog& log);

// The inclusive box test; elevation only when the request includes it.
bool FitsSearchCriteria(const Station& station, const SearchRequest& request);

// Fills the pass's progress texts for a mode from its element words.
void SetPassTexts(Pass& pass, SearchMode mode, bool stationClosesWithCountry);

}  // namespace varnel
