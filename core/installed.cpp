/*
 * Works out where the data installed beside the program lies, without touching the disk.
 */
#include "core/installed.h"

namespace varnel {

std::filesystem::path InstalledData(const std::filesystem::path& programDirectory,
                                    std::string_view what) {
  return (programDirectory / ".." / "share" / "varnel" / what).lexically_normal();
}

}  // namespace varnel
