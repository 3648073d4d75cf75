// The change announcement: one per command that committed changes, naming the tables.
#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "migrations/schema.h"
#include "support.h"

namespace {

using bridge::Bridge;
using bridge_test::ok;
using bridge_test::TempDir;
using nlohmann::json;

// The connection name used for the bridge, the registry key, and every announcement below.
constexpr const char* kDb = "sqlite:scorin.db";

// What one change callback reported: the database name and its list of table names.
struct Announcement {
  std::string db;
  std::vector<std::string> tables;
  bool operator==(const Announcement&) const = default;
};

// Lets gtest print announcements when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Announcement& a) {
  out << a.db << " [";
  for (const auto& t : a.tables) out << t << ' ';
  return out << ']';
}

// Each test gets a new bridge in its own temporary folder, loaded with the full migrations, and
// records every announcement in heard.
class Changes : public testing::Test {
 protected:
  void SetUp() override {
    bridge = std::make_unique<Bridge>(dir.str(), bridge::MigrationRegistry{{kDb, scorinda::app_migrations()}},
                                      bridge_test::quick_settings());
    ok(bridge->load(kDb));
    bridge->on_changes([this](const std::string& db, const std::vector<std::string>& tables) {
      heard.push_back({db, tables});
    });
  }
  // What one command announced.
  std::vector<Announcement> execute(const std::string& query, json values = json::array()) {
    // Cleared first so the result holds only what this one command announced. The result is
    // ignored because failing commands are tested too.
    heard.clear();
    (void)bridge->execute(kDb, query, values);
    return heard;
  }
  std::vector<Announcement> select(const std::string& query) {
    heard.clear();
    (void)bridge->select(kDb, query, json::array());
    return heard;
  }

  TempDir dir;
  std::unique_ptr<Bridge> bridge;
  std::vector<Announcement> heard;
};

const std::string kPlayers = "INSERT INTO players (snowflake, name) VALUES ";

TEST_F(Changes, OneAnnouncementPerCommandNamingItsTables) {
  using A = Announcement;
  using V = std::vector<A>;
  // Three rows in one insert still give one announcement. Several statements give one announcement
  // listing each table once, even when players is both inserted into and updated.
  EXPECT_EQ(execute(kPlayers + "('a', 'A')"), (V{A{kDb, {"players"}}}));
  EXPECT_EQ(execute(kPlayers + "('b', 'B'), ('c', 'C'), ('d', 'D')"), (V{A{kDb, {"players"}}}));
  EXPECT_EQ(execute(kPlayers + "('e', 'E'); INSERT INTO rosters (snowflake, name) VALUES ('r', 'R'); "
                    "UPDATE players SET name = 'X' WHERE snowflake = 'a'"),
            (V{A{kDb, {"players", "rosters"}}}));
  // In one transaction of the command's own.
  EXPECT_EQ(execute("BEGIN; " + kPlayers + "('f', 'F'); DELETE FROM rosters WHERE snowflake = 'r'; COMMIT"),
            (V{A{kDb, {"players", "rosters"}}}));
  // A select that deletes and returns what it deleted changes rows too.
  EXPECT_EQ(select("DELETE FROM players WHERE snowflake = 'f' RETURNING name"), (V{A{kDb, {"players"}}}));
  // Emptying a table in one go: SQLite does not name it, so nothing specific is claimed.
  EXPECT_EQ(execute("DELETE FROM rosters"), V{});
  // rosters was emptied by the transaction above, so the bare DELETE before this announced
  // nothing. With a row back, the same DELETE announces the database with an empty table list.
  ok(bridge->execute(kDb, "INSERT INTO rosters (snowflake, name) VALUES ('s', 'S')", json::array()));
  EXPECT_EQ(execute("DELETE FROM rosters"), (V{A{kDb, {}}}));
}

TEST_F(Changes, NothingWhenNothingWasCommitted) {
  // A row exists so the non-matching update and the rolled-back insert have a real table to act
  // on.
  ok(bridge->execute(kDb, kPlayers + "('a', 'A')", json::array()));
  for (const std::string& query : std::vector<std::string>{
           "SELECT * FROM players",
           "UPDATE players SET name = 'Z' WHERE snowflake = 'nobody'",
           "INSERT INTO nowhere VALUES (1)",                               // fails to prepare
           "INSERT INTO players (snowflake, name) VALUES (NULL, 'N')",       // NOT NULL
           "BEGIN; " + kPlayers + "('g', 'G'); ROLLBACK",                  // rolled back
           "CREATE TEMP TABLE scratch (x); INSERT INTO scratch VALUES (1)",  // the connection's own
       }) {
    // None of these commits a change to a database table, so no announcement is expected.
    EXPECT_EQ(execute(query), std::vector<Announcement>{}) << query;
  }
  EXPECT_EQ(select("SELECT * FROM players"), std::vector<Announcement>{});
}

TEST_F(Changes, AStatementThatFailsAfterACommittedOneStillAnnouncesTheCommittedOne) {
  // The first insert commits on its own before the second statement fails to prepare, so its table
  // is still announced.
  EXPECT_EQ(execute(kPlayers + "('h', 'H'); INSERT INTO nowhere VALUES (1)"),
            (std::vector<Announcement>{{kDb, {"players"}}}));
}

}  // namespace
