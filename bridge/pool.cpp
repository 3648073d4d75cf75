/*
 * A bounded pool of database connections. open makes the first connection and starts a reaper
 * thread that closes idle connections past their idle or lifetime limit. acquire lends an idle
 * connection that passes its expiry and ping checks, opens a new one while size_ is under
 * max_connections, or else queues a Waiter. The waiter is served when release hands it a
 * connection, a freed slot lets it open its own, the pool closes, or acquire_timeout passes. size_
 * counts connections that are idle, lent or being opened, and each one is given back through
 * slot_freed_locked. Connections are destroyed with the mutex unlocked.
 */
#include "bridge/pool.h"

#include <algorithm>

namespace bridge {

using Clock = std::chrono::steady_clock;

// A moved-from PooledConnection holds null, so only the one that still owns a connection returns
// it.
PooledConnection::~PooledConnection() {
  if (connection_) pool_->release(std::move(connection_));
}

ConnectionPool::ConnectionPool(ConnectOptions options, PoolSettings settings)
    : options_(std::move(options)), settings_(settings) {}

Result<std::shared_ptr<ConnectionPool>> ConnectionPool::open(ConnectOptions options, PoolSettings settings) {
  std::shared_ptr<ConnectionPool> pool(new ConnectionPool(std::move(options), settings));
  auto first = Connection::open(pool->options_, settings.busy_timeout, settings.statement_limit);
  if (!first) return Error{first.error()};
  // The first connection is opened at once, so options that cannot open fail here and no pool is
  // returned.
  pool->size_ = 1;
  pool->opened_total_ = 1;
  pool->idle_.push_back({std::move(*first), Clock::now()});
  // The raw pointer stays valid because the destructor closes the pool, waking the reaper, and
  // joins it before the members are destroyed.
  pool->reaper_ = std::thread([raw = pool.get()] { raw->reap(); });
  return pool;
}

ConnectionPool::~ConnectionPool() {
  close();
  if (reaper_.joinable()) reaper_.join();
}

bool ConnectionPool::expired(const Connection& connection, Clock::time_point idle_since,
                             Clock::time_point now) const {
  // Either limit is enough: with a 30-minute max_lifetime, a connection opened 31 minutes ago is
  // expired even if it was just released.
  return now - connection.opened_at() >= settings_.max_lifetime || now - idle_since >= settings_.idle_timeout;
}

Result<PooledConnection> ConnectionPool::acquire() {
  const auto deadline = Clock::now() + settings_.acquire_timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) return errors::text(errors::kPoolClosed);
    if (!waiters_.empty()) break;  // earlier arrivals go first
    if (!idle_.empty()) {
      Idle idle = std::move(idle_.back());
      idle_.pop_back();
      // Listed as lent while it is checked outside the lock, so close can still find it and
      // interrupt it.
      lent_.push_back(idle.connection.get());
      lock.unlock();
      if (!expired(*idle.connection, idle.since, Clock::now()) && idle.connection->ping()) {
        return PooledConnection(this, std::move(idle.connection));
      }
      lock.lock();
      // A failed check drops it, frees its slot (which may pass to a waiter) and tries again.
      forget_lent_locked(idle.connection.get());
      lock.unlock();
      idle.connection.reset();
      lock.lock();
      slot_freed_locked();
      continue;
    }
    if (size_ < settings_.max_connections) {
      // The slot is reserved under the lock; the slow open happens in open_reserved without it.
      ++size_;
      lock.unlock();
      return open_reserved();
    }
    break;
  }

  // The waiter lives on this stack. Every path that serves it removes it from waiters_ first, and
  // the timeout path erases it itself.
  Waiter waiter;
  waiters_.push_back(&waiter);
  auto served = [&] { return waiter.connection || waiter.may_open || waiter.closed; };
  while (!served()) {
    // After a timeout `served` is checked again, since the waiter may have been served just at the
    // deadline.
    if (waiter.ready.wait_until(lock, deadline) == std::cv_status::timeout && !served()) {
      waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
      return errors::text(errors::kPoolTimedOut);
    }
  }
  if (waiter.connection) return PooledConnection(this, std::move(waiter.connection));
  if (waiter.may_open) {
    lock.unlock();
    return open_reserved();
  }
  return errors::text(errors::kPoolClosed);
}

// Opens a connection into a slot already counted in size_.
Result<PooledConnection> ConnectionPool::open_reserved() {
  auto opened = Connection::open(options_, settings_.busy_timeout, settings_.statement_limit);
  std::unique_lock lock(mutex_);
  if (!opened) {
    slot_freed_locked();
    return Error{opened.error()};
  }
  ++opened_total_;
  // The pool was closed during the open: the new connection is dropped and its slot freed.
  if (closed_) {
    lock.unlock();
    opened->reset();
    lock.lock();
    slot_freed_locked();
    return errors::text(errors::kPoolClosed);
  }
  lent_.push_back(opened->get());
  return PooledConnection(this, std::move(*opened));
}

void ConnectionPool::forget_lent_locked(Connection* connection) {
  if (auto it = std::find(lent_.begin(), lent_.end(), connection); it != lent_.end()) lent_.erase(it);
}

void ConnectionPool::release(std::unique_ptr<Connection> connection) {
  // No connection goes back inside a transaction: the next command would run
  // in it and its writes would vanish with the rollback.
  const bool clean = connection->end_transaction() && !connection->discarded();
  std::unique_lock lock(mutex_);
  const auto now = Clock::now();
  // A connection that is closed, unclean or past its lifetime is destroyed rather than kept.
  if (closed_ || !clean || now - connection->opened_at() >= settings_.max_lifetime) {
    forget_lent_locked(connection.get());
    lock.unlock();
    connection.reset();
    lock.lock();
    slot_freed_locked();
    return;
  }
  if (!waiters_.empty()) {
    Waiter* first = waiters_.front();
    waiters_.pop_front();
    // Handed over directly, it stays in lent_ because it is still lent.
    first->connection = std::move(connection);
    first->ready.notify_one();  // under the lock: the waiter may leave as soon as it sees the connection
    return;
  }
  forget_lent_locked(connection.get());
  auto expiry = std::min(now + settings_.idle_timeout, connection->opened_at() + settings_.max_lifetime);
  idle_.push_back({std::move(connection), now});
  // Example: if the reaper sleeps toward 10:05 and this connection expires at 10:02, it is woken
  // to sleep toward the earlier time.
  if (expiry < reaper_deadline_) reaper_wake_.notify_one();
}

void ConnectionPool::slot_freed_locked() {
  // With a waiter, the slot passes on instead of being freed, so size_ ends unchanged and that
  // waiter opens a connection itself.
  --size_;
  if (!closed_ && !waiters_.empty()) {
    Waiter* first = waiters_.front();
    waiters_.pop_front();
    first->may_open = true;
    ++size_;
    first->ready.notify_one();
  }
  if (size_ == 0) drained_.notify_all();
}

// Waiters are told the pool is closed; idle connections are destroyed unlocked, and then each
// frees its slot.
void ConnectionPool::refuse_new() {
  std::vector<Idle> idle;
  std::unique_lock lock(mutex_);
  if (closed_) return;
  closed_ = true;
  for (Waiter* waiter : waiters_) {
    waiter->closed = true;
    waiter->ready.notify_one();
  }
  waiters_.clear();
  idle.swap(idle_);
  reaper_wake_.notify_all();
  lock.unlock();
  std::size_t count = idle.size();
  idle.clear();
  lock.lock();
  for (std::size_t i = 0; i < count; ++i) slot_freed_locked();
}

void ConnectionPool::close(std::optional<Clock::time_point> interrupt_at) {
  refuse_new();
  std::unique_lock lock(mutex_);
  // With a deadline, lent connections still running when it passes are interrupted; either way
  // close returns only when size_ is zero.
  if (interrupt_at && !drained_.wait_until(lock, *interrupt_at, [this] { return size_ == 0; })) {
    for (Connection* connection : lent_) connection->interrupt();
  }
  drained_.wait(lock, [this] { return size_ == 0; });
}

void ConnectionPool::reap() {
  std::unique_lock lock(mutex_);
  while (!closed_) {
    const auto now = Clock::now();
    std::vector<std::unique_ptr<Connection>> expired_connections;
    auto next = Clock::time_point::max();
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (expired(*it->connection, it->since, now)) {
        expired_connections.push_back(std::move(it->connection));
        it = idle_.erase(it);
      } else {
        next = std::min({next, it->since + settings_.idle_timeout,
                         it->connection->opened_at() + settings_.max_lifetime});
        ++it;
      }
    }
    // The lock was dropped while destroying them, so idle_ is scanned again before sleeping.
    if (!expired_connections.empty()) {
      lock.unlock();
      std::size_t count = expired_connections.size();
      expired_connections.clear();
      lock.lock();
      for (std::size_t i = 0; i < count; ++i) slot_freed_locked();
      continue;
    }
    // release reads this to decide whether a new expiry needs to wake the reaper.
    reaper_deadline_ = next;
    if (next == Clock::time_point::max()) {
      reaper_wake_.wait(lock);
    } else {
      reaper_wake_.wait_until(lock, next);
    }
    reaper_deadline_ = Clock::time_point::max();
  }
}

bool ConnectionPool::is_closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// These counts are read under the lock but may change as soon as they are returned.
std::size_t ConnectionPool::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

std::size_t ConnectionPool::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

std::size_t ConnectionPool::opened_total() const {
  std::lock_guard lock(mutex_);
  return opened_total_;
}

std::size_t ConnectionPool::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace bridge
