#include "shell/window.h"

#include <algorithm>
#include <cstdio>

#include "shell/asset_server.h"

namespace shell {

Window::Window(const WindowConfig& config, const WindowEnvironment& environment, Hooks hooks,
               WebKitWebView* related, const GdkRectangle* area)
    : label_(config.label),
      origin_(environment.origin),
      automation_(environment.automation),
      hooks_(std::move(hooks)),
      transport_(config.label, [this](std::string message, Reply reply) {
        hooks_.on_message(*this, std::move(message), std::move(reply));
      }) {
  WebKitSettings* settings =
      config.plain_drawing && environment.plain_settings ? environment.plain_settings : environment.settings;
  // A related view takes its web context, and whether automation controls it, from the view it
  // is related to.
  view_ = related ? take_ref(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                          "user-content-manager", transport_.content_manager(),
                                                          "settings", settings, nullptr)))
                  : take_ref(WEBKIT_WEB_VIEW(g_object_new(
                        WEBKIT_TYPE_WEB_VIEW, "web-context", environment.context, "user-content-manager",
                        transport_.content_manager(), "settings", settings,
                        "is-controlled-by-automation", environment.automation ? TRUE : FALSE, nullptr)));
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_.get(), "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  // GTK owns a top-level; we hold a reference of our own until we are done with it.
  window_.reset(GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
  GtkWindow* window = gtk_window();
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  if (environment.icon) gtk_window_set_icon(window, environment.icon);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_.get()));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  // Before the page sees the key: F11 means full screen in every window.
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
  if (area) {
    gtk_window_move(window, area->x + std::max(0, (area->width - config.width) / 2),
                    area->y + std::max(0, (area->height - config.height) / 2));
  }
  if (config.fullscreen) gtk_window_fullscreen(window);

  std::string uri = origin_ + "/" + config.page;
  webkit_web_view_load_uri(view_.get(), uri.c_str());
  gtk_widget_show_all(window_.get());
}

Window::~Window() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

void Window::emit(const std::string& event_json) const { transport_.emit(view_.get(), event_json); }

bool Window::on_own_origin() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  return uri && is_own_origin(uri, origin_);
}

void Window::run_close_handlers() {
  for (auto& handler : close_handlers_) handler();
}

gboolean Window::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<Window*>(self)->run_close_handlers();
  return FALSE;  // let the close go ahead
}

// A page asked to close its window (window.close(), or WebDriver closing it). Only the user
// closes windows of the program; the test build lets WebDriver do it.
void Window::on_view_close(WebKitWebView*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (!window->automation_) return;
  window->run_close_handlers();
  gtk_widget_destroy(window->window_.get());
}

gboolean Window::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<Window*>(self)->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean Window::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  constexpr auto modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;
  if (event->keyval != GDK_KEY_F11 || (event->state & modifiers) != 0) return FALSE;
  auto* window = static_cast<Window*>(self);
  if (window->fullscreen_) {
    gtk_window_unfullscreen(window->gtk_window());
  } else {
    gtk_window_fullscreen(window->gtk_window());
  }
  return TRUE;
}

// A page whose web process died would stay blank: load it again (a new process starts). A
// display window comes back at its own address and label, so it shows its game again.
void Window::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                       gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* window = static_cast<Window*>(self);
  std::fprintf(stderr, "window `%s`: its web process ended unexpectedly; reloading the page\n",
               window->label_.c_str());
  webkit_web_view_reload(view);
}

void Window::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->destroyed_ = true;
  g_signal_handlers_disconnect_by_data(window->view_.get(), window);
  // The owner drops the window here, hooks and all: call through a copy.
  auto on_destroyed = window->hooks_.on_destroyed;
  on_destroyed(*window);
}

// Only the application's own pages may reach the command bridge, and the main frame never leaves
// them (not even for about:blank, which would leave the window empty for good): refuse every
// navigation, in any frame, to anything but our own origin, and every new window.
gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_own_origin(uri, static_cast<Window*>(self)->origin_)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace shell
