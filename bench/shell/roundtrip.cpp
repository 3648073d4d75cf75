// Page-to-host round trips as a page sees them, each against its floor in the same process:
//   ping    window.shell.invoke of a trivial host command vs a bare WebKit script-message round trip;
//   worker  a plugin command answered on the worker thread vs a bare round trip whose handler hands
//           the message to a worker thread and replies from the main loop;
//   select  "plugin:sql|select" of 1000 score rows vs a bare round trip whose worker runs the same
//           query through the bare SQLite C API with the same JSON encoding.
// The bare web view and the program's window live in one process and take turns: in every pass
// each case runs on both sides (the order flips every pass); figures are medians of per-pass ratios.
#include <brotli/encode.h>
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/stats.h"
#include "bench/shell/bare_side.h"
#include "bridge/bridge.h"
#include "bridge/json_text.h"
#include "bridge/query.h"
#include "bridge/builder.h"
#include "migrations/schema.h"
#include "shell/app.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An odd count: with the order rule in the Scheduler, five passes start with the shell side and
// four with the bare side.
constexpr int kPasses = 9;
// The one database name used by the seeding, the plugin migrations and both pages' select
// arguments.
constexpr const char* kDb = "sqlite:scorin.db";
// Both sides run this same text with two bound values, the game and the limit; the pages pass 'g'
// and 1000, matching the seeded rows.
constexpr const char* kSelect =
    "select \"id\", \"snowflake\", \"player\", \"game\", \"unit\", \"amount\", \"created_at\", \"updated_at\" "
    "from \"scores\" where \"scores\".\"game\" = ? limit ?";

// `name` is both the key of the page's `sends` table and the case field of a job; `label` is only
// used in the printed table.
struct Case {
  const char* name;
  int warmup;
  int rounds;
  const char* label;
};
// The select case runs far fewer rounds than the other two because every call returns and encodes
// all 1000 rows.
const Case kCases[] = {
    {"ping", 200, 2000, "host command"},
    {"worker", 200, 2000, "plugin command on the worker thread"},
    {"select", 5, 60, "select of 1000 score rows"},
};

// The page both sides run: it asks the host for its next job, runs it and reports the time per call.
std::string page(const std::string& control, const std::string& ping, const std::string& worker,
                 const std::string& select, const std::string& prepare) {
  // Every argument is JavaScript source spliced in as text: control(result) sends the previous
  // pass's mean (null the first time) and resolves to the next job, and prepare runs once before
  // the first job.
  return "const control = " + control + ";\n"
         "const sends = {ping: " + ping + ", worker: " + worker + ", select: " + select + "};\n"
         "(async () => {\n"
         "  await (" + prepare + ")();\n"
         "  let result = null;\n"
         "  for (;;) {\n"
         "    const job = await control(result);\n"
         "    if (job.stop) return;\n"
         "    const send = sends[job.case];\n"
         "    for (let i = 0; i < job.warmup; i++) await send();\n"
         "    const t0 = performance.now();\n"
         "    for (let i = 0; i < job.rounds; i++) await send();\n"
         "    result = (performance.now() - t0) / job.rounds;\n"
         "  }\n"
         "})();\n";
}

constexpr const char* kShellPage = "<!doctype html><html><body><script src=\"/bench.js\"></script></body></html>";

// Hands out jobs to the two sides in turn and collects their times.
class Scheduler {
 public:
  enum Side { kBare = 0, kShell = 1 };
  using Answer = std::function<void(const json&)>;

  // Example: pass 0 queues ping shell, ping bare, worker shell, worker bare, select shell, select
  // bare; pass 1 puts bare first in each pair. That is 9 × 3 × 2 = 54 turns.
  Scheduler() {
    for (int pass = 0; pass < kPasses; ++pass) {
      for (int c = 0; c < static_cast<int>(std::size(kCases)); ++c) {
        const Side first = pass % 2 ? kBare : kShell;
        turns_.push_back({first, c});
        turns_.push_back({first == kBare ? kShell : kBare, c});
      }
    }
  }

  // A time counts only when this side owns the running turn and sends a number; the first null
  // result of each page is ignored, and the turn is cleared either way.
  void next(Side side, const json& result, Answer answer) {
    if (running_ && running_->side == side && result.is_number()) {
      times_[running_->c][side].push_back(result.get<double>());
    }
    if (running_ && running_->side == side) running_.reset();
    waiting_[side] = std::move(answer);
    dispatch();
  }

  bool done() const { return finished_; }
  const std::vector<double>& times(int c, Side side) const { return times_[c][side]; }

 private:
  struct Turn {
    Side side;
    int c;
  };
  // When the queue is empty, nothing happens until both pages are waiting; finished_ stops a later
  // call from sending stop a second time, and the quit runs from an idle callback after both
  // answers are sent.
  void dispatch() {
    if (running_) return;
    if (turns_.empty()) {
      if (!waiting_[kBare] || !waiting_[kShell] || finished_) return;
      finished_ = true;
      for (auto& w : waiting_) std::exchange(w, nullptr)({{"stop", true}});
      g_idle_add(+[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      }, nullptr);
      return;
    }
    const Turn turn = turns_.front();
    // Turns are handed out strictly in queue order: if the front turn's side is not waiting yet,
    // nobody runs, even when the other side is ready.
    if (!waiting_[turn.side]) return;
    turns_.pop_front();
    running_ = turn;
    const Case& c = kCases[turn.c];
    // std::exchange clears the waiting slot before the answer is called, so that page's next
    // request finds its slot empty and can fill it again.
    std::exchange(waiting_[turn.side], nullptr)({{"case", c.name}, {"warmup", c.warmup}, {"rounds", c.rounds}});
  }

  std::deque<Turn> turns_;
  std::optional<Turn> running_;
  Answer waiting_[2];
  // Indexed by case, then side; entry i of both sides of a case comes from the same pass when
  // every turn reported a number.
  std::vector<double> times_[std::size(kCases)][2];
  bool finished_ = false;
};

// A global because the bare handlers are plain function pointers without captures, and both sides
// must reach the same instance.
Scheduler scheduler;

using bench::BareSelect;
using bench::Worker;

struct Bare {
  Worker worker;
  std::unique_ptr<BareSelect> select;
  GtkWidget* window = nullptr;
};

using bench::answer;
using bench::answer_on_main_loop;

using Handler = void (*)(Bare*, JSCValue*, WebKitScriptMessageReply*);

// The Binding lives on the heap and is deleted by the closure's destroy notify; returning TRUE
// marks the message as handled, and registering the name creates webkit.messageHandlers.<name> on
// the page.
void bare_handler(WebKitUserContentManager* content, const char* name, Handler handler, Bare* bare) {
  struct Binding {
    Handler handler;
    Bare* bare;
  };
  g_signal_connect_data(content, (std::string("script-message-with-reply-received::") + name).c_str(),
                        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer data) -> gboolean {
                          auto* binding = static_cast<Binding*>(data);
                          binding->handler(binding->bare, value, reply);
                          return TRUE;
                        }),
                        new Binding{handler, bare}, +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); },
                        GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name, nullptr);
}

void open_bare(Bare& bare) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bare_handler(content, "ping", [](Bare*, JSCValue* value, WebKitScriptMessageReply* reply) {
    // The same shape of work as the shell: read the text, answer a text.
    g_free(jsc_value_to_string(value));
    // Each bare handler takes a reference on the reply and on the JavaScript context before
    // handing them to answer or answer_on_main_loop.
    webkit_script_message_reply_ref(reply);
    // The leading "o" is part of the reply text; the page's post() wrapper strips it with
    // r.slice(1) before parsing, so this one reaches the page as the string "pong".
    answer(reply, JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), "o\"pong\"");
  }, &bare);
  bare_handler(content, "worker", [](Bare* b, JSCValue* value, WebKitScriptMessageReply* reply) {
    gchar* text = jsc_value_to_string(value);
    webkit_script_message_reply_ref(reply);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // The lambda keeps its own std::string copy because the GLib string is freed right after
    // posting, before the worker runs.
    b->worker.post([reply, context, request = std::string(text)] {
      json args = json::parse(request)["args"];
      // Echoes args.name, so the page's 'x' comes back as o"x".
      answer_on_main_loop(reply, context, "o" + json(args["name"]).dump());
    });
    g_free(text);
  }, &bare);
  bare_handler(content, "select", [](Bare* b, JSCValue* value, WebKitScriptMessageReply* reply) {
    gchar* text = jsc_value_to_string(value);
    webkit_script_message_reply_ref(reply);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    b->worker.post([b, reply, context, request = std::string(text)] {
      // values[0] is the game ('g') and values[1] the limit (1000), as the bare page sends them.
      const json values = json::parse(request)["args"]["values"];
      answer_on_main_loop(reply, context, b->select->run(values[0].get<std::string>(), values[1].get<int>()));
    });
    g_free(text);
  }, &bare);
  bare_handler(content, "next", [](Bare*, JSCValue* value, WebKitScriptMessageReply* reply) {
    gchar* text = jsc_value_to_string(value);
    // The next handler replies without the "o" prefix; the bare control function parses the whole
    // reply text.
    const json result = json::parse(text)["result"];
    g_free(text);
    webkit_script_message_reply_ref(reply);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    scheduler.next(Scheduler::kBare, result, [reply, context](const json& job) { answer(reply, context, job.dump()); });
  }, &bare);

  // Builds the source of an arrow function that posts `message` to one handler and parses the
  // answer after the first character.
  auto post = [](const char* handler, const std::string& message) {
    return std::string("() => webkit.messageHandlers.") + handler + ".postMessage(" + message +
           ").then((r) => JSON.parse(r.slice(1)))";
  };
  // The bare side's prepare does nothing; the shell side loads its database there instead.
  const std::string html = page(
      "(result) => webkit.messageHandlers.next.postMessage(JSON.stringify({result})).then((r) => JSON.parse(r))",
      post("ping", "JSON.stringify({cmd: 'ping', args: {name: 'x'}})"),
      post("worker", "JSON.stringify({cmd: 'plugin:bench|echo', args: {name: 'x'}})"),
      post("select", std::string("JSON.stringify({cmd: 'plugin:sql|select', args: {db: '") + kDb + "', query: " +
                         json(kSelect).dump() + ", values: ['g', 1000]}})"),
      "async () => {}");
  bare.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  // The web view holds its own reference to the content manager, so the one from
  // webkit_user_content_manager_new is dropped here.
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(bare.window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), ("<!doctype html><html><body><script>" + html + "</script></body></html>").c_str(),
                            "http://localhost/");
  gtk_widget_show_all(bare.window);
}

// A plugin whose one command answers from the worker thread it runs on.
class BenchPlugin final : public shell::Plugin {
 public:
  std::string name() const override { return "bench"; }
  // Any operation but echo is rejected as an unknown command, and a missing or invalid name
  // argument is rejected with the argument's own error.
  void handle(const std::string& operation, shell::Invocation invocation) override {
    if (operation != "echo") return invocation.reply.reject(shell::command_not_found(invocation.command));
    auto name = invocation.args.string("name");
    if (!name) return invocation.reply.reject(name.error());
    invocation.reply.resolve(*name);
  }
};

std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// 1000 score rows of game "g" in <config>/scorinda-bench/scorin.db, made with the program's migrations.
bool seed(const fs::path& dir) {
  bridge::Bridge bridge(dir.string(), {{kDb, scorinda::app_migrations()}});
  if (!bridge.load(kDb)) return false;
  auto done = bridge.execute(kDb,
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                             "INSERT INTO scores (snowflake, player, game, unit, amount) SELECT CAST(i AS TEXT), "
                             "'player-' || (i % 37), 'g', 'points', (i * 7919) % 100000 FROM n",
                             json::array());
  bridge.close_all();
  return static_cast<bool>(done);
}

using bench::median;

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "scorinda-invoke-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path home = pattern;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  // Both the seeding and the BareSelect use this directory, named like config.identifier below.
  const fs::path data = home / "scorinda-bench";
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "needs a display (run under xvfb-run)\n");
    return 1;
  }
  if (!seed(data)) {
    std::fprintf(stderr, "seeding the database failed\n");
    return 1;
  }

  Bare bare;
  bare.select = std::make_unique<BareSelect>((data / "scorin.db").string(), kSelect);
  // The bare window opens before app.run, so both web views share one process and one GTK main
  // loop.
  open_bare(bare);

  const std::string html = page(
      "(result) => window.shell.invoke('bench_next', {result})", "() => window.shell.invoke('ping', {name: 'x'})",
      "() => window.shell.invoke('plugin:bench|echo', {name: 'x'})",
      std::string("() => window.shell.invoke('plugin:sql|select', {db: '") + kDb + "', query: " + json(kSelect).dump() +
          ", values: ['g', 1000]})",
      std::string("() => window.shell.invoke('plugin:sql|load', {db: '") + kDb + "'})");
  const std::vector<std::uint8_t> script = compress(html), index = compress(kShellPage);
  shell::PageFile files[] = {{"/bench.js", script.data(), script.size(), html.size()},
                             {"/index.html", index.data(), index.size(), std::string_view(kShellPage).size()}};
  shell::PageTable table(files, 2);

  shell::Builder app;
  app.plugin(bridge::Builder().add_migrations(kDb, scorinda::app_migrations()).build());
  app.plugin(std::make_unique<BenchPlugin>());
  app.invoke_handler([](shell::Invocation& inv, shell::App&) {
    if (inv.command == "ping") {
      inv.reply.resolve("pong");
      return true;
    }
    if (inv.command == "bench_next") {
      const json result = inv.args.json().value("result", json());
      // The copied reply is resolved only when the scheduler gives this side a job, which may
      // happen during a later bench_next call from the bare page.
      scheduler.next(Scheduler::kShell, result, [reply = inv.reply](const json& job) { reply.resolve(job); });
      return true;
    }
    return false;
  });
  shell::AppConfig config;
  config.product_name = "bench";
  config.scheme = "scorinda";
  config.version = "0.0.0";
  config.identifier = "scorinda-bench";
  config.windows.push_back({.label = "main", .page = "index.html", .title = "bench", .width = 400, .height = 300});
  config.pages = &table;
  // The three plugin commands the page calls are granted to the "main" window.
  for (const char* command : {"plugin:bench|echo", "plugin:sql|load", "plugin:sql|select"}) {
    config.permissions.allow(command, shell::Grant{.windows = {"main"}});
  }
  if (auto ran = app.run(std::move(config)); !ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  // The bare window is destroyed only once app.run has returned.
  gtk_widget_destroy(bare.window);
  fs::remove_all(home);
  if (!scheduler.done()) {
    std::printf("invoke: the passes did not finish\n");
    return 1;
  }

  std::printf("page round trips, %d alternating passes; ratios are medians of per-pass ratios\n", kPasses);
  std::printf("%-38s %12s %12s %7s %8s\n", "case", "shell ms", "floor ms", "ratio", "goal");
  for (int c = 0; c < static_cast<int>(std::size(kCases)); ++c) {
    const auto& ours = scheduler.times(c, Scheduler::kShell);
    const auto& floor = scheduler.times(c, Scheduler::kBare);
    std::vector<double> ratios;
    // Entry i of each side comes from the same pass of this case; the min keeps the pairing in
    // range if one side recorded fewer times.
    for (std::size_t i = 0; i < std::min(ours.size(), floor.size()); ++i) ratios.push_back(ours[i] / floor[i]);
    // The goal is only printed: the exit status does not depend on the ratios.
    std::printf("%-38s %12.4f %12.4f %7.2f %8s\n", kCases[c].label, median(ours), median(floor), median(ratios),
                "<= 1.5");
  }
  return 0;
}
