// Writes the real-sized database of seed.h into a directory, for the benchmarks that start the
// program through WebDriver (they copy it into the program's configuration directory).
//   bench_seed <directory>
#include <cstdio>

#include "seed.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  if (std::string failed = bench::seed_database(argv[1]); !failed.empty()) {
    std::fprintf(stderr, "seeding the database failed: %s\n", failed.c_str());
    return 1;
  }
  return 0;
}
