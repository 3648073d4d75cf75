// The command router: which commands reach the host, a service or a plugin, with which caller and
// scope, and the refusals on the way.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/command_router.h"

namespace {

using nlohmann::json;
using shell::Caller;
using shell::CommandRouter;
using shell::Invocation;

// `ok` stays empty unless the reply callback ran, so a test can tell a message nobody answered
// from one that was refused.
struct Answer {
  std::optional<bool> ok;
  std::string text;
};

// Resolves with the operation, caller label, scope and arguments it was given, so each case can
// check what the router passed on.
class EchoPlugin : public shell::Plugin {
 public:
  std::string name() const override { return "echo"; }
  void handle(const std::string& operation, Invocation invocation) override {
    invocation.reply.resolve(json{{"operation", operation},
                                  {"caller", invocation.window_label},
                                  {"scope", invocation.scope},
                                  {"args", invocation.args.json()}});
  }
};

class Router : public testing::Test {
 protected:
  // `table` and `posted` are declared before `router`, so both exist when its constructor gets
  // them. The poster only queues each task, so plugin and service work runs when a test drains
  // `posted`, not inside `route_message`.
  Router() : router(table, [this](std::function<void()> task) { posted.push_back(std::move(task)); }) {
    // Two grants for one command: `main` gets no scope, which the plugin echoes as null, and
    // `display-*` gets `{"read_only":true}`, which the display-7 case shows.
    table.allow("plugin:echo|say", shell::Grant{.windows = {"main"}});
    table.allow("plugin:echo|say", shell::Grant{.windows = {"display-*"}, .scope = {{"read_only", true}}});
    // `local_only = false` is what lets the non-local caller `{"other", false}` through. The other
    // grants keep the default, which refuses `foreign`.
    table.allow("plugin:echo|local", shell::Grant{.windows = {"*"}, .local_only = false});
    table.allow("plugin:window|is_fullscreen", shell::Grant{.windows = {"main"}});
    // Granted, but no plugin named ghost is added, so the command passes the ACL and is then
    // answered "plugin ghost not found".
    table.allow("plugin:ghost|boo", shell::Grant{.windows = {"main"}});
    router.add_plugin(plugin);
    // A service answers `plugin:window|...` in place of a plugin. Its plain string reply comes
    // back JSON-encoded, as `"window is_fullscreen for main"`.
    router.add_service("window", [this](const std::string& operation, Invocation& invocation) {
      invocation.reply.resolve("window " + operation + " for " + invocation.window_label);
    });
    router.set_host_handler([](Invocation& invocation) {
      // Returning false hands any other command back to the router, which answers "Command X not
      // found".
      if (invocation.command != "greet") return false;
      auto name = invocation.args.string("name");
      if (!name) {
        // The error text from `args.string` covers both a missing key and a `bytes` payload sent
        // in place of `args`.
        invocation.reply.reject(name.error());
      } else {
        invocation.reply.resolve("hi " + *name);
      }
      return true;
    });
  }

  // Routes one message and runs whatever was posted to the workers.
  Answer send(const Caller& caller, const std::string& message) {
    Answer answer;
    router.route_message(caller, message, shell::Reply([&answer](bool ok, std::string text) {
                           answer.ok = ok;
                           answer.text = std::move(text);
                         }));
    // Posted tasks run only after `route_message` returns. Without this loop, plugin replies would
    // never reach `answer`. Clearing the queue keeps the next send from running them again.
    for (auto& task : posted) task();
    posted.clear();
    return answer;
  }

  shell::PermissionTable table;
  EchoPlugin plugin;
  std::vector<std::function<void()>> posted;
  CommandRouter router;
};

TEST_F(Router, RoutesAndRefuses) {
  // The second field is locality: `foreign` has the right label but is not local, and every `say`
  // grant refuses it.
  const Caller main{"main", true};
  const Caller display{"display-7", true};
  const Caller foreign{"main", false};
  struct Case {
    Caller caller;
    std::string message;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {main, R"({"cmd":"greet","args":{"name":"Ada"}})", true, R"("hi Ada")"},
      {main, R"({"cmd":"greet","args":{}})", false, "command greet missing required key name"},
      {main, R"({"cmd":"greet","bytes":[1,2]})", false,
       "command greet expected a value for key name but the IPC call used a bytes payload"},
      {main, R"({"cmd":"nothing"})", false, "Command nothing not found"},
      {main, R"({"cmd":"plugin:echo|say","args":{"x":1}})", true,
       R"({"args":{"x":1},"caller":"main","operation":"say","scope":null})"},
      {display, R"({"cmd":"plugin:echo|say"})", true,
       R"({"args":{},"caller":"display-7","operation":"say","scope":{"read_only":true}})"},
      {{"other", true}, R"({"cmd":"plugin:echo|say"})", false, "Command plugin:echo|say not allowed by ACL"},
      {foreign, R"({"cmd":"plugin:echo|say"})", false, "Command plugin:echo|say not allowed by ACL"},
      {{"other", false}, R"({"cmd":"plugin:echo|local"})", true,
       R"({"args":{},"caller":"other","operation":"local","scope":null})"},
      {main, R"({"cmd":"plugin:echo|unlisted"})", false, "Command plugin:echo|unlisted not allowed by ACL"},
      {main, R"({"cmd":"plugin:window|is_fullscreen"})", true, R"("window is_fullscreen for main")"},
      {display, R"({"cmd":"plugin:window|is_fullscreen"})", false,
       "Command plugin:window|is_fullscreen not allowed by ACL"},
      {main, R"({"cmd":"plugin:ghost|boo"})", false, "plugin ghost not found"},
      {main, R"({"cmd":5})", false, "malformed command message"},
      {main, R"(["cmd"])", false, "malformed command message"},
      {main, "not json", false, "malformed command message"},
  };
  for (const auto& c : cases) {
    Answer answer = send(c.caller, c.message);
    // Checked before `*answer.ok` is read, because a message left unanswered would leave it empty.
    ASSERT_TRUE(answer.ok.has_value()) << c.message << " was not answered";
    EXPECT_EQ(*answer.ok, c.ok) << c.message;
    EXPECT_EQ(answer.text, c.text) << c.message;
  }
}

// Routing a plugin command only queues its work. The reply arrives when that single posted task
// runs.
TEST_F(Router, PluginWorkLeavesTheRoutingThread) {
  Answer answer;
  router.route_message({"main", true}, R"({"cmd":"plugin:echo|say"})",
                       shell::Reply([&answer](bool ok, std::string) { answer.ok = ok; }));
  EXPECT_FALSE(answer.ok.has_value()) << "the plugin ran on the routing thread";
  ASSERT_EQ(posted.size(), 1u);
  posted.front()();
  EXPECT_EQ(answer.ok, true);
}

TEST(PluginCommand, Splits) {
  // The `plugin:` prefix is case-sensitive: anything else is not a plugin command.
  EXPECT_FALSE(shell::split_plugin_command("greet"));
  EXPECT_FALSE(shell::split_plugin_command("Plugin:sql|load"));
  auto sql = shell::split_plugin_command("plugin:sql|load");
  ASSERT_TRUE(sql);
  EXPECT_EQ(sql->service, "sql");
  EXPECT_EQ(sql->operation, "load");
  auto bare = shell::split_plugin_command("plugin:sql");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->service, "sql");
  EXPECT_EQ(bare->operation, "");
  // Only the first `|` splits, so the rest, `b|c`, stays in the operation. A name with no `|`
  // gives an empty operation.
  auto more = shell::split_plugin_command("plugin:a|b|c");
  ASSERT_TRUE(more);
  EXPECT_EQ(more->operation, "b|c");
}

}  // namespace
