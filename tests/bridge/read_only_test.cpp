// A caller whose grant is scoped to reading the program's own database (a
// display window): every way of writing through a select is refused before
// anything runs, and neither the file nor the pooled connection changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "bridge/builder.h"
#include "migrations/schema.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using bridge_test::Answer;
using bridge_test::RawDb;
using bridge_test::TempDir;
using nlohmann::json;

// The file name is relative to the plugin's directory, dir(), where setup placed it.
constexpr const char* kDb = "sqlite:scorin.db";

// The scopes the program grants display windows.
const json kLoadScope = {{"databases", {kDb}}};
// The read-only grant for select windows adds read_only: true. kLoadScope only limits which
// databases may be named.
const json kSelectScope = {{"databases", {kDb}}, {"read_only", true}};

// Each test gets a fresh home. SetUp loads the program's schema through an unscoped caller and
// stores two players and one score, so reads have rows and a refused write has something it could
// have changed.
class ReadOnly : public testing::Test {
 protected:
  void SetUp() override {
    plugin = bridge::Builder().add_migrations(kDb, scorinda::app_migrations()).build();
    ASSERT_TRUE(plugin->setup({dir().string(), nullptr}));
    ASSERT_TRUE(call("load", {{"db", kDb}}).ok);
    ASSERT_TRUE(call("execute", {{"db", kDb},
                                 {"query", "INSERT INTO players (snowflake, name) VALUES ('1', 'Ann'), ('2', 'Bo');"
                                           "INSERT INTO scores (snowflake, player, game, unit, amount) "
                                           "VALUES ('9', '1', 'g', 'points', 100)"},
                                 {"values", json::array()}})
                    .ok);
  }

  fs::path dir() const { return home.path() / "scorda"; }

  // Sends one operation through plugin->handle and blocks on the promise until the Reply callback
  // answers, so each call is synchronous for the test. A null scope makes the caller unscoped. The
  // reply must be delivered exactly once, because a second set_value throws std::future_error.
  Answer call(const std::string& operation, json args, json scope = nullptr, const std::string& label = "main") {
    std::promise<Answer> answer;
    shell::Reply reply([&](bool ok, std::string text) { answer.set_value({ok, std::move(text)}); });
    plugin->handle(operation, {"plugin:sql|" + operation, shell::Args::from_json(operation, std::move(args)), label,
                               reply, std::move(scope)});
    return answer.get_future().get();
  }

  // Makes the call as the "display-default" window under the read-only select grant.
  Answer display_select(const std::string& query) {
    return call("select", {{"db", kDb}, {"query", query}, {"values", json::array()}}, kSelectScope, "display-default");
  }

  // Everything a write could touch: the rows and schema in the file, the files
  // in the directory and the settings of the pooled connection.
  json state() {
    json all;
    {
      // The raw handle exists only inside this block and is closed before the pooled connection is
      // queried below.
      RawDb raw(dir() / "scorin.db");
      // The migration table is included, so a write to it would show up as well.
      for (const char* table : {"games", "players", "rosters", "scores", "_bridge_migrations"}) {
        all[table] = raw.rows(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
      }
      all["schema"] = raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");
      // Recording journal_mode catches a statement that switched the file out of write-ahead-log
      // mode.
      all["journal_mode"] = raw.value("PRAGMA journal_mode");
    }
    // The write-ahead log comes and goes with the connections; anything else is a change.
    std::vector<std::string> files;
    // Listing every file under home catches a new database written anywhere, for example by VACUUM
    // INTO or ATTACH.
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
      std::string name = fs::relative(entry.path(), home.path()).string();
      if (!name.ends_with("-wal") && !name.ends_with("-shm")) files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    all["files"] = files;
    all["connection"] = call("select", {{"db", kDb},
                                        {"query", "PRAGMA foreign_keys; PRAGMA query_only; PRAGMA writable_schema; "
                                                  "PRAGMA recursive_triggers; "
                                                  "SELECT name, file FROM pragma_database_list WHERE name <> 'temp'"},
                                        {"values", json::array()}})
                            .text;
    return all;
  }

  TempDir home;
  std::unique_ptr<shell::Plugin> plugin;
};

// Builds the refusal every read-only denial shares, followed by the specific reason.
Answer refused(const std::string& why) { return {false, "this window may only read the database: " + why}; }

TEST_F(ReadOnly, EveryWriteIsRefusedAndNothingChanges) {
  const json before = state();
  const std::string elsewhere = (home.path() / "elsewhere.db").string();
  struct Case {
    std::string query;
    Answer answer;
  };
  const Case cases[] = {
      {"delete from players", refused("statement 1 of the query would change it")},
      {"select 1; drop table scores", refused("statement 2 of the query would change it")},
      {"select * from players; delete from players; select 1", refused("statement 2 of the query would change it")},
      {"insert into players (snowflake, name) values ('3', 'Cy') returning *", refused("statement 1 of the query would change it")},
      {"with gone as (select 1) delete from scores", refused("statement 1 of the query would change it")},
      {"update scores set amount = 0", refused("statement 1 of the query would change it")},
      {"create temp table t (x)", refused("statement 1 of the query would change it")},
      {"VACUUM INTO '" + elsewhere + "'", refused("statement 1 of the query would change it")},
      {"select 1; VACUUM", refused("statement 2 of the query would change it")},
      {"ATTACH '" + elsewhere + "' AS other", refused("ATTACH is not allowed")},
      {"select 1; ATTACH '" + elsewhere + "' AS other; create table other.t (x)", refused("ATTACH is not allowed")},
      {"select * from pragma_database_list; DETACH other", refused("DETACH is not allowed")},
      {"PRAGMA journal_mode = DELETE", refused("PRAGMA journal_mode may not be set")},
      {"PRAGMA main.journal_mode = MEMORY", refused("PRAGMA journal_mode may not be set")},
      {"PRAGMA writable_schema = ON", refused("PRAGMA writable_schema may not be set")},
      {"PRAGMA foreign_keys = OFF", refused("PRAGMA foreign_keys may not be set")},
      {"PRAGMA query_only = 0; delete from players", refused("PRAGMA query_only may not be set")},
      {"PRAGMA user_version = 7", refused("PRAGMA user_version may not be set")},
      {"PRAGMA recursive_triggers(1)", refused("PRAGMA recursive_triggers may not be set")},
      {"PRAGMA journal_mode", refused("statement 1 of the query would change it")},
      {"PRAGMA wal_checkpoint(TRUNCATE)", refused("PRAGMA wal_checkpoint may not be set")},
      {"BEGIN IMMEDIATE", refused("statement 1 of the query would change it")},
      {"select 1; select * from nowhere", {false, "error returned from database: (code: 1) no such table: nowhere"}},
  };
  // The query text is printed with any failing case, so the report shows which of the many
  // statements went wrong.
  for (const auto& c : cases) EXPECT_EQ(display_select(c.query), c.answer) << c.query;
  EXPECT_EQ(state(), before);
  // The VACUUM INTO and ATTACH targets were never created, which shows those statements were
  // refused before they ran.
  EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(ReadOnly, ReadsAnswerAsForAnyone) {
  struct Case {
    const char* query;
    const char* rows;
  };
  const Case cases[] = {
      {"select name from players order by id", R"([{"name":"Ann"},{"name":"Bo"}])"},
      {"select count(*) as n from scores; select 2 as two", R"([{"n":1},{"two":2}])"},
      {"with recursive c(x) as (select 1 union all select x + 1 from c where x < 3) select x from c",
       R"([{"x":1},{"x":2},{"x":3}])"},
      {"PRAGMA table_info(games)", nullptr},
      {"select name from pragma_table_info('players') where pk = 1", R"([{"name":"id"}])"},
      {"PRAGMA foreign_keys", R"([{"foreign_keys":1}])"},
  };
  // Every read must succeed under the read-only grant. Exact rows are compared only where the case
  // gives them.
  for (const auto& c : cases) {
    auto answer = display_select(c.query);
    EXPECT_TRUE(answer.ok) << c.query << ": " << answer.text;
    if (c.rows) {
      EXPECT_EQ(answer.text, c.rows) << c.query;
    }
  }
  // Values are bound as for anyone.
  EXPECT_EQ(call("select", {{"db", kDb}, {"query", "select name from players where snowflake = ?"}, {"values", {"2"}}},
                 kSelectScope, "display-default"),
            (Answer{true, R"([{"name":"Bo"}])"}));
  // The connection is writable again for the controller afterwards.
  EXPECT_EQ(call("execute", {{"db", kDb}, {"query", "DELETE FROM scores"}, {"values", json::array()}}),
            (Answer{true, "[1,1]"}));
}

TEST_F(ReadOnly, OnlyTheOwnDatabaseAndOnlyItsGrantedOperations) {
  const json before = state();
  // The path lies outside dir() and does not exist, so allowing the load would create a file
  // there.
  const std::string other = (home.path() / "where.db").string();
  struct Case {
    const char* operation;
    json args;
    json scope;
    Answer answer;
  };
  // Only the exact granted text is accepted. A full path, another name and the same file with a
  // query string are each refused. Under the select grant, execute and close are refused as
  // read-only denials. close with no db means every database and is refused separately. A scope
  // that cannot be parsed refuses the call and names the problem, including an unknown member.
  const Case cases[] = {
      {"load", {{"db", kDb}}, kLoadScope, {true, "\"sqlite:scorin.db\""}},
      {"load", {{"db", "sqlite:" + other}}, kLoadScope, {false, "database sqlite:" + other + " may not be used from this window"}},
      {"load", {{"db", "sqlite:other.db"}}, kLoadScope, {false, "database sqlite:other.db may not be used from this window"}},
      {"load", {{"db", "sqlite:scorin.db?mode=rwc"}}, kLoadScope,
       {false, "database sqlite:scorin.db?mode=rwc may not be used from this window"}},
      {"select", {{"db", "sqlite:other.db"}, {"query", "select 1"}, {"values", json::array()}}, kSelectScope,
       {false, "database sqlite:other.db may not be used from this window"}},
      {"execute", {{"db", kDb}, {"query", "delete from players"}, {"values", json::array()}}, kSelectScope,
       refused("execute is not allowed")},
      {"close", {{"db", kDb}}, kSelectScope, refused("close is not allowed")},
      {"close", json::object(), kLoadScope, {false, "closing every database is not allowed from this window"}},
      {"select", {{"db", kDb}, {"query", "select 1"}, {"values", json::array()}}, json::array(),
       {false, "the permission scope of this window cannot be read: expected an object"}},
      {"select", {{"db", kDb}, {"query", "select 1"}, {"values", json::array()}}, {{"read_only", "yes"}},
       {false, "the permission scope of this window cannot be read: `read_only` must be true or false"}},
      {"select", {{"db", kDb}, {"query", "select 1"}, {"values", json::array()}}, {{"databases", kDb}},
       {false, "the permission scope of this window cannot be read: `databases` must be a list of texts"}},
      {"select", {{"db", kDb}, {"query", "select 1"}, {"values", json::array()}}, {{"tables", {"games"}}},
       {false, "the permission scope of this window cannot be read: unknown member `tables`"}},
  };
  // Every case runs as the display window. The operation and its arguments are printed so a
  // failing case can be identified.
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.operation, c.args, c.scope, "display-default"), c.answer) << c.operation << " " << c.args.dump();
  }
  // The refused loads created neither file, whether named by full path or relative to dir().
  EXPECT_FALSE(fs::exists(other));
  EXPECT_FALSE(fs::exists(dir() / "other.db"));
  EXPECT_EQ(state(), before);
}

// Unscoped callers (the controller window) keep the whole command, with the
// same texts as ever.
TEST_F(ReadOnly, UnscopedCallersKeepEverything) {
  // An unscoped select runs every statement, the delete included, and answers with the first
  // statement's rows. The count of 0 read at the end of this test confirms the delete took effect.
  EXPECT_EQ(call("select", {{"db", kDb}, {"query", "select 1 as one; delete from scores"}, {"values", json::array()}}),
            (Answer{true, R"([{"one":1}])"}));
  EXPECT_EQ(call("select", {{"db", kDb}, {"query", "PRAGMA journal_mode"}, {"values", json::array()}}),
            (Answer{true, R"([{"journal_mode":"wal"}])"}));
  // An unscoped load of a database the program never named creates the file in the program's
  // directory.
  EXPECT_EQ(call("load", {{"db", "sqlite:other.db"}}), (Answer{true, "\"sqlite:other.db\""}));
  EXPECT_TRUE(fs::exists(dir() / "other.db"));
  RawDb raw(dir() / "scorin.db");
  EXPECT_EQ(raw.value("SELECT count(*) FROM scores"), 0);
}

}  // namespace
