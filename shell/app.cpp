#include "shell/app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "shell/automation.h"
#include "shell/command_router.h"
#include "shell/config_dir.h"
#include "shell/gobject_ptr.h"
#include "shell/main_thread.h"
#include "shell/monitors.h"
#include "shell/page_serving.h"
#include "shell/single_instance.h"
#include "shell/window.h"
#include "shell/window_service.h"
#include "shell/worker_pool.h"

namespace shell {

// The running application: its windows, the router their commands go through, and the run loop.
// Members are touched on the event-loop thread only, but for `exiting`, `workers` (thread-safe)
// and what the `App` methods hand over to that thread.
struct Builder::Impl final : App {
  std::vector<std::unique_ptr<Plugin>> plugins;
  Dispatcher dispatcher;
  std::function<void(const std::string&, const nlohmann::json&)> emit_listener;
  AppConfig config;
  std::unique_ptr<WorkerPool> workers;
  std::unique_ptr<CommandRouter> router;
  std::unique_ptr<PageServer> page_server;
  std::unique_ptr<Automation> automation;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitSettings> settings;
  GObjectPtr<WebKitSettings> plain_settings;  // the same, without compositing layers
  GObjectPtr<GdkPixbuf> icon;
  WindowEnvironment environment;
  std::map<std::string, std::unique_ptr<Window>> windows;  // destroyed before what they use
  std::atomic<bool> exiting{false};
  int automation_windows = 0;
  std::unique_ptr<SingleInstance> instance;
  std::set<std::string> labels_opened;  // every label a window had in this run
  guint renew_source = 0;               // gives crashed shared views new ones, once all are told

  // --- App (any thread) ------------------------------------------------------

  Result<WindowRef> create_window(const WindowConfig& window_config) override {
    if (exiting) return Error{"the application is exiting"};
    return on_main([this, window_config]() -> Result<WindowRef> {
      if (exiting) return Error{"the application is exiting"};
      auto made = open_window(window_config);
      if (!made) return Error{made.error()};
      return WindowRef(this, window_config.label);
    });
  }

  void add_place_handler(const std::string& label, std::function<void(bool, const std::string&)> handler) override {
    on_main([this, label, handler = std::move(handler)]() mutable {
      if (auto it = windows.find(label); it != windows.end()) it->second->add_place_handler(std::move(handler));
      return 0;
    });
  }

  void spawn(std::function<void()> task) override { workers->post(std::move(task)); }

  void add_close_handler(const std::string& label, std::function<void()> handler) override {
    on_main([this, label, handler = std::move(handler)]() mutable {
      if (auto it = windows.find(label); it != windows.end()) it->second->add_close_handler(std::move(handler));
      return 0;
    });
  }

  void emit(const std::string& event, const nlohmann::json& payload) override {
    std::string text = nlohmann::json{{"event", event}, {"payload", payload}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    post_to_main([this, text = std::move(text), event, payload] {
      if (emit_listener) emit_listener(event, payload);
      for (auto& [label, window] : windows) window->emit(text);
    });
  }

  // --- Windows (event-loop thread) -------------------------------------------

  Result<Window*> open_window(const WindowConfig& wc) {
    if (auto ok = check_window_label(wc.label); !ok) return Error{ok.error()};
    if (auto it = windows.find(wc.label); it != windows.end()) {
      // Asked for again: the operator is looking for it, so bring it forward.
      gtk_window_present_with_time(it->second->gtk_window(), GDK_CURRENT_TIME);
      return Error{"a window with label `" + wc.label + "` already exists"};
    }
    Window::Hooks hooks{
        .on_message =
            [this](Window& window, std::string message, Reply reply) {
              // The sender is the web view this transport belongs to; its main frame decides the origin.
              router->route_message(Caller{window.label(), window.on_own_origin()}, message, std::move(reply));
            },
        .on_destroyed =
            [this](Window& window) {
              windows.erase(window.label());
              if (windows.empty()) gtk_main_quit();
            },
        .on_shared_crash = [this](Window&) { renew_crashed_views_soon(); },
    };
    WebKitWebView* related = live_view_sharing(wc.share_process_with);
    std::optional<Placement> place;
    WindowConfig sized = wc;
    if (auto it = windows.find(wc.away_from); !wc.away_from.empty() && it != windows.end()) {
      std::vector<GtkWindow*> boards;
      std::vector<Placement> taken;  // where the other boards went
      for (auto& [label, open] : windows) {
        if (!open->pinned()) continue;
        if (open->is_fullscreen()) {
          boards.push_back(open->gtk_window());
        } else if (open->placed()) {
          taken.push_back(*open->placed());
        }
      }
      place = placement_for(it->second->gtk_window(), boards, wc.width, wc.height, wc.monitor, wc.keep_clear, taken);
      if (place && place->width > 0 && place->height > 0) {
        sized.width = place->width;
        sized.height = place->height;
      }
    }
    auto window = std::make_unique<Window>(sized, environment, std::move(hooks), related, place);
    Window* raw = window.get();
    if (!labels_opened.insert(wc.label).second) raw->mark_reopened();
    windows.emplace(wc.label, std::move(window));
    return raw;
  }

  // The view of an open window matching `share` (a label, or "prefix*") whose web process is
  // alive; null when there is none (or `share` is empty).
  WebKitWebView* live_view_sharing(const std::string& share) {
    if (share.empty()) return nullptr;
    const bool prefix = share.back() == '*';
    const std::string stem = prefix ? share.substr(0, share.size() - 1) : share;
    for (auto it = windows.lower_bound(stem); it != windows.end() && it->first.starts_with(stem); ++it) {
      if (!prefix && it->first != stem) break;
      if (!it->second->crashed()) return it->second->view();
    }
    return nullptr;
  }

  // Every page of a shared process hears of its end in the same turn of the loop; once they all
  // have, the first crashed window gets a view in a new process and the others join it, so the
  // pages share one process again.
  void renew_crashed_views_soon() {
    if (renew_source) return;
    renew_source = g_idle_add(
        [](gpointer self) -> gboolean {
          auto* impl = static_cast<Impl*>(self);
          impl->renew_source = 0;
          for (auto& [label, window] : impl->windows) {
            if (window->crashed() && !window->shares_with().empty())
              window->replace_view(impl->live_view_sharing(window->shares_with()));
          }
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // A session's first browsing context is the window the application opened at start; further
  // requests (WebDriver's "new window") get windows of their own.
  WebKitWebView* automation_view() {
    WindowConfig wc = config.windows.empty() ? WindowConfig{} : config.windows.front();
    if (automation_windows++ == 0) {
      if (auto it = windows.find(wc.label); it != windows.end()) return it->second->view();
    }
    wc.label = "automation-" + std::to_string(automation_windows);
    auto made = open_window(wc);
    return made ? (*made)->view() : nullptr;
  }

  // A later start asked us to come forward: the first configured window (the operator's), opened
  // again as at start when it was closed while other windows kept the program running.
  void come_forward() {
    if (config.windows.empty()) return;
    const WindowConfig& first = config.windows.front();
    Window* target = nullptr;
    if (auto it = windows.find(first.label); it != windows.end()) {
      target = it->second.get();
    } else if (auto made = open_window(first)) {
      target = *made;
    } else {
      std::fprintf(stderr, "failed to open window `%s` again: %s\n", first.label.c_str(), made.error().c_str());
    }
    if (target) gtk_window_present_with_time(target->gtk_window(), GDK_CURRENT_TIME);
  }

  // --- Run -------------------------------------------------------------------

  Status start() {
    if (!gtk_init_check(nullptr, nullptr)) return Error{"failed to initialize GTK: cannot open display"};
    if (!config.pages) return Error{"no page table configured"};
    if (config.scheme.empty()) return Error{"no page scheme configured"};

    workers = std::make_unique<WorkerPool>();
    router = std::make_unique<CommandRouter>(config.permissions,
                                             [this](std::function<void()> task) { workers->post(std::move(task)); });
    router->set_host_handler([this](Invocation& invocation) { return dispatcher && dispatcher(invocation, *this); });
    router->add_service("window", [this](const std::string& operation, Invocation& invocation) {
      if (auto it = windows.find(invocation.window_label); it != windows.end())
        window_service(*it->second, operation, invocation);
    });
    PluginContext base{app_config_dir(config.identifier), nullptr,
                       [this](const std::string& event, const nlohmann::json& payload) { emit(event, payload); },
                       [this](std::function<void()> task) { workers->post(std::move(task)); }};
    for (auto& plugin : plugins) {
      PluginContext pc = base;
      if (auto it = config.plugins.find(plugin->name()); it != config.plugins.end()) pc.config = *it;
      if (auto ok = plugin->setup(pc); !ok) return Error{"plugin " + plugin->name() + " failed to set up: " + ok.error()};
      router->add_plugin(*plugin);
    }

    // Nothing of the pages is kept on disk; the database is the only file written.
    context.reset(webkit_web_context_new_ephemeral());
    page_server = std::make_unique<PageServer>(*config.pages, config.scheme);
    page_server->install(context.get());
    if (config.allow_automation) {
      automation = std::make_unique<Automation>(config.product_name, config.version,
                                                [this] { return automation_view(); });
      automation->enable(context.get());
    }

    for (auto* made : {&settings, &plain_settings}) {
      made->reset(webkit_settings_new());
      webkit_settings_set_enable_javascript(made->get(), TRUE);
      webkit_settings_set_enable_developer_extras(made->get(), FALSE);
      webkit_settings_set_javascript_can_open_windows_automatically(made->get(), FALSE);
    }
    webkit_settings_set_hardware_acceleration_policy(plain_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    if (config.icon.rgba && config.icon.width > 0 && config.icon.height > 0) {
      icon.reset(gdk_pixbuf_new_from_data(config.icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, config.icon.width,
                                          config.icon.height, config.icon.width * 4, nullptr, nullptr));
    }
    environment = WindowEnvironment{context.get(), settings.get(), plain_settings.get(), icon.get(),
                                    page_server->origin(), config.allow_automation};

    for (const auto& wc : config.windows) {
      if (auto made = open_window(wc); !made) return Error{"failed to create window `" + wc.label + "`: " + made.error()};
    }
    if (instance) instance->serve([this] { come_forward(); });
    return success();
  }

  void shutdown() {
    exiting = true;
    if (renew_source) g_source_remove(std::exchange(renew_source, 0));
    instance.reset();
    windows.clear();
    for (auto& plugin : plugins) plugin->exit();
    // Workers may still be posting answers (or waiting for the event loop): keep the loop turning
    // until they have all finished.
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

namespace {

// Said on standard error by the caller, and here in a dialog when there is a display: started from
// a menu, the operator sees no terminal.
std::string not_answering(const AppConfig& config, const std::string& lock_path) {
  const std::string name = config.display_name.empty() ? config.product_name : config.display_name;
  const std::string first = "Another " + name + " seems to be running but does not answer.";
  const std::string rest = "This one does not start. If no " + name + " window is open, end the other " + name +
                           " process (it holds " + lock_path + ") or log out and in again, then start " + name +
                           " again.";
  if (gtk_init_check(nullptr, nullptr)) {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", first.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", rest.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), name.c_str());
    if (config.icon.rgba && config.icon.width > 0 && config.icon.height > 0) {
      GdkPixbuf* icon = gdk_pixbuf_new_from_data(config.icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, config.icon.width,
                                                 config.icon.height, config.icon.width * 4, nullptr, nullptr);
      gtk_window_set_icon(GTK_WINDOW(dialog), icon);
      g_object_unref(icon);
    }
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
  }
  return first + " " + rest;
}

}  // namespace

void WindowRef::on_close_requested(std::function<void()> handler) const {
  app_->add_close_handler(label_, std::move(handler));
}

void WindowRef::on_place_changed(std::function<void(bool, const std::string&)> handler) const {
  app_->add_place_handler(label_, std::move(handler));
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

Builder& Builder::on_emit(std::function<void(const std::string&, const nlohmann::json&)> listener) {
  impl_->emit_listener = std::move(listener);
  return *this;
}

Status Builder::run(AppConfig config) {
  impl_->config = std::move(config);
  if (impl_->config.single_instance) {
    // Without a usable directory there is nothing to share either: run on, and let whatever
    // needs the directory say so.
    if (auto dir = app_config_dir(impl_->config.identifier)) {
      if (auto claimed = SingleInstance::claim(*dir)) {
        if ((*claimed)->role() == SingleInstance::Role::second) return success();
        if ((*claimed)->role() == SingleInstance::Role::unanswered)
          return Error{not_answering(impl_->config, (*claimed)->lock_path())};
        impl_->instance = std::move(*claimed);
      }
    }
  }
  if (auto started = impl_->start(); !started) {
    if (impl_->workers) impl_->shutdown();
    return started;
  }
  gtk_main();
  impl_->shutdown();
  return success();
}

}  // namespace shell
