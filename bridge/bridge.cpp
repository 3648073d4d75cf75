#include "bridge/bridge.h"

#include "bridge/changes.h"

#include <filesystem>
#include <shared_mutex>
#include <system_error>

#include "bridge/connect_options.h"
#include "bridge/json_text.h"
#include "bridge/query.h"

namespace bridge {

Bridge::Bridge(std::optional<std::string> config_dir, MigrationRegistry migrations, PoolSettings settings)
    : config_dir_(std::move(config_dir)), settings_(settings), migrations_(std::move(migrations)) {}

Bridge::~Bridge() { close_all(); }

Result<std::shared_ptr<ConnectionPool>> Bridge::open_database(const std::string& db) {
  namespace fs = std::filesystem;
  auto colon = db.find(':');
  if (colon == std::string::npos || db.compare(0, colon, "sqlite") != 0) return errors::invalid_url(db);

  if (!config_dir_) return errors::text(errors::kNoConfigDir);
  std::error_code failed;
  fs::create_directories(*config_dir_, failed);
  if (failed) return errors::text(errors::kCreateConfigDir);

  // An absolute path after the colon replaces the directory.
  std::string path = (fs::path(*config_dir_) / db.substr(colon + 1)).string();
  if (!is_valid_utf8(path)) return errors::text(errors::kBadDatabasePath);
  const std::string resolved = "sqlite:" + path;

  bool exists = false;
  if (auto options = parse_connect_options(resolved)) {
    exists = options->in_memory || fs::exists(fs::path(options->filename), failed);
  }

  if (!exists) {
    auto options = parse_connect_options(resolved);
    if (!options) return Error{options.error()};
    options->create_if_missing = true;
    options->journal_mode = "WAL";
    auto created = Connection::open(*options, settings_.busy_timeout);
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
  auto pool = open_database(db);
  if (!pool) return Error{pool.error()};
  std::shared_ptr<ConnectionPool> replaced;
  {
    std::unique_lock lock(registry_mutex_);
    auto& slot = registry_[db];
    replaced = std::move(slot);
    slot = std::move(*pool);
  }
  // Nothing uses the replaced pool any more: every command holds the registry
  // while it runs.
  if (replaced) replaced->close();
  std::string reply;
  append_json_string(reply, db);
  return reply;
}

template <class Run>
Result<std::string> Bridge::run_command(const std::string& db, const nlohmann::json& values, Run run) {
  std::shared_lock lock(registry_mutex_);
  auto found = registry_.find(db);
  if (found == registry_.end()) return errors::not_loaded(db);
  auto converted = to_sql_values(values);
  if (!converted) return Error{converted.error()};
  auto connection = found->second->acquire();
  if (!connection) return Error{connection.error()};
  // Pages learn of committed changes whichever command made them (a select may delete and return).
  CommittedChanges changes;
  auto result = [&] {
    ChangeTracker tracker((*connection)->handle());
    auto ran = run(**connection, *converted);
    changes = tracker.committed();
    return ran;
  }();
  if (changes.any && on_changes_) on_changes_(db, changes.tables);
  return result;
}

Result<std::string> Bridge::execute(const std::string& db, const std::string& query, const nlohmann::json& values) {
  return run_command(db, values, [&](Connection& connection, const std::vector<SqlValue>& converted) {
    auto outcome = run_execute(connection, query, converted);
    if (!outcome) return Result<std::string>(Error{outcome.error()});
    return Result<std::string>(execute_reply(*outcome));
  });
}

Result<std::string> Bridge::select(const std::string& db, const std::string& query, const nlohmann::json& values) {
  return run_command(db, values, [&](Connection& connection, const std::vector<SqlValue>& converted) {
    return run_select(connection, query, converted);
  });
}

Result<std::string> Bridge::close(const std::optional<std::string>& db) {
  std::shared_lock lock(registry_mutex_);
  if (db) {
    auto found = registry_.find(*db);
    if (found == registry_.end()) return errors::not_loaded(*db);
    found->second->close();
  } else {
    for (auto& [text, pool] : registry_) pool->close();
  }
  return std::string("true");
}

void Bridge::close_all() {
  std::shared_lock lock(registry_mutex_);
  for (auto& [text, pool] : registry_) pool->close();
}

std::shared_ptr<ConnectionPool> Bridge::pool(const std::string& db) {
  std::shared_lock lock(registry_mutex_);
  auto found = registry_.find(db);
  return found == registry_.end() ? nullptr : found->second;
}

}  // namespace bridge
