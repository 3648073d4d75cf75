/*
 * Public face of the web server, forwarding every action to Impl on the server's thread. call
 * waits for the result, so arguments may be captured by reference; post does not wait, so its
 * lambdas own copies of what they use. Status getters read Impl's snapshot under its mutex and
 * never wait on the server's thread.
 */
#include "shell/web_server.h"

#include "shell/web_server_impl.h"

namespace shell {

WebServer::WebServer(const PageTable& pages, std::function<WebRoute(std::string_view path)> resolve,
                     std::function<void(const WebViewer&)> on_open, WebServerLimits limits)
    : impl_(std::make_unique<Impl>(pages, std::move(resolve), std::move(on_open), limits)) {}

WebServer::~WebServer() = default;

Status WebServer::start(const std::string& address, std::uint16_t port) {
  // Captures by reference, which holds because call waits until start returns on the server's
  // thread.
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
  // One "data:" line per line of `data`: "a\nb" gives "data: a\ndata: b\n", and empty data still
  // gives one empty "data:" line.
  while (true) {
    std::size_t end = data.find('\n', start);
    text += "data: ";
    text += data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    text += "\n";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The blank line ends the event.
  return text + "\n";
}

void WebServer::send(const std::string& source, std::string_view event, std::string_view data) {
  // The text is built on the caller's thread and the source copied, since the posted work runs
  // later on the server's thread.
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
    // Ids are collected first because drop changes `streams` while it would be iterated.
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
  // Stored in the shared Owner, which changed() reaches from the owner's thread through a weak
  // pointer.
  impl_->owner->changed = std::move(callback);
}

}  // namespace shell
