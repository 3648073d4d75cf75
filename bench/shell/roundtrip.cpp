// Page-to-host round trip: window.shell.invoke of a trivial command versus a
// bare WebKit script-message round trip in a minimal web view, in one run.
#include <brotli/encode.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/app.h"

namespace {

constexpr int kRounds = 3000;

std::string timing_script(const std::string& send) {
  return "<!doctype html><html><body><script>\n(async () => {\n"
         "  const send = " + send + ";\n"
         "  for (let i = 0; i < 300; i++) await send();\n"
         "  const t0 = performance.now();\n"
         "  for (let i = 0; i < " + std::to_string(kRounds) + "; i++) await send();\n"
         "  done((performance.now() - t0) / " + std::to_string(kRounds) + ");\n"
         "})();\n</script></body></html>";
}

double bare_round_trip() {
  static double result = -1;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::echo",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer) -> gboolean {
                     // Same shape of work as the shell: read the text, answer a text.
                     gchar* text = jsc_value_to_string(value);
                     JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "o\"pong\"");
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     g_free(text);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(content, "script-message-received::done",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* js, gpointer) {
                     result = jsc_value_to_double(webkit_javascript_result_get_js_value(js));
                     gtk_main_quit();
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "done");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  std::string page = timing_script(
      "() => webkit.messageHandlers.echo.postMessage(JSON.stringify({cmd: 'ping', args: {name: 'x'}}))"
      ".then((r) => JSON.parse(r.slice(1)))");
  // done() posts the figure to the "done" handler.
  page.insert(page.find("(async"), "function done(v) { webkit.messageHandlers.done.postMessage(v); }\n");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  gtk_widget_destroy(window);
  g_object_unref(content);
  return result;
}

std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = compressed.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, compressed.data());
  compressed.resize(size);
  return compressed;
}

double shell_round_trip() {
  static double result = -1;
  std::string page = timing_script("() => window.shell.invoke('ping', {name: 'x'})");
  page.insert(page.find("(async"), "function done(v) { window.shell.invoke('bench_done', {ms: v}); }\n");
  // Our pages allow no inline script: the same script as a file of its own.
  std::size_t open = page.find("<script>") + 8, close = page.find("</script>");
  std::string script = page.substr(open, close - open);
  page = "<!doctype html><html><body><script src=\"/bench.js\"></script></body></html>";

  auto html = brotli(page), js = brotli(script);
  shell::PageFile files[] = {{"/bench.js", js.data(), js.size()}, {"/index.html", html.data(), html.size()}};
  shell::PageTable table(files, 2);

  shell::Builder app;
  app.invoke_handler([](shell::Invocation& inv, shell::App&) {
    if (inv.command == "ping") {
      inv.reply.resolve("pong");
      return true;
    }
    if (inv.command == "bench_done") {
      result = inv.args.json().value("ms", -1.0);
      inv.reply.resolve(nullptr);
      gtk_main_quit();
      return true;
    }
    return false;
  });
  shell::AppConfig config;
  config.product_name = "bench";
  config.scheme = "bench";
  config.version = "0.0.0";
  config.identifier = "scorinda-bench";
  config.windows.push_back({.label = "main", .page = "index.html", .title = "bench", .width = 400, .height = 300});
  config.pages = &table;
  if (auto ran = app.run(std::move(config)); !ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return -1;
  }
  return result;
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "needs a display (run under xvfb-run)\n");
    return 1;
  }
  double bare = bare_round_trip();
  double ours = shell_round_trip();
  std::printf("invoke round trip: window.shell.invoke %.4f ms, bare script message %.4f ms, ratio %.2f (goal <= 1.5)\n",
              ours, bare, ours / bare);
  return 0;
}
