// execute / select / close: binding, numbering, decoding, change counts.
#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "migrations/schema.h"
#include "support.h"

namespace {

using bridge::Bridge;
using bridge_test::err;
using bridge_test::ok;
using bridge_test::TempDir;
using nlohmann::json;

// Key under which the migrations are registered and that every bridge call names; a successful
// load answers with this same text as a JSON string, as the NotLoadedAndClose test shows.
constexpr const char* kDb = "sqlite:scorin.db";
// Five positional parameters, in the order snowflake, player, game, unit, amount; the id is given
// as null, so SQLite picks the row id, which is why the first three inserts report ids 1, 2 and 3.
constexpr const char* kInsertScore =
    "insert into \"scores\" (\"id\", \"snowflake\", \"player\", \"game\", \"unit\", \"amount\", \"created_at\", "
    "\"updated_at\") values (null, ?, ?, ?, ?, ?, (CURRENT_TIMESTAMP), (CURRENT_TIMESTAMP))";

// Each test gets its own temporary directory and a bridge with the application's migrations
// already loaded.
class Statements : public testing::Test {
 protected:
  void SetUp() override {
    // The bridge is built in SetUp rather than in the constructor, after dir exists; because
    // bridge is declared after dir, it is destroyed first, so its files are let go before the
    // directory goes away.
    bridge = std::make_unique<Bridge>(dir.str(), bridge::MigrationRegistry{{kDb, scorinda::app_migrations()}},
                                      bridge_test::quick_settings());
    ok(bridge->load(kDb));
  }
  // An execute reply is the text of a JSON array of two numbers, [rows changed, last inserted row
  // id], which the tests compare verbatim.
  std::string execute(const std::string& query, json values = json::array()) {
    return ok(bridge->execute(kDb, query, values));
  }
  std::string select(const std::string& query, json values = json::array()) {
    return ok(bridge->select(kDb, query, values));
  }
  // The player, game and unit are fixed, so tests vary only the snowflake and the amount, whose
  // JSON type decides how it is bound.
  std::string insert_score(const std::string& snowflake, json amount = 1) {
    return execute(kInsertScore, json::array({snowflake, "p", "g", "points", amount}));
  }

  TempDir dir;
  std::unique_ptr<Bridge> bridge;
};

// Each insert changes one row, and the row id climbs: 1, 2, then 3.
TEST_F(Statements, ChangeCountsAndLastInsertId) {
  EXPECT_EQ(insert_score("1"), "[1,1]");
  EXPECT_EQ(insert_score("2"), "[1,2]");
  EXPECT_EQ(insert_score("3"), "[1,3]");
  // UPDATE: three rows, and the connection's last inserted row id.
  EXPECT_EQ(execute("UPDATE scores SET amount = amount + 1"), "[3,3]");
  // Two inserts in one query.
  EXPECT_EQ(execute("INSERT INTO players (snowflake, name) VALUES ('a', 'A'); "
                    "INSERT INTO players (snowflake, name) VALUES ('b', 'B')"),
            "[2,2]");
  // CREATE and SELECT report the change count of the most recent INSERT/UPDATE/DELETE.
  EXPECT_EQ(execute("CREATE TABLE extra (x)"), "[1,2]");
  EXPECT_EQ(execute("SELECT * FROM scores"), "[1,2]");
  // Three score rows are deleted, but the id stays 2 because the last insert on this connection
  // was the second player row.
  EXPECT_EQ(execute("DELETE FROM scores"), "[3,2]");
  // No statement at all.
  EXPECT_EQ(execute(""), "[0,0]");
  // Comments and empty statements prepare to nothing, so nothing runs and both counts are zero.
  EXPECT_EQ(execute("  -- only a comment\n ;; "), "[0,0]");
  EXPECT_EQ(select(""), "[]");
}

// The last insert id belongs to the connection, so a connection that never inserted reports 0.
TEST_F(Statements, FreshConnectionReportsNoInsertId) {
  insert_score("1");
  insert_score("2");
  insert_score("3");
  // Keep the only open connection busy so the command gets a new one.
  auto held = bridge->pool(kDb)->acquire();
  ASSERT_TRUE(held);
  // Three rows change, but the new connection has inserted nothing, so the second number is 0.
  EXPECT_EQ(execute("UPDATE scores SET unit = 'u'"), "[3,0]");
}

// The cases show that JSON numbers bind as REAL (5 comes back as 5.0), booleans as the text true
// or false, and arrays or objects as compact JSON text with keys sorted by byte value, which puts
// Z before a and é last.
TEST_F(Statements, Binding) {
  struct Case {
    const char* query;
    const char* values;
    const char* reply;
  };
  const Case cases[] = {
      {"SELECT typeof(?) AS t", "[5]", R"([{"t":"real"}])"},
      {"SELECT typeof(?) AS t", "[5.5]", R"([{"t":"real"}])"},
      {"SELECT typeof(?) AS t", R"(["5"])", R"([{"t":"text"}])"},
      {"SELECT typeof(?) AS t", "[true]", R"([{"t":"text"}])"},
      {"SELECT typeof(?) AS t", "[null]", R"([{"t":"null"}])"},
      {"SELECT ? AS v", "[true]", R"([{"v":"true"}])"},
      {"SELECT ? AS v", "[false]", R"([{"v":"false"}])"},
      {"SELECT ? AS v", "[5]", R"([{"v":5.0}])"},
      {"SELECT ? AS v", "[9007199254740993]", R"([{"v":9007199254740992.0}])"},  // REAL: 2^53 + 1 is lost
      {"SELECT ? AS v", R"([{"b":1,"a":2}])", R"([{"v":"{\"a\":2,\"b\":1}"}])"},
      {"SELECT ? AS v", R"([[1, 2.5, "x", null, {"z":[], "y":{}}]])",
       R"([{"v":"[1,2.5,\"x\",null,{\"y\":{},\"z\":[]}]"}])"},
      {"SELECT ? AS v", R"([{"é":1,"Z":2,"a":3}])", R"([{"v":"{\"Z\":2,\"a\":3,\"é\":1}"}])"},
      {"SELECT ? AS a, ? AS b", "[1]", R"([{"a":1.0,"b":null}])"},
      // SQLite numbers "?2" as parameter 2, so "?1" is bound first; "?2" then
      // asks past the end and stays NULL.
      {"SELECT ?2 AS a, ?1 AS b", "[1]", R"([{"a":null,"b":1.0}])"},
      // Binding stops at the first parameter past the end, in SQLite's order.
      {"SELECT ? AS a, ?3 AS c, ? AS b", R"(["x", "y"])", R"([{"a":"x","c":null,"b":null}])"},
      {"SELECT ?2 AS a, ?1 AS b", "[1, 2]", R"([{"a":2.0,"b":1.0}])"},
      {"SELECT $2 AS a, $1 AS b", R"(["x", "y"])", R"([{"a":"y","b":"x"}])"},
      {"SELECT ? AS a, ? AS b", R"(["x", "y", "unused"])", R"([{"a":"x","b":"y"}])"},
      // One counter runs through the statements of the query.
      {"SELECT ? AS a; SELECT ?1 AS c, ? AS b", R"(["x", "y"])", R"([{"a":"x"},{"c":"x","b":"y"}])"},
      // "?3" makes SQLite number the parameters before it as nameless ones.
      {"SELECT ?3 AS a", R"(["x", "y", "z"])", R"([{"a":"z"}])"},
      {"SELECT $0 AS a, ? AS b", R"(["x"])", R"([{"a":null,"b":null}])"},
      {"SELECT ?30000 AS a", R"(["x"])", R"([{"a":null}])"},
  };
  // On failure the message names the query and its values, since several cases share a query.
  for (const auto& c : cases) {
    EXPECT_EQ(select(c.query, json::parse(c.values)), c.reply) << c.query << " " << c.values;
  }
}

// Named parameters cannot be mapped to positions in the values array, so the command is refused
// with the error text compared below.
TEST_F(Statements, UnnumberableParameters) {
  struct Case {
    const char* query;
    const char* error;
  };
  const Case cases[] = {
      {"SELECT :name", "encountered unexpected or invalid data: unsupported SQL parameter format: :name"},
      {"SELECT @name", "encountered unexpected or invalid data: unsupported SQL parameter format: @name"},
      {"SELECT $name",
       "encountered unexpected or invalid data: parameters with non-integer names are not currently supported: name"},
      {"SELECT $1a",
       "encountered unexpected or invalid data: parameters with non-integer names are not currently supported: 1a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(err(bridge->select(kDb, c.query, json::array({1}))), c.error) << c.query;
  }
  // Nothing of the refused statement runs; the statements before it stay done.
  EXPECT_EQ(err(bridge->execute(kDb, "CREATE TABLE kept (x); INSERT INTO kept VALUES (:x)", json::array({1}))),
            "encountered unexpected or invalid data: unsupported SQL parameter format: :x");
  // The table exists because the CREATE ran; it holds no rows because the INSERT was refused
  // before it ran.
  EXPECT_EQ(select("SELECT count(*) AS n FROM kept"), R"([{"n":0}])");
}

// The bound values are REAL or text, but the scores amount column stores 5.0 and "42" as integers,
// while the players snowflake column turns the REAL 5 into the text "5.0".
TEST_F(Statements, ColumnAffinityOfBoundValues) {
  insert_score("1", 5);
  insert_score("2", "42");
  insert_score("3", 2.5);
  execute("INSERT INTO players (snowflake, name) VALUES (?, ?)", json::array({5, "n"}));
  EXPECT_EQ(select("SELECT amount, typeof(amount) AS t FROM scores ORDER BY id"),
            R"([{"amount":5,"t":"integer"},{"amount":42,"t":"integer"},{"amount":2.5,"t":"real"}])");
  EXPECT_EQ(select("SELECT snowflake FROM players"), R"([{"snowflake":"5.0"}])");
}

// The cases show that blobs become byte arrays, integers beyond 2^53 stay exact, infinities become
// null, bad UTF-8 becomes U+FFFD, and a repeated column name keeps its first position but the last
// value, as in {"a":3,"b":2}.
TEST_F(Statements, Decoding) {
  struct Case {
    const char* query;
    const char* reply;
  };
  const Case cases[] = {
      {"SELECT x'0102' AS b", R"([{"b":[1,2]}])"},
      {"SELECT x'' AS b", R"([{"b":[]}])"},
      {"SELECT x'00ff' AS b", R"([{"b":[0,255]}])"},
      {"SELECT 2.5 AS r", R"([{"r":2.5}])"},
      {"SELECT 1e300 AS r, -0.0001 AS s, 0.1 AS t", R"([{"r":1e+300,"s":-1e-04,"t":0.1}])"},
      {"SELECT 9007199254740993 AS i", R"([{"i":9007199254740993}])"},
      {"SELECT -9223372036854775808 AS i, 9223372036854775807 AS j",
       R"([{"i":-9223372036854775808,"j":9223372036854775807}])"},
      {"SELECT 1e999 AS inf, -1e999 AS ninf", R"([{"inf":null,"ninf":null}])"},
      {"SELECT NULL AS n", R"([{"n":null}])"},
      {"SELECT CAST(x'ff' AS TEXT) AS bad, CAST(x'c3a9' AS TEXT) AS good", R"([{"bad":")" "\xEF\xBF\xBD" R"(","good":"é"}])"},
      {"SELECT CAST(x'eda080' AS TEXT) AS surrogate", R"([{"surrogate":")" "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" R"("}])"},
      {"SELECT 'q\"b\\s' || char(10, 9, 1, 127) AS s", R"([{"s":"q\"b\\s\n\t\u0001)" "\x7f" R"("}])"},
      {"SELECT 1 AS a, 2 AS a", R"([{"a":2}])"},
      {"SELECT 1 AS a, 2 AS b, 3 AS a", R"([{"a":3,"b":2}])"},
      {"SELECT 1 AS \"x\"\"y\"", R"([{"x\"y":1}])"},
      {"SELECT 1 + 1, 'lit'", R"([{"1 + 1":2,"'lit'":"lit"}])"},
      {"SELECT 1 AS z, 2 AS a", R"([{"z":1,"a":2}])"},  // column order, not name order
      {"SELECT 1 AS n UNION ALL SELECT 2", R"([{"n":1},{"n":2}])"},
      {"SELECT 1 AS n WHERE 0", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(select(c.query), c.reply) << c.query;
}

// The reply joins the rows of every statement in order, and the UPDATE's change is kept, as the
// next select shows.
TEST_F(Statements, SelectRunsEveryStatementAndKeepsTheirChanges) {
  insert_score("1", 10);
  EXPECT_EQ(select("UPDATE scores SET amount = 11; SELECT amount FROM scores; SELECT 'x' AS y"),
            R"([{"amount":11},{"y":"x"}])");
  EXPECT_EQ(select("SELECT amount FROM scores"), R"([{"amount":11}])");
}

TEST_F(Statements, FailingStatementKeepsEarlierOnes) {
  EXPECT_EQ(err(bridge->execute(kDb, std::string(kInsertScore) + "; INSERT INTO nope VALUES (1)",
                                json::array({"1", "p", "g", "u", 1}))),
            "error returned from database: (code: 1) no such table: nope");
  // The first insert was kept even though the command as a whole answered with an error.
  EXPECT_EQ(select("SELECT count(*) AS n FROM scores"), R"([{"n":1}])");
  // Extended result codes.
  EXPECT_EQ(err(bridge->execute(kDb, "INSERT INTO scores (snowflake) VALUES ('x')", json::array())),
            "error returned from database: (code: 1299) NOT NULL constraint failed: scores.player");
  EXPECT_EQ(err(bridge->select(kDb, "SELEC 1", json::array())),
            "error returned from database: (code: 1) near \"SELEC\": syntax error");
  // The nul is part of the query text, so the text runs past it into a second statement; the whole
  // command is refused with its own error.
  std::string with_nul = "SELECT 1;";
  with_nul += '\0';
  with_nul += " DROP TABLE scores";
  EXPECT_EQ(err(bridge->select(kDb, with_nul, json::array())),
            "encountered unexpected or invalid data: query text contains a nul character");
}

TEST_F(Statements, StatementCache) {
  // A query whose second statement needs the first one's table, run twice
  // (the second time from the cache).
  for (int i = 0; i < 2; ++i) {
    // The INSERT refers to w, so it can only be prepared after the CREATE has run; the second pass
    // must manage the same order from the cache. i binds as REAL, so w later holds 0.0 and 1.0.
    execute("CREATE TABLE IF NOT EXISTS w (x); INSERT INTO w VALUES (?)", json::array({i}));
  }
  EXPECT_EQ(select("SELECT count(*) AS n FROM w"), R"([{"n":2}])");
  // A cached statement follows a change of the schema.
  EXPECT_EQ(select("SELECT * FROM w LIMIT 1"), R"([{"x":0.0}])");
  // The column is added after the SELECT * text was cached, so the next reply must show y.
  execute("ALTER TABLE w ADD COLUMN y DEFAULT 'y'");
  EXPECT_EQ(select("SELECT * FROM w LIMIT 1"), R"([{"x":0.0,"y":"y"}])");
  // More distinct texts than the cache holds, then the first again.
  for (int i = 0; i < 150; ++i) select("SELECT " + std::to_string(i) + " AS n");
  EXPECT_EQ(select("SELECT 0 AS n"), R"([{"n":0}])");
  // The connection is taken from the pool only to read the size of its statement cache.
  auto connection = bridge->pool(kDb)->acquire();
  ASSERT_TRUE(connection);
  EXPECT_LE((*connection)->cache().size(), 100u);
}

TEST_F(Statements, NotLoadedAndClose) {
  EXPECT_EQ(err(bridge->execute("sqlite:other.db", "SELECT 1", json::array())), "database sqlite:other.db not loaded");
  EXPECT_EQ(err(bridge->select("sqlite:other.db", "SELECT 1", json::array())), "database sqlite:other.db not loaded");
  EXPECT_EQ(err(bridge->close(std::string("sqlite:other.db"))), "database sqlite:other.db not loaded");

  // std::nullopt closes every loaded database, so kDb refuses the next statement.
  EXPECT_EQ(ok(bridge->close(std::nullopt)), "true");
  EXPECT_EQ(err(bridge->select(kDb, "SELECT 1", json::array())),
            "attempted to acquire a connection on a closed pool");
  // Closing a pool that is already closed answers true without waiting.
  EXPECT_EQ(ok(bridge->close(std::string(kDb))), "true");  // again: at once
  // A load after the close opens the database again, and the select below works once more.
  EXPECT_EQ(ok(bridge->load(kDb)), "\"sqlite:scorin.db\"");
  EXPECT_EQ(select("SELECT 1 AS one"), R"([{"one":1}])");
}

TEST_F(Statements, HugeValuesAndTexts) {
  // 8 << 20 is 8,388,608 bytes; the newline at offset 12345 checks that the text survives the
  // round trip unchanged.
  std::string big(8 << 20, 'x');
  big[12345] = '\n';
  insert_score("big", json(big));
  auto reply = json::parse(select("SELECT amount FROM scores WHERE snowflake = 'big'"));
  EXPECT_EQ(reply[0]["amount"], big);
  // A huge statement text with a syntax error deep inside.
  std::string query = "SELECT 1" + std::string(4 << 20, ' ') + " +";
  EXPECT_EQ(err(bridge->select(kDb, query, json::array())),
            "error returned from database: (code: 1) incomplete input");
}

TEST_F(Statements, DeeplyNestedValuesAreRefused) {
  // deep plus its 200 nested arrays makes 201 levels, which is past the limit of 128.
  json deep = json::array();
  json* inner = &deep;
  for (int i = 0; i < 200; ++i) {
    inner->push_back(json::array());
    // inner moves to the array just pushed; later pushes go into that inner array, never into its
    // parent, so the pointer stays valid.
    inner = &(*inner)[0];
  }
  EXPECT_EQ(err(bridge->select(kDb, "SELECT ?", json::array({deep}))),
            "encountered unexpected or invalid data: parameter values nested more than 128 levels deep");
  json shallow = json::array();
  inner = &shallow;
  for (int i = 0; i < 127; ++i) {
    inner->push_back(json::array());
    inner = &(*inner)[0];
  }
  // 127 nested arrays inside shallow make exactly 128 levels, which is accepted; its JSON text is
  // 128 "[" and 128 "]", so the length is 256.
  EXPECT_EQ(select("SELECT length(?) AS n", json::array({shallow})), R"([{"n":256}])");
}

}  // namespace
