#include "shell/web_server.h"

#include <libsoup/soup.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <map>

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
}

// A short plain answer; its body says nothing about what exists.
void answer(SoupServerMessage* msg, guint status) {
  secure(msg);
  const char* phrase = status == kHeadersTooLarge ? "Request Header Fields Too Large" : soup_status_get_phrase(status);
  std::string body = std::string(phrase ? phrase : "Error") + "\n";
  soup_server_message_set_status(msg, status, phrase);
  // A client that asked for something refused has no more business on this connection.
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, body.data(), body.size());
}

std::int64_t now_ms() {
  return g_get_real_time() / 1000;
}

}  // namespace

struct WebServer::Impl {
  struct Stream {
    WebViewer viewer;
    SoupServerMessage* msg;  // held by a reference of ours
    std::size_t queued = 0;
    gulong wrote_handler = 0;
    gulong finished_handler = 0;
  };

  const PageTable& pages;
  std::function<WebRoute(std::string_view)> resolve;
  std::function<void(const WebViewer&)> on_open;
  WebServerLimits limits;
  SoupServer* server = nullptr;
  std::uint16_t port = 0;
  std::map<std::uint64_t, Stream> streams;
  std::uint64_t next_id = 1;
  guint keep_alive_timer = 0;
  std::function<void()> viewers_changed;

  Impl(const PageTable& p, std::function<WebRoute(std::string_view)> r, std::function<void(const WebViewer&)> o,
       WebServerLimits l)
      : pages(p), resolve(std::move(r)), on_open(std::move(o)), limits(l) {}

  void changed() {
    if (viewers_changed) viewers_changed();
  }

  // Before the body is read: refuse what no route takes, so a body is never read at all.
  static void on_early(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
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
    // A small kernel buffer per connection: a viewer that stops reading backs up into our own
    // bounded queue soon, where it is noticed.
    if (GSocket* socket = soup_server_message_get_socket(msg))
      g_socket_set_option(socket, SOL_SOCKET, SO_SNDBUF, impl->limits.socket_send_buffer, nullptr);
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
      std::fprintf(stderr, "Board server: refused a viewer from %s, %zu viewers already\n", host ? host : "?",
                   streams.size());
      return answer(msg, SOUP_STATUS_SERVICE_UNAVAILABLE);
    }
    secure(msg);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "Content-Type", "text/event-stream; charset=utf-8");
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    if (strcmp(soup_server_message_get_method(msg), "HEAD") == 0) return;

    const std::uint64_t id = next_id++;
    Stream& stream = streams[id];
    stream.viewer = WebViewer{id, host ? host : "", std::move(source), now_ms()};
    stream.msg = static_cast<SoupServerMessage*>(g_object_ref(msg));
    stream.wrote_handler = g_signal_connect(msg, "wrote-body-data", G_CALLBACK(on_wrote), this);
    stream.finished_handler = g_signal_connect(msg, "finished", G_CALLBACK(on_finished), this);
    g_object_set_data(G_OBJECT(msg), "scorinda-viewer", GUINT_TO_POINTER(static_cast<guint>(id)));
    append(stream, "retry: 3000\n\n");
    if (on_open) on_open(stream.viewer);
    changed();
  }

  static std::uint64_t viewer_of(SoupServerMessage* msg) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(msg), "scorinda-viewer"));
  }

  static void on_wrote(SoupServerMessage* msg, guint size, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (auto it = impl->streams.find(viewer_of(msg)); it != impl->streams.end())
      it->second.queued -= std::min<std::size_t>(it->second.queued, size);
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
    g_signal_handler_disconnect(stream.msg, stream.wrote_handler);
    g_signal_handler_disconnect(stream.msg, stream.finished_handler);
    g_object_unref(stream.msg);
    changed();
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

  // Queues text for one viewer; one that has let too much pile up is dropped.
  void append(Stream& stream, std::string_view text) {
    if (stream.queued + text.size() > limits.max_queued_bytes) {
      std::fprintf(stderr, "Board server: dropped a viewer from %s that does not keep up\n",
                   stream.viewer.address.c_str());
      return drop(stream.viewer.id);
    }
    stream.queued += text.size();
    soup_message_body_append(soup_server_message_get_response_body(stream.msg), SOUP_MEMORY_COPY, text.data(),
                             text.size());
    soup_server_message_unpause(stream.msg);
  }

  static gboolean on_keep_alive(gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::vector<std::uint64_t> ids;
    for (const auto& [id, stream] : impl->streams) ids.push_back(id);
    for (std::uint64_t id : ids)
      if (auto it = impl->streams.find(id); it != impl->streams.end()) impl->append(it->second, ":\n\n");
    return G_SOURCE_CONTINUE;
  }

  void stop() {
    if (keep_alive_timer) g_source_remove(std::exchange(keep_alive_timer, 0));
    const bool had_viewers = !streams.empty();
    for (auto& [id, stream] : streams) {
      g_signal_handler_disconnect(stream.msg, stream.wrote_handler);
      g_signal_handler_disconnect(stream.msg, stream.finished_handler);
      g_object_unref(stream.msg);
    }
    streams.clear();
    if (server) {
      soup_server_disconnect(server);
      g_object_unref(std::exchange(server, nullptr));
    }
    port = 0;
    if (had_viewers) changed();
  }
};

WebServer::WebServer(const PageTable& pages, std::function<WebRoute(std::string_view path)> resolve,
                     std::function<void(const WebViewer&)> on_open, WebServerLimits limits)
    : impl_(std::make_unique<Impl>(pages, std::move(resolve), std::move(on_open), limits)) {}

WebServer::~WebServer() {
  impl_->stop();
}

Status WebServer::start(const std::string& address, std::uint16_t port) {
  impl_->stop();
  // No "Server:" header naming the software.
  SoupServer* server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", nullptr, nullptr));
  soup_server_add_early_handler(server, nullptr, Impl::on_early, impl_.get(), nullptr);
  soup_server_add_handler(server, nullptr, Impl::on_request, impl_.get(), nullptr);
  GError* error = nullptr;
  gboolean ok = FALSE;
  if (address.empty()) {
    ok = soup_server_listen_all(server, port, static_cast<SoupServerListenOptions>(0), &error);
  } else {
    GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
    if (!inet) {
      g_object_unref(server);
      return Error{"`" + address + "` is not an IPv4 or IPv6 address"};
    }
    GSocketAddress* where = g_inet_socket_address_new(inet, port);
    ok = soup_server_listen(server, where, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(where);
    g_object_unref(inet);
  }
  if (!ok) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    soup_server_disconnect(server);
    g_object_unref(server);
    return Error{"cannot listen on " + (address.empty() ? std::string("every address") : address) + " port " +
                 std::to_string(port) + ": " + text};
  }
  impl_->server = server;
  impl_->port = port;
  if (GSList* uris = soup_server_get_uris(server)) {
    impl_->port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  impl_->keep_alive_timer = g_timeout_add_seconds(static_cast<guint>(impl_->limits.keep_alive.count()),
                                                  Impl::on_keep_alive, impl_.get());
  return success();
}

void WebServer::stop() {
  impl_->stop();
}

bool WebServer::running() const {
  return impl_->server != nullptr;
}

std::uint16_t WebServer::port() const {
  return impl_->port;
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
  const std::string text = event_text(event, data);
  std::vector<std::uint64_t> ids;
  for (const auto& [id, stream] : impl_->streams)
    if (stream.viewer.source == source) ids.push_back(id);
  for (std::uint64_t id : ids)
    if (auto it = impl_->streams.find(id); it != impl_->streams.end()) impl_->append(it->second, text);
}

void WebServer::send_to(std::uint64_t viewer, std::string_view event, std::string_view data) {
  if (auto it = impl_->streams.find(viewer); it != impl_->streams.end())
    impl_->append(it->second, event_text(event, data));
}

void WebServer::drop_source(const std::string& source) {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, stream] : impl_->streams)
    if (stream.viewer.source == source) ids.push_back(id);
  for (std::uint64_t id : ids) impl_->drop(id);
}

std::vector<WebViewer> WebServer::viewers() const {
  std::vector<WebViewer> list;
  for (const auto& [id, stream] : impl_->streams) list.push_back(stream.viewer);
  return list;
}

void WebServer::on_viewers_changed(std::function<void()> callback) {
  impl_->viewers_changed = std::move(callback);
}

}  // namespace shell
