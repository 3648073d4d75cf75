// Writes the real-sized database of seed.h into a directory, for the benchmarks that start the
// program through WebDriver (they copy it into the program's configuration directory).
//   bench_seed <directory> [games]
#include <cstdio>
#include <cstdlib>

#include "seed.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <directory> [games]\n", argv[0]);
    return 2;
  }
  if (std::string failed = bench::seed_database(argv[1], argc == 3 ? std::atoi(argv[2]) : bench::kSeedGames); !failed.empty()) {
    std::fprintf(stderr, "seeding the database failed: %s\n", failed.c_str());
    return 1;
  }
  return 0;
}
