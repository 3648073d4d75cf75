// Cold start: process start until the controller page's first script has run,
// versus a bare GTK + WebKit window until its empty page's first script ran.
// The controller page's first script loads the database, which creates the
// configuration directory; the bare window creates a directory the same way.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Starts `argv` with HOME and XDG_CONFIG_HOME in a fresh directory and returns
// the milliseconds until `marker` (relative to that directory) exists.
double time_until(const std::vector<std::string>& argv, const std::string& marker_rel) {
  fs::path home = fs::temp_directory_path() / ("scorinda-cold-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "config");
  fs::path marker = home / marker_rel;
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    std::vector<char*> args;
    std::vector<std::string> expanded = argv;
    for (auto& a : expanded) {
      if (a == "{marker}") a = marker.string();
      args.push_back(a.data());
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  double ms = -1;
  while (Clock::now() - start < std::chrono::seconds(30)) {
    struct stat st;
    if (stat(marker.c_str(), &st) == 0) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  fs::remove_all(home);
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <scorinda> <bare_window>\n", argv[0]);
    return 2;
  }
  constexpr int kRuns = 7;
  std::vector<double> ours, bare;
  for (int i = 0; i < kRuns; ++i) {  // interleaved, so drift hits both alike
    bare.push_back(time_until({argv[2], "{marker}"}, "ready"));
    ours.push_back(time_until({argv[1]}, "config/scorda"));
  }
  if (std::count(ours.begin(), ours.end(), -1.0) || std::count(bare.begin(), bare.end(), -1.0)) {
    std::fprintf(stderr, "a start did not reach its first script within 30 s\n");
    return 1;
  }
  double o = median(ours), b = median(bare);
  std::printf("cold start to first script: scorinda %.1f ms, bare GTK + WebKit %.1f ms, ratio %.2f (goal <= 1.15)\n",
              o, b, o / b);
  return 0;
}
