/*
 * Keeps one running instance per directory with an exclusive flock on a lock file and a Unix
 * socket beside it. claim takes the lock or, finding it held, calls ask, which sends the request
 * and waits for the answer against one deadline. serve puts the listener on the default main
 * context. Each accepted connection becomes a Client in clients_, and both its read source and its
 * timeout source end in drop.
 */
#include "shell/single_instance.h"

#include <glib-unix.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>
#include <utility>

namespace shell {

namespace {

// The sizes used below subtract the terminating NUL, so 5 request bytes and 3 answer bytes go on
// the wire.
constexpr const char kRequest[] = "show\n";
constexpr const char kAnswer[] = "ok\n";

// A file descriptor closed on every path out of scope unless released.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

bool socket_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path and its NUL, so a path as long as the field is refused rather than
  // cut.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

using Clock = std::chrono::steady_clock;

// Waits until `deadline` at most for `fd` to be ready for `events`.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Recomputed on each turn so that a poll interrupted by a signal never runs past the deadline;
    // less than one whole millisecond left counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return (p.revents & events) != 0;
    if (n == 0 || errno != EINTR) return false;
  }
}

}  // namespace

// Everything here is non-blocking against the deadline: a hung instance, or one whose backlog is
// full (a blocking connect would then wait for ever), leaves the later start free to say so.
bool SingleInstance::ask(const std::string& path, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  sockaddr_un address;
  if (!socket_address(path, address)) return false;
  for (;;) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.fd < 0) return false;
    bool connected = ::connect(fd.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // A pending non-blocking connect finishes once the socket turns writable, and SO_ERROR then
    // tells whether it succeeded.
    if (!connected && errno == EINPROGRESS) {
      int failure = 0;
      socklen_t size = sizeof failure;
      if (!wait_for(fd.fd, POLLOUT, deadline) || ::getsockopt(fd.fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 ||
          failure != 0)
        return false;
      connected = true;
    }
    if (connected) {
      if (!wait_for(fd.fd, POLLOUT, deadline)) return false;
      if (::send(fd.fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof kRequest - 1) return false;
      // One spare zero byte keeps the reply NUL-terminated for strcmp. Reading stops at a newline,
      // at end of stream or after 7 bytes, and anything but exactly "ok\n", trailing bytes
      // included, counts as no answer.
      char answer[8] = {};
      std::size_t got = 0;
      while (got < sizeof answer - 1 && std::string_view(answer, got).find('\n') == std::string_view::npos) {
        if (!wait_for(fd.fd, POLLIN, deadline)) return false;
        ssize_t n = ::recv(fd.fd, answer + got, sizeof answer - 1 - got, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      return std::strcmp(answer, kAnswer) == 0;
    }
    // Not listening yet (between taking the lock and listening), or its backlog is full: try again.
    if (Clock::now() + kConnectPause >= deadline) return false;
    std::this_thread::sleep_for(kConnectPause);
  }
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::string& dir, std::chrono::milliseconds wait) {
  std::error_code failed;
  std::filesystem::create_directories(dir, failed);
  if (failed) return Error{"cannot create " + dir + ": " + failed.message()};
  const std::string lock_path = dir + "/instance.lock";
  const std::string socket_path = dir + "/instance.sock";

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.fd < 0) return Error{"cannot open " + lock_path + ": " + std::strerror(errno)};
  if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return Error{"cannot lock " + lock_path + ": " + std::strerror(errno)};
    // Only EWOULDBLOCK means another holder. Fd closes this unlocked descriptor on return, and the
    // object keeps no descriptors and no socket path.
    const Role role = ask(socket_path, wait) ? Role::second : Role::unanswered;
    return std::unique_ptr<SingleInstance>(new SingleInstance(role, -1, -1, lock_path, ""));
  }

  // We hold the lock, so a socket file left here belongs to an instance that has ended.
  sockaddr_un address;
  Fd listener(-1);
  if (socket_address(socket_path, address)) {
    ::unlink(socket_path.c_str());
    listener.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener.fd >= 0) {
      // umask covers the bind, which creates the socket file, and is restored whatever bind
      // returns.
      mode_t old = ::umask(0077);  // only this user may ask
      bool bound = ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::umask(old);
      if (!bound || ::listen(listener.fd, kBacklog) != 0) ::close(listener.release());
    }
  }
  bool listening = listener.fd >= 0;
  // The object takes both descriptors. socket_path_ stays empty unless listening, and the
  // destructor unlinks only when listen_fd_ is set.
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(Role::first, lock.release(), listener.release(), lock_path, listening ? socket_path : ""));
}

SingleInstance::~SingleInstance() {
  // The listener source goes first so that nothing is accepted during teardown; each drop erases
  // its client, which ends the loop.
  if (listen_source_) g_source_remove(listen_source_);
  while (!clients_.empty()) drop(clients_.begin()->second.get());
  if (listen_fd_ >= 0) {
    ::unlink(socket_path_.c_str());
    ::close(listen_fd_);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

void SingleInstance::serve(std::function<void()> on_show) {
  if (listen_fd_ < 0 || listen_source_) return;
  on_show_ = std::move(on_show);
  listen_source_ = g_unix_fd_add(listen_fd_, G_IO_IN, &SingleInstance::on_listener, this);
}

gboolean SingleInstance::on_listener(gint fd, GIOCondition, gpointer self) {
  auto* instance = static_cast<SingleInstance*>(self);
  // A few per turn of the loop, so that a flood of connections shares it with everything else.
  for (int taken = 0; taken < 8; ++taken) {
    int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // accept4 fails once no connection is waiting. Any left after 8 keep the descriptor readable,
    // so the source fires again on a later turn.
    if (client < 0) break;
    if (instance->clients_.size() >= kMaxClients) {
      ::close(client);
      continue;
    }
    auto made = std::make_unique<Client>();
    made->owner = instance;
    made->fd = client;
    // Both sources get the raw Client pointer. clients_ owns it, keyed by descriptor, and drop
    // removes both sources before freeing it.
    made->read_source = g_unix_fd_add(client, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &SingleInstance::on_client, made.get());
    made->timeout_source = g_timeout_add(kClientTimeoutMs, &SingleInstance::on_client_timeout, made.get());
    instance->clients_.emplace(client, std::move(made));
  }
  return G_SOURCE_CONTINUE;
}

gboolean SingleInstance::on_client(gint fd, GIOCondition, gpointer data) {
  auto* client = static_cast<Client*>(data);
  SingleInstance* instance = client->owner;
  ssize_t got = ::recv(fd, client->request + client->size, sizeof client->request - client->size, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return G_SOURCE_CONTINUE;
  if (got > 0) client->size += static_cast<std::size_t>(got);
  const std::string_view request(client->request, client->size);
  const bool complete = request.find('\n') != std::string_view::npos;
  // Keep reading while bytes arrive without a newline and the 16-byte buffer has room. End of
  // stream, an error, a newline or a full buffer settle the request, so "sh" followed by "ow\n"
  // matches across two calls.
  if (got > 0 && !complete && client->size < sizeof client->request) return G_SOURCE_CONTINUE;
  // Only the exact request counts: bytes after the newline make it unequal.
  const bool asked = request == std::string_view(kRequest, sizeof kRequest - 1);
  // The socket's buffer is empty, so the short answer goes out without waiting.
  if (asked) ::send(fd, kAnswer, sizeof kAnswer - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  client->read_source = 0;  // ends with this callback
  instance->drop(client);
  // on_show runs after drop, so nothing it does can reach the freed Client, and after the answer,
  // so the asking start is not kept waiting.
  if (asked && instance->on_show_) instance->on_show_();
  return G_SOURCE_REMOVE;
}

gboolean SingleInstance::on_client_timeout(gpointer data) {
  auto* client = static_cast<Client*>(data);
  client->timeout_source = 0;  // ends with this callback
  client->owner->drop(client);
  return G_SOURCE_REMOVE;
}

void SingleInstance::drop(Client* client) {
  if (client->read_source) g_source_remove(client->read_source);
  if (client->timeout_source) g_source_remove(client->timeout_source);
  ::close(client->fd);
  clients_.erase(client->fd);  // frees `client`
}

}  // namespace shell
