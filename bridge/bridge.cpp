#include "bridge/bridge.h"

#include "bridge/changes.h"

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

  // An empty file is a database with nothing in it yet: it is set up like a new one.
  bool exists = false;
  if (auto options = parse_connect_options(resolved)) {
    if (options->in_memory) {
      exists = true;
    } else {
      fs::path file(options->filename);
      exists = fs::exists(file, failed) && !(fs::is_regular_file(file, failed) && fs::file_size(file, failed) == 0);
    }
  }

  if (!exists) {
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
  if (!connection) return Error{connection.error()};
  // Pages learn of committed changes whichever command made them (a select may delete and return).
  CommittedChanges changes;
  auto answer = [&] {
    ChangeTracker tracker((*connection)->handle());
    auto ran = run(**connection, *converted);
    // A transaction the command opened and did not end is rolled back here, so
    // the connection goes back clean and the caller is not told ok for writes
    // that were never kept.
    if ((*connection)->in_transaction()) {
      (*connection)->end_transaction();
      if (ran) ran = errors::text(errors::kTransactionLeftOpen);
    }
    changes = tracker.committed();
    return ran;
  }();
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
}

std::shared_ptr<ConnectionPool> Bridge::pool(const std::string& db) {
  std::shared_lock lock(registry_mutex_);
  auto found = registry_.find(db);
  return found == registry_.end() ? nullptr : found->second;
}

}  // namespace bridge
