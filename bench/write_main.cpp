// Writes a generated GHCN2 or GHCN3 dataset of real size into a directory.
//   varnel_benchdata_write ghcn2|ghcn3 DIR [SCALE]
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "bench/datagen.h"

int main(int argc, char** argv) {
  const std::string version = argc > 1 ? argv[1] : "";
  if ((argc != 3 && argc != 4) || (version != "ghcn2" && version != "ghcn3")) {
    std::cerr << "usage: varnel_benchdata_write ghcn2|ghcn3 DIR [SCALE]\n";
    return 64;
  }
  const int scale = argc == 4 ? std::atoi(argv[3]) : 1;
  if (scale < 1 || scale > 10) {
    std::cerr << "varnel_benchdata_write: SCALE is 1 to 10\n";
    return 64;
  }
  try {
    varnel::bench::WriteDataset(argv[2], version, scale);
  } catch (const std::exception& e) {
    std::cerr << "varnel_benchdata_write: " << e.what() << "\n";
    return 1;
  }
  const std::vector<std::string> strings = varnel::bench::DatasetStrings(version);
  if (!strings.empty()) {
    std::cout << "dataset strings:";
    for (const std::string& s : strings)
      std::cout << " " << s;
    std::cout << "\n";
  }
  return 0;
}
