// The window shell's view of the bridge: arguments in, JSON text or a
// refusal text out.
#include <gio/gio.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>

#include "bridge/builder.h"

namespace bridge {

namespace {

// What a caller's grant lets it do. Unscoped callers may do everything.
struct Access {
  std::optional<std::vector<std::string>> databases;  // the database texts it may name
  bool read_only = false;                             // select only, and only statements that read

  bool permits(const std::string& db) const {
    return !databases || std::find(databases->begin(), databases->end(), db) != databases->end();
  }
};

// A scope this plugin does not understand refuses the call rather than
// granting more than was meant.
Result<Access> read_access(const nlohmann::json& scope) {
  Access access;
  if (scope.is_null()) return access;
  if (!scope.is_object()) return errors::invalid_scope("expected an object");
  for (const auto& [key, value] : scope.items()) {
    if (key == "databases") {
      bool texts = value.is_array() && std::all_of(value.begin(), value.end(), [](const auto& v) { return v.is_string(); });
      if (!texts) return errors::invalid_scope("`databases` must be a list of texts");
      access.databases = value.get<std::vector<std::string>>();
    } else if (key == "read_only") {
      if (!value.is_boolean()) return errors::invalid_scope("`read_only` must be true or false");
      access.read_only = value.get<bool>();
    } else {
      return errors::invalid_scope("unknown member `" + key + "`");
    }
  }
  return access;
}

class SqlPlugin final : public shell::Plugin {
 public:
  SqlPlugin(MigrationRegistry migrations, PoolSettings settings, std::string program,
            std::function<void(Bridge&)> ready)
      : migrations_(std::move(migrations)), settings_(settings), program_(std::move(program)), ready_(std::move(ready)) {}
  ~SqlPlugin() override { stop_watching(); }

  std::string name() const override { return "sql"; }

  shell::Status setup(const shell::PluginContext& context) override {
    std::vector<std::string> preload;
    if (context.config.is_object() && context.config.contains("preload")) {
      const auto& list = context.config["preload"];
      bool strings = list.is_array() && std::all_of(list.begin(), list.end(), [](const auto& v) { return v.is_string(); });
      if (!strings) return shell::Error{"invalid configuration of plugin sql: `preload` must be a list of texts"};
      for (const auto& text : list) preload.push_back(text.get<std::string>());
    }
    bridge_ = std::make_unique<Bridge>(context.config_dir, std::move(migrations_), settings_);
    if (!program_.empty()) bridge_->name_program(program_);
    config_dir_ = context.config_dir;
    spawn_ = context.spawn;
    // Every page hears which tables a command changed, never the rows.
    bridge_->on_changes([emit = context.emit](const std::string& db, const std::vector<std::string>& tables) {
      emit("sql:changed", nlohmann::json{{"db", db}, {"tables", tables}});
    });
    // ... and that the database file is gone from under the program, once, with what to do.
    bridge_->on_lost([emit = context.emit](const std::string& db, const std::string& message) {
      emit("sql:file_lost", nlohmann::json{{"db", db}, {"message", message}});
    });
    if (ready_) ready_(*bridge_);
    for (const auto& db : preload) {
      if (auto loaded = bridge_->load(db); !loaded) return shell::Error{loaded.error()};
    }
    return shell::success();
  }

  void exit() override {
    stop_watching();
    if (bridge_) bridge_->close_all();
  }

  void handle(const std::string& operation, shell::Invocation invocation) override {
    const shell::Reply& reply = invocation.reply;
    try {
      auto answer = run(operation, invocation);
      if (answer) {
        reply.resolve_json_text(std::move(*answer));
      } else {
        reply.reject(answer.error());
      }
    } catch (const std::exception& e) {
      // Out of memory for a huge text, and the like: refuse, stay up. The
      // reply is still open when building or sending the answer failed.
      try {
        reply.reject(e.what());
      } catch (...) {
      }
    }
  }

 private:
  Result<std::string> run(const std::string& operation, const shell::Invocation& invocation) {
    const shell::Args& args = invocation.args;
    if (!bridge_) return Error{"plugin sql is not set up"};
    auto access = read_access(invocation.scope);
    if (!access) return Error{access.error()};
    if (operation == "load") {
      auto db = args.string("db");
      if (!db) return Error{db.error()};
      if (!access->permits(*db)) return errors::database_not_permitted(*db);
      auto loaded = bridge_->load(*db);
      if (loaded) watch(*db);
      return loaded;
    }
    if (operation == "execute" || operation == "select") {
      auto db = args.string("db");
      if (!db) return Error{db.error()};
      if (!access->permits(*db)) return errors::database_not_permitted(*db);
      if (access->read_only && operation == "execute") return errors::read_only("execute is not allowed");
      auto query = args.string("query");
      if (!query) return Error{query.error()};
      // Copying or writing a value recurses over its nesting: check first.
      if (const auto& json = args.json(); json.is_object()) {
        if (auto it = json.find("values"); it != json.end() && nested_deeper_than(*it, kMaxValueDepth + 1)) {
          return Error{"invalid args `values` for command `" + args.command() + "`: recursion limit exceeded"};
        }
      }
      auto values = args.array("values");
      if (!values) return Error{values.error()};
      return operation == "execute" ? bridge_->execute(*db, *query, *values)
                                    : bridge_->select(*db, *query, *values, access->read_only);
    }
    if (operation == "close") {
      auto db = args.optional_string("db");
      if (!db) return Error{db.error()};
      if (access->read_only) return errors::read_only("close is not allowed");
      if (access->databases && !*db) return errors::text("closing every database is not allowed from this window");
      if (*db && !access->permits(**db)) return errors::database_not_permitted(**db);
      return bridge_->close(*db);
    }
    return Error{shell::command_not_found(invocation.command)};
  }

  // Watches the folder of a loaded database, so that its file deleted, renamed or replaced is
  // noticed (and announced) without waiting for the next command.
  void watch(const std::string& db) {
    auto file = database_file(config_dir_, db);
    if (!file) return;
    const std::string folder = std::filesystem::path(*file).parent_path().string();
    std::lock_guard lock(watch_mutex_);
    if (watches_.count(folder)) return;
    GFile* place = g_file_new_for_path(folder.c_str());
    // Its events arrive on the event loop (the default main context: workers push none of their own).
    GFileMonitor* monitor = g_file_monitor_directory(place, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(place);
    if (!monitor) return;
    g_signal_connect(monitor, "changed", G_CALLBACK(&SqlPlugin::on_folder_changed), this);
    watches_.emplace(folder, monitor);
  }

  static void on_folder_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer self) {
    switch (event) {
      case G_FILE_MONITOR_EVENT_DELETED:
      case G_FILE_MONITOR_EVENT_CREATED:
      case G_FILE_MONITOR_EVENT_MOVED_IN:
      case G_FILE_MONITOR_EVENT_MOVED_OUT:
      case G_FILE_MONITOR_EVENT_RENAMED: {
        // The check may close connections: not on the event loop.
        auto* plugin = static_cast<SqlPlugin*>(self);
        plugin->spawn_([plugin] { plugin->bridge_->check_files(); });
        return;
      }
      default:
        return;  // writes to the files themselves change nothing of who they are
    }
  }

  void stop_watching() {
    std::lock_guard lock(watch_mutex_);
    for (auto& [folder, monitor] : watches_) {
      g_signal_handlers_disconnect_by_data(monitor, this);
      g_file_monitor_cancel(monitor);
      g_object_unref(monitor);
    }
    watches_.clear();
  }

  MigrationRegistry migrations_;
  PoolSettings settings_;
  std::string program_;
  std::function<void(Bridge&)> ready_;
  std::unique_ptr<Bridge> bridge_;
  std::optional<std::string> config_dir_;
  std::function<void(std::function<void()>)> spawn_;
  std::mutex watch_mutex_;
  std::map<std::string, GFileMonitor*> watches_;
};

}  // namespace

Builder& Builder::add_migrations(std::string db, std::vector<MigrationDefinition> migrations) {
  migrations_[std::move(db)] = std::move(migrations);
  return *this;
}

Builder& Builder::program_name(std::string name) {
  program_ = std::move(name);
  return *this;
}

Builder& Builder::pool_settings(PoolSettings settings) {
  settings_ = settings;
  return *this;
}

std::unique_ptr<shell::Plugin> Builder::build() {
  return std::make_unique<SqlPlugin>(std::move(migrations_), settings_, std::move(program_), std::move(ready_));
}

Builder& Builder::on_ready(std::function<void(Bridge&)> ready) {
  ready_ = std::move(ready);
  return *this;
}

}  // namespace bridge
