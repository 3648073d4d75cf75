#include "shell/single_instance.h"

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
#include <thread>
#include <utility>

namespace shell {

namespace {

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
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits up to `ms` for `fd` to be ready for `events`.
bool wait_for(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int n;
  do n = ::poll(&p, 1, ms);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

// Asks the running instance to come forward; false when it could not be reached in time.
bool ask_first(const std::string& path) {
  sockaddr_un address;
  if (!socket_address(path, address)) return false;
  // The first instance may still be between taking the lock and listening.
  for (int attempt = 0; attempt < 50; ++attempt) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.fd < 0) return false;
    if (::connect(fd.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      if (::send(fd.fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != sizeof kRequest - 1) return false;
      char answer[8] = {};
      if (!wait_for(fd.fd, POLLIN, 3000)) return false;
      return ::recv(fd.fd, answer, sizeof answer - 1, 0) > 0 && std::strcmp(answer, kAnswer) == 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::string& dir) {
  std::error_code failed;
  std::filesystem::create_directories(dir, failed);
  if (failed) return Error{"cannot create " + dir + ": " + failed.message()};
  const std::string lock_path = dir + "/instance.lock";
  const std::string socket_path = dir + "/instance.sock";

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.fd < 0) return Error{"cannot open " + lock_path + ": " + std::strerror(errno)};
  if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return Error{"cannot lock " + lock_path + ": " + std::strerror(errno)};
    ask_first(socket_path);
    return std::unique_ptr<SingleInstance>(new SingleInstance(Role::second, -1, -1, ""));
  }

  // We hold the lock, so a socket file left here belongs to an instance that has ended.
  sockaddr_un address;
  Fd listener(-1);
  if (socket_address(socket_path, address)) {
    ::unlink(socket_path.c_str());
    listener.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener.fd >= 0) {
      mode_t old = ::umask(0077);  // only this user may ask
      bool bound = ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::umask(old);
      if (!bound || ::listen(listener.fd, 4) != 0) ::close(listener.release());
    }
  }
  bool listening = listener.fd >= 0;
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(Role::first, lock.release(), listener.release(), listening ? socket_path : ""));
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) {
    ::unlink(socket_path_.c_str());
    ::close(listen_fd_);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

bool SingleInstance::accept_request() const {
  if (listen_fd_ < 0) return false;
  Fd client(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
  if (client.fd < 0) return false;
  char request[8] = {};
  if (!wait_for(client.fd, POLLIN, 200)) return false;
  if (::recv(client.fd, request, sizeof request - 1, 0) <= 0 || std::strcmp(request, kRequest) != 0) return false;
  ::send(client.fd, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
  return true;
}

}  // namespace shell
