// The program as it ships, for benchmarks that must not run under WebDriver (whose inspector and
// automation keep things of their own): the given script file is loaded first by the controller
// and the display pages, and each line it reports is printed on standard output as
// "bench: <line>".
//   shipped_probe <script file>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "probe.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <script file>\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1]);
  std::stringstream script;
  script << file.rdbuf();
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  return bench::run_probed(script.str(), {"/index.html", "/display.html"}, [](const std::string& line) {
    std::printf("bench: %s\n", line.c_str());
    std::fflush(stdout);
  });
}
