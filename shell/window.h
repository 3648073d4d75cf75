#pragma once
// One application window: a GTK top-level holding one web view with its own page transport.
// Every method runs on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/gobject_ptr.h"
#include "shell/monitor_choice.h"
#include "shell/transport.h"

namespace shell {

// What every window shares, owned by the application.
struct WindowEnvironment {
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  WebKitSettings* plain_settings = nullptr;  // for windows that draw without compositing layers
  GdkPixbuf* icon = nullptr;  // may be null
  std::string origin;         // e.g. "app://localhost"
  bool automation = false;    // WebDriver drives the views (test builds only)
};

class Window {
 public:
  // `on_message`: a command the page posted, with the window it came from.
  // `on_destroyed`: the window is gone from the screen; the owner drops it (not from inside).
  // `on_shared_crash`: the web process this window shares with others ended unexpectedly; the
  // owner gives it a new view (`replace_view`) once every page of that process has been told.
  struct Hooks {
    std::function<void(Window& window, std::string message, Reply reply)> on_message;
    std::function<void(Window& window)> on_destroyed;
    std::function<void(Window& window)> on_shared_crash;
  };

  // `related`: a view whose web process this one shares (may be null). `place`: where its top-left
  // corner goes (none: where the toolkit puts it).
  Window(const WindowConfig& config, const WindowEnvironment& environment, Hooks hooks,
         WebKitWebView* related = nullptr, std::optional<Placement> place = std::nullopt);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  WebKitWebView* view() const { return view_.get(); }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_.get()); }
  bool is_fullscreen() const { return fullscreen_; }
  // Whether the page's main frame is on the application's own origin right now.
  bool on_own_origin() const;

  // Hands a host event ({"event", "payload"} as JSON text) to the page's listeners.
  void emit(const std::string& event_json) const;

  // Runs when the user asks to close the window, before it closes.
  void add_close_handler(std::function<void()> handler) { close_handlers_.push_back(std::move(handler)); }
  // Runs whenever the window goes to full screen or back, or to another monitor; at once when it is
  // already on one.
  void add_place_handler(std::function<void(bool, const std::string&)> handler);
  // Shows an audience one page (see `WindowConfig::pinned_path`).
  bool pinned() const { return !pinned_path_.empty(); }

  // The web process sharing this window has (see `WindowConfig::share_process_with`), "" for none.
  const std::string& shares_with() const { return share_; }
  // Where it was placed when it opened (none: where the toolkit put it).
  const std::optional<Placement>& placed() const { return placed_; }
  // Whether its view's web process ended unexpectedly and it has no new one yet.
  bool crashed() const { return crashed_; }
  // A new web view in place of the one whose process ended, sharing `related`'s process (null: a
  // process of its own), showing the page the old one showed.
  void replace_view(WebKitWebView* related);

  // What the page keeps with its window across a crash of its web process (gone with the window).
  void keep(nlohmann::json state) { kept_ = std::move(state); }
  // {"state": what was kept or null, "restarted": the page came back after its web process ended
  // unexpectedly, "first": the first page of the run's first window with this label}.
  nlohmann::json recall() const;
  // Another window with this label was open earlier in this run.
  void mark_reopened() { reopened_ = true; }

 private:
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  void place_changed();
  static void on_title_changed(WebKitWebView*, GParamSpec*, gpointer self);
  void run_close_handlers();
  void make_view(WebKitWebView* related);

  std::string label_;
  std::string origin_;
  bool automation_;
  Hooks hooks_;
  Transport transport_;
  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<GtkWidget> window_;
  std::vector<std::function<void()>> close_handlers_;
  std::vector<std::function<void(bool, const std::string&)>> place_handlers_;
  std::string monitor_;  // connector name of the monitor it is on, once known
  std::string pinned_path_;
  std::string title_;
  std::string page_uri_;  // the page it opened at
  std::optional<Placement> placed_;
  std::string share_;
  const WindowEnvironment* environment_;
  WebKitSettings* view_settings_;
  bool title_from_page_;
  nlohmann::json kept_;
  int loads_ = 0;  // pages committed, across crashes
  bool crashed_ = false;          // the view's process is gone
  bool restart_pending_ = false;  // ... and the next page to come in is its page again
  bool restarted_ = false;
  bool reopened_ = false;
  bool committed_ = false;  // the first page is in
  bool fullscreen_ = false;
  bool destroyed_ = false;
};

}  // namespace shell
