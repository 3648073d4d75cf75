#pragma once
// A named service that answers the page commands "plugin:<name>|<operation>".
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/invocation.h"
#include "shell/result.h"

namespace shell {

// Sends a host event to the page of every open window: `event` names it, `payload` is what the
// page's `window.shell.listen(event, handler)` handlers receive. Any thread; delivery happens on
// the main thread, in order, to the windows open then. Pages that are loading miss it, so an event
// should say what changed, not carry state a page cannot read again.
using Emitter = std::function<void(const std::string& event, const nlohmann::json& payload)>;

struct PluginContext {
  // The application's per-user configuration directory, when one can be found.
  std::optional<std::string> config_dir;
  // This plugin's section of the application configuration (null when absent).
  nlohmann::json config;
  // Announces something to every window's page (never null once the shell sets the plugin up).
  Emitter emit = [](const std::string&, const nlohmann::json&) {};
  // Runs a task on the worker threads, for work a plugin's event-loop callbacks must not do there.
  std::function<void(std::function<void()>)> spawn = [](std::function<void()> task) { task(); };
};

class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string name() const = 0;
  // Runs once before any page can send a command; a failure stops start-up.
  virtual Status setup(const PluginContext& context) { (void)context; return success(); }
  // Runs once when the application exits; returns when the plugin's work is done.
  virtual void exit() {}
  // Runs on a worker thread, after the permission check passed.
  // `operation` is the part of the command name after the "|".
  virtual void handle(const std::string& operation, Invocation invocation) = 0;
};

// The answer for a command name nothing knows.
inline std::string command_not_found(const std::string& command) {
  return "Command " + command + " not found";
}

}  // namespace shell
