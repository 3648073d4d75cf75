// The network server against real sockets on loopback: the main loop turns in the test's thread
// while clients talk to it from other threads.
#include "shell/web_server.h"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "page_fixture.h"

namespace shell {
namespace {

using namespace std::chrono_literals;

// A connection from `from` (any loopback address: each is another client to the server).
int connect_to(std::uint16_t port, int receive_buffer = 0, const char* from = "127.0.0.1") {
  // Any failure to create or connect gives -1 and leaks no descriptor; request turns -1 into an
  // empty answer, and the descriptor test asserts it is not negative.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Zero keeps the kernel's default receive buffer; the backpressure tests pass 4096 so a client
  // that does not read fills up quickly and the server's writes back up.
  if (receive_buffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in here{};
  here.sin_family = AF_INET;
  inet_pton(AF_INET, from, &here.sin_addr);
  // Binding to a 127.0.0.x address before connecting makes the server see that address as the
  // client's, which is what the per-address tests and `viewers()[0].address` rely on.
  bind(fd, reinterpret_cast<sockaddr*>(&here), sizeof here);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void send_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test process;
    // a zero or failed send stops the loop, leaving the rest unsent.
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Reads until `until` appears, the peer closes, or `wait` passes.
std::string read_until(int fd, const std::string& until, bool* closed = nullptr, std::chrono::milliseconds wait = 2s) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    // An empty `until` never matches, so the read runs until the peer closes or the wait ends;
    // request and closes_within depend on this.
    if (!until.empty() && got.find(until) != std::string::npos) break;
    pollfd p{fd, POLLIN, 0};
    // 50 ms slices keep the deadline checked even when nothing arrives.
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative result is counted the same way; either one sets
    // `*closed` when a flag is given.
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// One whole request on a fresh connection; the answer up to the peer's close.
std::string request(std::uint16_t port, const std::string& text) {
  int fd = connect_to(port);
  if (fd < 0) return "";
  send_all(fd, text);
  // With the empty marker this waits for the server to close, or gives what came within the 2 s
  // default if it never does.
  std::string got = read_until(fd, "");
  close(fd);
  return got;
}

// "127.0.0.<n>": the n-th client.
std::string client(int n) {
  return "127.0.0." + std::to_string(n);
}

// Each test gets a fresh server on an ephemeral loopback port, with two pages in its page table
// and a fixed route function.
class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pages_.add("/board.html", "<!doctype html><title>Board</title>").add("/assets/board.js", "console.log(1)");
    // The server is built from `*table_`; table_ is declared before server_, so it is destroyed
    // after the server.
    table_ = std::make_unique<PageTable>(pages_.table());
    WebServerLimits limits;
    // A small 8 KB send buffer and a 1 s send timeout make backpressure show up within a test's
    // few seconds.
    limits.socket_send_buffer = 8 * 1024;
    limits.send_timeout = 1s;
    restart(limits);
  }

  void restart(WebServerLimits limits) {
    // The old server is destroyed before the new one is built, so only one exists at a time.
    server_.reset();
    server_ = std::make_unique<WebServer>(
        *table_,
        [](std::string_view path) -> WebRoute {
          // Only these four paths are routed; anything else gets a default WebRoute, which the
          // refusal test expects to be answered 404, even for "/board.html" that is in the page
          // table.
          if (path == "/b/right") return {WebRoute::Kind::page, "/board.html"};
          if (path == "/b/right/events") return {WebRoute::Kind::stream, "game-1"};
          if (path == "/b/other/events") return {WebRoute::Kind::stream, "game-2"};
          if (path == "/assets/board.js") return {WebRoute::Kind::page, "/assets/board.js"};
          return {};
        },
        [this](const WebViewer& viewer) { server_->send_to(viewer.id, "rows", "[\"hello " + viewer.source + "\"]"); },
        limits);
    // Port 0 lets the OS pick a free port, which port() then reports.
    ASSERT_TRUE(server_->start("127.0.0.1", 0));
    port_ = server_->port();
    ASSERT_NE(port_, 0);
  }

  // Turns the main loop until `done` holds or `wait` has passed; whether it holds.
  bool turn_until(const std::function<bool()>& done, std::chrono::milliseconds wait = 3s) {
    auto end = std::chrono::steady_clock::now() + wait;
    // Non-blocking iterations with a 1 ms sleep, so the loop never blocks and the thread does not
    // spin.
    while (!done() && std::chrono::steady_clock::now() < end) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(1ms);
    }
    // Checked once more so a condition that came true right at the deadline still counts.
    return done();
  }

  // Turns the main loop until `work` (run on another thread) has finished.
  template <class Work>
  auto with_loop(Work work) -> decltype(work()) {
    // std::launch::async forces a new thread, so blocking client code runs while this thread keeps
    // dispatching the main loop; without that, work the server hands to the owner's loop, such as
    // the greeting, would never run and the client would wait out its timeout.
    auto future = std::async(std::launch::async, work);
    while (future.wait_for(0s) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
    return future.get();
  }

  // Pumps for a fixed time whatever happens, to let queued callbacks and timeouts fire.
  void turn_for(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(1ms);
    }
  }

  testing::PageFixture pages_;
  std::unique_ptr<PageTable> table_;
  std::unique_ptr<WebServer> server_;
  std::uint16_t port_ = 0;
};

TEST_F(WebServerTest, ServesTheBoardPageWithStrictHeadersAndNoCorsGrant) {
  std::string got = with_loop([&] {
    // A foreign Origin is sent so the test can check that no Access-Control-Allow header comes
    // back.
    return request(port_, "GET /b/right HTTP/1.1\r\nHost: x\r\nOrigin: http://evil.example\r\nConnection: close\r\n\r\n");
  });
  EXPECT_NE(got.find("HTTP/1.1 200"), std::string::npos) << got;
  EXPECT_NE(got.find("<title>Board</title>"), std::string::npos);
  EXPECT_NE(got.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
  EXPECT_NE(got.find("X-Content-Type-Options: nosniff"), std::string::npos);
  EXPECT_NE(got.find("Referrer-Policy: no-referrer"), std::string::npos);
  EXPECT_NE(got.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("Access-Control-Allow"), std::string::npos);
  EXPECT_EQ(got.find("Server:"), std::string::npos);
}

// The server works on its own thread: a request is answered while the thread that made the
// server (the windows' thread, in the program) does not turn its loop at all.
TEST_F(WebServerTest, AnswersWhileItsOwnersThreadIsBusy) {
  // No loop is turned here: the answer can only come from the server's own thread.
  std::string got = request(port_, "GET /b/right HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200") << got;
  // Streams too; the new viewer is told to the owner once its loop turns.
  int fd = connect_to(port_);
  send_all(fd, "GET /b/right/events HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(read_until(fd, "\r\n\r\n").substr(0, 12), "HTTP/1.1 200");
  // The viewer is listed before the loop turns, while its greeting, sent from the owner's
  // callback, arrives only once with_loop pumps.
  EXPECT_EQ(server_->viewers().size(), 1u);
  EXPECT_NE(with_loop([&] { return read_until(fd, "hello game-1"); }).find("hello game-1"), std::string::npos);
  close(fd);
}

TEST_F(WebServerTest, RefusesEverythingButTheRoutes) {
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  };
  // 9000 bytes puts the headers over 8 KB for the 431 case.
  const std::string big(9000, 'a');
  const std::vector<Case> cases = {
      {"wrong token", "GET /b/wrong HTTP/1.1\r\nHost: x\r\n\r\n", "404"},
      {"wrong token's events", "GET /b/wrong/events HTTP/1.1\r\nHost: x\r\n\r\n", "404"},
      {"other path", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "404"},
      {"a page-table file off the routes", "GET /board.html HTTP/1.1\r\nHost: x\r\n\r\n", "404"},
      {"dot segments", "GET /b/right/../../board.html HTTP/1.1\r\nHost: x\r\n\r\n", "404"},
      {"POST", "POST /b/right HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd", "405"},
      {"PUT", "PUT /b/right HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "405"},
      {"DELETE", "DELETE /b/right HTTP/1.1\r\nHost: x\r\n\r\n", "405"},
      {"OPTIONS", "OPTIONS /b/right HTTP/1.1\r\nHost: x\r\nOrigin: http://evil.example\r\n\r\n", "405"},
      {"GET with a body", "GET /b/right HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd", "413"},
      {"GET with a chunked body", "GET /b/right HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n", "413"},
      {"headers over 8 KB", "GET /b/right HTTP/1.1\r\nHost: x\r\nX-Big: " + big + "\r\n\r\n", "431"},
  };
  // Each case uses a fresh connection; every refusal must still carry nosniff and never contain
  // the page.
  for (const Case& c : cases) {
    std::string got = with_loop([&] { return request(port_, c.request); });
    EXPECT_EQ(got.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.name << ": " << got;
    EXPECT_EQ(got.find("Board"), std::string::npos) << c.name;
    EXPECT_NE(got.find("X-Content-Type-Options: nosniff"), std::string::npos) << c.name;
  }
  // No refused request, including the events path with a bad token, may register a viewer.
  EXPECT_TRUE(server_->viewers().empty());
}

TEST_F(WebServerTest, StreamsCarryOnlyTheirOwnSourcesEvents) {
  // Set by the client thread once its greeting has been read, so the viewer is registered before
  // the test sends anything.
  std::atomic<int> phase{0};
  auto viewer = std::async(std::launch::async, [&] {
    int fd = connect_to(port_);
    send_all(fd, "GET /b/right/events HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string first = read_until(fd, "hello game-1\"]\n\n");
    phase = 1;
    std::string later = read_until(fd, "second");
    close(fd);
    return first + later;
  });
  while (phase == 0) g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
  ASSERT_EQ(server_->viewers().size(), 1u);
  EXPECT_EQ(server_->viewers()[0].source, "game-1");
  EXPECT_EQ(server_->viewers()[0].address, "127.0.0.1");
  // Goes to the other source; its text must never reach this stream.
  server_->send("game-2", "rows", "not for you");
  // A two-line payload, which must come out as one data line per line.
  server_->send("game-1", "rows", "second\nline");
  while (viewer.wait_for(0s) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  std::string got = viewer.get();
  EXPECT_NE(got.find("Content-Type: text/event-stream"), std::string::npos) << got;
  EXPECT_NE(got.find("event: rows\ndata: [\"hello game-1\"]\n\n"), std::string::npos) << got;
  EXPECT_NE(got.find("event: rows\ndata: second\ndata: line\n\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("not for you"), std::string::npos);
  // The viewer has gone: the next writes find out.
  for (int i = 0; i < 50 && !server_->viewers().empty(); i++) {
    server_->send("game-1", "rows", "[]");
    turn_for(10ms);
  }
  EXPECT_TRUE(server_->viewers().empty());
}

TEST_F(WebServerTest, TheSixtyFifthViewerGets503AndAClosedViewerFreesItsSlotAtOnce) {
  // Eight viewers from each of eight addresses.
  std::vector<int> fds = with_loop([&] {
    std::vector<int> made;
    for (int i = 0; i < 64; i++) {
      int fd = connect_to(port_, 0, client(2 + i / 8).c_str());
      send_all(fd, "GET /b/right/events HTTP/1.1\r\nHost: x\r\n\r\n");
      made.push_back(fd);
    }
    return made;
  });
  ASSERT_TRUE(turn_until([&] { return server_->viewers().size() == 64; }));
  std::string got = with_loop([&] { return request(port_, "GET /b/right/events HTTP/1.1\r\nHost: x\r\n\r\n"); });
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 503") << got;
  EXPECT_EQ(server_->viewers().size(), 64u);
  // One leaves: its slot is free with nothing sent to it, and the next one is let in.
  close(fds.back());
  fds.pop_back();
  // Only 500 ms and no writes: the slot must be freed when the peer closes, not when a later write
  // fails.
  EXPECT_TRUE(turn_until([&] { return server_->viewers().size() == 63; }, 500ms));
  int fd = connect_to(port_);
  std::string again = with_loop([&] {
    send_all(fd, "GET /b/right/events HTTP/1.1\r\nHost: x\r\n\r\n");
    return read_until(fd, "hello");
  });
  EXPECT_EQ(again.substr(0, 12), "HTTP/1.1 200") << again;
  close(fd);
  for (int f : fds) close(f);
  // connections() counts every open connection, stream or not, and must fall to zero once all
  // clients have closed.
  EXPECT_TRUE(turn_until([&] { return server_->connections() == 0; }, 1s));
}

TEST_F(WebServerTest, AViewerThatNeverReadsIsDroppedWhileTheOthersKeepUp) {
  // A 4096-byte receive buffer on a client that never reads.
  int stalled = connect_to(port_, 4096);
  send_all(stalled, "GET /b/right/events HTTP/1.1\r\nHost: x\r\n\r\n");
  std::atomic<bool> done{false};
  std::string last;
  // This reader drains all the time so it never falls behind.
  auto reader = std::async(std::launch::async, [&] {
    int fd = connect_to(port_);
    send_all(fd, "GET /b/right/events HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string got;
    while (!done) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[65536];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
      // Keeps only the last 100000 bytes, since up to 2000 rows of 1000 bytes may arrive.
      if (got.size() > 100000) got.erase(0, got.size() - 100000);
    }
    close(fd);
    last = got;
  });
  ASSERT_TRUE(turn_until([&] { return server_->viewers().size() == 2; }));
  const std::string row(1000, 'x');
  // Up to 2000 rows of 1000 bytes, about 2 MB, ending as soon as one viewer is dropped.
  for (int sent = 0; sent < 2000 && server_->viewers().size() == 2; sent++) {
    server_->send("game-1", "rows", row);
    turn_for(1ms);
  }
  // The stalled one is dropped once its socket has taken nothing for the send timeout.
  ASSERT_TRUE(turn_until([&] { return server_->viewers().size() == 1; }));
  // After the drop, the remaining viewer must stay and receive this event.
  server_->send("game-1", "rows", "after");
  turn_for(200ms);
  EXPECT_EQ(server_->viewers().size(), 1u);
  done = true;
  while (reader.wait_for(0s) != std::future_status::ready) turn_for(1ms);
  EXPECT_NE(last.find("data: after\n\n"), std::string::npos);
  bool closed = false;
  char buffer[65536];
  // The stalled one finds its connection closed once it reads what had reached it.
  auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    // MSG_DONTWAIT: EAGAIN means nothing yet; 0 is the close after buffered data is drained; any
    // other error, such as a reset, also counts as closed.
    ssize_t n = recv(stalled, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN)) closed = true;
    turn_for(1ms);
  }
  EXPECT_TRUE(closed);
  close(stalled);
}

TEST_F(WebServerTest, ASlowViewerGetsTheNewestEventNotABacklog) {
  WebServerLimits limits;
  // Only the send buffer is set; the other limits keep their defaults.
  limits.socket_send_buffer = 4096;
  restart(limits);
  int slow = connect_to(port_, 4096);
  send_all(slow, "GET /b/right/events HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(turn_until([&] { return server_->viewers().size() == 1; }));
  // Far more than its buffers hold, while it does not read.
  const std::string pad(1000, 'x');
  // 1000 events of about 1 KB each, roughly 1 MB, far beyond a 4 KB socket buffer on each side;
  // the loop turns every 50 sends.
  for (int i = 0; i < 1000; i++) {
    server_->send("game-1", "rows", "event " + std::to_string(i) + " " + pad);
    if (i % 50 == 0) turn_for(1ms);
  }
  turn_for(50ms);
  std::string got = with_loop([&] { return read_until(slow, "event 999 ", nullptr, 3s); });
  // A second short read picks up the rest of event 999 up to its blank line.
  got += with_loop([&] { return read_until(slow, "\n\n", nullptr, 200ms); });
  close(slow);
  EXPECT_NE(got.find("data: event 999 " + pad + "\n\n"), std::string::npos);
  // What waited for it was the newest event, not the ones between.
  EXPECT_LT(got.size(), 200u * 1000u);
  // The event just before the newest must have been skipped.
  EXPECT_EQ(got.find("event 998 "), std::string::npos);
}

TEST_F(WebServerTest, StoppingClosesEveryStreamAtOnceAndListensNoMore) {
  std::atomic<int> phase{0};
  auto viewer = std::async(std::launch::async, [&] {
    int fd = connect_to(port_);
    send_all(fd, "GET /b/right/events HTTP/1.1\r\nHost: x\r\n\r\n");
    read_until(fd, "hello");
    phase = 1;
    bool closed = false;
    // "never" is never sent, so this returns only when the server closes or after 2 s; `closed`
    // tells which.
    read_until(fd, "never", &closed);
    close(fd);
    return closed;
  });
  while (phase == 0) g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
  auto stopped_at = std::chrono::steady_clock::now();
  server_->stop();
  while (viewer.wait_for(0s) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(viewer.get());
  // All streams must be closed within 1 s of stop, well under the reader's 2 s wait.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 1s);
  EXPECT_FALSE(server_->running());
  EXPECT_TRUE(server_->viewers().empty());
  // Nothing listens after stop, so a new connect fails.
  EXPECT_LT(connect_to(port_), 0);
}

TEST_F(WebServerTest, DropSourceClosesOnlyThatSourcesViewers) {
  std::vector<int> fds;
  for (const char* path : {"/b/right/events", "/b/other/events"}) {
    int fd = connect_to(port_);
    send_all(fd, std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    fds.push_back(fd);
  }
  // Up to 200 × 5 ms = 1 s for both streams to register.
  for (int i = 0; i < 200 && server_->viewers().size() < 2; i++) turn_for(5ms);
  ASSERT_EQ(server_->viewers().size(), 2u);
  server_->drop_source("game-1");
  // drop_source takes effect at once: the list shrinks before any loop turn.
  ASSERT_EQ(server_->viewers().size(), 1u);
  EXPECT_EQ(server_->viewers()[0].source, "game-2");
  bool closed = false;
  // Only the game-1 stream, fds[0], is expected to close; fds[1] stays open until the end.
  with_loop([&] { return read_until(fds[0], "never", &closed); });
  EXPECT_TRUE(closed);
  for (int fd : fds) close(fd);
}

// Whether the peer closes the connection within `wait` (reading whatever comes first).
bool closes_within(int fd, std::chrono::milliseconds wait) {
  bool closed = false;
  read_until(fd, "", &closed, wait);
  return closed;
}

// How many of `fds` the peer closes, waiting up to `wait` for `expected` of them.
int count_closed(const std::vector<int>& fds, int expected, std::chrono::milliseconds wait = 3s) {
  std::vector<bool> closed(fds.size());
  int count = 0;
  auto end = std::chrono::steady_clock::now() + wait;
  while (count < expected && std::chrono::steady_clock::now() < end) {
    for (std::size_t i = 0; i < fds.size(); i++) {
      char byte;
      // MSG_PEEK with MSG_DONTWAIT: 0 means the peer closed; pending data is left unread, and
      // EAGAIN is ignored; each descriptor is counted at most once.
      if (!closed[i] && recv(fds[i], &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0) closed[i] = true, count++;
    }
    std::this_thread::sleep_for(5ms);
  }
  return count;
}

TEST_F(WebServerTest, SilentSlowAndAnsweredConnectionsAreClosed) {
  WebServerLimits limits;
  // 600 ms for the whole request head to arrive.
  limits.header_timeout = 600ms;
  restart(limits);
  struct Case {
    const char* name;
    std::function<void(int fd)> act;  // what the client does before it waits
    std::chrono::milliseconds open_at_least, closed_by;
  };
  const std::vector<Case> cases = {
      {"silent", [](int) {}, 400ms, 1200ms},
      {"headers a byte at a time, never done",
       [](int fd) {
         // 40 bytes at 20 ms each take about 800 ms, past the 600 ms timeout; closing within 300
         // ms after that means trickling bytes does not restart the timeout.
         for (char c : std::string("GET /b/right HTTP/1.1\r\nHost: x\r\nX-Slow: "))
           send_all(fd, std::string(1, c)), std::this_thread::sleep_for(20ms);
       },
       0ms, 300ms},
      {"after an answer",
       [](int fd) {
         send_all(fd, "GET /b/right HTTP/1.1\r\nHost: x\r\n\r\n");
         // An answered request is marked Connection: close and must be closed within 300 ms.
         EXPECT_NE(read_until(fd, "</title>").find("Connection: close"), std::string::npos);
       },
       0ms, 300ms},
  };
  for (const Case& c : cases) {
    auto [open_for, closed] = with_loop([&] {
      int fd = connect_to(port_);
      c.act(fd);
      auto from = std::chrono::steady_clock::now();
      bool early = closes_within(fd, c.open_at_least);
      bool late = early || closes_within(fd, c.closed_by);
      close(fd);
      // Zero stands for closed before open_at_least; a late close gives the time it stayed open.
      return std::pair{early ? 0ms : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from), late};
    });
    EXPECT_TRUE(closed) << c.name;
    // Only cases with a minimum open time check it; zero open_for fails with "closed too soon".
    if (c.open_at_least > 0ms) EXPECT_GT(open_for, 0ms) << c.name << ": closed too soon";
  }
  EXPECT_TRUE(turn_until([&] { return server_->connections() == 0; }, 1s));
}

TEST_F(WebServerTest, RefusedAndMalformedRequestsCloseTheirConnection) {
  // Each kind of bad request must lead to a close within 1.5 s.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not found", "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"HTTP/0.9", "GET /b/right\r\n\r\n"},
      {"garbage", "\x16\x03\x01 hello there\r\n\r\n"},
      {"no Host", "GET /b/right HTTP/1.1\r\n\r\n"},
      {"bad header line", "GET /b/right HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n"},
  };
  for (const auto& [name, text] : cases) {
    bool closed = with_loop([&] {
      int fd = connect_to(port_);
      send_all(fd, text);
      bool gone = closes_within(fd, 1500ms);
      close(fd);
      return gone;
    });
    EXPECT_TRUE(closed) << name;
  }
}

TEST_F(WebServerTest, ConnectionsAreCappedPerAddressAndInAllWithOneLogLinePerInterval) {
  WebServerLimits limits;
  // 12 connections in all; the log line below shows 8 per address.
  limits.max_connections = 12;
  limits.log_interval = 5s;
  restart(limits);
  // The log is written while the loop turns: caught around it.
  ::testing::internal::CaptureStderr();
  auto opened = [&](const char* from, int count) {
    return with_loop([&] {
      std::vector<int> fds;
      for (int i = 0; i < count; i++) fds.push_back(connect_to(port_, 0, from));
      return fds;
    });
  };
  // 20 from one address: 8 are held and 12 closed at once.
  std::vector<int> first = opened("127.0.0.2", 20);
  // The ones over the cap are closed at once.
  EXPECT_EQ(with_loop([&] { return count_closed(first, 12); }), 12);
  EXPECT_EQ(server_->connections(), 8u);
  // 8 from another address, but only 4 slots remain of 12 in all, so 4 are closed.
  std::vector<int> second = opened("127.0.0.3", 8);
  EXPECT_EQ(with_loop([&] { return count_closed(second, 4); }), 4);
  EXPECT_EQ(server_->connections(), 12u);
  // Another address still gets an answer once one slot is free.
  for (int fd : first) close(fd);
  // Only the second address's four remain open.
  ASSERT_TRUE(turn_until([&] { return server_->connections() == 4; }));
  std::string got = with_loop([&] {
    // A third address, under both caps now.
    int fd = connect_to(port_, 0, "127.0.0.4");
    send_all(fd, "GET /b/right HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string answer = read_until(fd, "");
    close(fd);
    return answer;
  });
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200");
  for (int fd : second) close(fd);
  // With a 5 s interval no line is due yet; stop writes the gathered counts, so exactly one line
  // is expected.
  server_->stop();  // says what the interval has gathered so far
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("refused 12 connections over 8 from one address, 4 over 12 in all"), std::string::npos) << log;
}

TEST_F(WebServerTest, OutOfDescriptorsItSaysStoppedAndComesBackByItself) {
  WebServerLimits limits;
  // Set high so only the descriptor limit stops accepting.
  limits.max_connections = 100000;  // the cap is not what stops it here
  limits.retry_accept = 200ms;
  restart(limits);
  bool changed = false;
  server_->on_changed([&] { changed = true; });
  rlimit before{};
  getrlimit(RLIMIT_NOFILE, &before);
  rlimit low = before;
  // 256 descriptors, so filling the table is quick; the server shares this process's limit.
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  // dup(0) until it fails with no descriptors left.
  for (int fd; (fd = dup(0)) >= 0;) fillers.push_back(fd);
  // One descriptor for the client; none left for the server to accept it with.
  close(fillers.back());
  fillers.pop_back();
  int fd = connect_to(port_);
  ASSERT_GE(fd, 0);
  send_all(fd, "GET /b/right HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // The failure must read "stopped: ...", fire on_changed, and leave running() true.
  EXPECT_TRUE(turn_until([&] { return !server_->failure().empty(); }));
  EXPECT_EQ(server_->failure().rfind("stopped: ", 0), 0u) << server_->failure();
  EXPECT_TRUE(turn_until([&] { return changed; }));
  EXPECT_TRUE(server_->running());
  // Half a second still out of descriptors, with retries every 200 ms.
  turn_for(500ms);  // still out of descriptors: no busy loop, no crash
  for (int filler : fillers) close(filler);
  // The old limit is restored before the retry is expected to succeed.
  setrlimit(RLIMIT_NOFILE, &before);
  // The waiting client is answered, and the failure is gone.
  std::string got = with_loop([&] { return read_until(fd, "</title>"); });
  close(fd);
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200") << got;
  EXPECT_TRUE(turn_until([&] { return server_->failure().empty(); }, 1s));
}

TEST(WebServerText, EventsSplitTheirLines) {
  EXPECT_EQ(WebServer::event_text("rows", "a\nb"), "event: rows\ndata: a\ndata: b\n\n");
  // An empty payload still gets one empty data line.
  EXPECT_EQ(WebServer::event_text("rows", ""), "event: rows\ndata: \n\n");
}

}  // namespace
}  // namespace shell
