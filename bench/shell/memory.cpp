// Memory: the proportional set size (PSS) of the whole process tree, the program with its WebKit
// web and network processes, with the controller window alone, against one bare GTK + WebKit
// window, in alternating rounds of one run. Each is measured a fixed time after its page's first
// script ran, once its page has settled.
//   bench_memory <scorinda> <bare_window> [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/stats.h"
#include "process_tree.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kSettle = std::chrono::seconds(3);

struct Sample {
  long pss_kib = -1;
  int processes = 0;
};

Sample measure(const std::vector<std::string>& argv, const fs::path& home, const fs::path& marker) {
  fs::remove_all(home);
  fs::create_directories(home / "config");
  Sample sample;
  {
    bench::Run run(argv, home.string());
    const auto start = Clock::now();
    while (access(marker.c_str(), F_OK) != 0) {
      if (run.exited() || Clock::now() - start > std::chrono::seconds(60)) return sample;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(kSettle);
    sample.pss_kib = bench::tree_pss_kib(run.pid(), &sample.processes);
  }
  fs::remove_all(home);
  return sample;
}

using bench::median;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <scorinda> <bare_window> [rounds]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::string pattern = (fs::temp_directory_path() / "scorinda-memory-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path home = pattern;

  std::vector<double> ours, bare, ratios;
  int our_processes = 0, bare_processes = 0;
  for (int round = 0; round < rounds; ++round) {
    Sample s[2];
    for (int step = 0; step < 2; ++step) {
      const bool bare_turn = (step == 0) == (round % 2 == 0);
      if (bare_turn) {
        s[1] = measure({argv[2], (home / "ready").string()}, home, home / "ready");
      } else {
        s[0] = measure({argv[1]}, home, home / "config" / "scorda" / "scorin.db");
      }
    }
    if (s[0].pss_kib <= 0 || s[1].pss_kib <= 0) {
      std::fprintf(stderr, "round %d: a window did not come up\n", round + 1);
      continue;
    }
    ours.push_back(s[0].pss_kib / 1024.0);
    bare.push_back(s[1].pss_kib / 1024.0);
    ratios.push_back(static_cast<double>(s[0].pss_kib) / s[1].pss_kib);
    our_processes = s[0].processes;
    bare_processes = s[1].processes;
  }
  fs::remove_all(home);
  if (ratios.empty()) {
    std::printf("memory: no round measured\n");
    return 1;
  }
  std::printf("memory (PSS of the whole process tree, %lld s after the first script), %zu rounds, medians:\n",
              static_cast<long long>(kSettle.count()), ratios.size());
  std::printf("  bare GTK + WebKit window: %.1f MiB in %d processes\n", median(bare), bare_processes);
  std::printf("  scorinda, controller window alone: %.1f MiB in %d processes, ratio %.2f\n", median(ours),
              our_processes, median(ratios));
  return 0;
}
