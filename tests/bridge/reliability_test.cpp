// Nothing is lost: concurrent writers, locks held past the busy timeout, and a
// host killed in the middle of a stream of inserts.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "bridge/bridge.h"
#include "child_process.h"
#include "migrations/schema.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using bridge::Bridge;
using bridge_test::err;
using bridge_test::ok;
using bridge_test::RawDb;
using bridge_test::TempDir;
using nlohmann::json;

constexpr const char* kDb = "sqlite:scorin.db";
// Binds two values: the snowflake text and the amount. The other columns are fixed.
constexpr const char* kInsert =
    "INSERT INTO scores (snowflake, player, game, unit, amount) VALUES (?, 'p', 'g', 'points', ?)";

TEST(Reliability, TenThreadsOfAThousandInserts) {
  TempDir dir;
  Bridge bridge(dir.str(), {{kDb, scorinda::app_migrations()}});  // the program's settings
  ok(bridge.load(kDb));
  std::atomic<int> failures{0};
  std::string first_failure;
  std::mutex failure_mutex;
  std::vector<std::thread> threads;
  for (int t = 0; t < 10; ++t) {
    // Thread t inserts snowflakes t*1000 to t*1000+999, so the ten threads together cover 0..9999
    // with no overlap.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        auto done = bridge.execute(kDb, kInsert, json::array({std::to_string(t * 1000 + i), i}));
        if (!done) {
          std::lock_guard lock(failure_mutex);
          // The count increases under the lock, so only the text of the first failure is kept for
          // the message.
          if (failures++ == 0) first_failure = done.error();
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0) << first_failure;
  // 10000 rows with 10000 distinct snowflakes shows that no insert was lost or stored twice.
  EXPECT_EQ(ok(bridge.select(kDb, "SELECT count(*) AS n, count(DISTINCT snowflake) AS d FROM scores", json::array())),
            R"([{"n":10000,"d":10000}])");
  // However many threads write at once, the pool opened no more connections than its cap.
  EXPECT_LE(bridge.pool(kDb)->size(), 10u);
}

TEST(Reliability, LockHeldPastTheBusyTimeout) {
  EXPECT_EQ(bridge::PoolSettings{}.busy_timeout, 5000ms);  // the program's value

  TempDir dir;
  auto settings = bridge_test::quick_settings();
  // The busy timeout is shortened to 200ms so the lock can outlast it quickly.
  settings.busy_timeout = 200ms;
  Bridge bridge(dir.str(), {{kDb, scorinda::app_migrations()}}, settings);
  ok(bridge.load(kDb));

  RawDb other(dir.path() / "scorin.db");
  // BEGIN IMMEDIATE takes the write lock on a separate raw connection, and the lock stays held
  // until the COMMIT below.
  other.exec("BEGIN IMMEDIATE");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(err(bridge.execute(kDb, kInsert, json::array({"1", 1}))),
            "error returned from database: (code: 5) database is locked — the database is locked by another program; "
            "close that program (or wait until it is done), then try again");
  // The error arrives only after the whole busy timeout has passed, which shows the insert waited
  // before giving up.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  // Readers are not held up by a writer in write-ahead-log mode.
  EXPECT_EQ(ok(bridge.select(kDb, "SELECT count(*) AS n FROM scores", json::array())), R"([{"n":0}])");

  // A lock released within the busy timeout only delays the statement.
  std::thread release([&] {
    // The lock is released after 50ms, well inside the 200ms busy timeout, so the insert below
    // waits and then succeeds.
    std::this_thread::sleep_for(50ms);
    other.exec("COMMIT");
  });
  EXPECT_EQ(ok(bridge.execute(kDb, kInsert, json::array({"2", 2}))), "[1,1]");
  release.join();
}

TEST(Reliability, KilledHostLosesNoAcknowledgedInsert) {
  // A fixed seed makes the kill points the same on every run, so a failure can be reproduced.
  std::mt19937 random(20240101);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TempDir home;
    // HOME points at the temporary directory and XDG_CONFIG_HOME is removed, so the host stores
    // its file under home/.config/scorda, where it is read back below.
    bridge_test::ChildProcess host(SCORINDA_BRIDGE_HOST, {{"HOME", home.str()}, {"XDG_CONFIG_HOME", std::nullopt}});
    ASSERT_TRUE(host.write(R"({"id":0,"cmd":"plugin:sql|load","args":{"db":"sqlite:scorin.db"}})" "\n"));
    ASSERT_EQ(host.read_answer(), R"({"id":0,"ok":"sqlite:scorin.db"})");

    constexpr int kRequests = 600;
    std::thread writer([&] {
      for (int i = 1; i <= kRequests; ++i) {
        json request = {{"id", i},
                        {"cmd", "plugin:sql|execute"},
                        {"args", {{"db", kDb}, {"query", kInsert}, {"values", {std::to_string(i), i}}}}};
        // A failed write means the host was killed, and the writer then stops.
        if (!host.write(request.dump() + "\n")) return;  // killed
      }
    });
    // The kill comes after 1 to 300 acknowledgements out of 600 requests, so the host dies
    // part-way through the stream.
    const int kill_after = std::uniform_int_distribution<int>(1, 300)(random);
    std::set<int> acknowledged;
    while (static_cast<int>(acknowledged.size()) < kill_after) {
      auto line = host.read_answer();
      ASSERT_TRUE(line);
      auto reply = json::parse(*line);
      // Every answer read must be a success. An error before the kill fails the run.
      ASSERT_TRUE(reply.contains("ok")) << *line;
      acknowledged.insert(reply["id"].get<int>());
    }
    host.kill_now();
    // SIGKILL allows no orderly shutdown, so only what the host had made durable by then survives.
    EXPECT_EQ(host.wait(), -SIGKILL);
    writer.join();  // its writes fail once the host is gone

    RawDb raw(home.path() / ".config" / "scorda" / "scorin.db");
    std::set<int> stored;
    for (const auto& row : raw.rows("SELECT snowflake FROM scores")) stored.insert(std::stoi(row[0].get<std::string>()));
    // Every insert the host acknowledged must be stored. Unacknowledged ones may or may not be
    // there.
    for (int id : acknowledged) EXPECT_TRUE(stored.count(id)) << "insert " << id << " was acknowledged but is missing";
  }
}

}  // namespace
