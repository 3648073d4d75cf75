#include "bridge/bridge.h"

#include "bridge/changes.h"

#include <sqlite3.h>

#include <filesystem>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "bridge/connect_options.h"
#include "bridge/json_text.h"
#include "bridge/query.h"

namespace bridge {

Bridge::Bridge(std::optional<std::string> config_dir, MigrationRegistry migrations, PoolSettings settings)
    : config_dir_(std::move(config_dir)), settings_(settings), migrations_(migrations), registered_(std::move(migrations)) {}

Bridge::~Bridge() { close_all(); }

Result<std::string> database_file(const std::optional<std::string>& config_dir, const std::string& db) {
  namespace fs = std::filesystem;
  auto colon = db.find(':');
  if (colon == std::string::npos || db.compare(0, colon, "sqlite") != 0) return errors::invalid_url(db);
  if (!config_dir) return errors::text(errors::kNoConfigDir);
  // An absolute path after the colon replaces the directory.
  std::string path = (fs::path(*config_dir) / db.substr(colon + 1)).string();
  if (!is_valid_utf8(path)) return errors::text(errors::kBadDatabasePath);
  return path;
}

Result<std::shared_ptr<ConnectionPool>> Bridge::open_database(const std::string& db) {
  namespace fs = std::filesystem;
  auto colon = db.find(':');
  if (colon == std::string::npos || db.compare(0, colon, "sqlite") != 0) return errors::invalid_url(db);

  if (!config_dir_) return errors::text(errors::kNoConfigDir);
  std::error_code failed;
  fs::create_directories(*config_dir_, failed);
  if (failed) return errors::text(errors::kCreateConfigDir);

  auto path = database_file(config_dir_, db);
  if (!path) return Error{path.error()};
  const std::string resolved = "sqlite:" + *path;

  // A database loaded before in this process must still be that file: a page loading it again
  // never gets a new, empty one made in its place.
  auto guarded = guard(db);
  if (guarded && !guarded->lost && !guarded->identity.still_there()) mark_lost(db, *guarded);
  if (guarded && guarded->lost) return lost(*guarded);

  // An empty file is a database with nothing in it yet: it is set up like a new one.
  bool exists = false;
  if (auto options = parse_connect_options(resolved)) {
    if (options->in_memory) {
      exists = true;
    } else {
      // The first load in this process clears what a restore cut short left behind.
      if (!guarded) remove_restore_leftovers(options->filename);
      fs::path file(options->filename);
      exists = fs::exists(file, failed) && !(fs::is_regular_file(file, failed) && fs::file_size(file, failed) == 0);
    }
  }

  if (!exists) {
    if (guarded) {
      mark_lost(db, *guarded);
      return lost(*guarded);
    }
    auto options = parse_connect_options(resolved);
    if (!options) return Error{options.error()};
    options->create_if_missing = true;
    options->journal_mode = "WAL";
    // Another program may be creating the same file this moment: switching it to write-ahead
    // logging then finds it locked without SQLite waiting for us. Try again until it is done.
    const auto give_up = std::chrono::steady_clock::now() + settings_.busy_timeout;
    auto created = Connection::open(*options, settings_.busy_timeout, settings_.statement_limit);
    while (!created && created.error().find("(code: 5)") != std::string::npos &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      created = Connection::open(*options, settings_.busy_timeout, settings_.statement_limit);
    }
    if (!created) return Error{created.error()};
  }

  auto options = parse_connect_options(resolved);
  if (!options) return Error{options.error()};
  auto pool = ConnectionPool::open(std::move(*options), settings_);
  if (!pool) return Error{pool.error()};

  // The list is consumed whether or not its run succeeds; the lock is held
  // through the run so that concurrent loads migrate one after the other.
  std::lock_guard lock(migrations_mutex_);
  auto entry = migrations_.find(db);
  if (entry != migrations_.end()) {
    auto definitions = std::move(entry->second);
    migrations_.erase(entry);
    if (auto ran = run_migrations(**pool, resolve_migrations(definitions)); !ran) return Error{ran.error()};
  }
  if (!guarded) {
    if (auto options = parse_connect_options(resolved); options && !options->in_memory) start_guard(db, *options);
  } else if (!guarded->identity.still_there()) {
    mark_lost(db, *guarded);
    return lost(*guarded);
  }
  return std::move(*pool);
}

Result<std::string> Bridge::load(const std::string& db) {
  if (closing_) return errors::text(errors::kPoolClosed);
  auto pool = open_database(db);
  if (!pool) return Error{pool.error()};
  std::shared_ptr<ConnectionPool> replaced;
  {
    std::unique_lock lock(registry_mutex_);
    auto& slot = registry_[db];
    replaced = std::move(slot);
    slot = std::move(*pool);
    if (replaced) {
      std::erase_if(replaced_, [](const auto& weak) { return weak.expired(); });
      replaced_.push_back(replaced);
    }
  }
  // Statements still running on the replaced pool finish there and their
  // connections close as they come back; commands still waiting for one of its
  // connections move to the new pool. A load never waits for them.
  if (replaced) replaced->refuse_new();
  std::string reply;
  append_json_string(reply, db);
  return reply;
}

template <class Run>
Result<std::string> Bridge::run_command(const std::string& db, const nlohmann::json& values, Run run) {
  auto current = [&]() -> std::shared_ptr<ConnectionPool> {
    std::shared_lock lock(registry_mutex_);
    auto found = registry_.find(db);
    return found == registry_.end() ? nullptr : found->second;
  };
  std::shared_ptr<ConnectionPool> pool = current();
  if (!pool) return errors::not_loaded(db);
  // The file must still be the one loaded: checked now, right before each commit (while the
  // connection holds the write lock) and once more after it, so that no write is answered ok
  // that is not in the file at the path.
  // Once the program is closing, its own last close removes the -wal and -shm files.
  auto guarded = closing_ ? nullptr : guard(db);
  if (guarded && !guarded->lost && !guarded->identity.still_there()) mark_lost(db, *guarded);
  if (guarded && guarded->lost) return lost(*guarded);
  auto converted = to_sql_values(values);
  if (!converted) return Error{converted.error()};
  auto acquire = [&]() -> Result<PooledConnection> {
    for (;;) {
      auto connection = pool->acquire();
      if (connection || !pool->is_closed() || closing_) return connection;
      // A load replaced the pool meanwhile: the new one serves this command.
      auto replacement = current();
      if (!replacement || replacement == pool) return connection;
      pool = std::move(replacement);
    }
  };
  auto connection = acquire();
  if (!connection) return guarded && guarded->lost ? lost(*guarded) : Error{connection.error()};
  // Pages learn of committed changes whichever command made them (a select may delete and return).
  CommittedChanges changes;
  sqlite3_file* file = guarded ? main_file((*connection)->handle()) : nullptr;
  auto files_hold = [&] { return guarded->identity.still_there() && !file_has_moved(file); };
  bool refused = false;
  auto answer = [&] {
    ChangeTracker tracker((*connection)->handle(), guarded ? std::function<bool()>(files_hold) : nullptr);
    auto ran = run(**connection, *converted);
    // A transaction the command opened and did not end is rolled back here, so
    // the connection goes back clean and the caller is not told ok for writes
    // that were never kept.
    if ((*connection)->in_transaction()) {
      (*connection)->end_transaction();
      if (ran) ran = errors::text(errors::kTransactionLeftOpen);
    }
    changes = tracker.committed();
    refused = tracker.refused();
    return ran;
  }();
  if (guarded && (refused || (changes.any && !files_hold()))) {
    mark_lost(db, *guarded);
    return lost(*guarded);
  }
  if (changes.any && on_changes_) on_changes_(db, changes.tables);
  return answer;
}

Result<std::string> Bridge::execute(const std::string& db, const std::string& query, const nlohmann::json& values) {
  std::mutex* writer = nullptr;
  {
    std::lock_guard lock(writers_mutex_);
    writer = &writers_[db];  // map nodes stay put, so the mutex outlives this lookup
  }
  std::lock_guard turn(*writer);
  return run_command(db, values, [&](Connection& connection, const std::vector<SqlValue>& converted) {
    auto outcome = run_execute(connection, query, converted);
    if (!outcome) return Result<std::string>(Error{outcome.error()});
    return Result<std::string>(execute_reply(*outcome));
  });
}

Result<std::string> Bridge::select(const std::string& db, const std::string& query, const nlohmann::json& values,
                                   bool read_only) {
  return run_command(db, values, [&](Connection& connection, const std::vector<SqlValue>& converted) {
    return read_only ? run_read_only_select(connection, query, converted) : run_select(connection, query, converted);
  });
}

Result<std::string> Bridge::close(const std::optional<std::string>& db) {
  std::vector<std::shared_ptr<ConnectionPool>> pools;
  {
    std::shared_lock lock(registry_mutex_);
    if (db) {
      auto found = registry_.find(*db);
      if (found == registry_.end()) return errors::not_loaded(*db);
      pools.push_back(found->second);
    } else {
      for (auto& [text, pool] : registry_) pools.push_back(pool);
    }
  }
  for (auto& pool : pools) pool->close();
  // The anchor keeps the log from being folded in by the last close: fold it in now, as a
  // closed database is whole in its file.
  std::vector<std::shared_ptr<FileGuard>> guards;
  {
    std::lock_guard lock(guards_mutex_);
    for (auto& [text, guarded] : guards_) {
      if (!db || text == *db) guards.push_back(guarded);
    }
  }
  for (auto& guarded : guards) {
    std::lock_guard lock(guarded->anchor_mutex);
    if (guarded->anchor) {
      sqlite3_wal_checkpoint_v2(guarded->anchor->handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
  }
  return std::string("true");
}

void Bridge::close_all(std::chrono::milliseconds grace) {
  closing_ = true;
  std::vector<std::shared_ptr<ConnectionPool>> pools;
  {
    std::shared_lock lock(registry_mutex_);
    for (auto& [text, pool] : registry_) pools.push_back(pool);
    for (auto& weak : replaced_) {
      if (auto pool = weak.lock()) pools.push_back(std::move(pool));
    }
  }
  // Every pool stops taking work at once; then each gets what is left of the
  // grace period before its running statements are interrupted.
  const auto interrupt_at = std::chrono::steady_clock::now() + grace;
  for (auto& pool : pools) pool->refuse_new();
  for (auto& pool : pools) pool->close(interrupt_at);
  // Last, so that the final close folds the log into the file and removes it as always; a file
  // that went unnoticed until now is released as a lost one.
  std::vector<std::pair<std::string, std::shared_ptr<FileGuard>>> guards;
  {
    std::lock_guard lock(guards_mutex_);
    guards.assign(guards_.begin(), guards_.end());
  }
  for (auto& [db, guarded] : guards) {
    if (!guarded->lost && !guarded->identity.still_there()) {
      mark_lost(db, *guarded);
    } else {
      std::lock_guard anchor(guarded->anchor_mutex);
      guarded->anchor.reset();
    }
  }
}

std::shared_ptr<ConnectionPool> Bridge::pool(const std::string& db) {
  std::shared_lock lock(registry_mutex_);
  auto found = registry_.find(db);
  return found == registry_.end() ? nullptr : found->second;
}

}  // namespace bridge
