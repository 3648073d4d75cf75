#pragma once
// One running instance per configuration directory: the first start holds a lock file there and
// listens on a Unix socket beside it; a later start finds the lock taken, asks the first to bring
// its window forward, and ends. Works without a session bus.
#include <memory>
#include <string>

#include "shell/result.h"

namespace shell {

class SingleInstance {
 public:
  enum class Role { first, second };

  // Creates `dir` when missing. `first`: this process now holds the lock (until destroyed);
  // `second`: another holds it and has been asked to come forward (it answered, or did not within
  // a few seconds). Any thread; blocks at most that long.
  static Result<std::unique_ptr<SingleInstance>> claim(const std::string& dir);
  ~SingleInstance();  // releases the lock and removes the socket (first only)
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }
  // Readable when a later start is asking; -1 when the socket could not be made (the lock still holds).
  int listen_fd() const { return listen_fd_; }
  // First only: takes one waiting request and acknowledges it; whether it asked to come forward.
  // Waits at most a moment for a slow asker, so it may run on the event-loop thread.
  bool accept_request() const;

 private:
  SingleInstance(Role role, int lock_fd, int listen_fd, std::string socket_path)
      : role_(role), lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

  Role role_;
  int lock_fd_;
  int listen_fd_;
  std::string socket_path_;
};

}  // namespace shell
