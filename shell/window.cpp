#include "shell/window.h"

#include "shell/asset_server.h"

namespace shell {

Window::Window(const WindowConfig& config, const WindowEnvironment& environment, Hooks hooks)
    : label_(config.label),
      origin_(environment.origin),
      automation_(environment.automation),
      hooks_(std::move(hooks)),
      transport_(config.label, [this](std::string message, Reply reply) {
        hooks_.on_message(*this, std::move(message), std::move(reply));
      }) {
  view_ = take_ref(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", environment.context, "user-content-manager",
      transport_.content_manager(), "settings", environment.settings, "is-controlled-by-automation",
      environment.automation ? TRUE : FALSE, nullptr)));
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_.get(), "close", G_CALLBACK(on_view_close), this);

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

void Window::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->destroyed_ = true;
  g_signal_handlers_disconnect_by_data(window->view_.get(), window);
  // The owner drops the window here, hooks and all: call through a copy.
  auto on_destroyed = window->hooks_.on_destroyed;
  on_destroyed(*window);
}

// Only the application's own pages may reach the command bridge: refuse any navigation, in any
// frame, to another origin, and every new window.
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
  std::string_view u = uri ? uri : "";
  if ((uri && is_own_origin(uri, static_cast<Window*>(self)->origin_)) || u == "about:blank" || u == "about:srcdoc")
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace shell
