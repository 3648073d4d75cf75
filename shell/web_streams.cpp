#include "shell/web_server_impl.h"

namespace shell {

// Event streams: opening one per viewer, delivering the newest event, and letting it go.

void WebServer::Impl::open_stream(SoupServerMessage* msg, std::string source) {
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

std::uint64_t WebServer::Impl::viewer_of(SoupServerMessage* msg) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(msg), "web-viewer"));
}

void WebServer::Impl::on_wrote(SoupServerMessage* msg, guint size, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  auto it = impl->streams.find(viewer_of(msg));
  if (it == impl->streams.end()) return;
  Stream& stream = it->second;
  stream.in_flight -= std::min<std::size_t>(stream.in_flight, size);
  if (stream.in_flight == 0 && !stream.pending.empty()) impl->push(stream, std::exchange(stream.pending, {}));
}

void WebServer::Impl::on_finished(SoupServerMessage* msg, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  impl->forget(viewer_of(msg));
}

// Takes the stream out of the list; its message is let go.
void WebServer::Impl::forget(std::uint64_t id) {
  auto it = streams.find(id);
  if (it == streams.end()) return;
  Stream stream = std::move(it->second);
  streams.erase(it);
  release(stream);
  changed();
}

void WebServer::Impl::release(Stream& stream) {
  g_signal_handler_disconnect(stream.msg, stream.wrote_handler);
  g_signal_handler_disconnect(stream.msg, stream.finished_handler);
  if (stream.watch) {
    g_source_destroy(stream.watch);
    g_source_unref(stream.watch);
  }
  g_object_unref(stream.msg);
}

// Closes one viewer's connection at once, whatever is still queued for it.
void WebServer::Impl::drop(std::uint64_t id) {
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

void WebServer::Impl::push(Stream& stream, std::string text) {
  stream.in_flight = text.size();
  stream.in_flight_since = g_get_monotonic_time();
  soup_message_body_append(soup_server_message_get_response_body(stream.msg), SOUP_MEMORY_COPY, text.data(),
                           text.size());
  soup_server_message_unpause(stream.msg);
}

// The event goes out now, or waits in place of any older one until the one in flight is taken.
void WebServer::Impl::deliver(Stream& stream, std::string text) {
  if (stream.in_flight == 0) return push(stream, std::move(text));
  stream.pending = std::move(text);
}

gboolean WebServer::Impl::on_keep_alive(gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  for (auto& [id, stream] : impl->streams)
    if (stream.in_flight == 0 && stream.pending.empty()) impl->push(stream, ":\n\n");
  return G_SOURCE_CONTINUE;
}

}  // namespace shell
