/*
 * Tests the pieces of the network board. parse_board_path accepts only /b/ followed by a
 * 32-character token, optionally followed by /events; new_board_token yields distinct tokens that
 * pass that parser; same_token compares whole tokens; read_board turns one game's stored settings
 * and scores into board JSON that carries only what is drawn; the board switch and its address and
 * port round-trip through the database. Every database test starts from an in-memory database
 * built by running all app migrations, and board reads run on a query-only connection.
 */
#include "src/board_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "migrations/schema.h"

namespace scorinda {
namespace {

TEST(BoardPaths, OnlyABoardOrItsEventsWithAWellFormedToken) {
  const std::string token(32, 'a');
  struct Case {
    std::string path;
    bool ok;
    bool events;
  };
  // A trailing slash, an extra segment, 31 or 33 characters, uppercase letters, a dot segment and
  // other prefixes must all be refused.
  for (const Case& c : std::vector<Case>{
           {"/b/" + token, true, false},
           {"/b/" + token + "/events", true, true},
           {"/b/" + token + "/", false, false},
           {"/b/" + token + "/events/x", false, false},
           {"/b/" + token.substr(1), false, false},
           {"/b/" + token + "a", false, false},
           {"/b/" + std::string(32, 'A'), false, false},
           {"/b/../" + token, false, false},
           {"/b/", false, false},
           {"/", false, false},
           {"/x/" + token, false, false},
       }) {
    auto parsed = parse_board_path(c.path);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.path;
    if (parsed) {
      // An accepted path gives back exactly the token that was in it.
      EXPECT_EQ(parsed->token, token);
      EXPECT_EQ(parsed->events, c.events) << c.path;
    }
  }
}

TEST(BoardTokens, AreFreshHexOf128Bits) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; i++) {
    // Each of the 100 tokens must parse as a board path and must differ from every earlier one.
    auto token = new_board_token();
    ASSERT_TRUE(token);
    EXPECT_TRUE(parse_board_path("/b/" + *token)) << *token;
    EXPECT_TRUE(seen.insert(*token).second);
  }
  // Tokens match only when the whole strings are equal; a longer token with the same start does
  // not match.
  EXPECT_TRUE(same_token("abc", "abc"));
  EXPECT_FALSE(same_token("abc", "abd"));
  EXPECT_FALSE(same_token("abc", "abcd"));
}

sqlite3* migrated_db() {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  for (const auto& migration : app_migrations()) {
    std::string sql = migration.sql;
    // The migration marker is removed so sqlite3_exec runs each migration as one batch; 24 is the
    // marker's length.
    for (std::size_t at; (at = sql.find("--> statement-breakpoint")) != std::string::npos;) sql.erase(at, 24);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  return db;
}

// ordered_json keeps the keys in the order they appear in the text, so the key order read_board
// wrote can be checked.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Exactly what the board draws: its look and its rows on the board (place, name, score), nothing
// of the records behind them, and no row below the board.
TEST(BoardRows, CarryWhatTheBoardDrawsAndNothingElse) {
  sqlite3* db = migrated_db();
  const std::string long_name = "Maximilian Alexander von Hohenberg-Schillingsfürst";
  // g1 has display settings and colors with extra and non-string entries; g2's data is not JSON;
  // roster r1 denies p3; p1 has two scores in g1; p2 also scores in g2; p4 has the lowest g1
  // score.
  const std::string seed =
      "insert into games (snowflake, name, data, roster) values ('g1', 'Pinball', '{\"rank\":\"best\",\"units\":[\"pts\"],"
      "\"displays\":[{\"title\":\"Top Ève\",\"rows\":\"2\",\"board\":{\"ranks\":true,\"grouping\":\"yes\"}}],"
      "\"colors\":{\"background\":\"#102030\",\"text\":\"white\",\"secret\":\"x\",\"primary\":7}}', 'r1'), "
      "('g2', 'Other', 'not json', null);"
      "insert into rosters (snowflake, name, allow, deny) values ('r1', 'Regulars', '[]', '[\"p3\"]');"
      "insert into players (snowflake, name, data) values ('p1', 'Ève Dubois', '{\"avatar\":\"secret\"}'), "
      "('p2', '" + long_name + "', '{}'), ('p3', 'Tom Müller', '{}'), ('p4', 'Below Board', '{}');"
      "insert into scores (snowflake, player, game, unit, amount) values ('s1', 'p1', 'g1', 'points', 500), "
      "('s2', 'p1', 'g1', 'points', 100), ('s3', 'p2', 'g1', 'points', 300), ('s4', 'p3', 'g1', 'points', 900), "
      "('s6', 'p4', 'g1', 'points', 5), ('s5', 'p2', 'g2', 'points', 7777);";
  ASSERT_EQ(sqlite3_exec(db, seed.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  auto text = read_board(db, "g1");
  ASSERT_TRUE(text) << text.error();
  // The top-level keys must come in exactly this order.
  EXPECT_EQ(keys_of(nlohmann::ordered_json::parse(*text)),
            (std::vector<std::string>{"title", "colors", "rowCount", "options", "rows"}))
      << *text;
  auto board = nlohmann::json::parse(*text);
  EXPECT_EQ(board["title"], "Top Ève");
  // Only background and text are kept; secret and the numeric primary are dropped.
  EXPECT_EQ(board["colors"], nlohmann::json({{"background", "#102030"}, {"text", "white"}}));
  // The string 2 in the display settings reads as the number 2.
  EXPECT_EQ(board["rowCount"], 2);
  // grouping yes is not true, so it reads false; options absent from the data default to false.
  EXPECT_EQ(board["options"], nlohmann::json({{"ranks", true}, {"grouping", false}, {"rightAlign", false},
                                              {"fitNames", false}, {"growText", false}, {"markNewest", false}}));
  // p3's 900 is dropped because the roster denies p3, p1's best of 500 and 100 gives 500, p2's
  // 7777 belongs to g2, and p4's 5 falls below rowCount 2.
  EXPECT_EQ(board["rows"], nlohmann::json::parse(R"([{"place":1,"name":"Ève Dubois","score":500},)"
                                                 R"({"place":2,"name":")" + long_name + R"(","score":300}])"));
  // None of these strings may appear anywhere in the text, not even inside another value.
  for (const char* absent : {"Pinball", "7777", "secret", "Tom", "Below", "p1", "s1", "g1", "points", "created", "best"})
    EXPECT_EQ(text->find(absent), std::string::npos) << absent;

  // A game whose data is not JSON draws the defaults; no game draws nothing.
  auto plain = nlohmann::json::parse(*read_board(db, "g2"));
  // g2's data is not JSON, so the title, row count and colors fall back to these defaults, while
  // p2's 7777 still gives the one row.
  EXPECT_EQ(plain["title"], "High Scores");
  EXPECT_EQ(plain["rowCount"], 10);
  EXPECT_EQ(plain["colors"], nlohmann::json::object());
  EXPECT_EQ(plain["rows"].size(), 1u);
  // A game that does not exist gives the JSON text null, not a failure.
  EXPECT_EQ(*read_board(db, "nope"), "null");
  sqlite3_close(db);
}

TEST(BoardRows, RowCountsReadAsTheBoardReadsThem) {
  sqlite3* db = migrated_db();
  sqlite3_exec(db, "insert into players (snowflake, name, data) values ('p', 'Ada', '{}')", nullptr, nullptr, nullptr);
  struct Case {
    const char* rows;
    int count;
  };
  // A number or a padded numeric string is used as it is, 0 stays 0, a fraction, a negative,
  // non-numeric text or null give the default 10, and anything past 1000, even beyond 64 bits, is
  // capped at 1000.
  for (const Case& c : std::vector<Case>{{"3", 3}, {"\" 4 \"", 4}, {"0", 0}, {"2.5", 10}, {"-1", 10}, {"\"x\"", 10},
                                         {"null", 10}, {"5000", 1000}, {"\"99999999999999999999\"", 1000}}) {
    const std::string data = std::string("{\"displays\":[{\"rows\":") + c.rows + "}]}";
    sqlite3_stmt* put = nullptr;
    // The fixed id 1 makes insert or replace overwrite the single game on each case.
    sqlite3_prepare_v2(db, "insert or replace into games (id, snowflake, name, data) values (1, 'g', 'G', ?1)", -1, &put, nullptr);
    sqlite3_bind_text(put, 1, data.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(put), SQLITE_DONE);
    sqlite3_finalize(put);
    auto board = nlohmann::json::parse(*read_board(db, "g"));
    EXPECT_EQ(board["rowCount"], c.count) << c.rows;
  }
  sqlite3_close(db);
}

TEST(BoardSettings, TheSwitchIsKeptWithItsAddressAndPort) {
  sqlite3* db = migrated_db();
  // With nothing saved yet, loading succeeds and the board is off.
  auto empty = load_board_settings(db);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_FALSE(empty->enabled);
  ASSERT_TRUE(save_board_switch(db, true, "127.0.0.1", 8788));
  auto on = load_board_settings(db);
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->enabled);
  EXPECT_EQ(on->address, "127.0.0.1");
  EXPECT_EQ(on->port, 8788);
  // Switching off with an empty address still saves, and the switch reads back as off.
  ASSERT_TRUE(save_board_switch(db, false, "", 8787));
  EXPECT_FALSE(load_board_settings(db)->enabled);
  sqlite3_close(db);
  // A database without the settings table yet keeps nothing, and that is no failure.
  sqlite3* bare = nullptr;
  // No migrations run here, so the settings table does not exist.
  sqlite3_open(":memory:", &bare);
  auto none = load_board_settings(bare);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->enabled);
  sqlite3_close(bare);
}

}  // namespace
}  // namespace scorinda
