#pragma once
// Starting a program for a benchmark run and taking its whole process tree down again: the
// program, and the WebKit web and network processes it starts. A run is over only when every
// process of the tree has ended, so the next run never shares the machine with the last one.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Parent and process group of every live process, by pid (zombies left out).
inline std::map<pid_t, std::pair<pid_t, pid_t>> process_table() {
  std::map<pid_t, std::pair<pid_t, pid_t>> table;
  DIR* proc = opendir("/proc");
  if (!proc) return table;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    long parent = 0, group = 0;
    rest >> state >> parent >> group;
    if (state == 'Z' || state == 'X') continue;
    table[static_cast<pid_t>(pid)] = {static_cast<pid_t>(parent), static_cast<pid_t>(group)};
  }
  closedir(proc);
  return table;
}

// `root` and every live descendant of it, plus anything left in its process group.
inline std::set<pid_t> process_tree(pid_t root) {
  const auto table = process_table();
  std::set<pid_t> tree;
  if (table.count(root)) tree.insert(root);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent_group] : table) {
      if (!tree.count(pid) && (tree.count(parent_group.first) || parent_group.second == root)) {
        tree.insert(pid);
        grew = true;
      }
    }
  }
  return tree;
}

class Run {
 public:
  // Starts `argv` in a process group of its own with HOME and XDG_CONFIG_HOME set to `home` and
  // `home`/config.
  Run(const std::vector<std::string>& argv, const std::string& home) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
      std::vector<std::string> copy = argv;
      std::vector<char*> args;
      for (auto& a : copy) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() { stop(); }

  pid_t pid() const { return pid_; }
  bool exited() {
    if (reaped_) return true;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }

  // Kills the whole tree and returns once every process of it has ended (at most 20 s).
  void stop() {
    if (stopped_) return;
    stopped_ = true;
    std::set<pid_t> tree = process_tree(pid_);
    kill(-pid_, SIGKILL);
    for (pid_t p : tree) kill(p, SIGKILL);
    if (!reaped_) waitpid(pid_, nullptr, 0);
    reaped_ = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
      const auto table = process_table();
      bool alive = false;
      for (pid_t p : tree) alive = alive || table.count(p);
      for (const auto& [pid, parent_group] : table) alive = alive || parent_group.second == pid_;
      if (!alive) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool stopped_ = false;
};

// Proportional set size of the whole tree under `root`, in KiB (shared pages split among sharers).
inline long tree_pss_kib(pid_t root, int* processes = nullptr) {
  long total = 0;
  int count = 0;
  for (pid_t pid : process_tree(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    std::string unit;
    std::string line;
    while (std::getline(rollup, line)) {
      std::istringstream fields(line);
      if (fields >> key >> value && key == "Pss:") {
        total += value;
        ++count;
        break;
      }
    }
  }
  if (processes) *processes = count;
  return total;
}

}  // namespace bench
