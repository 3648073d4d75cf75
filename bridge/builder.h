#pragma once
// Registration of the SQL bridge with the window shell: the plugin "sql".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/migration.h"
#include "bridge/pool.h"
#include "shell/plugin.h"

namespace bridge {

class Builder {
 public:
  // Records `migrations` under the exact database text; adding again under
  // the same text replaces the earlier list.
  Builder& add_migrations(std::string db, std::vector<MigrationDefinition> migrations);
  // Names the program in the texts that tell the operator what to do.
  Builder& program_name(std::string name);
  // The program keeps the defaults; tests shorten the waits.
  Builder& pool_settings(PoolSettings settings);
  // Told the bridge once the plugin is set up, so that the host's own commands (copies and
  // restores) work on the same pools. The bridge lives as long as the plugin.
  Builder& on_ready(std::function<void(Bridge&)> ready);
  // The plugin named "sql" with the operations load, execute, select, close.
  std::unique_ptr<shell::Plugin> build();

 private:
  MigrationRegistry migrations_;
  PoolSettings settings_;
  std::string program_;
  std::function<void(Bridge&)> ready_;
};

}  // namespace bridge
