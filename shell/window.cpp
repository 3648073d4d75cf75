#include "shell/window.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "shell/asset_server.h"
#include "shell/monitors.h"
#include "shell/navigation.h"

namespace shell {

Window::Window(const WindowConfig& config, const WindowEnvironment& environment, Hooks hooks,
               WebKitWebView* related, std::optional<Placement> place)
    : label_(config.label),
      origin_(environment.origin),
      automation_(environment.automation),
      hooks_(std::move(hooks)),
      transport_(config.label, [this](std::string message, Reply reply) {
        hooks_.on_message(*this, std::move(message), std::move(reply));
      }),
      pinned_path_(config.pinned_path),
      title_(config.title),
      page_uri_(environment.origin + "/" + config.page),
      placed_(place),
      share_(config.share_process_with),
      environment_(&environment),
      view_settings_(config.plain_drawing && environment.plain_settings ? environment.plain_settings
                                                                          : environment.settings),
      title_from_page_(config.title_from_page) {
  make_view(related);

  // GTK owns a top-level; we hold a reference of our own until we are done with it.
  window_.reset(GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
  GtkWindow* window = gtk_window();
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  if (environment.icon) gtk_window_set_icon(window, environment.icon);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_.get()));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  // Before the page sees the key: F11 means full screen in every window.
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
  if (place) gtk_window_move(window, place->x, place->y);
  if (config.fullscreen) gtk_window_fullscreen(window);

  webkit_web_view_load_uri(view_.get(), page_uri_.c_str());
  gtk_widget_show_all(window_.get());
}

void Window::make_view(WebKitWebView* related) {
  // A related view takes its web context, and whether automation controls it, from the view it
  // is related to.
  view_ = related ? take_ref(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                          "user-content-manager", transport_.content_manager(),
                                                          "settings", view_settings_, nullptr)))
                  : take_ref(WEBKIT_WEB_VIEW(g_object_new(
                        WEBKIT_TYPE_WEB_VIEW, "web-context", environment_->context, "user-content-manager",
                        transport_.content_manager(), "settings", view_settings_,
                        "is-controlled-by-automation", environment_->automation ? TRUE : FALSE, nullptr)));
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_.get(), "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_.get(), "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_.get(), "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  if (title_from_page_) g_signal_connect(view_.get(), "notify::title", G_CALLBACK(on_title_changed), this);
}

void Window::replace_view(WebKitWebView* related) {
  const char* at = webkit_web_view_get_uri(view_.get());
  const std::string uri = at && is_own_origin(at, origin_) ? at : page_uri_;
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  gtk_container_remove(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_.get()));
  make_view(related);
  crashed_ = false;
  committed_ = false;  // the new view's first load is its page's first
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_.get()));
  webkit_web_view_load_uri(view_.get(), uri.c_str());
  gtk_widget_show_all(window_.get());
}

nlohmann::json Window::recall() const {
  return {{"state", kept_}, {"restarted", restarted_}, {"first", !reopened_ && loads_ == 1}};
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
  auto* window = static_cast<Window*>(self);
  bool full = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (full == window->fullscreen_) return FALSE;
  window->fullscreen_ = full;
  window->place_changed();
  return FALSE;
}

gboolean Window::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (window->place_handlers_.empty()) return FALSE;
  std::string monitor = monitor_connector(window->gtk_window());
  if (monitor != window->monitor_) {
    window->monitor_ = std::move(monitor);
    window->place_changed();
  }
  return FALSE;
}

void Window::add_place_handler(std::function<void(bool, const std::string&)> handler) {
  if (monitor_.empty()) monitor_ = monitor_connector(gtk_window());
  handler(fullscreen_, monitor_);
  place_handlers_.push_back(std::move(handler));
}

void Window::place_changed() {
  for (auto& handler : place_handlers_) handler(fullscreen_, monitor_);
}

gboolean Window::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  constexpr auto modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;
  auto* window = static_cast<Window*>(self);
  if (window->pinned()) {
    // The history keys of a browser (Alt+Left/Right/Home, the keyboard's Back/Forward keys) mean
    // nothing on a board; the navigation rule refuses them anyway, this keeps them from the page.
    const bool alt_only = (event->state & modifiers) == GDK_MOD1_MASK;
    switch (event->keyval) {
      case GDK_KEY_Left:
      case GDK_KEY_Right:
      case GDK_KEY_KP_Left:
      case GDK_KEY_KP_Right:
      case GDK_KEY_Home:
        if (alt_only) return TRUE;
        break;
      case GDK_KEY_Back:
      case GDK_KEY_Forward:
        return TRUE;
      default:
        break;
    }
  }
  if (event->keyval != GDK_KEY_F11 || (event->state & modifiers) != 0) return FALSE;
  if (window->fullscreen_) {
    gtk_window_unfullscreen(window->gtk_window());
  } else {
    gtk_window_fullscreen(window->gtk_window());
  }
  return TRUE;
}

// A page whose web process died would stay blank: load it again (a new process starts). A
// display window comes back at its own address and label, so it shows its game again. Views that
// shared the process get new views from the owner instead: reloaded one by one, each would start
// a process of its own.
void Window::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                       gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* window = static_cast<Window*>(self);
  std::fprintf(stderr, "window `%s`: its web process ended unexpectedly; reloading the page\n",
               window->label_.c_str());
  window->crashed_ = true;
  window->restart_pending_ = true;
  if (!window->share_.empty() && window->hooks_.on_shared_crash) {
    window->hooks_.on_shared_crash(*window);
  } else {
    webkit_web_view_reload(view);
  }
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
// navigation, in any frame, to anything but our own origin, and every new window. A pinned
// window's main frame also stays on its page (see `may_navigate`).
gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* window = static_cast<Window*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  NavigationKind kind = NavigationKind::other;
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      kind = NavigationKind::back_forward;
      break;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      kind = NavigationKind::reload;
      break;
    default:
      if (!window->committed_) kind = NavigationKind::first_load;
      break;
  }
  // The policy does not tell frames apart; a board has no frames of its own, so the pinned rule
  // holds for every frame of it.
  if (uri && may_navigate(uri, window->origin_, kind, window->pinned_path_)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The controller's menu keeps what helps with text (copy, paste, ...), but not a browser's history
// or loading items; a board has no menu at all.
gboolean Window::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                 gpointer self) {
  if (static_cast<Window*>(self)->pinned()) return TRUE;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* at = items; at; at = at->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        webkit_context_menu_remove(menu, item);
        break;
      default:
        break;
    }
  }
  g_list_free(items);
  // Nothing left (the menu of the page's background): no empty menu.
  return webkit_context_menu_get_n_items(menu) == 0;
}

// A mouse's back and forward buttons (8 and 9) go nowhere on a board.
gboolean Window::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  return static_cast<Window*>(self)->pinned() && (event->button == 8 || event->button == 9);
}

void Window::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<Window*>(self);
  window->committed_ = true;
  ++window->loads_;
  window->restarted_ = std::exchange(window->restart_pending_, false);
  window->crashed_ = false;
}

void Window::on_title_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(window->gtk_window(), title && *title ? title : window->title_.c_str());
}

}  // namespace shell
