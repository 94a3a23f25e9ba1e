#include "ghcn3/ghcn3.h"

namespace varnel::ghcn3 {
const Version& Ghcn3() {
  static const Version v{"GHCN3", 8, true, 4, 8, 9, "Searching for Station = ", true,
                         MergeForm::CountryBounded, nullptr, nullptr, nullptr};
  return v;
}
}  // namespace varnel::ghcn3
