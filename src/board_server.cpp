#include "src/board_server.h"

#include <gio/gio.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sqlite3.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#include "shell/main_thread.h"
#include "shell/permissions.h"

namespace scorinda {

namespace {

constexpr std::string_view kTokenKey = "board_token:";
constexpr const char* kAddressKey = "network_address";
constexpr const char* kPortKey = "network_port";
constexpr const char* kBoardPage = "/board.html";
// Tables whose rows a board shows.
const std::set<std::string> kBoardTables = {"games", "players", "rosters", "scores"};

bool is_hex_token(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

struct Db {
  sqlite3* handle = nullptr;
  ~Db() { sqlite3_close_v2(handle); }
};

Result<std::unique_ptr<Db>> open_db(const std::string& file, bool query_only) {
  auto db = std::make_unique<Db>();
  int flags = (query_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db->handle, flags, nullptr) != SQLITE_OK)
    return Error{"cannot open the database for the board server: " +
                 std::string(db->handle ? sqlite3_errmsg(db->handle) : "out of memory")};
  sqlite3_busy_timeout(db->handle, 1000);
  if (query_only) sqlite3_exec(db->handle, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  return db;
}

// Runs one statement with text parameters; each row becomes a JSON object of its columns.
Result<nlohmann::json> rows_of(sqlite3* db, const char* sql, std::initializer_list<std::string> params) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return Error{sqlite3_errmsg(db)};
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  int index = 1;
  for (const std::string& param : params)
    sqlite3_bind_text(raw, index++, param.data(), static_cast<int>(param.size()), SQLITE_TRANSIENT);
  nlohmann::json rows = nlohmann::json::array();
  int step;
  while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
    nlohmann::json row = nlohmann::json::object();
    for (int c = 0; c < sqlite3_column_count(raw); c++) {
      const char* name = sqlite3_column_name(raw, c);
      switch (sqlite3_column_type(raw, c)) {
        case SQLITE_INTEGER: row[name] = sqlite3_column_int64(raw, c); break;
        case SQLITE_FLOAT: row[name] = sqlite3_column_double(raw, c); break;
        case SQLITE_NULL: row[name] = nullptr; break;
        default: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
          row[name] = std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, c)));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  if (step != SQLITE_DONE) return Error{sqlite3_errmsg(db)};
  return rows;
}

Status exec(sqlite3* db, const char* sql, std::initializer_list<std::string> params) {
  auto done = rows_of(db, sql, params);
  if (!done) return Error{done.error()};
  return success();
}

// Addresses of the machine's network interfaces a browser elsewhere could reach, IPv4 first.
std::vector<std::string> lan_addresses() {
  std::vector<std::string> v4, v6;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP)) continue;
    const int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    char host[NI_MAXHOST];
    const socklen_t size = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (getnameinfo(a->ifa_addr, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
    std::string text = host;
    if (family == AF_INET6) {
      if (text.rfind("fe80", 0) == 0) continue;  // link-local needs a zone a browser cannot be given
      v6.push_back("[" + text + "]");
    } else {
      v4.push_back(text);
    }
  }
  freeifaddrs(list);
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

// The page-table files the board page loads: those it names, and those they name in turn.
std::set<std::string> board_assets(const shell::PageTable& pages) {
  std::set<std::string> found;
  std::vector<std::string> todo = {kBoardPage};
  static const std::regex name(R"((?:/assets/|\./)([A-Za-z0-9_.-]+\.(?:js|css|svg|png|woff2?)))");
  while (!todo.empty()) {
    std::string path = todo.back();
    todo.pop_back();
    auto bytes = pages.shared(path);
    if (!bytes) continue;
    for (std::sregex_iterator it(bytes->begin(), bytes->end(), name), end; it != end; ++it) {
      std::string asset = "/assets/" + (*it)[1].str();
      if (pages.find(asset) && found.insert(asset).second) todo.push_back(asset);
    }
  }
  for (const char* icon : {"/scorinda.svg"})
    if (pages.find(icon)) found.insert(icon);
  return found;
}

}  // namespace

std::optional<BoardPath> parse_board_path(std::string_view path) {
  constexpr std::string_view prefix = "/b/";
  if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
  path.remove_prefix(prefix.size());
  BoardPath board;
  constexpr std::string_view events = "/events";
  if (path.size() > events.size() && path.substr(path.size() - events.size()) == events) {
    board.events = true;
    path.remove_suffix(events.size());
  }
  if (!is_hex_token(path)) return std::nullopt;
  board.token = std::string(path);
  return board;
}

Result<std::string> new_board_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{"the system gave no random bytes for a board link"};
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* digits = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); i++) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

namespace {

// The board statement of the display windows, for one rule: each player's counting score, players
// who are deleted, banned or off the roster's list left out, highest first, earlier score first on
// a tie. Its only parameter is the game.
std::string board_statement(bool best) {
  const std::string counting =
      best ? "select id, player, amount from (select id, player, amount, row_number() over (partition by player "
             "order by amount desc, id) as n from scores where game = ?1) where n = 1"
           : "select max(id) as id, player, amount from scores where game = ?1 group by player";
  auto list = [](const char* column) {
    return std::string("select value from json_each((select case when json_valid(l) then (case when json_type(l) = "
                       "'array' then l end) end from (select (select ") +
           column +
           " from rosters where snowflake = (select roster from games where snowflake = ?1 order by id limit 1) "
           "order by id limit 1) as l))) where type = 'text'";
  };
  const std::string eligible = "exists (select 1 from players where snowflake = k.player) and k.player not in (" +
                               list("deny") + ") and (not exists (" + list("allow") + ") or k.player in (" +
                               list("allow") + "))";
  return "select s.id, s.snowflake, s.player, s.game, s.unit, s.amount, s.created_at, s.updated_at, p.name, "
         "b.position from scores s join (select k.id as id, row_number() over (order by amount desc, id) as position "
         "from (" +
         counting + ") k where " + eligible +
         ") b on s.id = b.id join players p on p.id = (select min(id) from players where snowflake = s.player) "
         "order by b.position limit 1000";
}

}  // namespace

Result<std::string> read_board_rows(sqlite3* db, const std::string& game) {
  // One read transaction, so the game and its board agree.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  auto finish = [db] { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); };
  auto games = rows_of(db, "SELECT id, snowflake, name, data, roster FROM games WHERE snowflake = ?1 ORDER BY id LIMIT 1", {game});
  if (!games) return finish(), Error{games.error()};
  bool best = false;
  if (!games->empty() && (*games)[0]["data"].is_string()) {
    auto data = nlohmann::json::parse((*games)[0]["data"].get<std::string>(), nullptr, false);
    best = data.is_object() && data.value("rank", nlohmann::json()) == "best";
  }
  static const std::string by_best = board_statement(true), by_latest = board_statement(false);
  auto rows = rows_of(db, (best ? by_best : by_latest).c_str(), {game});
  finish();
  if (!rows) return Error{rows.error()};
  // Positional, in the statement's column order, as the pages read a board.
  nlohmann::json board = nlohmann::json::array();
  for (auto& row : *rows) {
    nlohmann::json values = nlohmann::json::array();
    for (const char* column : {"id", "snowflake", "player", "game", "unit", "amount", "created_at", "updated_at", "name", "position"})
      values.push_back(row[column]);
    board.push_back(std::move(values));
  }
  return nlohmann::json{{"games", *games}, {"rule", best ? "best" : "latest"}, {"board", board}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct BoardServer::Impl {
  const shell::PageTable& pages;
  std::string file;
  std::set<std::string> assets;
  std::unique_ptr<shell::WebServer> server;
  shell::App* app = nullptr;

  // Main thread only.
  std::map<std::string, std::string> tokens;  // game → token
  std::map<std::string, std::string> last_sent;  // game → rows text last sent
  std::string address;
  std::uint16_t port = kDefaultBoardPort;
  std::string failure;  // why the server is not listening though it was asked to

  // Worker threads, one at a time.
  std::mutex db_mutex;
  std::unique_ptr<Db> reader;
  std::unique_ptr<Db> writer;

  Impl(const shell::PageTable& p, std::string f) : pages(p), file(std::move(f)) {
    assets = board_assets(pages);
    server = std::make_unique<shell::WebServer>(
        pages, [this](std::string_view path) { return route(path); },
        [this](const shell::WebViewer& viewer) { refresh({viewer.source}, viewer.id); });
    server->on_viewers_changed([this] {
      if (app) app->emit("network:viewers", nullptr);
    });
  }

  std::optional<std::string> game_of(std::string_view token) const {
    // Every token is compared, whichever matches.
    std::optional<std::string> found;
    for (const auto& [game, stored] : tokens)
      if (same_token(stored, token) && !found) found = game;
    return found;
  }

  shell::WebRoute route(std::string_view path) {
    if (auto board = parse_board_path(path)) {
      auto game = game_of(board->token);
      if (!game) return {};
      if (board->events) return {shell::WebRoute::Kind::stream, *game};
      return {shell::WebRoute::Kind::page, kBoardPage};
    }
    if (assets.count(std::string(path))) return {shell::WebRoute::Kind::page, std::string(path)};
    return {};
  }

  Status with_writer(const std::function<Status(sqlite3*)>& work) {
    std::lock_guard lock(db_mutex);
    if (!writer) {
      auto opened = open_db(file, false);
      if (!opened) return Error{opened.error()};
      writer = std::move(*opened);
    }
    return work(writer->handle);
  }

  // Reads the games' rows on a worker and sends what changed (or everything, to one new viewer).
  void refresh(std::set<std::string> games, std::uint64_t only_viewer = 0) {
    if (!app || games.empty()) return;
    app->spawn([this, games = std::move(games), only_viewer] {
      std::map<std::string, std::string> read;
      {
        std::lock_guard lock(db_mutex);
        if (!reader) {
          auto opened = open_db(file, true);
          if (!opened) {
            std::fprintf(stderr, "Board server: %s\n", opened.error().c_str());
            return;
          }
          reader = std::move(*opened);
        }
        for (const std::string& game : games) {
          auto rows = read_board_rows(reader->handle, game);
          if (rows) {
            read[game] = std::move(*rows);
          } else {
            std::fprintf(stderr, "Board server: reading a board failed: %s\n", rows.error().c_str());
          }
        }
      }
      shell::post_to_main([this, read = std::move(read), only_viewer] {
        for (const auto& [game, rows] : read) {
          if (only_viewer) {
            server->send_to(only_viewer, "rows", rows);
          } else if (last_sent[game] != rows) {
            server->send(game, "rows", rows);
          }
          last_sent[game] = rows;
        }
      });
    });
  }

  nlohmann::json state() const {
    nlohmann::json viewers = nlohmann::json::array();
    for (const auto& viewer : server->viewers())
      viewers.push_back({{"address", viewer.address}, {"game", viewer.source}, {"since", viewer.since_ms}});
    return {{"enabled", server->running()}, {"address", address}, {"port", port},
            {"failure", failure}, {"viewers", viewers}, {"hosts", lan_addresses()}};
  }

  // Loads the kept address, port and links (worker thread).
  Status load_settings() {
    std::map<std::string, std::string> found_tokens;
    std::optional<std::string> found_address, found_port;
    auto loaded = with_writer([&](sqlite3* db) -> Status {
      auto rows = rows_of(db, "SELECT key, value FROM settings WHERE key IN (?1, ?2) OR key LIKE 'board\\_token:%' ESCAPE '\\'",
                          {kAddressKey, kPortKey});
      if (!rows) return Error{rows.error()};
      for (const auto& row : *rows) {
        if (!row["value"].is_string()) continue;
        std::string key = row["key"], value = row["value"];
        if (key == kAddressKey) found_address = value;
        else if (key == kPortKey) found_port = value;
        else if (is_hex_token(value)) found_tokens[key.substr(kTokenKey.size())] = value;
      }
      return success();
    });
    if (!loaded) return loaded;
    shell::on_main([&] {
      tokens = std::move(found_tokens);
      if (found_address) address = *found_address;
      if (found_port) {
        char* end = nullptr;
        long value = std::strtol(found_port->c_str(), &end, 10);
        if (end && *end == '\0' && value > 0 && value < 65536) port = static_cast<std::uint16_t>(value);
      }
      return 0;
    });
    return success();
  }
};

BoardServer::BoardServer(const shell::PageTable& pages, std::string database_file)
    : impl_(std::make_unique<Impl>(pages, std::move(database_file))) {}

BoardServer::~BoardServer() = default;

void BoardServer::on_event(const std::string& event, const nlohmann::json& payload) {
  if (event == "data:restored") {
    // Another file now stands where ours was: read from it from now on, and redraw every board.
    {
      std::lock_guard lock(impl_->db_mutex);
      impl_->reader.reset();
      impl_->writer.reset();
    }
    if (!impl_->server->running()) return;
    std::set<std::string> games;
    for (const auto& viewer : impl_->server->viewers()) games.insert(viewer.source);
    return impl_->refresh(std::move(games));
  }
  if (event != "sql:changed" || !impl_->server->running()) return;
  const auto& tables = payload.value("tables", nlohmann::json::array());
  bool relevant = tables.empty();  // unnamed tables may be any of ours
  for (const auto& table : tables)
    if (table.is_string() && kBoardTables.count(table.get<std::string>())) relevant = true;
  if (!relevant) return;
  std::set<std::string> games;
  for (const auto& viewer : impl_->server->viewers()) games.insert(viewer.source);
  impl_->refresh(std::move(games));
}

bool BoardServer::dispatch(shell::Invocation& invocation, shell::App& app) {
  const std::string& command = invocation.command;
  if (command != "network_state" && command != "network_set" && command != "board_link") return false;
  if (invocation.window_label != "main") {
    invocation.reply.reject(shell::not_allowed(command));
    return true;
  }
  impl_->app = &app;
  Impl* impl = impl_.get();
  app.spawn([impl, invocation = std::move(invocation)]() mutable {
    if (auto loaded = impl->load_settings(); !loaded) return invocation.reply.reject(loaded.error());
    const shell::Args& args = invocation.args;
    if (invocation.command == "network_state") {
      return invocation.reply.resolve(shell::on_main([impl] { return impl->state(); }));
    }
    if (invocation.command == "network_set") {
      auto enabled = args.boolean("enabled");
      if (!enabled) return invocation.reply.reject(enabled.error());
      auto address = args.string("address");
      if (!address) return invocation.reply.reject(address.error());
      auto port = args.u32("port");
      if (!port) return invocation.reply.reject(port.error());
      if (*port == 0 || *port > 65535) return invocation.reply.reject("The port must be between 1 and 65535");
      std::string where = *address;
      if (!where.empty() && where.front() == '[' && where.back() == ']') where = where.substr(1, where.size() - 2);
      if (!where.empty()) {
        GInetAddress* inet = g_inet_address_new_from_string(where.c_str());
        if (!inet) return invocation.reply.reject("`" + *address + "` is not an IPv4 or IPv6 address");
        g_object_unref(inet);
      }
      auto saved = impl->with_writer([&](sqlite3* db) -> Status {
        const char* put = "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                          "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
        if (auto ok = exec(db, put, {kAddressKey, where}); !ok) return ok;
        return exec(db, put, {kPortKey, std::to_string(*port)});
      });
      if (!saved) return invocation.reply.reject(saved.error());
      return invocation.reply.resolve(shell::on_main([impl, where, port = *port, on = *enabled] {
        impl->address = where;
        impl->port = static_cast<std::uint16_t>(port);
        impl->failure.clear();
        impl->last_sent.clear();
        impl->server->stop();
        if (on) {
          if (auto started = impl->server->start(where, impl->port); !started) impl->failure = started.error();
        }
        return impl->state();
      }));
    }
    // board_link: the game's link, made on first use; `renew` replaces it and drops its viewers.
    auto game = args.string("game");
    if (!game) return invocation.reply.reject(game.error());
    auto renew = args.boolean("renew");
    if (!renew) return invocation.reply.reject(renew.error());
    std::string token = shell::on_main([impl, &game] {
      auto it = impl->tokens.find(*game);
      return it == impl->tokens.end() ? std::string() : it->second;
    });
    if (token.empty() || *renew) {
      auto made = new_board_token();
      if (!made) return invocation.reply.reject(made.error());
      token = *made;
      auto saved = impl->with_writer([&](sqlite3* db) {
        return exec(db,
                    "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                    {std::string(kTokenKey) + *game, token});
      });
      if (!saved) return invocation.reply.reject(saved.error());
      shell::on_main([impl, &game, &token] {
        impl->tokens[*game] = token;
        impl->server->drop_source(*game);
        return 0;
      });
    }
    invocation.reply.resolve(nlohmann::json{{"path", "/b/" + token}});
  });
  return true;
}

}  // namespace scorinda
