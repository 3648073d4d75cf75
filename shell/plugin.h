#pragma once
// A named service that answers the page commands "plugin:<name>|<operation>".
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/invocation.h"
#include "shell/result.h"

namespace shell {

struct PluginContext {
  // The application's per-user configuration directory, when one can be found.
  std::optional<std::string> config_dir;
  // This plugin's section of the application configuration (null when absent).
  nlohmann::json config;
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
