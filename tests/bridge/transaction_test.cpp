// A command that leaves a transaction open must not take later commands'
// writes down with it: the connection goes back to the pool clean, and the
// command itself is not answered ok for writes that were rolled back.
#include <gtest/gtest.h>


#include "bridge/bridge.h"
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
constexpr const char* kInsert = "INSERT INTO players (snowflake, name) VALUES (?, 'p')";
const std::string kLeftOpen =
    "the command left a transaction open: it was rolled back and the changes made inside it were not saved";

// 100 single inserts after the command under test, each answered ok (the
// caller checks the file once the bridge has closed).
void hundred_inserts(Bridge& bridge) {
  for (int i = 0; i < 100; ++i) {
    auto answer = bridge.execute(kDb, kInsert, json::array({"after" + std::to_string(i)}));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->starts_with("[1,")) << *answer;
  }
}

struct Case {
  const char* name;
  bool select;  // sent as a select, else as an execute
  const char* query;
  std::string answer;  // the failure text, or empty for ok
  int kept;            // rows of the command itself that are in the file afterwards
};

TEST(Transactions, ACommandLeavingOneOpenIsRolledBackAndLaterWritesPersist) {
  const Case cases[] = {
      {"failure inside BEGIN…COMMIT", false,
       "BEGIN; INSERT INTO players (snowflake, name) VALUES ('t1', 'x'); INSERT INTO missing VALUES (1); COMMIT",
       "error returned from database: (code: 1) no such table: missing", 0},
      {"select of BEGIN IMMEDIATE", true, "BEGIN IMMEDIATE", kLeftOpen, 0},
      {"select of BEGIN", true, "BEGIN; SELECT 1", kLeftOpen, 0},
      {"execute without COMMIT", false, "BEGIN; INSERT INTO players (snowflake, name) VALUES ('t1', 'x')", kLeftOpen, 0},
      {"a savepoint never released", false, "SAVEPOINT s; INSERT INTO players (snowflake, name) VALUES ('t1', 'x')",
       kLeftOpen, 0},
      {"writes before the open transaction stay", false,
       "INSERT INTO players (snowflake, name) VALUES ('t0', 'x'); BEGIN; INSERT INTO players (snowflake, name) "
       "VALUES ('t1', 'x')",
       kLeftOpen, 1},
      {"a transaction that ends is fine", false,
       "BEGIN; INSERT INTO players (snowflake, name) VALUES ('t1', 'x'); COMMIT", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      Bridge bridge(dir.str(), {{kDb, scorinda::app_migrations()}});
      ok(bridge.load(kDb));
      auto answer = c.select ? bridge.select(kDb, c.query, json::array()) : bridge.execute(kDb, c.query, json::array());
      if (c.answer.empty()) {
        EXPECT_TRUE(answer) << answer.error();
      } else {
        EXPECT_EQ(err(answer), c.answer);
      }
      hundred_inserts(bridge);
    }
    RawDb raw(dir.path() / "scorin.db");
    EXPECT_EQ(raw.value("SELECT count(*) FROM players WHERE snowflake LIKE 'after%'"), 100);
    EXPECT_EQ(raw.value("SELECT count(*) FROM players WHERE snowflake LIKE 't%'"), c.kept);
  }
}

// Another connection holds the write lock past the busy timeout, so a
// statement inside BEGIN…COMMIT fails with "database is locked" and leaves the
// BEGIN behind. Every later command must still work and persist.
TEST(Transactions, ALockInsideATransactionDoesNotPoisonLaterCommands) {
  TempDir dir;
  auto settings = bridge_test::quick_settings();
  settings.busy_timeout = 100ms;
  {
    Bridge bridge(dir.str(), {{kDb, scorinda::app_migrations()}}, settings);
    ok(bridge.load(kDb));
    const char* transaction =
        "BEGIN; INSERT INTO players (snowflake, name) VALUES (?, 'x'); INSERT INTO scores (snowflake, player, game, "
        "unit, amount) VALUES (?, 'x', 'g', 'points', 1); COMMIT";
    {
      RawDb other(dir.path() / "scorin.db");
      other.exec("BEGIN IMMEDIATE");
      EXPECT_EQ(err(bridge.execute(kDb, transaction, json::array({"locked", "locked"}))),
                "error returned from database: (code: 5) database is locked — the database is locked by another program; "
                "close that program (or wait until it is done), then try again");
      other.exec("COMMIT");
    }
    // Today's failure: every later BEGIN fails with "cannot start a transaction
    // within a transaction", and the single inserts vanish at the end.
    for (int i = 0; i < 100; ++i) {
      std::string key = std::to_string(i);
      auto single = bridge.execute(kDb, kInsert, json::array({"single" + key}));
      EXPECT_TRUE(single) << single.error();
      auto both = bridge.execute(kDb, transaction, json::array({"pair" + key, "pair" + key}));
      EXPECT_TRUE(both) << both.error();
    }
  }
  RawDb raw(dir.path() / "scorin.db");
  EXPECT_EQ(raw.value("SELECT count(*) FROM players WHERE snowflake LIKE 'single%'"), 100);
  EXPECT_EQ(raw.value("SELECT count(*) FROM players WHERE snowflake LIKE 'pair%'"), 100);
  EXPECT_EQ(raw.value("SELECT count(*) FROM scores WHERE snowflake LIKE 'pair%'"), 100);
  EXPECT_EQ(raw.value("SELECT count(*) FROM players WHERE snowflake = 'locked'"), 0);
}

}  // namespace
