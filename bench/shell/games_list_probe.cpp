// The program as it ships, but for one script added to the controller page: it watches the DOM
// and, once the games list holds a card for every stored game and that frame is painted (the next
// animation frame, then a task), reports it; the probe then creates the directory given as the
// first argument. The cold-start bench watches for that directory.
//   games_list_probe <marker directory> <number of games>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "probe.h"

namespace {

// The seeded games are named "Bench Game 0001" ... ; every one of them must be drawn.
std::string probe_script(const std::string& games) {
  return "(() => {\n"
         "  const want = " + games + ";\n"
         "  const drawn = () => {\n"
         "    const text = document.body ? document.body.textContent : '';\n"
         "    if (!text.includes('Game Tables & Displays')) return false;\n"
         "    const names = text.match(/Bench Game \\d{4}/g);\n"
         "    return names !== null && names.length >= want && new Set(names).size === want;\n"
         "  };\n"
         "  const watch = new MutationObserver(() => {\n"
         "    if (!drawn()) return;\n"
         "    watch.disconnect();\n"
         "    requestAnimationFrame(() => setTimeout(() => window.shell.invoke('bench_report', {line: 'drawn'})));\n"
         "  });\n"
         "  watch.observe(document, {childList: true, subtree: true, characterData: true});\n"
         "})();\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <marker directory> <number of games>\n", argv[0]);
    return 2;
  }
  const std::string marker = argv[1];
  return bench::run_probed(probe_script(argv[2]), {"/index.html"}, [marker](const std::string&) { mkdir(marker.c_str(), 0700); });
}
