// Cold start, three end points measured in alternating runs:
//   bare   a bare GTK + WebKit window until its empty page's first script ran (the floor);
//   first  the program on an empty configuration until the controller page's first script ran
//          (it loads the database, which creates the database file; the program itself makes the
//          configuration directory earlier, for its single-instance lock);
//   list   the program on a database of 1000 games, 1000 players, 100 rosters and 10 000 scores
//          until the frame holding the last game's card is painted (the program with a probe script
//          added).
// Every run waits until the whole process tree of the run before it has ended. The figures are
// medians of per-round ratios against the bare window of the same round.
//   bench_cold_start <scorinda> <bare_window> <games_list_probe> [rounds]
#include <sys/stat.h>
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
#include "seed.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kLimit = std::chrono::seconds(60);

// Milliseconds from the start of `argv` until `marker` exists, or -1.
double time_until(const std::vector<std::string>& argv, const fs::path& home, const fs::path& marker) {
  const auto start = Clock::now();
  bench::Run run(argv, home.string());
  while (Clock::now() - start < kLimit) {
    if (access(marker.c_str(), F_OK) == 0) return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (run.exited()) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return -1;
}

using bench::median;

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * (v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <scorinda> <bare_window> <games_list_probe> [rounds]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 21;
  std::string pattern = (fs::temp_directory_path() / "scorinda-cold-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path work = pattern;
  const fs::path seeded = work / "seeded";
  if (std::string failed = bench::seed_database(seeded); !failed.empty()) {
    std::fprintf(stderr, "seeding the database failed: %s\n", failed.c_str());
    return 1;
  }

  enum Kind { kBare, kFirst, kList };
  const char* names[] = {"bare", "first", "list"};
  auto run_once = [&](Kind kind) {
    const fs::path home = work / "home";
    fs::remove_all(home);
    fs::create_directories(home / "config");
    double ms = -1;
    if (kind == kBare) {
      ms = time_until({argv[2], (home / "ready").string()}, home, home / "ready");
    } else if (kind == kFirst) {
      ms = time_until({argv[1]}, home, home / "config" / "scorda" / "scorin.db");
    } else {
      fs::create_directories(home / "config" / "scorda");
      fs::copy_file(seeded / "scorin.db", home / "config" / "scorda" / "scorin.db");
      ms = time_until({argv[3], (home / "drawn").string(), std::to_string(bench::kSeedGames)}, home, home / "drawn");
    }
    fs::remove_all(home);
    return ms;
  };

  std::vector<double> times[3], first_ratios, list_ratios;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    // The order turns round every round, so drift and after-effects hit every kind alike.
    const Kind order[2][3] = {{kBare, kFirst, kList}, {kList, kFirst, kBare}};
    double ms[3];
    for (Kind kind : order[round % 2]) ms[kind] = run_once(kind);
    std::fprintf(stderr, "round %2d: bare %.0f ms, first script %.0f ms, games list %.0f ms\n", round + 1, ms[kBare],
                 ms[kFirst], ms[kList]);
    bool ok = true;
    for (int k = 0; k < 3; ++k) ok = ok && ms[k] > 0;
    if (!ok) {
      ++failures;
      continue;
    }
    for (int k = 0; k < 3; ++k) times[k].push_back(ms[k]);
    first_ratios.push_back(ms[kFirst] / ms[kBare]);
    list_ratios.push_back(ms[kList] / ms[kBare]);
  }
  fs::remove_all(work);
  if (first_ratios.empty()) {
    std::printf("cold start: no round reached every end point within %lld s\n", static_cast<long long>(kLimit.count()));
    return 1;
  }
  (void)names;
  const int n = static_cast<int>(first_ratios.size());
  std::printf("cold start, %d rounds (%d failed), medians; ratios are medians of per-round ratios [25th-75th percentile]\n",
              n, failures);
  std::printf("  bare GTK + WebKit window, first script:  %7.1f ms\n", median(times[kBare]));
  std::printf("  scorinda, controller page's first script: %7.1f ms  ratio %.2f [%.2f-%.2f] (goal <= 1.15)\n",
              median(times[kFirst]), median(first_ratios), quantile(first_ratios, 0.25), quantile(first_ratios, 0.75));
  std::printf("  scorinda, games list painted (%d games):%7.1f ms  ratio %.2f [%.2f-%.2f] (goal <= 1.3)\n",
              bench::kSeedGames, median(times[kList]), median(list_ratios), quantile(list_ratios, 0.25),
              quantile(list_ratios, 0.75));
  return failures > rounds / 4 ? 1 : 0;
}
