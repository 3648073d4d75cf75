#include "src/board_server.h"

#include <gio/gio.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#include "shell/main_thread.h"
#include "shell/permissions.h"

namespace scorinda {

namespace {

constexpr const char* kBoardPage = "/board.html";
// Tables whose rows a board shows.
const std::set<std::string> kBoardTables = {"games", "players", "rosters", "scores"};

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

struct BoardServer::Impl {
  const shell::PageTable& pages;
  std::string file;
  std::set<std::string> assets;
  std::unique_ptr<shell::WebServer> server;
  shell::App* app = nullptr;

  // Main thread only.
  // game → token; written on the main thread, read by the web server's thread as requests come.
  std::map<std::string, std::string> tokens;
  mutable std::mutex tokens_mutex;
  // game → the board its viewers have, while it has viewers: a new viewer gets it at once, and an
  // unchanged board is not sent again.
  std::map<std::string, std::string> last_sent;
  std::string address;
  std::uint16_t port = kDefaultBoardPort;
  std::string failure;  // why the server is not listening though it was asked to
  bool resume_checked = false;  // whether the kept switch has been looked at since the start

  // Worker threads, one at a time.
  std::mutex db_mutex;
  std::unique_ptr<board::Db> reader;
  std::unique_ptr<board::Db> writer;

  Impl(const shell::PageTable& p, std::string f) : pages(p), file(std::move(f)) {
    assets = board_assets(pages);
    server = std::make_unique<shell::WebServer>(
        pages, [this](std::string_view path) { return route(path); },
        [this](const shell::WebViewer& viewer) { opened(viewer); });
    server->on_changed([this] {
      forget_unwatched();
      if (app) app->emit("network:viewers", nullptr);
    });
  }

  std::optional<std::string> game_of(std::string_view token) const {
    // Every token is compared, whichever matches.
    std::optional<std::string> found;
    std::lock_guard lock(tokens_mutex);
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
      auto opened = board::open_db(file, false);
      if (!opened) return Error{opened.error()};
      writer = std::move(*opened);
    }
    return work(writer->handle);
  }

  void opened(const shell::WebViewer& viewer) {
    if (auto it = last_sent.find(viewer.source); it != last_sent.end())
      return server->send_to(viewer.id, "board", it->second);
    refresh({viewer.source}, true, viewer.id);
  }

  // A board without viewers is read afresh for the next one.
  void forget_unwatched() {
    std::set<std::string> watched;
    for (const auto& viewer : server->viewers()) watched.insert(viewer.source);
    std::erase_if(last_sent, [&](const auto& entry) { return !watched.count(entry.first); });
  }

  // Reads the games' boards on a worker and sends those that changed (all of them with `always`).
  // A board read for a new viewer goes to that viewer whatever the list of viewers says yet: the
  // server's thread may not have published it when the read is done.
  void refresh(std::set<std::string> games, bool always = false, std::optional<std::uint64_t> for_viewer = {}) {
    if (!app || games.empty()) return;
    app->spawn([this, games = std::move(games), always, for_viewer] {
      std::map<std::string, std::string> read;
      {
        std::lock_guard lock(db_mutex);
        if (!reader) {
          auto opened = board::open_db(file, true);
          if (!opened) {
            std::fprintf(stderr, "Board server: %s\n", opened.error().c_str());
            return;
          }
          reader = std::move(*opened);
        }
        for (const std::string& game : games) {
          auto rows = read_board(reader->handle, game);
          if (rows) {
            read[game] = std::move(*rows);
          } else {
            std::fprintf(stderr, "Board server: reading a board failed: %s\n", rows.error().c_str());
          }
        }
      }
      shell::post_to_main([this, read = std::move(read), always, for_viewer] {
        std::set<std::string> watched;
        for (const auto& viewer : server->viewers()) watched.insert(viewer.source);
        for (const auto& [game, board] : read) {
          if (for_viewer && !watched.count(game)) {
            server->send_to(*for_viewer, "board", board);
            continue;
          }
          if (!watched.count(game)) continue;
          auto [kept, fresh] = last_sent.try_emplace(game, board);
          if (!fresh && kept->second == board && !always) continue;
          kept->second = board;
          server->send(game, "board", board);
        }
      });
    });
  }

  nlohmann::json state() const {
    nlohmann::json viewers = nlohmann::json::array();
    for (const auto& viewer : server->viewers())
      viewers.push_back({{"address", viewer.address}, {"game", viewer.source}, {"since", viewer.since_ms}});
    return {{"enabled", server->running()}, {"address", address},        {"port", port},
            {"failure", failure.empty() ? server->failure() : failure}, {"viewers", viewers},
            {"hosts", lan_addresses()}};
  }

  // Listens as asked, or says why not.
  void switch_to(bool on) {
    failure.clear();
    last_sent.clear();
    server->stop();
    if (on) {
      if (auto started = server->start(address, port); !started) failure = started.error();
    }
    if (app) app->emit("network:viewers", nullptr);
  }

  // Loads the kept address, port and links (worker thread).
  Status load_settings() {
    // Before the controller has made the database there is nothing kept to load.
    if (!file.empty() && !g_file_test(file.c_str(), G_FILE_TEST_EXISTS)) {
      shell::on_main([&] { return resume_checked = true; });
      return success();
    }
    std::optional<BoardSettings> found;
    auto loaded = with_writer([&](sqlite3* db) -> Status {
      auto read = load_board_settings(db);
      if (!read) return Error{read.error()};
      found = std::move(*read);
      return success();
    });
    if (!loaded) return loaded;
    shell::on_main([&] {
      {
        std::lock_guard lock(tokens_mutex);
        tokens = std::move(found->tokens);
      }
      if (found->address) address = *found->address;
      if (found->port) port = *found->port;
      // The switch comes back as the operator left it, once, when the controller first asks.
      if (!std::exchange(resume_checked, true) && found->enabled && !server->running()) {
        switch_to(true);
        std::fprintf(stderr, "Boards on the network: %s\n",
                     server->running() ? ("on again at port " + std::to_string(port)).c_str()
                                       : ("not on again: " + failure).c_str());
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
      auto saved = impl->with_writer([&](sqlite3* db) {
        return save_board_switch(db, *enabled, where, static_cast<std::uint16_t>(*port));
      });
      if (!saved) return invocation.reply.reject(saved.error());
      return invocation.reply.resolve(shell::on_main([impl, where, port = *port, on = *enabled] {
        impl->address = where;
        impl->port = static_cast<std::uint16_t>(port);
        impl->switch_to(on);
        return impl->state();
      }));
    }
    // board_link: the game's link, made on first use; `renew` replaces it and drops its viewers.
    auto game = args.string("game");
    if (!game) return invocation.reply.reject(game.error());
    auto renew = args.boolean("renew");
    if (!renew) return invocation.reply.reject(renew.error());
    std::string token = shell::on_main([impl, &game] {
      std::lock_guard lock(impl->tokens_mutex);
      auto it = impl->tokens.find(*game);
      return it == impl->tokens.end() ? std::string() : it->second;
    });
    if (token.empty() || *renew) {
      auto made = new_board_token();
      if (!made) return invocation.reply.reject(made.error());
      token = *made;
      auto saved = impl->with_writer([&](sqlite3* db) { return save_board_token(db, *game, token); });
      if (!saved) return invocation.reply.reject(saved.error());
      shell::on_main([impl, &game, &token] {
        {
          std::lock_guard lock(impl->tokens_mutex);
          impl->tokens[*game] = token;
        }
        impl->server->drop_source(*game);
        return 0;
      });
    }
    invocation.reply.resolve(nlohmann::json{{"path", "/b/" + token}});
  });
  return true;
}

}  // namespace scorinda
