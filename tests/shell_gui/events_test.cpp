// Host events in real web views: a plugin's emitter, called from a worker thread, reaches the page
// of every open window through `window.shell.listen`. Needs a display (ctest runs it under
// xvfb-run). Exit status 0 when every window heard the event exactly once.
#include <brotli/encode.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "shell/app.h"

namespace {

std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = compressed.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, compressed.data());
  compressed.resize(size);
  return compressed;
}

// Emits "changed" once, from a worker thread, when asked.
class Announcer : public shell::Plugin {
 public:
  std::string name() const override { return "announcer"; }
  shell::Status setup(const shell::PluginContext& context) override {
    emit_ = context.emit;
    return shell::success();
  }
  void handle(const std::string&, shell::Invocation invocation) override {
    emit_("changed", {{"tables", {"scores"}}});
    invocation.reply.resolve(nullptr);
  }

 private:
  shell::Emitter emit_;
};

}  // namespace

int main() {
  const std::string page = R"(<!doctype html><html><body><script src="/t.js"></script></body></html>)";
  const std::string script = R"JS(
    let heard = 0;
    const stop = window.shell.listen("changed", (payload) => {
      heard++;
      window.shell.invoke("heard", { payload, heard });
    });
    window.shell.listen("other", () => window.shell.invoke("heard", { wrong: true }));
    // The page that completes the set asks the plugin to announce (from a worker thread).
    window.shell.invoke("ready", {}).then((all) => all && window.shell.invoke("plugin:announcer|go", {}));
  )JS";
  // Both files are stored Brotli-compressed, and the page table keeps pointers into `html` and
  // `js`, so these vectors must outlive `app.run`.
  auto html = brotli(page), js = brotli(script);
  shell::PageFile files[] = {{"/index.html", html.data(), html.size()}, {"/t.js", js.data(), js.size()}};
  shell::PageTable table(files, 2);

  // Sets of window labels, so a window that reports twice is counted once; any bad report is
  // recorded as a message in `failures`.
  std::set<std::string> ready, heard;
  std::vector<std::string> failures;
  const std::set<std::string> labels = {"main", "display-1", "display-2"};

  shell::Builder app;
  app.plugin(std::make_unique<Announcer>());
  app.invoke_handler([&](shell::Invocation& invocation, shell::App&) {
    const std::string& label = invocation.window_label;
    if (invocation.command == "ready") {
      ready.insert(label);
      // Resolves true only for the call that completes the set (the third distinct window to
      // load), so exactly that page asks the plugin to announce; earlier pages get false.
      invocation.reply.resolve(ready == labels);
      return true;
    }
    if (invocation.command == "heard") {
      const auto& args = invocation.args.json();
      // A report is a failure if the "other" listener fired, if the page's counter is not 1 (it
      // heard the event twice), or if the payload differs from what `Announcer::handle` emits.
      if (args.contains("wrong") || args.value("heard", 0) != 1 || args["payload"] != nlohmann::json{{"tables", {"scores"}}})
        failures.push_back(label + " heard " + args.dump());
      heard.insert(label);
      invocation.reply.resolve(nullptr);
      // Quitting the GTK loop once all three windows have reported lets `app.run` return and the
      // checks below run.
      if (heard == labels) gtk_main_quit();
      return true;
    }
    return false;
  });

  shell::AppConfig config;
  config.product_name = "events-test";
  config.scheme = "test";
  config.version = "0.0.0";
  config.identifier = "shell-events-test";
  for (const auto& label : labels) config.windows.push_back({.label = label, .page = "index.html", .title = label});
  config.pages = &table;
  // Every window needs the grant because any of them may be the one that completes the ready set.
  config.permissions.allow("plugin:announcer|go", shell::Grant{.windows = {"*"}});
  // The watchdog ends the loop after 60 seconds, so a missing event shows up as a shortfall
  // reported below instead of a hang.
  g_timeout_add_seconds(60, [](gpointer) -> gboolean {
    std::fputs("timed out waiting for every window to hear the event\n", stderr);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  if (auto ran = app.run(std::move(config)); !ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  for (const auto& failure : failures) std::fprintf(stderr, "%s\n", failure.c_str());
  // Missing windows fail the test even when no bad report was recorded.
  if (heard != labels) {
    std::fprintf(stderr, "heard by %zu of %zu windows\n", heard.size(), labels.size());
    return 1;
  }
  return failures.empty() ? 0 : 1;
}
