#include "ghcn2/ghcn2.h"

namespace varnel::ghcn2 {
const Version& Ghcn2() {
  static const Version v{"GHCN2", 8, false, 2, 6, 7, "Searching for Station = ", false,
                         MergeForm::CountryBounded, nullptr, nullptr, nullptr};
  return v;
}
}  // namespace varnel::ghcn2
