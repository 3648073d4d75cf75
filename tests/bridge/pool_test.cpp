// The connection pool: limits, first-come-first-served waiting, time-outs,
// idle and lifetime retirement, liveness test and closing.
#include "bridge/pool.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "support.h"

namespace {

using namespace std::chrono_literals;
using bridge::ConnectionPool;
using bridge::PoolSettings;
using bridge::PooledConnection;
using bridge_test::TempDir;

class Pool : public testing::Test {
 protected:
  // Creates p.db through a raw handle whose inner block closes it before the pool opens its own
  // connections, then throws the pool's error text so a failed open stops the test with that
  // message.
  std::shared_ptr<ConnectionPool> open(PoolSettings settings) {
    { bridge_test::RawDb create(dir.path() / "p.db", true); }
    auto options = bridge::parse_connect_options("sqlite:" + (dir.path() / "p.db").string());
    auto pool = ConnectionPool::open(*options, settings);
    if (!pool) throw std::runtime_error(pool.error());
    return *pool;
  }
  // Holds the connection on the heap so a test can give it back at a chosen moment with reset().
  // Destroying a PooledConnection hands it back to the pool, as the later tests rely on.
  static std::unique_ptr<PooledConnection> hold(ConnectionPool& pool) {
    auto acquired = pool.acquire();
    if (!acquired) throw std::runtime_error(acquired.error());
    return std::make_unique<PooledConnection>(std::move(*acquired));
  }
  // Polls every millisecond for up to ten seconds and never fails by itself; the assertion that
  // follows it reports a condition that never came true.
  static void wait_until(const std::function<bool()>& condition) {
    auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
  }
  TempDir dir;
};

// The pool opens one connection when created and, with the default settings these tests use, opens
// no more than ten.
TEST_F(Pool, OpensOneConnectionAndAtMostTheMaximum) {
  PoolSettings settings;
  settings.acquire_timeout = 50ms;
  auto pool = open(settings);
  EXPECT_EQ(pool->size(), 1u);
  EXPECT_EQ(pool->idle_count(), 1u);

  std::vector<PooledConnection> held;
  for (int i = 0; i < 10; ++i) {
    auto connection = pool->acquire();
    ASSERT_TRUE(connection) << connection.error();
    held.push_back(std::move(*connection));
  }
  EXPECT_EQ(pool->size(), 10u);
  // The elapsed time shows that the eleventh acquire waited out the whole 50ms timeout instead of
  // failing at once.
  auto started = std::chrono::steady_clock::now();
  auto eleventh = pool->acquire();
  ASSERT_FALSE(eleventh);
  EXPECT_EQ(eleventh.error(), "pool timed out while waiting for an open connection");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);

  // Destroying the last held connection returns it. The following acquire gets that same one, so
  // opened_total stays at 10 rather than reaching 11.
  held.pop_back();  // given back: the next acquire reuses it
  EXPECT_TRUE(pool->acquire());
  EXPECT_EQ(pool->opened_total(), 10u);
}

TEST_F(Pool, WaitersAreServedFirstComeFirstServed) {
  PoolSettings settings;
  // With one connection in the pool, the held one forces every waiter into the queue.
  settings.max_connections = 1;
  auto pool = open(settings);
  auto held = hold(*pool);

  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 5; ++i) {
    waiters.emplace_back([&, i] {
      auto connection = pool->acquire();
      ASSERT_TRUE(connection);
      std::lock_guard lock(order_mutex);
      order.push_back(i);
    });
    // Before starting the next thread, this waits until this one is counted as waiting. That fixes
    // the arrival order 0..4; without it the threads could queue in any order, and the expected
    // order would test nothing.
    wait_until([&] { return pool->waiting() == static_cast<std::size_t>(i + 1); });
  }
  // The single connection passes down the queue. Each waiter releases it when its lambda ends, and
  // the next waiter in line then receives it.
  held.reset();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(Pool, TimedOutWaiterLeavesTheQueue) {
  PoolSettings settings;
  settings.max_connections = 1;
  settings.acquire_timeout = 30ms;
  auto pool = open(settings);
  auto held = hold(*pool);
  // Once the waiter times out it must leave the queue. If it stayed, waiting() would read 1, and
  // the connection given back below could go to a waiter that no longer exists.
  EXPECT_EQ(pool->acquire().error(), "pool timed out while waiting for an open connection");
  EXPECT_EQ(pool->waiting(), 0u);
  held.reset();
  EXPECT_TRUE(pool->acquire());
}

TEST_F(Pool, IdleConnectionsAreClosedAfterTheIdleTimeout) {
  PoolSettings settings;
  // The one connection opened at start sits idle and is closed by the pool itself after 30ms, with
  // no call from the test.
  settings.idle_timeout = 30ms;
  auto pool = open(settings);
  wait_until([&] { return pool->size() == 0; });
  EXPECT_EQ(pool->size(), 0u);
  auto connection = pool->acquire();
  ASSERT_TRUE(connection);
  // The acquire has to open a fresh connection, so the total is the first one plus this one: 2.
  EXPECT_EQ(pool->opened_total(), 2u);
}

TEST_F(Pool, ConnectionsAreRetiredAfterTheirLifetime) {
  PoolSettings settings;
  // Lifetime is checked when a connection is given back. Here it is held for 60ms, past the 40ms
  // limit, so it is closed instead of kept idle.
  settings.max_lifetime = 40ms;
  auto pool = open(settings);
  {
    auto connection = pool->acquire();
    ASSERT_TRUE(connection);
    std::this_thread::sleep_for(60ms);
  }  // given back too old: closed
  EXPECT_EQ(pool->size(), 0u);
  EXPECT_TRUE(pool->acquire());
  EXPECT_EQ(pool->opened_total(), 2u);
}

TEST_F(Pool, DeadIdleConnectionIsReplacedBeforeUse) {
  auto pool = open({});
  sqlite3* first;
  {
    auto connection = pool->acquire();
    // The raw handle is kept after the connection goes back to the pool, so the next step can
    // break the idle connection behind the pool's back.
    first = (*connection)->handle();
  }
  // A connection that no longer completes any statement.
  sqlite3_progress_handler(first, 1, [](void*) { return 1; }, nullptr);
  // The acquire must notice that the idle connection no longer completes a statement and open a
  // replacement. Hence two opened in total, and the new one runs SELECT 1.
  auto connection = pool->acquire();
  ASSERT_TRUE(connection);
  EXPECT_EQ(pool->opened_total(), 2u);
  EXPECT_TRUE((*connection)->exec_script("SELECT 1"));
}

TEST_F(Pool, CloseRefusesWaitersAndWaitsForConnectionsInUse) {
  PoolSettings settings;
  settings.max_connections = 1;
  auto pool = open(settings);
  auto held = hold(*pool);

  std::string waiter_result;
  // The waiter queues behind the held connection and records the error text it gets back.
  std::thread waiter([&] { waiter_result = pool->acquire().error(); });
  wait_until([&] { return pool->waiting() == 1; });

  std::atomic<bool> closed{false};
  std::thread closer([&] {
    pool->close();
    closed = true;
  });
  waiter.join();
  EXPECT_EQ(waiter_result, "attempted to acquire a connection on a closed pool");
  // Waiting 30ms gives close time to return if it were going to. It must still be blocked, because
  // one connection is in use.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(closed);  // a connection is still in use
  held.reset();
  // close() returns only after the held connection is given back, and the pool then holds no
  // connections.
  closer.join();
  EXPECT_TRUE(closed);
  EXPECT_EQ(pool->size(), 0u);
  EXPECT_EQ(pool->acquire().error(), "attempted to acquire a connection on a closed pool");
  // A second close finds nothing in use or queued and returns at once.
  pool->close();  // again: returns at once
}

// With a cap of two and one connection held, any failed open that kept its slot would leave the
// third attempt timing out instead of reporting the open error.
TEST_F(Pool, FailedOpenFreesItsSlot) {
  PoolSettings settings;
  settings.max_connections = 2;
  auto pool = open(settings);
  auto held = pool->acquire();
  ASSERT_TRUE(held);
  // Connections open without permission to create the file.
  std::filesystem::rename(dir.path() / "p.db", dir.path() / "away.db");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pool->acquire().error(), "error returned from database: (code: 14) unable to open database file");
  }
  // Only the held connection counts, so none of the three failed opens kept a slot.
  EXPECT_EQ(pool->size(), 1u);
  std::filesystem::rename(dir.path() / "away.db", dir.path() / "p.db");
  EXPECT_TRUE(pool->acquire());
}

}  // namespace
