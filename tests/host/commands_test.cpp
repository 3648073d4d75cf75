// The host's command dispatcher against a stand-in application: which
// window a display request asks for, and the refusal texts of its arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "shell/window_label.h"
#include "src/commands.h"

namespace {

using nlohmann::json;

// FakeApp records each window request, event and close handler in order. Setting refuse makes it
// fail window requests, and it runs spawned tasks at once, so whatever the dispatcher hands to
// spawn has finished by the time dispatch_command returns.
class FakeApp : public shell::App {
 public:
  // The request is recorded before either refusal. An empty requested vector therefore proves the
  // dispatcher stopped before asking for a window, while a label refused here still leaves one
  // entry.
  shell::Result<shell::WindowRef> create_window(const shell::WindowConfig& config) override {
    requested.push_back(config);
    // A set refusal text is returned before the label rule is checked, so it wins even for a valid
    // label; the failures test expects this text back unchanged.
    if (refuse) return shell::Error{*refuse};
    // The real shell refuses a label outside its rule before it opens anything.
    if (auto label = shell::check_window_label(config.label); !label) return shell::Error{label.error()};
    return shell::WindowRef(this, config.label);
  }
  void spawn(std::function<void()> task) override { task(); }
  // Close handlers are only stored, never run here; a test calls one by hand to act out the window
  // closing.
  void add_close_handler(const std::string& label, std::function<void()> handler) override {
    close_handlers.emplace_back(label, std::move(handler));
  }
  // As the shell does once the window is shown.
  void add_place_handler(const std::string&, std::function<void(bool, const std::string&)> handler) override {
    // The handler runs at once with false and "DUMMY1". The label test expects the opening event
    // to carry these as its fullscreen and monitor fields.
    handler(false, "DUMMY1");
  }
  void emit(const std::string& event, const nlohmann::json& payload) override { events.push_back({event, payload}); }
  std::vector<std::pair<std::string, nlohmann::json>> events;

  // Each WindowConfig passed to create_window, in call order, refused ones included.
  std::vector<shell::WindowConfig> requested;
  std::vector<std::pair<std::string, std::function<void()>>> close_handlers;
  // When set, create_window fails with exactly this text.
  std::optional<std::string> refuse;
};

// The outcome of one dispatch. handled says whether dispatch_command took the command, and ok
// stays empty when no reply was sent, which tells an unknown command from a refused one.
struct Answer {
  bool handled = false;
  std::optional<bool> ok;
  std::string text;
};

// Args are parsed under the command's name so refusal texts can name it, and the calling window
// defaults to "main". The reply writes into the local answer by reference, so it has to be called
// before this function returns.
Answer call(FakeApp& app, const std::string& command, json args, const std::string& label = "main") {
  Answer answer;
  shell::Invocation invocation{command, shell::Args::from_json(command, std::move(args)), label,
                               shell::Reply([&answer](bool ok, std::string text) {
                                 answer.ok = ok;
                                 answer.text = std::move(text);
                               })};
  answer.handled = scorinda::dispatch_command(invocation, app);
  return answer;
}

// The label is "display-" plus the game string unchanged, and the page adds the game
// percent-encoded. For example, "a:b/c_d-9" keeps its ':' and '/' in the label but becomes
// "a%3Ab%2Fc_d-9" in the page. An empty string still counts as a game, giving "display-", while an
// absent or null game gives "display-default".
TEST(HostCommands, DisplayWindowLabelFollowsTheGame) {
  struct Case {
    json args;
    const char* label;
    const char* page;  // the display page, with the game in its address
  };
  const Case cases[] = {
      {{{"game", "132633958809604096"}, {"width", 1024}, {"height", 800}}, "display-132633958809604096",
       "display?game=132633958809604096"},
      {{{"width", 1024}, {"height", 800}}, "display-default", "display"},
      {{{"game", nullptr}, {"width", 1024}, {"height", 800}}, "display-default", "display"},
      {{{"game", ""}, {"width", 1024}, {"height", 800}}, "display-", "display?game="},
      {{{"game", "a:b/c_d-9"}, {"width", 1024}, {"height", 800}}, "display-a:b/c_d-9", "display?game=a%3Ab%2Fc_d-9"},
      // letters of any script
      {{{"game", "Spielé"}, {"width", 1024}, {"height", 800}}, "display-Spielé", "display?game=Spiel%C3%A9"},
      {{{"appHandle", 7}, {"width", 1024}, {"height", 800}}, "display-default", "display"},  // ignored
  };
  // A fresh app per case keeps the request, handler and event counts at zero at the start of each
  // case.
  for (const auto& c : cases) {
    FakeApp app;
    Answer answer = call(app, "create_display_window", c.args);
    ASSERT_TRUE(answer.handled);
    ASSERT_EQ(app.requested.size(), 1u) << c.args;
    const auto& w = app.requested[0];
    EXPECT_EQ(w.label, c.label);
    EXPECT_EQ(w.page, c.page);
    EXPECT_EQ(w.title, "Scorinda Display");
    EXPECT_EQ(w.width, 1024);
    EXPECT_EQ(w.height, 800);
    EXPECT_FALSE(w.fullscreen);
    EXPECT_EQ(answer.ok, true);
    // A successful reply carries the JSON text null.
    EXPECT_EQ(answer.text, "null");
    EXPECT_EQ(app.close_handlers.size(), 1u);
    // A board, pinned to its page, titled by the page once it knows its game.
    EXPECT_EQ(w.pinned_path, "/display");
    EXPECT_TRUE(w.title_from_page);
    // Where a board with a game is, and how, is announced for the controller to remember; a
    // window without a game is not remembered.
    const bool has_game = c.args.contains("game") && c.args["game"].is_string();
    if (has_game) {
      ASSERT_EQ(app.events.size(), 1u);
      EXPECT_EQ(app.events[0].first, "display-window");
      EXPECT_EQ(app.events[0].second,
                (json{{"game", c.args["game"]}, {"open", true}, {"monitor", "DUMMY1"}, {"fullscreen", false}}));
    } else {
      EXPECT_TRUE(app.events.empty());
    }
    // Running the stored close handler acts out the window closing. With a game it adds one event
    // marked open false without monitor or fullscreen; without a game it adds nothing.
    app.close_handlers[0].second();
    EXPECT_EQ(app.events.size(), has_game ? 2u : 0u);
    if (has_game) EXPECT_EQ(app.events[1].second, (json{{"game", c.args["game"]}, {"open", false}}));
  }
}

// The same app serves both calls. The second call's fullscreen "yes" is refused before any window
// is asked for, so requested still holds only the first call's entry.
TEST(HostCommands, AReopenedDisplayWindowAsksForItsMonitorAndFullScreen) {
  FakeApp app;
  Answer answer = call(app, "create_display_window",
                       {{"game", "1"}, {"width", 1024}, {"height", 800}, {"monitor", "HDMI-2"}, {"fullscreen", true}});
  ASSERT_EQ(answer.ok, true) << answer.text;
  EXPECT_EQ(app.requested[0].monitor, "HDMI-2");
  EXPECT_TRUE(app.requested[0].fullscreen);
  Answer bad = call(app, "create_display_window", {{"game", "2"}, {"width", 1024}, {"height", 800}, {"fullscreen", "yes"}});
  EXPECT_EQ(bad.ok, false);
  EXPECT_EQ(app.requested.size(), 1u);
}

// Where the operator types in the controller: the new window keeps clear of it.
TEST(HostCommands, ADisplayWindowKeepsClearOfTheAreaItIsGiven) {
  const json size = {{"game", "1"}, {"width", 1024}, {"height", 800}};
  FakeApp app;
  json args = size;
  // Fractional coordinates are given so that rounding to whole pixels is checked below.
  args["clear"] = {{"x", 80.4}, {"y", 412.6}, {"width", 600}, {"height", 300}};
  ASSERT_EQ(call(app, "create_display_window", args).ok, true);
  ASSERT_TRUE(app.requested[0].keep_clear.has_value());
  const shell::MonitorArea& clear = *app.requested[0].keep_clear;
  // Each value is rounded to the nearest pixel: 80.4 becomes 80 and 412.6 becomes 413, while the
  // whole sizes pass unchanged.
  EXPECT_EQ((std::vector<int>{clear.x, clear.y, clear.width, clear.height}), (std::vector<int>{80, 413, 600, 300}));
  // A null area means no area to keep clear, and the window is still opened.
  args["clear"] = nullptr;
  ASSERT_EQ(call(app, "create_display_window", args).ok, true);
  EXPECT_FALSE(app.requested[1].keep_clear.has_value());

  // The wrong shapes are a string, a missing height, a negative width, a string coordinate and an
  // x far too large for an int. Each gets the same refusal and opens nothing.
  for (const json& wrong : {json("left"), json{{"x", 1}, {"y", 2}, {"width", 3}}, json{{"x", 1}, {"y", 2}, {"width", -3}, {"height", 4}},
                            json{{"x", "1"}, {"y", 2}, {"width", 3}, {"height", 4}}, json{{"x", 1e300}, {"y", 2}, {"width", 3}, {"height", 4}}}) {
    FakeApp refused;
    args["clear"] = wrong;
    Answer answer = call(refused, "create_display_window", args);
    EXPECT_EQ(answer.ok, false) << wrong;
    EXPECT_EQ(answer.text, "invalid args `clear` for command `create_display_window`: expected an area {x, y, width, height} in pixels");
    EXPECT_TRUE(refused.requested.empty());
  }
}

// Argument refusals come before any window request. The text names the failing key and how it
// failed: width -5 is an invalid value, while 10.25 and "wide" are invalid types.
TEST(HostCommands, DisplayWindowRefusalsOpenNothing) {
  struct Case {
    json args;
    const char* text;
  };
  const Case cases[] = {
      {{{"height", 800}}, "command create_display_window missing required key width"},
      {{{"width", 800}}, "command create_display_window missing required key height"},
      {{{"game", 5}, {"width", 800}, {"height", 600}},
       "invalid args `game` for command `create_display_window`: invalid type: integer `5`, expected a string"},
      {{{"width", -5}, {"height", 600}},
       "invalid args `width` for command `create_display_window`: invalid value: integer `-5`, expected u32"},
      {{{"width", 10.25}, {"height", 600}},
       "invalid args `width` for command `create_display_window`: invalid type: floating point `10.25`, expected u32"},
      {{{"width", "wide"}, {"height", 600}},
       "invalid args `width` for command `create_display_window`: invalid type: string \"wide\", expected u32"},
  };
  for (const auto& c : cases) {
    FakeApp app;
    Answer answer = call(app, "create_display_window", c.args);
    // handled stays true on refusal, because the dispatcher owns the command and answers it with
    // the error.
    EXPECT_TRUE(answer.handled);
    EXPECT_TRUE(app.requested.empty()) << c.args;
    EXPECT_EQ(answer.ok, false);
    EXPECT_EQ(answer.text, c.text);
  }
}

// The game goes into the label unchanged; a label outside the rule is refused with the rule's text.
TEST(HostCommands, DisplayWindowLabelRule) {
  const char* const kRule =
      "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";
  for (const char* game : {" x ", "a b", "a.b", "a\\b", "<script>", "tab\there", "\xE2\x80\x8B"}) {
    FakeApp app;
    Answer answer = call(app, "create_display_window", {{"game", game}, {"width", 10}, {"height", 10}});
    ASSERT_TRUE(answer.handled);
    EXPECT_EQ(answer.ok, false) << game;
    EXPECT_EQ(answer.text, kRule) << game;
    // A close handler is only added after a window has opened, so a refused label leaves none.
    EXPECT_TRUE(app.close_handlers.empty()) << game;
  }
}

TEST(HostCommands, WindowFailuresArePassedOnAsTheirText) {
  FakeApp app;
  app.refuse = "a window with label `display-default` already exists";
  // The fake refuses whatever the label; the refusal text is passed on as the reply without
  // changes.
  Answer answer = call(app, "create_display_window", {{"width", 1}, {"height", 1}});
  EXPECT_EQ(answer.ok, false);
  EXPECT_EQ(answer.text, *app.refuse);
  EXPECT_TRUE(app.close_handlers.empty());
}

// Where the database file is, for the controller's start-failure screen; only the controller asks.
TEST(HostCommands, DatabasePathOnlyForTheController) {
  FakeApp app;
  // The last argument, 1, overwrites any existing value. The path is built under this directory as
  // "/somewhere/config/scorda/scorin.db", and the reply is a JSON string, hence the quotes.
  setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
  Answer main = call(app, "database_path", json::object());
  EXPECT_TRUE(main.handled);
  EXPECT_EQ(main.ok, true);
  EXPECT_EQ(main.text, "\"/somewhere/config/scorda/scorin.db\"");
  // The same command from a window labelled "display-default" is refused with the ACL text.
  Answer display = call(app, "database_path", json::object(), "display-default");
  EXPECT_EQ(display.ok, false);
  EXPECT_EQ(display.text, "Command database_path not allowed by ACL");
  // EXPECT failures do not return early, so the variable is always removed before the test ends.
  unsetenv("XDG_CONFIG_HOME");
}

// A greet reply is a JSON-quoted greeting, and a missing name gives the missing-key text. Command
// names match exactly, so any change of case, a trailing space or an empty name is unknown: it is
// not handled and gets no reply.
TEST(HostCommands, GreetAndUnknownNames) {
  FakeApp app;
  Answer hello = call(app, "greet", {{"name", "Ada"}});
  EXPECT_TRUE(hello.handled);
  EXPECT_EQ(hello.ok, true);
  EXPECT_EQ(hello.text, "\"Hello, Ada! Welcome to Scorinda!\"");

  Answer missing = call(app, "greet", json::object());
  EXPECT_EQ(missing.text, "command greet missing required key name");

  for (const char* name : {"Greet", "GREET", "Create_display_window", "greet ", "plugin", ""}) {
    Answer unknown = call(app, name, {{"name", "x"}});
    EXPECT_FALSE(unknown.handled) << name;
    EXPECT_FALSE(unknown.ok.has_value()) << name;  // the shell answers "not found"
  }
}

}  // namespace
