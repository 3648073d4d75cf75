// The plugin "sql" as the window shell sees it: operations, argument
// refusals, set-up with preload, and the exit hook.
#include <gtest/gtest.h>

#include <future>

#include "bridge/builder.h"
#include "migrations/schema.h"
#include "support.h"

namespace {

using bridge_test::Answer;
using bridge_test::TempDir;
using nlohmann::json;

class SqlPlugin : public testing::Test {
 protected:
  // Each test starts with the plugin built and set up with no plugin configuration; the
  // configuration directory is dir/scorda.
  void SetUp() override { ASSERT_TRUE(setup(json())); }

  shell::Status setup(json config, std::optional<std::string> config_dir = std::nullopt) {
    // Calling setup again replaces `plugin` with a newly built one carrying the program's
    // migrations for scorin.db.
    plugin = bridge::Builder().add_migrations("sqlite:scorin.db", scorinda::app_migrations()).build();
    return plugin->setup({config_dir ? config_dir : std::optional<std::string>((dir.path() / "scorda").string()),
                          std::move(config)});
  }

  Answer call(const std::string& operation, json args) {
    // JSON arguments are wrapped by Args::from_json under the operation's name before being
    // handled.
    return call(operation, shell::Args::from_json(operation, std::move(args)));
  }

  Answer call(const std::string& operation, shell::Args args) {
    std::promise<Answer> answer;
    // handle answers through the Reply callback; the promise turns that callback into a value this
    // call waits for.
    shell::Reply reply([&](bool ok, std::string text) { answer.set_value({ok, std::move(text)}); });
    // Every call comes from window "main", with the full command name "plugin:sql|<operation>".
    plugin->handle(operation, {"plugin:sql|" + operation, std::move(args), "main", reply});
    return answer.get_future().get();
  }

  Answer load() { return call("load", {{"db", "sqlite:scorin.db"}}); }

  TempDir dir;
  std::unique_ptr<shell::Plugin> plugin;
};

// Expected answers: a success or failure flag paired with the answer text.
Answer ok(std::string text) { return {true, std::move(text)}; }
Answer err(std::string text) { return {false, std::move(text)}; }

TEST_F(SqlPlugin, Operations) {
  EXPECT_EQ(plugin->name(), "sql");
  EXPECT_EQ(load(), ok("\"sqlite:scorin.db\""));
  // The execute answer is the pair [1,1] for the single inserted row.
  EXPECT_EQ(call("execute", {{"db", "sqlite:scorin.db"},
                             {"query", "INSERT INTO players (snowflake, name) VALUES (?, ?)"},
                             {"values", {"1", "Ann"}}}),
            ok("[1,1]"));
  EXPECT_EQ(call("select", {{"db", "sqlite:scorin.db"}, {"query", "SELECT id, name FROM players"}, {"values", json::array()}}),
            ok(R"([{"id":1,"name":"Ann"}])"));
  // close answers true both for a named database and with no arguments at all.
  EXPECT_EQ(call("close", {{"db", "sqlite:scorin.db"}}), ok("true"));
  EXPECT_EQ(call("close", json::object()), ok("true"));
  // An unknown operation is reported under its full command name.
  EXPECT_EQ(call("drop", json::object()), err("Command plugin:sql|drop not found"));
}

TEST_F(SqlPlugin, MalformedArgumentsAreRefused) {
  ASSERT_TRUE(load().ok);
  struct Case {
    const char* operation;
    const char* args;
    const char* error;
  };
  // Arguments that are null or an array instead of an object report the first required key as
  // missing. Keys of the wrong type name the key, the command and the JSON type found.
  const Case cases[] = {
      {"load", "{}", "command load missing required key db"},
      {"load", "null", "command load missing required key db"},
      {"load", "[\"sqlite:scorin.db\"]", "command load missing required key db"},
      {"load", R"({"db": 5})", "invalid args `db` for command `load`: invalid type: integer `5`, expected a string"},
      {"execute", R"({"query": "SELECT 1", "values": []})", "command execute missing required key db"},
      {"execute", R"({"db": "sqlite:scorin.db", "values": []})", "command execute missing required key query"},
      {"execute", R"({"db": "sqlite:scorin.db", "query": "SELECT 1"})", "command execute missing required key values"},
      {"select", R"({"db": "sqlite:scorin.db", "query": "SELECT 1", "values": "x"})",
       "invalid args `values` for command `select`: invalid type: string \"x\", expected a sequence"},
      {"select", R"({"db": "sqlite:scorin.db", "query": "SELECT 1", "values": {"a": 1}})",
       "invalid args `values` for command `select`: invalid type: map, expected a sequence"},
      {"select", R"({"db": "sqlite:scorin.db", "query": "SELECT 1", "values": null})",
       "invalid args `values` for command `select`: invalid type: null, expected a sequence"},
      {"select", R"({"db": "sqlite:scorin.db", "query": ["SELECT 1"], "values": []})",
       "invalid args `query` for command `select`: invalid type: sequence, expected a string"},
      {"close", R"({"db": false})", "invalid args `db` for command `close`: invalid type: boolean `false`, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.operation, json::parse(c.args)), err(c.error)) << c.operation << " " << c.args;
  }
  // A bytes payload is refused even before its content is looked at.
  EXPECT_EQ(call("load", shell::Args::from_bytes("load", {1, 2, 3})),
            err("command load expected a value for key db but the IPC call used a bytes payload"));
}

TEST_F(SqlPlugin, DeeplyNestedValuesAreRefusedWithoutRecursion) {
  ASSERT_TRUE(load().ok);
  // Built and handed over by moves only: copying such a value would recurse.
  json values = json::array();
  json* inner = &values;
  // inner walks down to the newest innermost array, so 100000 nested arrays are built without
  // recursion.
  for (int i = 0; i < 100000; ++i) {
    inner->push_back(json::array());
    inner = &(*inner)[0];
  }
  json args = {{"db", "sqlite:scorin.db"}, {"query", "SELECT ?"}};
  args["values"] = std::move(values);
  EXPECT_EQ(call("select", std::move(args)), err("invalid args `values` for command `select`: recursion limit exceeded"));

  json object = json::object();
  inner = &object;
  // The same depth for objects, each nested under key "k" of the one above.
  for (int i = 0; i < 100000; ++i) inner = &((*inner)["k"] = json::object());
  args = {{"db", "sqlite:scorin.db"}, {"query", "SELECT ?"}, {"values", json::array()}};
  args["values"].push_back(std::move(object));
  // Execute refuses the nesting just as select does, with the same recursion-limit message.
  EXPECT_EQ(call("execute", std::move(args)), err("invalid args `values` for command `execute`: recursion limit exceeded"));
}

TEST_F(SqlPlugin, InvalidUtf8AndHugeTexts) {
  ASSERT_TRUE(load().ok);
  // Text is stored as given; what is not UTF-8 reads back with a replacement character for each
  // ill-formed part (a stray byte, or the start of a sequence that breaks off), as browsers read it.
  EXPECT_EQ(call("select", {{"db", "sqlite:scorin.db"}, {"query", "SELECT ? AS v, length(CAST(? AS BLOB)) AS n"},
                            {"values", {"a\xff", "a\xff"}}}),
            ok("[{\"v\":\"a\xEF\xBF\xBD\",\"n\":2}]"));
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"\xC3\x89ve \xC5\x81\xC3\xA2m", "\xC3\x89ve \xC5\x81\xC3\xA2m"},  // valid: unchanged
      {"Ev\xC3(\xA9 Bad", "Ev" + r + "(" + r + " Bad"},              // lone lead, lone continuation
      {"x\xE2\x82(", "x" + r + "("},                                 // a three-byte sequence broken off
      {"\xF0\x9F\x98", r},                                           // a four-byte one cut at the end
      {"\xED\xA0\x80", r + r + r},                                   // a surrogate: no valid start
      {"\xC0\xAF", r + r},                                            // an overlong form
      {"\xF4\x90\x80\x80", r + r + r + r},                          // past U+10FFFF
  };
  for (const auto& [stored, shown] : cases) {
    // Each case clears players first, so the select sees only the row just inserted.
    ASSERT_TRUE(call("execute", {{"db", "sqlite:scorin.db"}, {"query", "DELETE FROM players"}, {"values", json::array()}}).ok);
    ASSERT_TRUE(call("execute", {{"db", "sqlite:scorin.db"},
                                 {"query", "INSERT INTO players (snowflake, name) VALUES ('1', CAST(CAST(? AS BLOB) AS TEXT))"},
                                 {"values", {stored}}})
                    .ok);
    auto read = call("select", {{"db", "sqlite:scorin.db"}, {"query", "SELECT name FROM players"}, {"values", json::array()}});
    ASSERT_TRUE(read.ok) << read;
    // The expected side also goes through dump and parse, so both are compared as JSON values.
    EXPECT_EQ(json::parse(read.text), json::parse(json::array({{{"name", shown}}}).dump())) << read.text;
  }
  // Inside an array the JSON text gets a replacement character.
  EXPECT_EQ(call("select", {{"db", "sqlite:scorin.db"}, {"query", "SELECT ? AS v"}, {"values", json::array({json::array({"a\xff"})})}}),
            ok("[{\"v\":\"[\\\"a\xEF\xBF\xBD\\\"]\"}]"));
  // A 64 MiB statement of nonsense is refused by SQLite, not by a crash.
  std::string query(64 << 20, '(');
  // The answer must be a failure carrying an SQLite error code.
  auto answer = call("select", {{"db", "sqlite:scorin.db"}, {"query", query}, {"values", json::array()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("error returned from database: (code: ")) << answer;
}

TEST_F(SqlPlugin, PreloadAndExit) {
  // Setup with preload loads pre.db at once; the file exists before any load call.
  ASSERT_TRUE(setup({{"preload", {"sqlite:pre.db"}}}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "scorda" / "pre.db"));
  EXPECT_EQ(call("select", {{"db", "sqlite:pre.db"}, {"query", "SELECT 1 AS one"}, {"values", json::array()}}),
            ok(R"([{"one":1}])"));
  // exit closes the pools, so a later select on pre.db fails with a closed-pool message.
  plugin->exit();
  EXPECT_EQ(call("select", {{"db", "sqlite:pre.db"}, {"query", "SELECT 1"}, {"values", json::array()}}),
            err("attempted to acquire a connection on a closed pool"));

  // A preload text that fails to load makes setup return an error Status carrying the load error.
  auto refused = setup({{"preload", {"nope"}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid connection url: nope");
  // preload as a single text instead of a list is refused as a configuration error.
  auto malformed = setup({{"preload", "sqlite:pre.db"}});
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error(), "invalid configuration of plugin sql: `preload` must be a list of texts");
}

TEST_F(SqlPlugin, NoConfigurationDirectory) {
  // Built with no migrations and set up with no configuration directory; setup itself succeeds and
  // only load fails.
  plugin = bridge::Builder().build();
  ASSERT_TRUE(plugin->setup({std::nullopt, nullptr}));
  EXPECT_EQ(load(), err("No App config path was found!"));
}

TEST(SqlPluginBuilder, LaterListReplacesEarlierOne) {
  TempDir dir;
  // Both lists are registered for "sqlite:a.db"; only the second one may run, so only table two
  // exists afterwards.
  auto plugin = bridge::Builder()
                    .add_migrations("sqlite:a.db", {{1, "One", "CREATE TABLE one (x);", bridge::MigrationDirection::Up}})
                    .add_migrations("sqlite:a.db", {{1, "Two", "CREATE TABLE two (x);", bridge::MigrationDirection::Up}})
                    .build();
  ASSERT_TRUE(plugin->setup({dir.str(), nullptr}));
  std::promise<bool> done;
  plugin->handle("load", {"plugin:sql|load", shell::Args::from_json("load", {{"db", "sqlite:a.db"}}), "main",
                          shell::Reply([&](bool ok, std::string) { done.set_value(ok); })});
  ASSERT_TRUE(done.get_future().get());
  bridge_test::RawDb raw(dir.path() / "a.db");
  EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE name IN ('one', 'two')"), json::parse(R"([["two"]])"));
}

}  // namespace
