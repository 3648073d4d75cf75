// Nothing hangs: a load does not wait for running statements, a statement
// past the time limit is interrupted, the exit hook interrupts what still runs
// and answers everything, and every command gets exactly one answer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <new>
#include <set>
#include <thread>

#include "bridge/bridge.h"
#include "bridge/builder.h"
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
using Clock = std::chrono::steady_clock;

constexpr const char* kDb = "sqlite:scorin.db";
constexpr const char* kEndless =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c";
constexpr const char* kInsert = "INSERT INTO players (snowflake, name) VALUES (?, 'p')";

// Waits until `pool` has a connection lent out (the endless statement runs).
void wait_until_running(Bridge& bridge) {
  for (int i = 0; i < 500 && bridge.pool(kDb)->idle_count() == bridge.pool(kDb)->size(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(50ms);
}

TEST(NothingHangs, TheDefaultStatementLimitIsThirtySeconds) {
  EXPECT_EQ(bridge::PoolSettings{}.statement_limit, 30'000ms);
}

TEST(NothingHangs, AStatementPastTheLimitIsInterruptedAndChangesNothing) {
  TempDir dir;
  auto settings = bridge_test::quick_settings();
  settings.statement_limit = 300ms;
  Bridge bridge(dir.str(), {{kDb, scorinda::app_migrations()}}, settings);
  ok(bridge.load(kDb));
  const std::string interrupted = "error returned from database: (code: 9) interrupted: the statement ran longer than 300 ms";
  EXPECT_EQ(err(bridge.select(kDb, kEndless, json::array())), interrupted);
  EXPECT_EQ(err(bridge.select(kDb, kEndless, json::array(), /*read_only=*/true)), interrupted);
  EXPECT_EQ(err(bridge.execute(kDb,
                               "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                               "INSERT INTO players (snowflake, name) SELECT x, 'n' FROM c",
                               json::array())),
            interrupted);
  // The connection serves the next command, and the limit counts per statement.
  EXPECT_EQ(ok(bridge.execute(kDb, kInsert, json::array({"1"}))), "[1,1]");
  EXPECT_EQ(ok(bridge.select(kDb, "SELECT count(*) AS n FROM players", json::array())), R"([{"n":1}])");

  settings.statement_limit = 2000ms;
  Bridge whole_seconds(dir.str(), {}, settings);
  ok(whole_seconds.load(kDb));
  EXPECT_EQ(err(whole_seconds.select(kDb, kEndless, json::array())),
            "error returned from database: (code: 9) interrupted: the statement ran longer than 2 seconds");
}

TEST(NothingHangs, ALoadAndAnInsertDoNotWaitForARunningSelect) {
  TempDir dir;
  auto settings = bridge_test::quick_settings();
  settings.statement_limit = 20s;  // far longer than the test
  Bridge bridge(dir.str(), {{kDb, scorinda::app_migrations()}}, settings);
  ok(bridge.load(kDb));
  std::atomic<bool> select_answered{false};
  std::thread display([&] {
    auto answer = bridge.select(kDb, kEndless, json::array(), true);
    select_answered = true;
    EXPECT_EQ(err(answer), "error returned from database: (code: 9) interrupted: the program is closing");
  });
  wait_until_running(bridge);

  // The controller's load and insert are answered while the select still runs.
  EXPECT_EQ(ok(bridge.load(kDb)), "\"sqlite:scorin.db\"");
  EXPECT_EQ(ok(bridge.execute(kDb, kInsert, json::array({"1"}))), "[1,1]");
  EXPECT_EQ(ok(bridge.select(kDb, "SELECT name FROM players", json::array())), R"([{"name":"p"}])");
  EXPECT_FALSE(select_answered);

  bridge.close_all();  // the exit hook ends the select on the replaced pool too
  display.join();
  EXPECT_TRUE(select_answered);
}

// The exit hook while a display's endless select runs and the controller keeps
// inserting: it returns promptly, every command is answered, and every insert
// answered ok is in the file.
TEST(NothingHangs, TheExitHookInterruptsAndAnswersEverything) {
  TempDir dir;
  auto settings = bridge_test::quick_settings();  // the program's 30-second limit
  std::set<std::string> confirmed;
  int answered = 0, sent = 0;
  Clock::duration took{};
  {
    Bridge bridge(dir.str(), {{kDb, scorinda::app_migrations()}}, settings);
    ok(bridge.load(kDb));
    std::promise<bridge::Result<std::string>> endless;
    std::thread display([&] { endless.set_value(bridge.select(kDb, kEndless, json::array(), true)); });
    wait_until_running(bridge);

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; !stop; ++i) {
          std::string key = std::to_string(w) + "-" + std::to_string(i);
          auto answer = bridge.execute(kDb, kInsert, json::array({key}));
          std::lock_guard lock(mutex);
          ++sent;
          ++answered;
          if (answer) confirmed.insert(key);
        }
      });
    }
    std::this_thread::sleep_for(200ms);
    auto started = Clock::now();
    bridge.close_all();
    took = Clock::now() - started;
    stop = true;
    for (auto& w : writers) w.join();
    display.join();
    EXPECT_EQ(err(endless.get_future().get()),
              "error returned from database: (code: 9) interrupted: the program is closing");
    // Commands after the exit hook are refused, not left waiting.
    EXPECT_EQ(err(bridge.execute(kDb, kInsert, json::array({"late"}))),
              "attempted to acquire a connection on a closed pool");
    EXPECT_EQ(err(bridge.load(kDb)), "attempted to acquire a connection on a closed pool");
  }
  // The grace period is 200 ms; this bound only tells an interrupt from the
  // 30-second limit on a loaded machine.
  EXPECT_LT(took, 5s);
  std::printf("exit hook took %lld ms; %d inserts sent, %zu confirmed\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()), sent,
              confirmed.size());
  EXPECT_EQ(answered, sent);
  RawDb raw(dir.path() / "scorin.db");
  std::set<std::string> stored;
  for (const auto& row : raw.rows("SELECT snowflake FROM players")) stored.insert(row[0].get<std::string>());
  for (const auto& key : confirmed) EXPECT_TRUE(stored.count(key)) << key << " was confirmed but is missing";
  EXPECT_GT(confirmed.size(), 0u);
}

// The answer to a command is sent once, also when handing it over runs out of
// memory: the failure is then answered instead of nothing.
TEST(NothingHangs, EveryCommandGetsExactlyOneAnswerWhenSendingTheFirstThrows) {
  TempDir dir;
  auto plugin = bridge::Builder().add_migrations(kDb, scorinda::app_migrations()).build();
  ASSERT_TRUE(plugin->setup({dir.str(), nullptr}));
  std::vector<std::pair<bool, std::string>> answers;
  int attempts = 0;
  shell::Reply reply([&](bool ok, std::string text) {
    ++attempts;
    if (ok) throw std::bad_alloc();
    answers.emplace_back(ok, std::move(text));
  });
  plugin->handle("load", {"plugin:sql|load", shell::Args::from_json("load", {{"db", kDb}}), "main", reply});
  EXPECT_EQ(attempts, 2);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::make_pair(false, std::string("std::bad_alloc")));
  // Once sent, it stays sent.
  reply.reject("again");
  reply.resolve_json_text("1");
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_EQ(attempts, 2);
}

}  // namespace
