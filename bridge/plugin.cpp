// The window shell's view of the bridge: arguments in, JSON text or a
// refusal text out.
#include <algorithm>
#include <exception>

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
  SqlPlugin(MigrationRegistry migrations, PoolSettings settings, std::function<void(Bridge&)> ready)
      : migrations_(std::move(migrations)), settings_(settings), ready_(std::move(ready)) {}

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
    // Every page hears which tables a command changed, never the rows.
    bridge_->on_changes([emit = context.emit](const std::string& db, const std::vector<std::string>& tables) {
      emit("sql:changed", nlohmann::json{{"db", db}, {"tables", tables}});
    });
    if (ready_) ready_(*bridge_);
    for (const auto& db : preload) {
      if (auto loaded = bridge_->load(db); !loaded) return shell::Error{loaded.error()};
    }
    return shell::success();
  }

  void exit() override {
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
      return bridge_->load(*db);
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

  MigrationRegistry migrations_;
  PoolSettings settings_;
  std::function<void(Bridge&)> ready_;
  std::unique_ptr<Bridge> bridge_;
};

}  // namespace

Builder& Builder::add_migrations(std::string db, std::vector<MigrationDefinition> migrations) {
  migrations_[std::move(db)] = std::move(migrations);
  return *this;
}

Builder& Builder::pool_settings(PoolSettings settings) {
  settings_ = settings;
  return *this;
}

std::unique_ptr<shell::Plugin> Builder::build() {
  return std::make_unique<SqlPlugin>(std::move(migrations_), settings_, std::move(ready_));
}

Builder& Builder::on_ready(std::function<void(Bridge&)> ready) {
  ready_ = std::move(ready);
  return *this;
}

}  // namespace bridge
