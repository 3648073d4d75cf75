#pragma once
// The window shell: windows holding one web view each, the command bridge
// between their pages and the host, plugins, and the event loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/invocation.h"
#include "shell/monitor_choice.h"
#include "shell/page_table.h"
#include "shell/permissions.h"
#include "shell/plugin.h"
#include "shell/result.h"
#include "shell/window_label.h"

namespace shell {

struct WindowConfig {
  std::string label;
  std::string page;  // path relative to the application's origin, e.g. "index.html"
  std::string title;
  int width = 800;   // inner size, logical pixels
  int height = 600;
  bool fullscreen = false;
  // With more than one monitor, open on the largest monitor other than the one showing this
  // window (by label), so a second screen gets the new window. Empty: wherever the toolkit puts it.
  std::string away_from;
  // With `away_from`: the monitor asked for by its connector name ("HDMI-1"), when it is there.
  std::string monitor;
  // With `away_from`: an area of that window's contents (its own coordinates, e.g. where the
  // operator types) that the new window keeps clear of when it goes on the same monitor.
  std::optional<MonitorArea> keep_clear;
  // The page shown to an audience: no context menu, no history, and its main frame may move only
  // to this path of ours (e.g. "/display") once its first page is in. Empty: an ordinary window.
  std::string pinned_path;
  // The window's title follows the page's own title (`title` until the page sets one).
  bool title_from_page = false;
  // Share the web process of this window (by label; "prefix*" for any open window whose label
  // starts with the prefix), when there is one: far less memory per window, but a crash of that
  // process takes every page in it down (they are reloaded).
  std::string share_process_with;
  // Draw without compositing layers: a window whose page rarely changes (a board) then costs a
  // fraction of the memory, at the price of repainting on the CPU what does change.
  bool plain_drawing = false;
};

struct Icon {
  const std::uint8_t* rgba = nullptr;  // width * height * 4 bytes
  int width = 0;
  int height = 0;
};

struct AppConfig {
  std::string product_name;  // also the browser name WebDriver sessions ask for
  std::string scheme;        // the pages are served from "<scheme>://localhost"

  std::string version;     // "major.minor.patch"
  std::string identifier;  // names the per-user directories
  std::vector<WindowConfig> windows;
  Icon icon;
  const PageTable* pages = nullptr;
  PermissionTable permissions;
  nlohmann::json plugins = nlohmann::json::object();  // per-plugin settings by plugin name
  bool allow_automation = false;  // WebDriver may drive the web views (test builds only)
  // One instance per configuration directory: a later start brings the first window of the
  // running one to the front, and its `Builder::run` returns at once with success. When the
  // running one does not answer, `run` says so in a message dialog and fails with that text.
  bool single_instance = false;
  std::string display_name;  // the program's name in that message, e.g. "Scorinda"
};

class App;

// A window handle that may be used from any thread.
class WindowRef {
 public:
  WindowRef(App* app, std::string label) : app_(app), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  // Runs `handler` on the event-loop thread whenever the user asks to close
  // the window; the close goes ahead afterwards.
  void on_close_requested(std::function<void()> handler) const;
  // Runs `handler` on the event-loop thread with the window's full-screen state and the connector
  // name of its monitor ("" when unknown) whenever either changes, the first time once it is shown.
  void on_place_changed(std::function<void(bool fullscreen, const std::string& monitor)> handler) const;

 private:
  App* app_;
  std::string label_;
};

// What commands see of the running application. Every method may be called from any thread.
class App {
 public:
  virtual ~App() = default;
  // Creates a window with its web view on the event-loop thread and waits for it.
  // Fails with the label rule's texts or the toolkit's error. Never call it from the event-loop
  // thread while that thread waits for the caller.
  virtual Result<WindowRef> create_window(const WindowConfig& config) = 0;
  // Runs `task` on the worker threads.
  virtual void spawn(std::function<void()> task) = 0;
  // Runs `handler` on the event-loop thread when the user closes window `label` (nothing if absent).
  virtual void add_close_handler(const std::string& label, std::function<void()> handler) = 0;
  // Runs `handler` on the event-loop thread when window `label` goes to full screen or back, or to
  // another monitor (see `WindowRef::on_place_changed`).
  virtual void add_place_handler(const std::string& label,
                                 std::function<void(bool fullscreen, const std::string& monitor)> handler) = 0;
  // Sends a host event to every open window's page (see `Emitter` in plugin.h).
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
};

// Receives every command without the "plugin:" prefix; returns whether it
// handled it (and will answer it). Runs on the event-loop thread: hand slow work to `App::spawn`.
using Dispatcher = std::function<bool(Invocation& invocation, App& app)>;

// Set-up happens on one thread, which then runs the event loop in `run`.
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(Dispatcher dispatcher);
  // Also told of every host event `App::emit` sends, on the event-loop thread, before the pages.
  Builder& on_emit(std::function<void(const std::string& event, const nlohmann::json& payload)> listener);
  // Builds the windows of `config` and runs the event loop until the last
  // window has closed, then runs the plugins' exit hooks. Fails when the
  // application cannot start (no display, a plugin set-up failure, ...).
  Status run(AppConfig config);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
