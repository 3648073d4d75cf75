#pragma once
// The connections the bridge keeps for one loaded database.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bridge/connect_options.h"
#include "bridge/connection.h"
#include "bridge/errors.h"

namespace bridge {

struct PoolSettings {
  std::size_t max_connections = 10;
  std::chrono::milliseconds acquire_timeout{30'000};
  std::chrono::milliseconds idle_timeout{10 * 60'000};
  std::chrono::milliseconds max_lifetime{30 * 60'000};
  std::chrono::milliseconds busy_timeout{5'000};
  // A statement of one command running longer than this is interrupted.
  std::chrono::milliseconds statement_limit = Connection::kDefaultStatementLimit;
};

class ConnectionPool;

// A connection lent out by the pool; going out of scope gives it back.
class PooledConnection {
 public:
  PooledConnection(ConnectionPool* pool, std::unique_ptr<Connection> connection)
      : pool_(pool), connection_(std::move(connection)) {}
  PooledConnection(PooledConnection&&) noexcept = default;
  PooledConnection& operator=(PooledConnection&&) = delete;
  ~PooledConnection();

  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }

 private:
  ConnectionPool* pool_;
  std::unique_ptr<Connection> connection_;
};

class ConnectionPool {
 public:
  // Opens one connection straight away and keeps it idle.
  static Result<std::shared_ptr<ConnectionPool>> open(ConnectOptions options, PoolSettings settings);
  ~ConnectionPool();  // closes
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // An idle connection (tested first), a new one while fewer than the maximum
  // are open, or the first one given back, in order of arrival.
  Result<PooledConnection> acquire();

  // Refuses further acquires, closes idle connections and waits until every
  // lent connection has come back (and is closed). Repeating it is harmless.
  // Given a time, statements still running then are interrupted.
  void close(std::optional<std::chrono::steady_clock::time_point> interrupt_at = std::nullopt);
  // The first half of close: no more acquires, idle connections closed; does not wait.
  void refuse_new();

  bool is_closed() const;
  std::size_t size() const;        // open connections, lent or idle
  std::size_t idle_count() const;
  std::size_t opened_total() const;  // connections ever opened
  std::size_t waiting() const;       // acquires queued for a connection

 private:
  friend class PooledConnection;
  struct Idle {
    std::unique_ptr<Connection> connection;
    std::chrono::steady_clock::time_point since;
  };
  struct Waiter {
    std::condition_variable ready;
    std::unique_ptr<Connection> connection;  // handed over by a release
    bool may_open = false;                   // a slot was freed for it
    bool closed = false;
  };

  ConnectionPool(ConnectOptions options, PoolSettings settings);
  bool expired(const Connection& connection, std::chrono::steady_clock::time_point idle_since,
               std::chrono::steady_clock::time_point now) const;
  Result<PooledConnection> open_reserved();
  void release(std::unique_ptr<Connection> connection);
  void forget_lent_locked(Connection* connection);
  // A counted connection is gone: give its slot to the first waiter.
  void slot_freed_locked();
  void reap();

  const ConnectOptions options_;
  const PoolSettings settings_;

  mutable std::mutex mutex_;
  std::vector<Idle> idle_;        // most recently used last
  std::vector<Connection*> lent_; // handed out (or being tested before that)
  std::deque<Waiter*> waiters_;   // first come, first served
  std::size_t size_ = 0;          // open or being opened
  std::size_t opened_total_ = 0;
  bool closed_ = false;
  std::condition_variable drained_;
  std::condition_variable reaper_wake_;
  std::chrono::steady_clock::time_point reaper_deadline_ = std::chrono::steady_clock::time_point::max();
  std::thread reaper_;
};

}  // namespace bridge
