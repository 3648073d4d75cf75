/*
 * Records the device and inode of a database file, plus its -wal and -shm files in WAL mode, so
 * later checks can tell whether each path still names the same file. The free functions ask
 * SQLite's open file object directly whether it has been moved.
 */
#include "bridge/file_identity.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bridge {

FileIdentity FileIdentity::record(const std::string& path, bool wal) {
  FileIdentity identity;
  identity.path_ = path;
  std::vector<std::string> paths{path};
  if (wal) {
    paths.push_back(path + "-wal");
    paths.push_back(path + "-shm");
  }
  for (const auto& p : paths) {
    struct stat info;
    // A file that cannot be stat'ed yields an empty identity.
    if (::stat(p.c_str(), &info) != 0) return {};
    identity.files_.push_back({p, info.st_dev, info.st_ino});
  }
  return identity;
}

bool FileIdentity::still_there() const {
  for (const auto& file : files_) {
    struct stat info;
    if (::stat(file.path.c_str(), &info) != 0 || info.st_dev != file.device || info.st_ino != file.inode) return false;
  }
  return true;
}

void FileIdentity::remove_companions() const {
  // Starts at 1 to spare the database file. A companion is unlinked only while its path still has
  // the recorded inode, so a newer file at that path survives.
  for (std::size_t i = 1; i < files_.size(); ++i) {
    struct stat info;
    const File& file = files_[i];
    if (::stat(file.path.c_str(), &info) == 0 && info.st_dev == file.device && info.st_ino == file.inode)
      ::unlink(file.path.c_str());
  }
}

sqlite3_file* main_file(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK) return nullptr;
  return file;
}

bool file_has_moved(sqlite3_file* file) {
  // Asked of the file directly: inside a commit hook the connection is busy with the commit.
  if (!file || !file->pMethods) return false;
  int moved = 0;
  // A failed file control counts as not moved.
  if (file->pMethods->xFileControl(file, SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
  return moved != 0;
}

}  // namespace bridge
