#pragma once
// A disk that fills up on demand, for tests: while one of these lives it is SQLite's default file
// system, and once `fill()` is called every write to a file whose name contains the given text
// fails as on a full disk (SQLITE_FULL). Files opened before it was made are not affected.
// `before_first_write` runs once, in the writing thread, before the first write to such a file.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>
#include <mutex>
#include <string>

namespace bridge_test {

class FullDisk {
 public:
  explicit FullDisk(std::string match) {
    match_() = std::move(match);
    full_() = false;
    real_() = sqlite3_vfs_find(nullptr);
    vfs_ = *real_();
    vfs_.zName = "full-disk";
    vfs_.xOpen = &open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FullDisk() {
    first_write_() = nullptr;
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_(), 1);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  void fill() { full_() = true; }
  void before_first_write(std::function<void()> run) { first_write_() = std::move(run); }
  void free() { full_() = false; }

 private:
  static std::string& match_() {
    static std::string text;
    return text;
  }
  static std::function<void()>& first_write_() {
    static std::function<void()> run;
    return run;
  }
  static std::atomic<bool>& full_() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  static sqlite3_vfs*& real_() {
    static sqlite3_vfs* vfs = nullptr;
    return vfs;
  }
  // SQLite's own methods of a file (they differ between kinds of files) and ours in their place.
  struct Methods {
    const sqlite3_io_methods* original;
    sqlite3_io_methods ours;
  };
  static std::deque<Methods>& methods_() {
    static std::deque<Methods> all;
    return all;
  }
  static std::mutex& mutex_() {
    static std::mutex mutex;
    return mutex;
  }
  static const sqlite3_io_methods* original(sqlite3_file* file) {
    std::lock_guard lock(mutex_());
    for (const auto& m : methods_()) {
      if (&m.ours == file->pMethods) return m.original;
    }
    return file->pMethods;
  }
  static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (auto run = std::exchange(first_write_(), nullptr)) run();
    if (full_()) return SQLITE_FULL;
    return original(file)->xWrite(file, data, amount, offset);
  }
  static int truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (full_()) return SQLITE_FULL;
    return original(file)->xTruncate(file, size);
  }
  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    int rc = real_()->xOpen(real_(), name, file, flags, out_flags);
    if (rc != SQLITE_OK || !name || !file->pMethods || !std::strstr(name, match_().c_str())) return rc;
    // The same file, with writes that can fail.
    std::lock_guard lock(mutex_());
    auto& all = methods_();
    auto found = std::find_if(all.begin(), all.end(), [&](const Methods& m) { return m.original == file->pMethods; });
    if (found == all.end()) {
      all.push_back({file->pMethods, *file->pMethods});
      all.back().ours.xWrite = &write;
      all.back().ours.xTruncate = &truncate;
      found = all.end() - 1;
    }
    file->pMethods = &found->ours;
    return rc;
  }

  sqlite3_vfs vfs_{};
};

}  // namespace bridge_test
