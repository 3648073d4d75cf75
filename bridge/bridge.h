#pragma once
// The SQL bridge without any window shell: the registries and the four
// commands, answering with JSON text or a failure text.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/errors.h"
#include "bridge/fair_shared_mutex.h"
#include "bridge/migration.h"
#include "bridge/pool.h"
#include "bridge/values.h"

namespace bridge {

// Database text → migration list still to run; a load takes its entry out.
using MigrationRegistry = std::map<std::string, std::vector<MigrationDefinition>>;

// Told, after a command committed changes, the database text and the tables that changed
// (empty when SQLite could not name them). Runs on the command's thread.
using ChangeListener = std::function<void(const std::string& db, const std::vector<std::string>& tables)>;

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
  // Reply: the rows as an array of objects.
  Result<std::string> select(const std::string& db, const std::string& query, const nlohmann::json& values);
  // Reply: "true". Without `db`, closes every loaded database.
  Result<std::string> close(const std::optional<std::string>& db);
  // The exit hook: closes every pool; returns when all are closed.
  void close_all();

  // Set before the first command; one call per command that committed changes, none for
  // commands that changed nothing or whose changes were rolled back.
  void on_changes(ChangeListener listener) { on_changes_ = std::move(listener); }

  // The pool under `db`, if loaded (tests look inside).
  std::shared_ptr<ConnectionPool> pool(const std::string& db);

 private:
  // Load steps up to and including the migrations: the pool to register.
  Result<std::shared_ptr<ConnectionPool>> open_database(const std::string& db);
  template <class Run>
  Result<std::string> run_command(const std::string& db, const nlohmann::json& values, Run run);

  const std::optional<std::string> config_dir_;
  ChangeListener on_changes_;
  const PoolSettings settings_;

  FairSharedMutex registry_mutex_;
  std::map<std::string, std::shared_ptr<ConnectionPool>> registry_;

  std::mutex migrations_mutex_;
  MigrationRegistry migrations_;
};

}  // namespace bridge
