// The bridge's side of copies: it knows the file behind a database text, its migration list and
// its pools, which a restore must close before the file changes and open again after.
#include <algorithm>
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

// Keeps a destination in the list of copies being written while it is.
class Writing {
 public:
  Writing(std::mutex& mutex, std::vector<std::string>& list, std::string dest)
      : mutex_(mutex), list_(list), dest_(std::move(dest)) {
    std::lock_guard lock(mutex_);
    list_.push_back(dest_);
  }
  ~Writing() {
    std::lock_guard lock(mutex_);
    if (auto found = std::find(list_.begin(), list_.end(), dest_); found != list_.end()) list_.erase(found);
  }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;

 private:
  std::mutex& mutex_;
  std::vector<std::string>& list_;
  std::string dest_;
};

}  // namespace

std::vector<OwnFile> Bridge::own_files(const std::string& db) {
  std::vector<OwnFile> own;
  if (auto path = database_file(config_dir_, db)) {
    own = {{*path, "the database in use"},
           {*path + "-wal", "the write-ahead log of the database in use"},
           {*path + "-shm", "the shared-memory file of the database in use"},
           {*path + "-journal", "the rollback journal of the database in use"},
           {*path + ".restoring", "a restore in progress"},
           {*path + ".restoring-journal", "a restore in progress"}};
  }
  std::lock_guard lock(copies_mutex_);
  for (const auto& copy : copies_) own.push_back({copy, "a copy being written right now"});
  return own;
}

Status Bridge::refuse_own_file(const std::string& db, const std::string& dest) {
  return refuse_own_files(dest, own_files(db));
}

Result<std::pair<ReadableFile, BackupSummary>> Bridge::read_chosen(const std::string& db, const std::string& file) {
  auto path = database_file(config_dir_, db);
  if (!path) return Error{path.error()};
  // The file in use is no backup of itself.
  std::error_code failed;
  if (fs::equivalent(file, *path, failed)) return Error{"it is the database in use, not a backup"};
  std::error_code ignored;
  if (!fs::is_regular_file(file, ignored)) return Error{"the file cannot be read: it is not a regular file"};
  auto readable = ReadableFile::of(file, *path);
  if (!readable) return Error{readable.error()};
  auto ours = registered_.find(db);
  auto summary = inspect_database(readable->path(), ours == registered_.end() ? std::vector<MigrationDefinition>{} : ours->second,
                                  program_);
  if (!summary) return Error{summary.error()};
  summary->path = file;
  return std::pair{std::move(*readable), std::move(*summary)};
}

Result<BackupSummary> Bridge::inspect(const std::string& db, const std::string& file) {
  auto read = read_chosen(db, file);
  if (!read) return Error{read.error()};
  return std::move(read->second);
}

Result<BackupSummary> Bridge::backup(const std::string& db, const std::string& dest) {
  auto path = database_file(config_dir_, db);
  if (!path) return Error{path.error()};
  if (auto refused = refuse_own_file(db, dest); !refused) return Error{refused.error()};
  Writing writing(copies_mutex_, copies_, dest);
  auto ours = registered_.find(db);
  const auto migrations = ours == registered_.end() ? std::vector<MigrationDefinition>{} : ours->second;
  std::optional<BackupSummary> summary;
  // A copy that fails its check is no backup: it never takes the chosen name.
  auto copied = copy_database(*path, dest, false, [&](const std::string& copy) -> Status {
    auto checked = inspect_database(copy, migrations, program_);
    if (!checked) return Error{"the copy failed its check: " + checked.error()};
    summary = std::move(*checked);
    return success();
  });
  if (!copied) return Error{copied.error()};
  summary->path = dest;
  return std::move(*summary);
}

Result<BackupSummary> Bridge::restore(const std::string& db, const std::string& source, const std::string& aside) {
  if (closing_) return errors::text(errors::kPoolClosed);
  auto path = database_file(config_dir_, db);
  if (!path) return Error{path.error()};
  // Checked before anything is touched, then copied beside our file and checked again there, so
  // what goes into place is exactly what passed (the chosen file may change meanwhile).
  auto chosen = read_chosen(db, source);
  if (!chosen) return Error{chosen.error()};
  const std::string incoming = *path + ".restoring";
  std::error_code ignored;
  auto ours = registered_.find(db);
  const auto migrations = ours == registered_.end() ? std::vector<MigrationDefinition>{} : ours->second;
  std::optional<BackupSummary> summary;
  auto copied = copy_database(chosen->first.path(), incoming, true, [&](const std::string& copy) -> Status {
    auto checked = inspect_database(copy, migrations, program_);
    if (!checked) return Error{checked.error()};
    summary = std::move(*checked);
    return success();
  });
  if (!copied) return Error{copied.error()};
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
  return std::move(*summary);
}

void Bridge::remove_restore_leftovers(const std::string& path) {
  // Only ours: the fixed names a restore uses, and new files whose process is gone.
  std::error_code ignored;
  fs::remove(path + ".restoring", ignored);
  fs::remove(path + ".restoring-journal", ignored);
  remove_leftovers(fs::path(path).parent_path().string(), fs::path(path).filename().string());
}

}  // namespace bridge
