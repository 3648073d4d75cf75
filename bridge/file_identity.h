#pragma once
// Which files on disk a loaded database is: the database file and, in write-ahead-log mode, its
// "-wal" and "-shm" companions, by device and inode. A file deleted, renamed or replaced under a
// running program no longer matches; SQLite itself would go on writing to the old inode.
#include <sys/types.h>

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_file;

namespace bridge {

class FileIdentity {
 public:
  // What is at `path` now (with the companions when `wal`); empty when something is missing.
  static FileIdentity record(const std::string& path, bool wal);

  bool empty() const { return files_.empty(); }
  const std::string& path() const { return path_; }
  // Every recorded file is still the one at its path.
  bool still_there() const;
  // Removes the recorded -wal and -shm files that are still at their paths (nothing else).
  void remove_companions() const;

 private:
  struct File {
    std::string path;
    dev_t device;
    ino_t inode;
  };
  std::string path_;
  std::vector<File> files_;
};

// The main database file of a connection, to ask later, even from inside one of its hooks,
// whether the file it has open is still the one at its path.
sqlite3_file* main_file(sqlite3* db);
bool file_has_moved(sqlite3_file* file);

}  // namespace bridge
