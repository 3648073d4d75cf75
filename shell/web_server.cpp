#include "shell/web_server.h"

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

void secure(SoupServerMessage* msg) {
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
void answer(SoupServerMessage* msg, guint status) {
  secure(msg);
  const char* phrase = status == kHeadersTooLarge ? "Request Header Fields Too Large" : soup_status_get_phrase(status);
  std::string body = std::string(phrase ? phrase : "Error") + "\n";
  soup_server_message_set_status(msg, status, phrase);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, body.data(), body.size());
}

std::int64_t now_ms() {
  return g_get_real_time() / 1000;
}

gint64 after(std::chrono::milliseconds wait) {
  return g_get_monotonic_time() + wait.count() * 1000;
}

// "address port" of a socket address: what tells one connection from another.
std::string peer_key(GSocketAddress* where) {
  if (!G_IS_INET_SOCKET_ADDRESS(where)) return {};
  auto* inet = G_INET_SOCKET_ADDRESS(where);
  gchar* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
  std::string key = std::string(host) + " " + std::to_string(g_inet_socket_address_get_port(inet));
  g_free(host);
  return key;
}

std::string host_of(GSocket* socket) {
  GSocketAddress* where = g_socket_get_remote_address(socket, nullptr);
  if (!where) return "?";
  std::string key = peer_key(where);
  g_object_unref(where);
  return key.substr(0, key.rfind(' '));
}

// The connection cap that keeps `reserved` descriptors of the process's limit for the rest of it.
std::size_t descriptor_cap(std::size_t reserved) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  const auto available = static_cast<std::size_t>(limit.rlim_cur);
  return available > reserved + 16 ? available - reserved : 16;
}

// Runs `task` on `context`'s thread, once.
void invoke_on(GMainContext* context, std::function<void()> task) {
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

  void watch_listeners() {
    for (GSocket* listener : listeners) {
      GSource* source = g_socket_create_source(listener, G_IO_IN, nullptr);
      g_source_set_callback(source, G_SOURCE_FUNC(+[](GSocket* l, GIOCondition, gpointer self) -> gboolean {
                              static_cast<Impl*>(self)->accept_from(l);
                              return G_SOURCE_CONTINUE;
                            }),
                            this, nullptr);
      g_source_attach(source, context);
      listen_sources.push_back(source);
    }
  }

  void unwatch_listeners() {
    for (GSource* source : listen_sources) {
      g_source_destroy(source);
      g_source_unref(source);
    }
    listen_sources.clear();
  }

  void set_failure(std::string text) {
    if (failure == text) return;
    failure = std::move(text);
    changed();
  }

  void accept_from(GSocket* listener) {
    for (int i = 0; i < 64; i++) {
      GError* error = nullptr;
      GSocket* socket = g_socket_accept(listener, nullptr, &error);
      if (!socket) {
        const bool none = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
        if (!none) accept_failed(error->message);
        g_error_free(error);
        return;
      }
      set_failure("");
      admit(socket);
    }
  }

  // Out of descriptors (or any other failure): the waiting connection would wake us again at once,
  // so stop watching, say so, and look again a little later.
  void accept_failed(const std::string& why) {
    unwatch_listeners();
    set_failure("stopped: " + why + "; trying again");
    if (!retry_timer)
      retry_timer = timeout(limits.retry_accept, +[](gpointer self) -> gboolean {
        auto* impl = static_cast<Impl*>(self);
        cancel(impl->retry_timer);
        impl->watch_listeners();
        // Nobody may be waiting to be accepted: a free descriptor is enough to say it works again.
        if (!impl->listeners.empty()) {
          int probe = fcntl(g_socket_get_fd(impl->listeners.front()), F_DUPFD_CLOEXEC, 0);
          if (probe >= 0) {
            close(probe);
            impl->set_failure("");
          }
        }
        return G_SOURCE_REMOVE;
      });
  }

  void refuse(GSocket* socket, std::size_t Refusals::*counter) {
    note(counter);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
  }

  // Counted now, told in the interval's one line.
  void note(std::size_t Refusals::*counter) {
    refused.*counter += 1;
    if (!log_timer)
      log_timer = timeout(limits.log_interval, +[](gpointer self) -> gboolean {
        auto* impl = static_cast<Impl*>(self);
        cancel(impl->log_timer);
        impl->log_refusals();
        return G_SOURCE_REMOVE;
      });
  }

  // One line for everything refused in the interval, however much that was.
  void log_refusals() {
    if (!refused.any()) return;
    std::fprintf(stderr,
                 "Web server: in the last %llds refused %zu connections over %zu from one address, %zu over %zu in "
                 "all, %zu streams over %zu viewers; dropped %zu viewers that stopped reading\n",
                 static_cast<long long>(limits.log_interval.count() / 1000), refused.per_address,
                 limits.max_per_address, refused.all, cap, refused.viewers, limits.max_viewers, refused.stalled);
    refused = {};
  }

  void admit(GSocket* socket) {
    const std::string address = host_of(socket);
    if (connections.size() >= cap) return refuse(socket, &Refusals::all);
    if (per_address[address] >= limits.max_per_address) return refuse(socket, &Refusals::per_address);
    // A small kernel buffer per connection: a viewer that stops reading is noticed soon.
    g_socket_set_option(socket, SOL_SOCKET, SO_SNDBUF, limits.socket_send_buffer, nullptr);
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
    Connection& connection = connections[socket];
    connection.address = address;
    connection.peer = remote ? peer_key(remote) : "";
    connection.deadline = after(limits.header_timeout);
    by_peer[connection.peer] = socket;
    per_address[address]++;
    count_connections();
    // The socket lives as long as libsoup keeps the connection: its end frees the slot.
    g_object_weak_ref(G_OBJECT(socket), on_socket_gone, this);
    GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
    soup_server_accept_iostream(server, G_IO_STREAM(stream), local, remote, nullptr);
    g_object_unref(stream);
    if (local) g_object_unref(local);
    if (remote) g_object_unref(remote);
    g_object_unref(socket);
  }

  static void on_socket_gone(gpointer self, GObject* gone) {
    static_cast<Impl*>(self)->forget_connection(reinterpret_cast<GSocket*>(gone));
  }

  void forget_connection(GSocket* socket) {
    auto it = connections.find(socket);
    if (it == connections.end()) return;
    if (auto peer = by_peer.find(it->second.peer); peer != by_peer.end() && peer->second == socket) by_peer.erase(peer);
    if (auto count = per_address.find(it->second.address); count != per_address.end() && --count->second == 0)
      per_address.erase(count);
    connections.erase(it);
    count_connections();
  }

  void count_connections() {
    std::lock_guard lock(snapshot_mutex);
    snapshot.connections = connections.size();
  }

  Connection* connection_of(SoupServerMessage* msg) {
    auto peer = by_peer.find(peer_key(soup_server_message_get_remote_address(msg)));
    if (peer == by_peer.end()) return nullptr;
    auto it = connections.find(peer->second);
    return it == connections.end() ? nullptr : &it->second;
  }

  GSocket* socket_of(SoupServerMessage* msg) {
    auto peer = by_peer.find(peer_key(soup_server_message_get_remote_address(msg)));
    return peer == by_peer.end() ? nullptr : peer->second;
  }

  // Ends a connection under libsoup: it sees the end and lets the connection go.
  void close_connection(GSocket* socket) {
    for (auto& [id, stream] : streams)
      if (stream.socket == socket) return drop(id);
    if (auto it = connections.find(socket); it != connections.end()) it->second.deadline = 0;
    g_socket_shutdown(socket, TRUE, TRUE, nullptr);
  }

  static gboolean on_tick(gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    const gint64 now = g_get_monotonic_time();
    std::vector<GSocket*> late;
    for (auto& [socket, connection] : impl->connections) {
      if (connection.deadline && now >= connection.deadline) late.push_back(socket);
    }
    for (const auto& [id, stream] : impl->streams)
      if (stream.in_flight && now - stream.in_flight_since >= impl->limits.send_timeout.count() * 1000) {
        impl->note(&Refusals::stalled);
        late.push_back(stream.socket);
      }
    for (GSocket* socket : late)
      if (impl->connections.count(socket)) impl->close_connection(socket);
    return G_SOURCE_CONTINUE;
  }

  // --- Requests ---

  // Before the body is read: refuse what no route takes, so a body is never read at all.
  static void on_early(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (Connection* connection = impl->connection_of(msg)) {
      connection->state = Connection::State::busy;
      connection->deadline = after(impl->limits.send_timeout);
    }
    const char* method = soup_server_message_get_method(msg);
    SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
    std::size_t header_bytes = 0;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, request);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) header_bytes += strlen(name) + strlen(value) + 4;
    if (GUri* uri = soup_server_message_get_uri(msg)) {
      header_bytes += strlen(g_uri_get_path(uri)) + strlen(method) + 12;
      if (const char* query = g_uri_get_query(uri)) header_bytes += strlen(query) + 1;
    }
    if (header_bytes > impl->limits.max_header_bytes) return answer(msg, kHeadersTooLarge);
    const goffset length = soup_message_headers_get_content_length(request);
    const bool has_body = length > 0 || soup_message_headers_get_encoding(request) == SOUP_ENCODING_CHUNKED;
    if (strcmp(method, "GET") != 0 && strcmp(method, "HEAD") != 0) {
      answer(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
      return;
    }
    if (has_body) return answer(msg, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE);
  }

  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    WebRoute route = impl->resolve(path ? path : "");
    switch (route.kind) {
      case WebRoute::Kind::none:
        return answer(msg, SOUP_STATUS_NOT_FOUND);
      case WebRoute::Kind::page:
        return impl->serve_page(msg, route.target);
      case WebRoute::Kind::stream:
        return impl->open_stream(msg, std::move(route.target));
    }
  }

  void serve_page(SoupServerMessage* msg, const std::string& target) {
    auto bytes = pages.shared(target);
    if (!bytes) return answer(msg, SOUP_STATUS_NOT_FOUND);
    secure(msg);
    std::string type(content_type(target, *bytes));
    // The page table holds UTF-8 text: say so, so that no browser guesses another encoding.
    if ((type.rfind("text/", 0) == 0 || type == "image/svg+xml") && type.find("charset") == std::string::npos)
      type += "; charset=utf-8";
    // Shared with the page table: the GBytes keeps the decoded text alive.
    GBytes* body = Body(bytes).to_gbytes();
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Content-Type", type.c_str());
    soup_message_body_append_bytes(soup_server_message_get_response_body(msg), body);
    g_bytes_unref(body);
  }

  void open_stream(SoupServerMessage* msg, std::string source) {
    const char* host = soup_server_message_get_remote_host(msg);
    if (streams.size() >= limits.max_viewers) {
      note(&Refusals::viewers);
      return answer(msg, SOUP_STATUS_SERVICE_UNAVAILABLE);
    }
    secure(msg);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "Content-Type", "text/event-stream; charset=utf-8");
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    if (strcmp(soup_server_message_get_method(msg), "HEAD") == 0) return;
    GSocket* socket = socket_of(msg);
    if (!socket) return answer(msg, SOUP_STATUS_SERVICE_UNAVAILABLE);
    Connection& connection = connections[socket];
    connection.state = Connection::State::stream;
    connection.deadline = 0;
    // What was written is let go: a viewer costs the event in flight and one waiting, no more.
    soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);

    const std::uint64_t id = next_id++;
    Stream& stream = streams[id];
    stream.viewer = WebViewer{id, host ? host : "", std::move(source), now_ms()};
    stream.msg = static_cast<SoupServerMessage*>(g_object_ref(msg));
    stream.socket = socket;
    stream.wrote_handler = g_signal_connect(msg, "wrote-body-data", G_CALLBACK(on_wrote), this);
    stream.finished_handler = g_signal_connect(msg, "finished", G_CALLBACK(on_finished), this);
    g_object_set_data(G_OBJECT(msg), "web-viewer", GUINT_TO_POINTER(static_cast<guint>(id)));
    // A viewer says nothing once it has asked: anything readable is its going away.
    stream.watch = g_socket_create_source(socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(stream.watch, G_SOURCE_FUNC(+[](GSocket* gone, GIOCondition, gpointer self) -> gboolean {
                            static_cast<Impl*>(self)->close_connection(gone);
                            return G_SOURCE_CONTINUE;
                          }),
                          this, nullptr);
    g_source_attach(stream.watch, context);
    deliver(stream, "retry: 3000\n\n");
    opened(stream.viewer);
    changed();
  }

  static std::uint64_t viewer_of(SoupServerMessage* msg) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(msg), "web-viewer"));
  }

  static void on_wrote(SoupServerMessage* msg, guint size, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    auto it = impl->streams.find(viewer_of(msg));
    if (it == impl->streams.end()) return;
    Stream& stream = it->second;
    stream.in_flight -= std::min<std::size_t>(stream.in_flight, size);
    if (stream.in_flight == 0 && !stream.pending.empty()) impl->push(stream, std::exchange(stream.pending, {}));
  }

  static void on_finished(SoupServerMessage* msg, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    impl->forget(viewer_of(msg));
  }

  // Takes the stream out of the list; its message is let go.
  void forget(std::uint64_t id) {
    auto it = streams.find(id);
    if (it == streams.end()) return;
    Stream stream = std::move(it->second);
    streams.erase(it);
    release(stream);
    changed();
  }

  static void release(Stream& stream) {
    g_signal_handler_disconnect(stream.msg, stream.wrote_handler);
    g_signal_handler_disconnect(stream.msg, stream.finished_handler);
    if (stream.watch) {
      g_source_destroy(stream.watch);
      g_source_unref(stream.watch);
    }
    g_object_unref(stream.msg);
  }

  // Closes one viewer's connection at once, whatever is still queued for it.
  void drop(std::uint64_t id) {
    auto it = streams.find(id);
    if (it == streams.end()) return;
    SoupServerMessage* msg = static_cast<SoupServerMessage*>(g_object_ref(it->second.msg));
    forget(id);
    if (GIOStream* connection = soup_server_message_steal_connection(msg)) {
      g_io_stream_close(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_object_unref(msg);
  }

  void push(Stream& stream, std::string text) {
    stream.in_flight = text.size();
    stream.in_flight_since = g_get_monotonic_time();
    soup_message_body_append(soup_server_message_get_response_body(stream.msg), SOUP_MEMORY_COPY, text.data(),
                             text.size());
    soup_server_message_unpause(stream.msg);
  }

  // The event goes out now, or waits in place of any older one until the one in flight is taken.
  void deliver(Stream& stream, std::string text) {
    if (stream.in_flight == 0) return push(stream, std::move(text));
    stream.pending = std::move(text);
  }

  static gboolean on_keep_alive(gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    for (auto& [id, stream] : impl->streams)
      if (stream.in_flight == 0 && stream.pending.empty()) impl->push(stream, ":\n\n");
    return G_SOURCE_CONTINUE;
  }

  // --- Listening ---

  Status listen_on(GInetAddress* inet, std::uint16_t& at, bool v6_only) {
    GError* error = nullptr;
    GSocket* socket = g_socket_new(g_inet_address_get_family(inet), G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                   &error);
    if (!socket) {
      std::string text = error->message;
      g_error_free(error);
      return Error{text};
    }
    if (v6_only) g_socket_set_option(socket, IPPROTO_IPV6, IPV6_V6ONLY, 1, nullptr);
    GSocketAddress* where = g_inet_socket_address_new(inet, at);
    g_socket_set_listen_backlog(socket, limits.listen_backlog);
    const bool ok = g_socket_bind(socket, where, TRUE, &error) && g_socket_listen(socket, &error);
    g_object_unref(where);
    if (!ok) {
      std::string text = error->message;
      g_error_free(error);
      g_object_unref(socket);
      return Error{text};
    }
    g_socket_set_blocking(socket, FALSE);
    if (GSocketAddress* bound = g_socket_get_local_address(socket, nullptr)) {
      at = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
      g_object_unref(bound);
    }
    listeners.push_back(socket);
    return success();
  }

  Status listen(const std::string& address, std::uint16_t& at) {
    if (!address.empty()) {
      GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
      if (!inet) return Error{"`" + address + "` is not an IPv4 or IPv6 address"};
      Status done = listen_on(inet, at, g_inet_address_get_family(inet) == G_SOCKET_FAMILY_IPV6);
      g_object_unref(inet);
      return done;
    }
    // Every address: IPv4, then IPv6 on the same port where the machine has IPv6.
    GInetAddress* any4 = g_inet_address_new_any(G_SOCKET_FAMILY_IPV4);
    Status done = listen_on(any4, at, false);
    g_object_unref(any4);
    if (!done) return done;
    GInetAddress* any6 = g_inet_address_new_any(G_SOCKET_FAMILY_IPV6);
    Status six = listen_on(any6, at, true);
    g_object_unref(any6);
    if (!six && six.error().find("in use") != std::string::npos) return six;
    return success();
  }

  Status start(const std::string& address, std::uint16_t wanted) {
    stop();
    std::uint16_t at = wanted;
    if (Status listening = listen(address, at); !listening) {
      close_listeners();
      return Error{"cannot listen on " + (address.empty() ? std::string("every address") : address) + " port " +
                   std::to_string(wanted) + ": " + listening.error()};
    }
    // No "Server:" header naming the software.
    server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", nullptr, nullptr));
    soup_server_add_early_handler(server, nullptr, on_early, this, nullptr);
    soup_server_add_handler(server, nullptr, on_request, this, nullptr);
    port = at;
    cap = limits.max_connections ? limits.max_connections : descriptor_cap(limits.reserved_descriptors);
    watch_listeners();
    const auto quarter = std::min(limits.header_timeout, limits.send_timeout) / 4;
    tick_timer = timeout(std::chrono::milliseconds(std::clamp<std::int64_t>(quarter.count(), 10, 500)), on_tick);
    keep_alive_timer = timeout(limits.keep_alive, on_keep_alive);
    publish();
    return success();
  }

  void close_listeners() {
    unwatch_listeners();
    for (GSocket* listener : listeners) {
      g_socket_close(listener, nullptr);
      g_object_unref(listener);
    }
    listeners.clear();
  }

  void stop() {
    for (GSource** timer : {&tick_timer, &keep_alive_timer, &retry_timer, &log_timer}) cancel(*timer);
    log_refusals();
    close_listeners();
    const bool had_viewers = !streams.empty() || !failure.empty();
    for (auto& [id, stream] : streams) release(stream);
    streams.clear();
    for (auto& [socket, connection] : connections) g_object_weak_unref(G_OBJECT(socket), on_socket_gone, this);
    connections.clear();
    by_peer.clear();
    per_address.clear();
    failure.clear();
    if (server) {
      soup_server_disconnect(server);
      g_object_unref(std::exchange(server, nullptr));
    }
    port = 0;
    publish();
    if (had_viewers) changed();
  }
};

WebServer::WebServer(const PageTable& pages, std::function<WebRoute(std::string_view path)> resolve,
                     std::function<void(const WebViewer&)> on_open, WebServerLimits limits)
    : impl_(std::make_unique<Impl>(pages, std::move(resolve), std::move(on_open), limits)) {}

WebServer::~WebServer() = default;

Status WebServer::start(const std::string& address, std::uint16_t port) {
  return impl_->call([&] { return impl_->start(address, port); });
}

void WebServer::stop() {
  impl_->call([this] { impl_->stop(); });
}

bool WebServer::running() const {
  std::lock_guard lock(impl_->snapshot_mutex);
  return impl_->snapshot.running;
}

std::uint16_t WebServer::port() const {
  std::lock_guard lock(impl_->snapshot_mutex);
  return impl_->snapshot.port;
}

std::string WebServer::failure() const {
  std::lock_guard lock(impl_->snapshot_mutex);
  return impl_->snapshot.failure;
}

std::size_t WebServer::connections() const {
  std::lock_guard lock(impl_->snapshot_mutex);
  return impl_->snapshot.connections;
}

std::size_t WebServer::connection_cap() const {
  std::lock_guard lock(impl_->snapshot_mutex);
  return impl_->snapshot.cap;
}

std::string WebServer::event_text(std::string_view event, std::string_view data) {
  std::string text = "event: " + std::string(event) + "\n";
  std::size_t start = 0;
  while (true) {
    std::size_t end = data.find('\n', start);
    text += "data: ";
    text += data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    text += "\n";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return text + "\n";
}

void WebServer::send(const std::string& source, std::string_view event, std::string_view data) {
  impl_->post([impl = impl_.get(), source, text = event_text(event, data)] {
    for (auto& [id, stream] : impl->streams)
      if (stream.viewer.source == source) impl->deliver(stream, text);
  });
}

void WebServer::send_to(std::uint64_t viewer, std::string_view event, std::string_view data) {
  impl_->post([impl = impl_.get(), viewer, text = event_text(event, data)] {
    if (auto it = impl->streams.find(viewer); it != impl->streams.end()) impl->deliver(it->second, text);
  });
}

void WebServer::drop_source(const std::string& source) {
  impl_->call([impl = impl_.get(), &source] {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, stream] : impl->streams)
      if (stream.viewer.source == source) ids.push_back(id);
    for (std::uint64_t id : ids) impl->drop(id);
  });
}

std::vector<WebViewer> WebServer::viewers() const {
  std::lock_guard lock(impl_->snapshot_mutex);
  return impl_->snapshot.viewers;
}

void WebServer::on_changed(std::function<void()> callback) {
  impl_->owner->changed = std::move(callback);
}

}  // namespace shell
