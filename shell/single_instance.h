#pragma once
// One running instance per configuration directory: the first start holds a lock file there and
// listens on a Unix socket beside it; a later start finds the lock taken, asks the first to bring
// its window forward, and ends. Works without a session bus.
#include <glib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/result.h"

namespace shell {

class SingleInstance {
 public:
  // `second`: the running instance answered; `unanswered`: the lock is held, but whoever holds
  // it did not answer within the wait (a hung instance, or another process holding the file).
  enum class Role { first, second, unanswered };

  // How long a later start waits for the running instance in all, from its first attempt to
  // connect to its answer, whatever the socket's backlog: the operator hears within 5 s.
  static constexpr std::chrono::milliseconds kAnswerWait{4000};
  // Between attempts to connect while the first instance is not listening yet, or its backlog is full.
  static constexpr std::chrono::milliseconds kConnectPause{50};
  // Connections the running instance's socket holds before it accepts them.
  static constexpr int kBacklog = 64;
  // What the running instance gives one connection: the request is a few bytes, sent at once.
  static constexpr std::size_t kRequestLimit = 16;
  static constexpr unsigned kClientTimeoutMs = 1000;
  static constexpr std::size_t kMaxClients = 32;

  // Creates `dir` when missing. Any thread; a later start blocks for at most `wait`.
  static Result<std::unique_ptr<SingleInstance>> claim(const std::string& dir,
                                                       std::chrono::milliseconds wait = kAnswerWait);
  // Asks whoever listens on `socket_path` to come forward; false unless it answered within `wait`
  // (nobody there, a full backlog, silence). Never blocks longer than `wait`.
  static bool ask(const std::string& socket_path, std::chrono::milliseconds wait);
  ~SingleInstance();  // stops serving, releases the lock and removes the socket (first only)
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }
  const std::string& lock_path() const { return lock_path_; }
  // -1 when the socket could not be made (the lock still holds) and for a later start.
  int listen_fd() const { return listen_fd_; }

  // First only: answers later starts from the default main context without ever waiting on a
  // client. Each connection is read as its bytes arrive, at most kRequestLimit of them, and closed
  // after kClientTimeoutMs or once read; beyond kMaxClients at once, new ones are closed at once.
  // `on_show` runs on the event loop for each well-formed request, after the answer is sent.
  void serve(std::function<void()> on_show);

 private:
  SingleInstance(Role role, int lock_fd, int listen_fd, std::string lock_path, std::string socket_path)
      : role_(role),
        lock_fd_(lock_fd),
        listen_fd_(listen_fd),
        lock_path_(std::move(lock_path)),
        socket_path_(std::move(socket_path)) {}

  struct Client {
    SingleInstance* owner;
    int fd;
    guint read_source = 0;
    guint timeout_source = 0;
    std::size_t size = 0;
    char request[kRequestLimit];
  };
  static gboolean on_listener(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_client(gint fd, GIOCondition condition, gpointer client);
  static gboolean on_client_timeout(gpointer client);
  void drop(Client* client);

  Role role_;
  int lock_fd_;
  int listen_fd_;
  std::string lock_path_;
  std::string socket_path_;
  std::function<void()> on_show_;
  guint listen_source_ = 0;
  std::map<int, std::unique_ptr<Client>> clients_;
};

}  // namespace shell
