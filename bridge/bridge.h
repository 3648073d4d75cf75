#pragma once
// The SQL bridge without any window shell: the registries and the four
// commands, answering with JSON text or a failure text.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/backup.h"
#include "bridge/errors.h"
#include "bridge/fair_shared_mutex.h"
#include "bridge/file_identity.h"
#include "bridge/migration.h"
#include "bridge/pool.h"
#include "bridge/values.h"

namespace bridge {

// Database text → migration list still to run; a load takes its entry out.
using MigrationRegistry = std::map<std::string, std::vector<MigrationDefinition>>;

// Told, after a command committed changes, the database text and the tables that changed
// (empty when SQLite could not name them). Runs on the command's thread.
using ChangeListener = std::function<void(const std::string& db, const std::vector<std::string>& tables)>;
// Told once, when the file of a loaded database is found to be no longer at its path, the
// database text and the text every command on it is refused with from then on. Any thread.
using LostListener = std::function<void(const std::string& db, const std::string& message)>;
// The file a database text names: below `config_dir` unless the text's path
// is absolute. Fails as load does for a text without the "sqlite" scheme or
// without a configuration directory.
Result<std::string> database_file(const std::optional<std::string>& config_dir, const std::string& db);

class Bridge {
 public:
  // `config_dir` is the application's configuration directory (absent when
  // none could be found); database paths are resolved below it.
  Bridge(std::optional<std::string> config_dir, MigrationRegistry migrations, PoolSettings settings = {});
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Reply: the database text as a JSON string.
  Result<std::string> load(const std::string& db);
  // Reply: "[rows affected,last insert id]".
  Result<std::string> execute(const std::string& db, const std::string& query, const nlohmann::json& values);
  // Reply: the rows as an array of objects. `read_only`: every statement must
  // only read, and none may reach outside the database (see run_read_only_select).
  Result<std::string> select(const std::string& db, const std::string& query, const nlohmann::json& values,
                             bool read_only = false);
  // Reply: "true". Without `db`, closes every loaded database.
  Result<std::string> close(const std::optional<std::string>& db);
  // The exit hook: refuses new work and closes every pool; statements still
  // running after the grace period are interrupted. Returns when all are closed.
  void close_all(std::chrono::milliseconds grace = kExitGrace);

  // How long running statements may go on once the program is closing.
  static constexpr std::chrono::milliseconds kExitGrace{200};

  // Set before the first command; one call per command that committed changes, none for
  // commands that changed nothing or whose changes were rolled back.
  void on_changes(ChangeListener listener) { on_changes_ = std::move(listener); }
  // Set before the first command, like on_changes.
  void on_lost(LostListener listener) { on_lost_ = std::move(listener); }
  // Names the program in the refusal texts ("... while <name> was running ...").
  void name_program(std::string name) { program_ = std::move(name); }

  // Whether every loaded database's files are still the ones at their paths; those that are not
  // are refused from now on. For a file monitor's events; the commands check for themselves.
  void check_files();

  // Copies and restores (bridge/backup_restore.cpp).
  // A consistent copy of `db`'s file at `dest`, checked as `inspect` checks a file.
  Result<BackupSummary> backup(const std::string& db, const std::string& dest);
  // Checks `file` as a copy of `db` against `db`'s migration list; reads only.
  Result<BackupSummary> inspect(const std::string& db, const std::string& file);
  // Replaces `db`'s file by a checked copy of `source` (read with its -wal when one is beside it):
  // the current file is first copied to `aside`, the pools of `db` are closed, and `db` is loaded
  // anew (so migrated to our list). Any failed check or copy leaves the current file as it was.
  Result<BackupSummary> restore(const std::string& db, const std::string& source, const std::string& aside);
  // Refuses a file chosen to be written that is, or would replace, `db`'s file, one of its
  // companions, or a copy being written now (see refuse_own_files).
  Status refuse_own_file(const std::string& db, const std::string& dest);

  // The pool under `db`, if loaded (tests look inside).
  std::shared_ptr<ConnectionPool> pool(const std::string& db);

 private:
  // The files a loaded database was opened on, kept from its first load to the end of the
  // process. A connection held open all that time (the anchor) keeps SQLite from removing the
  // -wal and -shm files when the pool's last connection closes, so their identity holds too.
  struct FileGuard {
    FileIdentity identity;
    std::atomic<bool> lost{false};
    std::mutex anchor_mutex;
    std::unique_ptr<Connection> anchor;
  };
  std::shared_ptr<FileGuard> guard(const std::string& db);
  // After the first load: opens the anchor and records the files.
  void start_guard(const std::string& db, const ConnectOptions& options);
  Error lost(const FileGuard& guard) const;
  // Refuses the database from now on: its connections close as their commands end, and the log
  // is folded into the file the program had open (see release_files).
  void mark_lost(const std::string& db, FileGuard& guard);
  // SQLite folds the log into the file and removes it on the last close only while the file is
  // still at its path. Otherwise the log would stay behind at the path: the writes in it missing
  // from a moved file, and laid over whatever database is put at the path next. So the anchor
  // folds it in and empties it itself, and then the -wal and -shm files still ours are removed.
  void release_files(FileGuard& guard);
  // Stops keeping to `db`'s files, for a restore that replaces them on purpose: the next load
  // records whatever file is at the path then.
  void forget_files(const std::string& db);

  std::vector<OwnFile> own_files(const std::string& db);
  // What a restore or a copy cut short by a crash left beside the database file `path`.
  void remove_restore_leftovers(const std::string& path);
  // The chosen file as read (see ReadableFile) and what it holds.
  Result<std::pair<ReadableFile, BackupSummary>> read_chosen(const std::string& db, const std::string& file);

  // Load steps up to and including the migrations: the pool to register.
  Result<std::shared_ptr<ConnectionPool>> open_database(const std::string& db);
  template <class Run>
  Result<std::string> run_command(const std::string& db, const nlohmann::json& values, Run run);

  const std::optional<std::string> config_dir_;
  ChangeListener on_changes_;
  LostListener on_lost_;
  std::string program_ = "the program";
  const PoolSettings settings_;

  FairSharedMutex registry_mutex_;
  std::map<std::string, std::shared_ptr<ConnectionPool>> registry_;
  // Pools replaced by a later load, still finishing the commands that use them.
  std::vector<std::weak_ptr<ConnectionPool>> replaced_;
  std::atomic<bool> closing_{false};

  std::mutex guards_mutex_;
  std::map<std::string, std::shared_ptr<FileGuard>> guards_;

  std::mutex migrations_mutex_;
  MigrationRegistry migrations_;
  // Every list as registered, for checking copies and migrating a restored file.
  const MigrationRegistry registered_;

  // One execute at a time per database within this process. SQLite admits one writer anyway, and
  // its busy handler is not fair: under contention a queued write could sleep past the busy
  // timeout and be refused as "database is locked" although only our own writers were waiting.
  std::mutex writers_mutex_;
  std::map<std::string, std::mutex, std::less<>> writers_;

  // Copies being written now, by destination: no other copy or export may take their place.
  std::mutex copies_mutex_;
  std::vector<std::string> copies_;
};

}  // namespace bridge
