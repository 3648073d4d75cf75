#pragma once
// A small HTTP server for browsers on the network, over libsoup's SoupServer on the main loop:
// it answers GET for the routes its owner resolves (files of the page table, or server-sent-event
// streams) and nothing else. It knows nothing of what the streams carry.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_table.h"
#include "shell/result.h"

namespace shell {

// What a request path names. `kind` none answers 404.
struct WebRoute {
  enum class Kind { none, page, stream } kind = Kind::none;
  std::string target;  // page: the page-table path; stream: the source the viewer follows
};

struct WebViewer {
  std::uint64_t id = 0;
  std::string address;  // the viewer's IP address
  std::string source;
  std::int64_t since_ms = 0;  // wall clock, milliseconds since the epoch
};

struct WebServerLimits {
  std::size_t max_viewers = 64;          // open event streams at once
  std::size_t max_header_bytes = 8192;   // request line and headers
  std::size_t max_queued_bytes = 256 * 1024;  // sent to a viewer but not yet taken by its socket
  int socket_send_buffer = 64 * 1024;    // kernel buffer per connection, so a stalled viewer shows soon
  std::chrono::seconds keep_alive{15};   // a comment on every stream, to notice viewers gone away
};

class WebServer {
 public:
  // Main thread only, like every method. `pages` must outlive the server.
  // `resolve` maps a request path to a route; `on_open` is told of each new stream viewer, after it
  // is registered (so it may `send_to` it at once).
  WebServer(const PageTable& pages, std::function<WebRoute(std::string_view path)> resolve,
            std::function<void(const WebViewer&)> on_open, WebServerLimits limits = {});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens on `address` (empty: every local address, IPv4 and IPv6) and `port` (0: any free one).
  // A running server is stopped first.
  Status start(const std::string& address, std::uint16_t port);
  // Closes the listening sockets and every connection at once.
  void stop();
  bool running() const;
  // The port listened on (useful after `start` with 0), or 0 when stopped.
  std::uint16_t port() const;

  // Sends one event (`data` on one or more lines) to every viewer of `source`, or to one viewer.
  void send(const std::string& source, std::string_view event, std::string_view data);
  void send_to(std::uint64_t viewer, std::string_view event, std::string_view data);
  // Drops every viewer of `source`.
  void drop_source(const std::string& source);
  std::vector<WebViewer> viewers() const;
  // Told (main thread) whenever the viewer list changes.
  void on_viewers_changed(std::function<void()> callback);

  // The server-sent-event text of one event.
  static std::string event_text(std::string_view event, std::string_view data);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
