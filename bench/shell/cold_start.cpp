// Cold start of the controller, to its first script and to its games list, in alternating runs
// against a bare window:
//   bare        a bare GTK + WebKit window until its empty page's first script ran (the floor);
//   first       the program on an empty configuration until the controller page's first script
//               ran (it loads the database, which creates the database file; the program itself
//               makes the configuration directory earlier, for its single-instance lock);
//   1000 games  the program on a database of 1000 games, 1000 players and 100 rosters until the
//               first screenful of cards is painted and a click on the first card has been
//               answered and painted (the lists probe);
//   10000 games the same with 10 000 games.
// Every run waits until the whole process tree of the run before it has ended.
// Goals: first <= 1.15, 1000 games <= 1.3, 10000 games <= 1.4 times the bare window. Each probe
// run also reports its page-side marks, printed as medians: where the time of a start goes.
//   bench_cold_start <scorinda> <bare_window> <lists_probe> [rounds]
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/common/stats.h"
#include "process_tree.h"
#include "seed.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kLimit = std::chrono::seconds(90);

double epoch_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Milliseconds from the start of `argv` until `marker` exists, or -1; `started` gets the epoch ms
// of the start, so that page-side marks can be set against it.
double time_until(const std::vector<std::string>& argv, const fs::path& home, const fs::path& marker,
                  double* started = nullptr) {
  const auto start = Clock::now();
  if (started) *started = epoch_ms();
  bench::Run run(argv, home.string());
  while (Clock::now() - start < kLimit) {
    if (access(marker.c_str(), F_OK) == 0) return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (run.exited()) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return -1;
}

std::string spread(const std::vector<double>& v, const char* format = "%.2f") {
  char buffer[96];
  const std::string f = std::string(format) + " [" + format + "-" + format + "]";
  std::snprintf(buffer, sizeof buffer, f.c_str(), bench::median(v), bench::quantile(v, 0.25), bench::quantile(v, 0.75));
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <scorinda> <bare_window> <lists_probe> [rounds]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 11;
  std::string pattern = (fs::temp_directory_path() / "scorinda-cold-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path work = pattern;
  const int sizes[] = {bench::kSeedGames, 10 * bench::kSeedGames};
  for (int games : sizes) {
    if (std::string failed = bench::seed_database(work / std::to_string(games), games); !failed.empty()) {
      std::fprintf(stderr, "seeding the database failed: %s\n", failed.c_str());
      return 1;
    }
  }

  enum Kind { kBare, kFirst, kSmall, kLarge, kKinds };
  const char* names[kKinds] = {"bare", "first script", "1000 games", "10000 games"};
  // Page-side marks of the probe runs, in ms since the program was started, by kind and name.
  std::map<std::string, std::vector<double>> marks[kKinds];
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
      const int games = sizes[kind == kSmall ? 0 : 1];
      fs::create_directories(home / "config" / "scorda");
      fs::copy_file(work / std::to_string(games) / "scorin.db", home / "config" / "scorda" / "scorin.db");
      double started = 0;
      ms = time_until({argv[3], (home / "drawn").string(), std::to_string(games), (home / "marks.json").string()}, home,
                      home / "drawn", &started);
      std::ifstream in(home / "marks.json");
      const auto report = nlohmann::json::parse(in, nullptr, false);
      if (ms > 0 && report.is_object()) {
        for (const auto& [name, at] : report["marks"].items()) marks[kind][name].push_back(at.get<double>() - started);
        for (const auto& resource : report["resources"]) {
          const std::string path = resource["name"];
          if (path.starts_with("/assets/main-")) marks[kind]["main script fetched"].push_back(resource["end"].get<double>() - started);
        }
      }
    }
    fs::remove_all(home);
    return ms;
  };

  std::vector<double> times[kKinds], ratios[kKinds];
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    // The order turns round every round, so drift and after-effects hit every kind alike.
    const Kind order[2][kKinds] = {{kBare, kFirst, kSmall, kLarge}, {kLarge, kSmall, kFirst, kBare}};
    double ms[kKinds];
    for (Kind kind : order[round % 2]) ms[kind] = run_once(kind);
    std::fprintf(stderr, "round %2d: bare %.0f ms, first script %.0f ms, 1000 games %.0f ms, 10000 games %.0f ms\n",
                 round + 1, ms[kBare], ms[kFirst], ms[kSmall], ms[kLarge]);
    if (std::any_of(ms, ms + kKinds, [](double m) { return m <= 0; })) {
      ++failures;
      continue;
    }
    for (int k = 0; k < kKinds; ++k) {
      times[k].push_back(ms[k]);
      ratios[k].push_back(ms[k] / ms[kBare]);
    }
  }
  fs::remove_all(work);
  if (times[kBare].empty()) {
    std::printf("cold start: no round reached every end point within %lld s\n",
                static_cast<long long>(kLimit.count()));
    return 1;
  }
  const double goals[kKinds] = {1, 1.15, 1.3, 1.4};
  bool met = true;
  std::printf("cold start to the games list, %zu rounds (%d failed); medians [25th-75th percentile]; ratios are\n"
              "per-round ratios against the bare window\n",
              times[kBare].size(), failures);
  for (int k = 0; k < kKinds; ++k) {
    const double ratio = bench::median(ratios[k]);
    if (k == kBare) {
      std::printf("  %-12s %s ms\n", names[k], spread(times[k], "%.0f").c_str());
      continue;
    }
    met = met && ratio <= goals[k];
    std::printf("  %-12s %s ms  ratio %s (goal <= %.2f): %s\n", names[k], spread(times[k], "%.0f").c_str(),
                spread(ratios[k]).c_str(), goals[k], ratio <= goals[k] ? "met" : "MISSED");
  }
  const char* order[] = {"firstScript", "main script fetched", "firstCommand", "firstReply", "firstCard", "drawn", "painted", "click", "clickAnswered", "clickPainted"};
  for (Kind kind : {kSmall, kLarge}) {
    std::printf("  where the %s start goes (ms after the program was started, medians):\n   ", names[kind]);
    for (const char* name : order)
      if (marks[kind].count(name)) std::printf(" %s %.0f;", name, bench::median(marks[kind][name]));
    std::printf("\n");
  }
  return failures > rounds / 4 || !met ? 1 : 0;
}
