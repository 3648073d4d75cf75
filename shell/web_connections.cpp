/*
 * Accepts TCP connections on the server's own sockets, refuses those over the caps, and hands the
 * rest to libsoup while keeping per-connection bookkeeping on the server's thread. Listening
 * sockets feed accept_from, which goes through admit; admit records each connection in
 * `connections`, `by_peer` and `per_address`, and a weak reference on the socket calls
 * forget_connection when libsoup lets it go. on_tick closes connections that miss their header
 * deadline or whose stream stalls. Refusals are counted and summed up in one log line per
 * interval. start must run before the watchers and timers exist, and stop undoes all of it.
 */
#include "shell/web_server_impl.h"

namespace shell {

// Accepting connections and holding them to their limits.


void WebServer::Impl::watch_listeners() {
  for (GSocket* listener : listeners) {
    // Each listener gets its own readable-source on the server's context; the callback keeps the
    // source alive until unwatch_listeners destroys it.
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

void WebServer::Impl::unwatch_listeners() {
  for (GSource* source : listen_sources) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  listen_sources.clear();
}

void WebServer::Impl::set_failure(std::string text) {
  // Unchanged text returns early, so repeated successful accepts do not notify the owner each
  // time.
  if (failure == text) return;
  failure = std::move(text);
  changed();
}

void WebServer::Impl::accept_from(GSocket* listener) {
  // At most 64 accepts per wake keeps a flood from holding the loop; the rest wait for the next
  // dispatch.
  for (int i = 0; i < 64; i++) {
    GError* error = nullptr;
    GSocket* socket = g_socket_accept(listener, nullptr, &error);
    if (!socket) {
      // Would-block only means the backlog is empty, so it is not reported; any other error stops
      // accepting.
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
void WebServer::Impl::accept_failed(const std::string& why) {
  unwatch_listeners();
  set_failure("stopped: " + why + "; trying again");
  if (!retry_timer)
    retry_timer = timeout(limits.retry_accept, +[](gpointer self) -> gboolean {
      auto* impl = static_cast<Impl*>(self);
      cancel(impl->retry_timer);
      impl->watch_listeners();
      // Nobody may be waiting to be accepted: a free descriptor is enough to say it works again.
      if (!impl->listeners.empty()) {
        // Duplicating the listener's descriptor shows whether one is free now; if not, the failure
        // text stays and a new accept failure unwatches again.
        int probe = fcntl(g_socket_get_fd(impl->listeners.front()), F_DUPFD_CLOEXEC, 0);
        if (probe >= 0) {
          close(probe);
          impl->set_failure("");
        }
      }
      return G_SOURCE_REMOVE;
    });
}

// The socket is closed and unreferenced here, so libsoup never sees it.
void WebServer::Impl::refuse(GSocket* socket, std::size_t Refusals::*counter) {
  note(counter);
  g_socket_close(socket, nullptr);
  g_object_unref(socket);
}

// Counted now, told in the interval's one line.
void WebServer::Impl::note(std::size_t Refusals::*counter) {
  refused.*counter += 1;
  // The first refusal starts the interval's timer; later ones only add to the counters until it
  // fires.
  if (!log_timer)
    log_timer = timeout(limits.log_interval, +[](gpointer self) -> gboolean {
      auto* impl = static_cast<Impl*>(self);
      cancel(impl->log_timer);
      impl->log_refusals();
      return G_SOURCE_REMOVE;
    });
}

// One line for everything refused in the interval, however much that was.
void WebServer::Impl::log_refusals() {
  if (!refused.any()) return;
  // The interval is logged in whole seconds: the default 10000 ms prints as 10s.
  std::fprintf(stderr,
               "Web server: in the last %llds refused %zu connections over %zu from one address, %zu over %zu in "
               "all, %zu streams over %zu viewers; dropped %zu viewers that stopped reading\n",
               static_cast<long long>(limits.log_interval.count() / 1000), refused.per_address,
               limits.max_per_address, refused.all, cap, refused.viewers, limits.max_viewers, refused.stalled);
  // Counters restart at zero so each line covers only its own interval.
  refused = {};
}

void WebServer::Impl::admit(GSocket* socket) {
  const std::string address = host_of(socket);
  // The total cap is checked before the per-address one, so a full server counts the refusal under
  // `all`.
  if (connections.size() >= cap) return refuse(socket, &Refusals::all);
  if (per_address[address] >= limits.max_per_address) return refuse(socket, &Refusals::per_address);
  // A small kernel buffer per connection: a viewer that stops reading is noticed soon.
  g_socket_set_option(socket, SOL_SOCKET, SO_SNDBUF, limits.socket_send_buffer, nullptr);
  GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
  GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
  // A new entry keyed by the socket; its deadline starts with the header timeout, enforced by
  // on_tick.
  Connection& connection = connections[socket];
  connection.address = address;
  connection.peer = remote ? peer_key(remote) : "";
  connection.deadline = after(limits.header_timeout);
  // Requests find their connection through this "address port" key, since handlers only see the
  // message's remote address.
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
  // Only our reference from g_socket_accept is dropped here; libsoup's stream keeps the socket
  // until the connection ends.
  g_object_unref(socket);
}

void WebServer::Impl::on_socket_gone(gpointer self, GObject* gone) {
  static_cast<Impl*>(self)->forget_connection(reinterpret_cast<GSocket*>(gone));
}

void WebServer::Impl::forget_connection(GSocket* socket) {
  auto it = connections.find(socket);
  if (it == connections.end()) return;
  // Only removed when it still names this socket, since a later connection with the same peer key
  // may have replaced it.
  if (auto peer = by_peer.find(it->second.peer); peer != by_peer.end() && peer->second == socket) by_peer.erase(peer);
  if (auto count = per_address.find(it->second.address); count != per_address.end() && --count->second == 0)
    per_address.erase(count);
  connections.erase(it);
  count_connections();
}

void WebServer::Impl::count_connections() {
  std::lock_guard lock(snapshot_mutex);
  snapshot.connections = connections.size();
}

WebServer::Impl::Connection* WebServer::Impl::connection_of(SoupServerMessage* msg) {
  auto peer = by_peer.find(peer_key(soup_server_message_get_remote_address(msg)));
  if (peer == by_peer.end()) return nullptr;
  auto it = connections.find(peer->second);
  return it == connections.end() ? nullptr : &it->second;
}

GSocket* WebServer::Impl::socket_of(SoupServerMessage* msg) {
  auto peer = by_peer.find(peer_key(soup_server_message_get_remote_address(msg)));
  return peer == by_peer.end() ? nullptr : peer->second;
}

// Ends a connection under libsoup: it sees the end and lets the connection go.
void WebServer::Impl::close_connection(GSocket* socket) {
  // A streaming socket is ended through drop, which handles the stream's own state.
  for (auto& [id, stream] : streams)
    if (stream.socket == socket) return drop(id);
  // A zero deadline keeps on_tick from closing this socket again on every tick while libsoup
  // finishes.
  if (auto it = connections.find(socket); it != connections.end()) it->second.deadline = 0;
  g_socket_shutdown(socket, TRUE, TRUE, nullptr);
}

gboolean WebServer::Impl::on_tick(gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  const gint64 now = g_get_monotonic_time();
  // Sockets are gathered first and closed afterwards, because closing can erase from `connections`
  // and `streams` while they would be iterated.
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



Status WebServer::Impl::listen_on(GInetAddress* inet, std::uint16_t& at, bool v6_only) {
  GError* error = nullptr;
  GSocket* socket = g_socket_new(g_inet_address_get_family(inet), G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                 &error);
  if (!socket) {
    std::string text = error->message;
    g_error_free(error);
    return Error{text};
  }
  // An IPv6-only socket leaves IPv4 to its own listener on the same port instead of colliding with
  // it.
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
  // Non-blocking so that accept_from's loop ends with would-block instead of waiting.
  g_socket_set_blocking(socket, FALSE);
  if (GSocketAddress* bound = g_socket_get_local_address(socket, nullptr)) {
    // With port 0 the kernel chooses; writing it back into `at` makes a second listener use the
    // same port.
    at = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
  }
  listeners.push_back(socket);
  return success();
}

Status WebServer::Impl::listen(const std::string& address, std::uint16_t& at) {
  if (!address.empty()) {
    GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
    // Only literal addresses are accepted; no host name is looked up.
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
  // An IPv6 failure is ignored unless its message says the port is in use, so machines without
  // IPv6 still start on IPv4.
  if (!six && six.error().find("in use") != std::string::npos) return six;
  return success();
}

Status WebServer::Impl::start(const std::string& address, std::uint16_t wanted) {
  // Any earlier run is torn down first, so start can be called again on a running server.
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
  // With no fixed cap, e.g. a descriptor limit of 1024 and 256 reserved gives 768.
  cap = limits.max_connections ? limits.max_connections : descriptor_cap(limits.reserved_descriptors);
  watch_listeners();
  const auto quarter = std::min(limits.header_timeout, limits.send_timeout) / 4;
  // The tick is a quarter of the shorter timeout, kept between 10 and 500 ms: defaults give 2500,
  // clamped to 500.
  tick_timer = timeout(std::chrono::milliseconds(std::clamp<std::int64_t>(quarter.count(), 10, 500)), on_tick);
  keep_alive_timer = timeout(limits.keep_alive, on_keep_alive);
  publish();
  return success();
}

void WebServer::Impl::close_listeners() {
  unwatch_listeners();
  for (GSocket* listener : listeners) {
    g_socket_close(listener, nullptr);
    g_object_unref(listener);
  }
  listeners.clear();
}

void WebServer::Impl::stop() {
  // Every timer is cancelled first so none fires into the state cleared below.
  for (GSource** timer : {&tick_timer, &keep_alive_timer, &retry_timer, &log_timer}) cancel(*timer);
  // Refusals counted so far are logged now rather than lost with the cancelled log timer.
  log_refusals();
  close_listeners();
  // Taken before the clearing below, so the owner is told only when there was something to see
  // change.
  const bool had_viewers = !streams.empty() || !failure.empty();
  for (auto& [id, stream] : streams) release(stream);
  streams.clear();
  // Weak references are removed first, so sockets finalized later do not call forget_connection on
  // this object.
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
}  // namespace shell
