// The stdio test host: the protocol, the program's database location, and
// bad request lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using bridge_test::ChildProcess;
using bridge_test::RawDb;
using bridge_test::TempDir;
using nlohmann::json;

class Host : public testing::Test {
 protected:
  // Each entry sets one variable in the child's environment. With std::nullopt for
  // XDG_CONFIG_HOME, the tests expect the database under HOME/.config.
  std::unique_ptr<ChildProcess> start(std::map<std::string, std::optional<std::string>> env) {
    return std::make_unique<ChildProcess>(SCORINDA_BRIDGE_HOST, env);
  }
  // Sends one line and returns the one answer line.
  static std::string ask(ChildProcess& host, const std::string& line) {
    // A failed write is recorded as a failure, but the read still happens. The test then goes on
    // to compare answers.
    EXPECT_TRUE(host.write(line + "\n"));
    auto answer = host.read_answer();
    // A host that gives no line yields "<no answer>", so EXPECT_EQ shows a readable mismatch
    // instead of the test stopping.
    return answer ? *answer : "<no answer>";
  }
  TempDir home;
};

TEST_F(Host, AnswersEachRequest) {
  // XDG_CONFIG_HOME is absolute here, so the database is expected in home/xdg/scorda; this is
  // checked after the host exits.
  auto host = start({{"HOME", home.str()}, {"XDG_CONFIG_HOME", (home.path() / "xdg").string()}});
  struct Case {
    std::string request;
    std::string answer;
  };
  // All cases share one host and run in order. Id 1 loads the database the later cases use, id 2
  // inserts the row id 3 reads, and id 14 closes it. Ids may be numbers or strings and are echoed
  // back. 9007199254740993 is one more than 2^53, so it must come back digit for digit. Window
  // "display-1" may load scorin.db and only read it; other labels are refused by the ACL. A broken
  // line still gets its id when one can be read ("twelve"), else null.
  const Case cases[] = {
      {R"({"id":1,"cmd":"plugin:sql|load","args":{"db":"sqlite:scorin.db"}})", R"({"id":1,"ok":"sqlite:scorin.db"})"},
      {R"J({"id":2,"cmd":"plugin:sql|execute","args":{"db":"sqlite:scorin.db","query":"INSERT INTO players (snowflake, name) VALUES (?, ?)","values":["7","Bo"]}})J",
       R"({"id":2,"ok":[1,1]})"},
      {R"({"id":"three","cmd":"plugin:sql|select","args":{"db":"sqlite:scorin.db","query":"SELECT snowflake, name, 9007199254740993 AS big FROM players","values":[]}})",
       R"({"id":"three","ok":[{"snowflake":"7","name":"Bo","big":9007199254740993}]})"},
      {R"({"id":4,"cmd":"plugin:sql|select","args":{"db":"sqlite:scorin.db","query":"SELECT 1"}})",
       R"({"id":4,"err":"command select missing required key values"})"},
      {R"({"id":5,"cmd":"plugin:sql|select","args":{"db":"sqlite:scorin.db","query":"SELECT * FROM nope","values":[]}})",
       R"({"id":5,"err":"error returned from database: (code: 1) no such table: nope"})"},
      {R"({"id":6,"cmd":"greet","args":{"name":"x"}})", R"({"id":6,"err":"Command greet not found"})"},
      // Through the program's own router and permission table, as a page of window "label" (default "main").
      {R"({"id":7,"cmd":"plugin:sql|drop","args":{}})", R"({"id":7,"err":"Command plugin:sql|drop not allowed by ACL"})"},
      {R"J({"id":71,"cmd":"plugin:sql|execute","label":"display-1","args":{"db":"sqlite:scorin.db","query":"DELETE FROM players","values":[]}})J",
       R"({"id":71,"err":"Command plugin:sql|execute not allowed by ACL"})"},
      {R"({"id":72,"cmd":"plugin:sql|load","label":"display-1","args":{"db":"sqlite:scorin.db"}})", R"({"id":72,"ok":"sqlite:scorin.db"})"},
      {R"J({"id":76,"cmd":"plugin:sql|select","label":"display-1","args":{"db":"sqlite:scorin.db","query":"DELETE FROM players","values":[]}})J",
       R"({"id":76,"err":"this window may only read the database: statement 1 of the query would change it"})"},
      {R"({"id":77,"cmd":"plugin:sql|load","label":"display-1","args":{"db":"sqlite:/tmp/elsewhere.db"}})",
       R"({"id":77,"err":"database sqlite:/tmp/elsewhere.db may not be used from this window"})"},
      {R"({"id":73,"cmd":"plugin:sql|load","label":"elsewhere","args":{"db":"sqlite:scorin.db"}})",
       R"({"id":73,"err":"Command plugin:sql|load not allowed by ACL"})"},
      {R"({"id":74,"cmd":"plugin:window|is_fullscreen","args":{}})", R"({"id":74,"err":"plugin window not found"})"},
      {R"({"id":75,"cmd":"plugin:sql|load","label":7})", R"({"id":75,"err":"invalid request: `label` must be a text"})"},
      {R"({"id":8,"cmd":"plugin:sql|load"})", R"({"id":8,"err":"command load missing required key db"})"},
      {R"({"id":9,"cmd":"plugin:sql|load","args":{"db":"sqlite:scorin.db"})", R"({"id":9,"err":"invalid request: not a JSON text"})"},
      {"{\"id\":10,\"cmd\":\"plugin:sql|select\",\"args\":{\"db\":\"x\xff\"}}", R"({"id":10,"err":"invalid request: not a JSON text"})"},
      {R"({"id":11,"cmd":"plugin:sql|select","args":{"db":"\ud800"}})", R"({"id":11,"err":"invalid request: not a JSON text"})"},
      {R"({"cmd":"plugin:sql|select","id":"twelve" ,"args":[)", R"({"id":"twelve","err":"invalid request: not a JSON text"})"},
      {R"([1,2,3])", R"({"id":null,"err":"invalid request: expected an object with id, cmd and args"})"},
      {R"({"id":{"a":1},"cmd":"plugin:sql|close"})", R"({"id":null,"err":"invalid request: `id` must be a number or a string"})"},
      {R"({"id":13,"cmd":5})", R"({"id":13,"err":"invalid request: `cmd` must be a text"})"},
      {R"({"id":14,"cmd":"plugin:sql|close","args":{}})", R"({"id":14,"ok":true})"},
  };
  // The request text is streamed into the failure message so a mismatch shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(ask(*host, c.request), c.answer) << c.request;

  // A very deep value is refused, and the host stays up.
  std::string deep = R"({"id":15,"cmd":"plugin:sql|select","args":{"db":"sqlite:scorin.db","query":"SELECT ?","values":[)";
  // A million nested brackets inside `values` must end in a recursion-limit error, not a crash; id
  // 16 then proves the host still answers.
  deep += std::string(1'000'000, '[') + std::string(1'000'000, ']') + "]}}";
  EXPECT_EQ(ask(*host, deep), R"({"id":15,"err":"invalid args `values` for command `select`: recursion limit exceeded"})");
  EXPECT_EQ(ask(*host, R"({"id":16,"cmd":"plugin:sql|load","args":{"db":"sqlite:scorin.db"}})"),
            R"({"id":16,"ok":"sqlite:scorin.db"})");

  // Closing stdin is end of input; the host must then exit with status 0.
  host->close_stdin();
  EXPECT_EQ(host->wait(), 0);
  RawDb raw(home.path() / "xdg" / "scorda" / "scorin.db");
  // The new file was put in write-ahead-log mode, and the program's first migration is recorded
  // under the description "Create tables".
  EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.value("SELECT description FROM _bridge_migrations WHERE version = 1"), "Create tables");
}

TEST_F(Host, RelativeXdgConfigHomeFallsBackToHome) {
  // A relative XDG_CONFIG_HOME is not used; the file must appear under HOME/.config instead, as
  // checked below.
  auto host = start({{"HOME", home.str()}, {"XDG_CONFIG_HOME", "relative/dir"}});
  EXPECT_EQ(ask(*host, R"({"id":1,"cmd":"plugin:sql|load","args":{"db":"sqlite:scorin.db"}})"),
            R"({"id":1,"ok":"sqlite:scorin.db"})");
  host->close_stdin();
  EXPECT_EQ(host->wait(), 0);
  EXPECT_TRUE(fs::exists(home.path() / ".config" / "scorda" / "scorin.db"));
}

TEST_F(Host, FinishesOutstandingRequestsAtEndOfInput) {
  auto host = start({{"HOME", home.str()}, {"XDG_CONFIG_HOME", std::nullopt}});
  EXPECT_EQ(ask(*host, R"({"id":0,"cmd":"plugin:sql|load","args":{"db":"sqlite:scorin.db"}})"),
            R"({"id":0,"ok":"sqlite:scorin.db"})");
  std::string batch;
  // 200 inserts with distinct snowflakes 1..200 go out in one write, and stdin is closed before
  // any answer is read. Every request still has to be carried out and answered.
  for (int i = 1; i <= 200; ++i) {
    batch += R"({"id":)" + std::to_string(i) +
             R"J(,"cmd":"plugin:sql|execute","args":{"db":"sqlite:scorin.db","query":"INSERT INTO games (snowflake, name) VALUES (?, 'g')","values":[")J" +
             std::to_string(i) + "\"]}}\n";
  }
  ASSERT_TRUE(host->write(batch));
  host->close_stdin();
  std::set<int> answered;
  // read_answer yields nothing once the host's output ends. The set counts each id once, so a size
  // of 200 means every request got an answer.
  while (auto line = host->read_answer()) {
    auto answer = json::parse(*line);
    EXPECT_TRUE(answer.contains("ok")) << *line;
    answered.insert(answer["id"].get<int>());
  }
  EXPECT_EQ(answered.size(), 200u);
  EXPECT_EQ(host->wait(), 0);
  // The exit hook closed every connection: the write-ahead log was folded in.
  EXPECT_FALSE(fs::exists(home.path() / ".config" / "scorda" / "scorin.db-wal"));
  RawDb raw(home.path() / ".config" / "scorda" / "scorin.db");
  // All 200 inserts were committed before the host exited.
  EXPECT_EQ(raw.value("SELECT count(*) FROM games"), 200);
}

}  // namespace
