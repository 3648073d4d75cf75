#pragma once
// The web server's insides, shared by the files that hold its parts.
#include <fcntl.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "shell/asset_server.h"
#include "shell/web_server.h"

namespace shell {

namespace {

constexpr const char* kSecurityHeaders[][2] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Cross-Origin-Resource-Policy", "same-origin"},
    {"X-Frame-Options", "DENY"},
};

// Not among libsoup's named codes.
constexpr guint kHeadersTooLarge = 431;

inline void secure(SoupServerMessage* msg) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  for (const auto& header : kSecurityHeaders) soup_message_headers_replace(headers, header[0], header[1]);
  // The addresses carry a secret: keep them out of caches.
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  // One answer per connection, so none waits idle for a next request. (libsoup keeps alive only the
  // connections it accepted itself; this tells the client.)
  soup_message_headers_replace(headers, "Connection", "close");
}

// A short plain answer; its body says nothing about what exists.
inline void answer(SoupServerMessage* msg, guint status) {
  secure(msg);
  const char* phrase = status == kHeadersTooLarge ? "Request Header Fields Too Large" : soup_status_get_phrase(status);
  std::string body = std::string(phrase ? phrase : "Error") + "\n";
  soup_server_message_set_status(msg, status, phrase);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, body.data(), body.size());
}

inline std::int64_t now_ms() {
  return g_get_real_time() / 1000;
}

inline gint64 after(std::chrono::milliseconds wait) {
  return g_get_monotonic_time() + wait.count() * 1000;
}

// "address port" of a socket address: what tells one connection from another.
inline std::string peer_key(GSocketAddress* where) {
  if (!G_IS_INET_SOCKET_ADDRESS(where)) return {};
  auto* inet = G_INET_SOCKET_ADDRESS(where);
  gchar* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
  std::string key = std::string(host) + " " + std::to_string(g_inet_socket_address_get_port(inet));
  g_free(host);
  return key;
}

inline std::string host_of(GSocket* socket) {
  GSocketAddress* where = g_socket_get_remote_address(socket, nullptr);
  if (!where) return "?";
  std::string key = peer_key(where);
  g_object_unref(where);
  return key.substr(0, key.rfind(' '));
}

// The connection cap that keeps `reserved` descriptors of the process's limit for the rest of it.
inline std::size_t descriptor_cap(std::size_t reserved) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  const auto available = static_cast<std::size_t>(limit.rlim_cur);
  return available > reserved + 16 ? available - reserved : 16;
}

// Runs `task` on `context`'s thread, once.
inline void invoke_on(GMainContext* context, std::function<void()> task) {
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

struct WebServer::Impl {
  // A connection accepted and handed to libsoup, keyed by its socket (which we do not own).
  struct Connection {
    std::string address;
    std::string peer;  // "address port"
    enum class State { request, busy, stream } state = State::request;
    gint64 deadline = 0;  // monotonic microseconds; 0: none
  };

  struct Stream {
    WebViewer viewer;
    SoupServerMessage* msg;  // held by a reference of ours
    GSocket* socket = nullptr;
    GSource* watch = nullptr;  // the peer closing (or talking) while we stream
    std::size_t in_flight = 0;  // handed to libsoup, not yet taken by the socket
    gint64 in_flight_since = 0;
    std::string pending;  // the newest event waiting for the one in flight
    gulong wrote_handler = 0;
    gulong finished_handler = 0;
  };

  // What was refused since the last summary line.
  struct Refusals {
    std::size_t per_address = 0, all = 0, viewers = 0, stalled = 0;
    bool any() const { return per_address + all + viewers + stalled > 0; }
  };

  // What the owner's thread is told, through its own main context; gone with the server.
  struct Owner {
    std::function<void(const WebViewer&)> on_open;
    std::function<void()> changed;
  };
  // What the owner's thread reads without waiting for the server's thread.
  struct Snapshot {
    bool running = false;
    std::uint16_t port = 0;
    std::string failure;
    std::size_t connections = 0, cap = 0;
    std::vector<WebViewer> viewers;
  };

  const PageTable& pages;
  std::function<WebRoute(std::string_view)> resolve;  // called on the server's thread
  WebServerLimits limits;
  GMainContext* owner_context;
  std::shared_ptr<Owner> owner;
  // The server works on a thread of its own, so that no flood holds the owner's (the windows')
  // thread. Everything below the snapshot is touched on that thread only.
  GMainContext* context;
  GMainLoop* loop;
  std::thread thread;
  mutable std::mutex snapshot_mutex;
  Snapshot snapshot;
  SoupServer* server = nullptr;
  std::uint16_t port = 0;
  std::vector<GSocket*> listeners;
  std::vector<GSource*> listen_sources;
  std::map<GSocket*, Connection> connections;
  std::map<std::string, GSocket*> by_peer;
  std::map<std::string, std::size_t> per_address;
  std::size_t cap = 0;
  std::map<std::uint64_t, Stream> streams;
  std::uint64_t next_id = 1;
  GSource* tick_timer = nullptr;
  GSource* keep_alive_timer = nullptr;
  GSource* retry_timer = nullptr;
  GSource* log_timer = nullptr;
  std::string failure;
  Refusals refused;

  Impl(const PageTable& p, std::function<WebRoute(std::string_view)> r, std::function<void(const WebViewer&)> o,
       WebServerLimits l)
      : pages(p),
        resolve(std::move(r)),
        limits(l),
        owner_context(g_main_context_ref_thread_default()),
        owner(std::make_shared<Owner>(Owner{std::move(o), {}})),
        context(g_main_context_new()),
        loop(g_main_loop_new(context, FALSE)) {
    thread = std::thread([this] {
      // Below the windows' threads: under a flood the machine's time goes to the operator first.
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
      g_main_context_push_thread_default(context);
      g_main_loop_run(loop);
      g_main_context_pop_thread_default(context);
    });
  }

  ~Impl() {
    call([this] { stop(); });
    g_main_loop_quit(loop);
    thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
    g_main_context_unref(owner_context);
  }

  // Runs `work` on the server's thread and waits for it.
  template <class Work>
  auto call(Work work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto done = task.get_future();
    auto shared = std::make_shared<decltype(task)>(std::move(task));
    invoke_on(context, [shared] { (*shared)(); });
    return done.get();
  }

  void post(std::function<void()> work) {
    invoke_on(context, std::move(work));
  }

  // A timer on the server's thread.
  GSource* timeout(std::chrono::milliseconds every, GSourceFunc tick) {
    GSource* source = g_timeout_source_new(static_cast<guint>(every.count()));
    g_source_set_callback(source, tick, this, nullptr);
    g_source_attach(source, context);
    return source;
  }

  static void cancel(GSource*& source) {
    if (!source) return;
    g_source_destroy(source);
    g_source_unref(std::exchange(source, nullptr));
  }

  void publish() {
    std::lock_guard lock(snapshot_mutex);
    snapshot.running = server != nullptr;
    snapshot.port = port;
    snapshot.failure = failure;
    snapshot.connections = connections.size();
    snapshot.cap = cap;
    snapshot.viewers.clear();
    for (const auto& [id, stream] : streams) snapshot.viewers.push_back(stream.viewer);
  }

  // The viewers or the failure changed: the owner is told on its own thread.
  void changed() {
    publish();
    invoke_on(owner_context, [weak = std::weak_ptr<Owner>(owner)] {
      if (auto alive = weak.lock(); alive && alive->changed) alive->changed();
    });
  }

  void opened(const WebViewer& viewer) {
    invoke_on(owner_context, [weak = std::weak_ptr<Owner>(owner), viewer] {
      if (auto alive = weak.lock(); alive && alive->on_open) alive->on_open(viewer);
    });
  }

  // --- Accepting ---
  void watch_listeners();
  void unwatch_listeners();
  void set_failure(std::string text);
  void accept_from(GSocket* listener);
  void accept_failed(const std::string& why);
  void refuse(GSocket* socket, std::size_t Refusals::*counter);
  void note(std::size_t Refusals::*counter);
  void log_refusals();
  void admit(GSocket* socket);
  static void on_socket_gone(gpointer self, GObject* gone);
  void forget_connection(GSocket* socket);
  void count_connections();
  Connection* connection_of(SoupServerMessage* msg);
  GSocket* socket_of(SoupServerMessage* msg);
  void close_connection(GSocket* socket);
  static gboolean on_tick(gpointer self);

  // --- Requests ---
  static void on_early(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self);
  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
  void serve_page(SoupServerMessage* msg, const std::string& target);
  void open_stream(SoupServerMessage* msg, std::string source);
  static std::uint64_t viewer_of(SoupServerMessage* msg);
  static void on_wrote(SoupServerMessage* msg, guint size, gpointer self);
  static void on_finished(SoupServerMessage* msg, gpointer self);
  void forget(std::uint64_t id);
  static void release(Stream& stream);
  void drop(std::uint64_t id);
  void push(Stream& stream, std::string text);
  void deliver(Stream& stream, std::string text);
  static gboolean on_keep_alive(gpointer self);

  // --- Listening ---
  Status listen_on(GInetAddress* inet, std::uint16_t& at, bool v6_only);
  Status listen(const std::string& address, std::uint16_t& at);
  Status start(const std::string& address, std::uint16_t wanted);
  void close_listeners();
  void stop();
};

}  // namespace shell
