#include "core/search.h"

#include "core/failure.h"

namespace varnel {

// Placeholders until the pass runner lands.
SearchRequest ReadRequest(const Version&, SearchMode mode, const RequestTexts& texts,
                          NumberLocale) {
  SearchRequest r;
  r.mode = mode;
  r.name = texts.name;
  return r;
}
std::optional<std::string> Validate(const SearchRequest&) { return std::nullopt; }
std::vector<std::string> RequestLog(const Version&, const SearchRequest&, NumberLocale) {
  return {};
}
SearchOutcome RunSearch(const Version&, SearchMode, const RequestTexts&, const SearchEnvironment&,
                        ProgressLog&) {
  throw Failure("searches are not built yet");
}

}  // namespace varnel
