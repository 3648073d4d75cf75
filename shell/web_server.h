#pragma once
// A small HTTP server for browsers on the network, over libsoup's SoupServer:
// it answers GET for the routes its owner resolves (files of the page table, or server-sent-event
// streams) and nothing else. It knows nothing of what the streams carry.
//
// It accepts connections itself (so that a failed accept, e.g. out of descriptors, is seen, told,
// and recovered from) and holds every connection to timeouts and caps before libsoup sees it.
// Each connection carries one request: no connection is kept alive idle after its answer.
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
  std::size_t max_per_address = 8;       // open connections from one client address, streams included
  // Open connections in all; 0: as many as the descriptor limit allows once `reserved_descriptors`
  // are kept for the rest of the program (its files, windows and their processes).
  std::size_t max_connections = 0;
  std::size_t reserved_descriptors = 256;
  std::size_t max_header_bytes = 8192;   // request line and headers
  int listen_backlog = 128;
  int socket_send_buffer = 64 * 1024;    // kernel buffer per connection, so a stalled viewer shows soon
  std::chrono::milliseconds header_timeout{10'000};  // the request line and headers, from the connection
  std::chrono::milliseconds send_timeout{30'000};    // a page answer or a stream's event not taken by then
  std::chrono::milliseconds keep_alive{15'000};      // a comment on every idle stream, to notice viewers gone
  std::chrono::milliseconds retry_accept{1'000};     // after a failed accept (out of descriptors)
  std::chrono::milliseconds log_interval{10'000};    // refusals are summed up in one line per interval
};

class WebServer {
 public:
  // The server works on a thread of its own with its own main context, so that nothing it does
  // holds the thread that made it (the owner's). Its methods are called from the owner's thread;
  // `on_open` and `on_changed` are told there, through the owner's main context. `resolve` is
  // called on the server's thread. `pages` must outlive the server.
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
  // Why a running server accepts no connection now ("stopped: …"), empty while it does. It tries
  // again by itself.
  std::string failure() const;
  // Connections open now (streams included).
  std::size_t connections() const;
  // The most connections open at once before new ones are refused.
  std::size_t connection_cap() const;

  // Events are states, not steps: a viewer whose connection has not yet taken the last event gets
  // only the newest one after it (at most one waits per viewer).
  // Sends one event (`data` on one or more lines) to every viewer of `source`, or to one viewer.
  void send(const std::string& source, std::string_view event, std::string_view data);
  void send_to(std::uint64_t viewer, std::string_view event, std::string_view data);
  // Drops every viewer of `source`.
  void drop_source(const std::string& source);
  std::vector<WebViewer> viewers() const;
  // Told (owner's thread) whenever the viewer list or `failure` changes.
  void on_changed(std::function<void()> callback);

  // The server-sent-event text of one event.
  static std::string event_text(std::string_view event, std::string_view data);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
