// Writes a generated dataset of real size into a directory, for trying searches by hand.
//   varnel_benchdata_write VERSION DIR [SCALE]
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "bench/datagen.h"

// Picks the generator whose name is the first argument, checks the scale, lets the generator
// write, then prints its dataset strings. A bad command line returns 64 before anything is
// written, a failed write 1.
int main(int argc, char** argv) {
  std::string versions;
  const varnel::bench::Generator* generator = nullptr;
  for (const varnel::bench::Generator& g : varnel::bench::Generators()) {
    versions += versions.empty() ? "" : "|";
    versions += g.name;
    // The loop goes on after a match, so that the usage line can still name every generator.
    if (argc > 1 && g.name == argv[1]) generator = &g;
  }
  if ((argc != 3 && argc != 4) || !generator) {
    std::cerr << "usage: varnel_benchdata_write " << versions << " DIR [SCALE]\n";
    return 64;
  }
  // atoi gives 0 for text such as "abc", which the range check then refuses.
  const int scale = argc == 4 ? std::atoi(argv[3]) : 1;
  if (scale < 1 || scale > 10) {
    std::cerr << "varnel_benchdata_write: SCALE is 1 to 10\n";
    return 64;
  }
  try {
    generator->write(argv[2], scale);
  } catch (const std::exception& e) {
    std::cerr << "varnel_benchdata_write: " << e.what() << "\n";
    return 1;
  }
  if (!generator->datasetStrings.empty()) {
    std::cout << "dataset strings:";
    for (const std::string& s : generator->datasetStrings)
      std::cout << " " << s;
    std::cout << "\n";
  }
  return 0;
}
