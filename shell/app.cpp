#include "shell/app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "shell/asset_server.h"
#include "shell/config_dir.h"
#include "shell/worker_pool.h"

namespace shell {

namespace {

// Runs `f` on the event-loop thread (at once when already there).
void post_to_main(std::function<void()> f) {
  auto* heap = new std::function<void()>(std::move(f));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Keeps a page's pending reply alive until it is answered; answering and the
// last release happen on the event-loop thread, whichever thread lets go.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    auto* reply = reply_;
    auto* context = context_;
    bool answered = answered_.load();
    post_to_main([reply, context, answered] {
      if (!answered) webkit_script_message_reply_return_error_message(reply, "command was dropped");
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // The page's transport reads the first character: "o" value follows, "e" refusal text follows.
  void answer(bool ok, const std::string& text) {
    answered_ = true;
    std::string payload =
        ok ? "o" + text : "e" + nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_string(context_, payload.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

// Defines window.shell in every page before its own scripts run.
std::string transport_script(const std::string& label) {
  return R"JS((() => {
  const handler = window.webkit.messageHandlers.shell;
  const label = )JS" + nlohmann::json(label).dump() + R"JS(;
  function invoke(name, args) {
    let message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const view = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = JSON.stringify({ cmd: String(name), bytes: Array.from(view) });
    } else {
      message = JSON.stringify({ cmd: String(name), args: args === undefined ? {} : args });
    }
    return handler.postMessage(message).then((reply) => {
      const value = JSON.parse(reply.slice(1));
      if (reply[0] === "o") return value;
      throw value;
    });
  }
  Object.defineProperty(window, "shell", {
    value: Object.freeze({ invoke, label }),
    writable: false,
    configurable: false,
  });
})();)JS";
}

bool same_origin(const char* uri) { return uri && is_own_origin(uri, kOrigin); }

}  // namespace

struct Builder::Impl final : App {
  struct Window {
    Impl* app = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::vector<std::function<void()>> close_handlers;
    bool fullscreen = false;
  };

  std::vector<std::unique_ptr<Plugin>> plugins;
  Dispatcher dispatcher;
  AppConfig config;
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  GdkPixbuf* icon = nullptr;
  std::map<std::string, std::unique_ptr<Window>> windows;  // event-loop thread only
  std::unique_ptr<WorkerPool> workers;
  std::atomic<bool> exiting{false};
  int automation_windows = 0;

  ~Impl() override {
    if (icon) g_object_unref(icon);
    if (settings) g_object_unref(settings);
    if (context) g_object_unref(context);
  }

  // Runs `f` on the event-loop thread and waits for its result.
  template <class F>
  auto on_main(F f) -> decltype(f()) {
    using R = decltype(f());
    if (g_main_context_is_owner(g_main_context_default())) return f();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    post_to_main([promise, f = std::move(f)]() mutable { promise->set_value(f()); });
    return future.get();
  }

  // --- App -------------------------------------------------------------------

  Result<WindowRef> create_window(const WindowConfig& window_config) override {
    if (exiting) return Error{"the application is exiting"};
    return on_main([this, window_config]() -> Result<WindowRef> {
      if (exiting) return Error{"the application is exiting"};
      auto made = open_window(window_config);
      if (!made) return Error{made.error()};
      return WindowRef(this, window_config.label);
    });
  }

  void spawn(std::function<void()> task) override { workers->post(std::move(task)); }

  void add_close_handler(const std::string& label, std::function<void()> handler) override {
    on_main([this, label, handler = std::move(handler)]() mutable {
      if (auto it = windows.find(label); it != windows.end()) it->second->close_handlers.push_back(std::move(handler));
      return 0;
    });
  }

  // --- Windows ---------------------------------------------------------------

  Result<Window*> open_window(const WindowConfig& wc) {
    if (auto ok = check_window_label(wc.label); !ok) return Error{ok.error()};
    if (windows.count(wc.label)) return Error{"a window with label `" + wc.label + "` already exists"};

    auto w = std::make_unique<Window>();
    w->app = this;
    w->label = wc.label;

    w->content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(
        transport_script(wc.label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content, script);
    webkit_user_script_unref(script);
    g_signal_connect(w->content, "script-message-with-reply-received::shell", G_CALLBACK(on_script_message), w.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "shell", nullptr);

    // The view takes the content manager's only reference we keep.
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           w->content, "settings", settings, "is-controlled-by-automation",
                                           config.allow_automation ? TRUE : FALSE, nullptr));
    g_object_unref(w->content);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
    g_signal_connect(w->view, "close", G_CALLBACK(on_view_close), w.get());

    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w->window), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w->window), wc.width, wc.height);
    if (icon) gtk_window_set_icon(GTK_WINDOW(w->window), icon);
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete_event), w.get());
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(on_window_state), w.get());
    g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), w.get());
    if (wc.fullscreen) gtk_window_fullscreen(GTK_WINDOW(w->window));

    std::string uri = std::string(kOrigin) + "/" + wc.page;
    webkit_web_view_load_uri(w->view, uri.c_str());
    gtk_widget_show_all(w->window);

    Window* raw = w.get();
    windows.emplace(wc.label, std::move(w));
    return raw;
  }

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    for (auto& handler : w->close_handlers) handler();
    return FALSE;  // let the close go ahead
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    for (auto& handler : w->close_handlers) handler();
    gtk_widget_destroy(w->window);
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<Window*>(data)->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    Impl* app = w->app;
    g_signal_handlers_disconnect_by_data(w->content, w);
    g_signal_handlers_disconnect_by_data(w->view, w);
    app->windows.erase(w->label);
    if (app->windows.empty()) gtk_main_quit();
  }

  // Only the application's own pages may reach the command bridge: refuse any
  // navigation, in any frame, to another origin, and every new window.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view u = uri ? uri : "";
    if (same_origin(uri) || u == "about:blank" || u == "about:srcdoc") return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // --- Commands --------------------------------------------------------------

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* w = static_cast<Window*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    Reply answer([pending](bool ok, std::string text) {
      post_to_main([pending, ok, text = std::move(text)] { pending->answer(ok, text); });
    });
    if (!jsc_value_is_string(value)) {
      answer.reject("malformed command message");
      return TRUE;
    }
    gchar* raw = jsc_value_to_string(value);
    nlohmann::json message = nlohmann::json::parse(raw, nullptr, /*allow_exceptions=*/false);
    g_free(raw);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
      answer.reject("malformed command message");
      return TRUE;
    }
    // The sender is the web view this content manager belongs to, and its main
    // frame's address decides the origin; nothing the page claims counts.
    w->app->dispatch(*w, message, std::move(answer));
    return TRUE;
  }

  static Args read_args(const std::string& command, nlohmann::json& message) {
    if (auto it = message.find("bytes"); it != message.end() && it->is_array()) {
      std::vector<std::uint8_t> bytes;
      bytes.reserve(it->size());
      for (const auto& b : *it) bytes.push_back(b.is_number_unsigned() ? b.get<std::uint8_t>() : 0);
      return Args::from_bytes(command, std::move(bytes));
    }
    auto it = message.find("args");
    return Args::from_json(command, it == message.end() ? nlohmann::json::object() : std::move(*it));
  }

  void dispatch(Window& w, nlohmann::json& message, Reply reply) {
    std::string command = message["cmd"].get<std::string>();
    constexpr std::string_view prefix = "plugin:";
    if (!command.starts_with(prefix)) {
      Invocation invocation{command, read_args(command, message), w.label, std::move(reply)};
      if (!dispatcher || !dispatcher(invocation, *this)) invocation.reply.reject(command_not_found(command));
      return;
    }

    bool local = same_origin(webkit_web_view_get_uri(w.view));
    const auto applying = config.permissions.check(command, w.label, w.label, local);
    if (applying.empty()) {
      reply.reject(not_allowed(command));
      return;
    }
    std::string rest = command.substr(prefix.size());
    auto bar = rest.find('|');
    std::string service = rest.substr(0, bar);
    std::string operation = bar == std::string::npos ? "" : rest.substr(bar + 1);
    Invocation invocation{command, read_args(operation, message), w.label, std::move(reply),
                          effective_scope(applying)};

    if (service == "window") {
      window_service(w, operation, invocation);
      return;
    }
    for (auto& plugin : plugins) {
      if (plugin->name() == service) {
        Plugin* p = plugin.get();
        workers->post([p, operation, invocation = std::move(invocation)]() mutable {
          p->handle(operation, std::move(invocation));
        });
        return;
      }
    }
    invocation.reply.reject("plugin " + service + " not found");
  }

  // Window operations act on the calling window only.
  void window_service(Window& w, const std::string& operation, Invocation& invocation) {
    if (operation == "is_fullscreen") {
      invocation.reply.resolve(w.fullscreen);
    } else if (operation == "set_fullscreen") {
      auto value = invocation.args.boolean("value");
      if (!value) return invocation.reply.reject(value.error());
      if (*value) {
        gtk_window_fullscreen(GTK_WINDOW(w.window));
      } else {
        gtk_window_unfullscreen(GTK_WINDOW(w.window));
      }
      invocation.reply.resolve(nullptr);
    } else {
      invocation.reply.reject(command_not_found(invocation.command));
    }
  }

  // --- Page serving ----------------------------------------------------------

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<Impl*>(data);
    AssetResponse asset = serve_asset(*app->config.pages, webkit_uri_scheme_request_get_uri(request), kOrigin);
    // The body's bytes are shared with the page table, not copied.
    const gsize size = asset.body.size();
    GBytes* bytes = asset.body.to_gbytes();
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    // These headers replace every other, so the content type goes in too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  }

  // --- WebDriver -------------------------------------------------------------

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* app = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->config.product_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(app->config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
  }

  // A session's first browsing context is the window the application opened
  // at start; further requests (WebDriver's "new window") get windows of their own.
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* app = static_cast<Impl*>(data);
    WindowConfig wc = app->config.windows.empty() ? WindowConfig{} : app->config.windows.front();
    if (app->automation_windows++ == 0) {
      if (auto it = app->windows.find(wc.label); it != app->windows.end()) return it->second->view;
    }
    wc.label = "automation-" + std::to_string(app->automation_windows);
    auto made = app->open_window(wc);
    return made ? (*made)->view : nullptr;
  }

  // --- Run -------------------------------------------------------------------

  Status start() {
    if (!gtk_init_check(nullptr, nullptr)) return Error{"failed to initialize GTK: cannot open display"};
    if (!config.pages) return Error{"no page table configured"};

    workers = std::make_unique<WorkerPool>();
    PluginContext base{app_config_dir(config.identifier), nullptr};
    for (auto& plugin : plugins) {
      PluginContext pc = base;
      if (auto it = config.plugins.find(plugin->name()); it != config.plugins.end()) pc.config = *it;
      if (auto ok = plugin->setup(pc); !ok) return Error{"plugin " + plugin->name() + " failed to set up: " + ok.error()};
    }

    // Nothing of the pages is kept on disk; the database is the only file written.
    context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (config.allow_automation) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    if (config.icon.rgba && config.icon.width > 0 && config.icon.height > 0) {
      icon = gdk_pixbuf_new_from_data(config.icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, config.icon.width,
                                      config.icon.height, config.icon.width * 4, nullptr, nullptr);
    }

    for (const auto& wc : config.windows) {
      if (auto made = open_window(wc); !made) return Error{"failed to create window `" + wc.label + "`: " + made.error()};
    }
    return success();
  }

  void shutdown() {
    exiting = true;
    for (auto& plugin : plugins) plugin->exit();
    // Workers may still be posting answers (or waiting for the event loop):
    // keep the loop turning until they have all finished.
    std::atomic<bool> drained{false};
    std::thread joiner([this, &drained] {
      workers.reset();
      drained = true;
      g_main_context_wakeup(nullptr);
    });
    while (!drained) g_main_context_iteration(nullptr, TRUE);
    joiner.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
};

void WindowRef::on_close_requested(std::function<void()> handler) const {
  app_->add_close_handler(label_, std::move(handler));
}

Builder::Builder() : impl_(std::make_unique<Impl>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  impl_->plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(Dispatcher dispatcher) {
  impl_->dispatcher = std::move(dispatcher);
  return *this;
}

Status Builder::run(AppConfig config) {
  impl_->config = std::move(config);
  if (auto started = impl_->start(); !started) {
    if (impl_->workers) impl_->shutdown();
    return started;
  }
  gtk_main();
  impl_->shutdown();
  return success();
}

}  // namespace shell
