// The bridge's side of copies: it knows the file behind a database text, its migration list and
// its pools, which a restore must close before the file changes and open again after.
#include <filesystem>
#include <system_error>

#include "bridge/bridge.h"

namespace bridge {

namespace {

namespace fs = std::filesystem;

void remove_log_files(const std::string& path) {
  std::error_code ignored;
  fs::remove(path + "-wal", ignored);
  fs::remove(path + "-shm", ignored);
  fs::remove(path + "-journal", ignored);
}

}  // namespace

Result<BackupSummary> Bridge::inspect(const std::string& db, const std::string& file) {
  // The file in use is no backup of itself: read without its write-ahead log it may be stale.
  std::error_code failed;
  if (auto path = database_file(config_dir_, db); path && fs::equivalent(file, *path, failed)) {
    return Error{"it is the database in use, not a backup"};
  }
  auto ours = registered_.find(db);
  return inspect_database(file, ours == registered_.end() ? std::vector<MigrationDefinition>{} : ours->second);
}

Result<BackupSummary> Bridge::backup(const std::string& db, const std::string& dest) {
  auto path = database_file(config_dir_, db);
  if (!path) return Error{path.error()};
  if (auto copied = copy_database(*path, dest); !copied) return Error{copied.error()};
  auto checked = inspect(db, dest);
  if (!checked) {
    // A copy that fails its check is no backup: it does not stay to be trusted later.
    std::error_code ignored;
    fs::remove(dest, ignored);
    return Error{"the copy failed its check: " + checked.error()};
  }
  return checked;
}

Result<BackupSummary> Bridge::restore(const std::string& db, const std::string& source, const std::string& aside) {
  if (closing_) return errors::text(errors::kPoolClosed);
  auto path = database_file(config_dir_, db);
  if (!path) return Error{path.error()};
  // Checked before anything is touched, then copied beside our file and checked again there, so
  // what goes into place is exactly what passed (the chosen file may change meanwhile).
  if (auto checked = inspect(db, source); !checked) return Error{checked.error()};
  const std::string incoming = *path + ".restoring";
  std::error_code ignored;
  if (auto copied = copy_database(source, incoming, true); !copied) return Error{copied.error()};
  auto summary = inspect(db, incoming);
  if (!summary) {
    fs::remove(incoming, ignored);
    return Error{summary.error()};
  }
  summary->path = source;

  // Writers of this process wait here and then go to the restored file's pool.
  std::mutex* writer = nullptr;
  {
    std::lock_guard lock(writers_mutex_);
    writer = &writers_[db];
  }
  std::lock_guard turn(*writer);
  auto reload = [&] {
    {
      std::lock_guard lock(migrations_mutex_);
      if (auto ours = registered_.find(db); ours != registered_.end()) migrations_[db] = ours->second;
    }
    return load(db);
  };
  const bool was_loaded = pool(db) != nullptr;
  if (auto open = pool(db)) open->close();
  // The file is replaced on purpose: the program stops keeping to the old one here (its log folded
  // in), and the reload below keeps to whatever file is in place then.
  forget_files(db);

  if (fs::exists(*path, ignored)) {
    if (auto kept = copy_database(*path, aside); !kept) {
      fs::remove(incoming, ignored);
      if (was_loaded) (void)reload();
      return Error{"the current database could not be kept aside, so nothing was restored: " + kept.error()};
    }
  }
  remove_log_files(*path);
  std::error_code failed;
  fs::rename(incoming, *path, failed);
  if (failed) {
    fs::remove(incoming, ignored);
    if (was_loaded) (void)reload();
    return Error{"the restored file could not be put in place: " + failed.message()};
  }
  if (auto loaded = reload(); !loaded) {
    // Migrating the restored file failed: the kept copy goes back.
    std::string why = loaded.error();
    remove_log_files(*path);
    (void)copy_database(aside, *path, true);
    (void)reload();
    return Error{"the restored database could not be opened (" + why + "); the previous one was put back"};
  }
  // Every page reads everything again.
  if (on_changes_) on_changes_(db, {});
  return summary;
}

}  // namespace bridge
