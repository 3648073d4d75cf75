#pragma once
// Routes one page command to whoever answers it: "plugin:<service>|<operation>" names pass the
// permission check and go to a service (on the routing thread) or a plugin (on a worker); any
// other name goes to the host's handler. Knows nothing of windows or web views, so the program
// and the stdio test host route through exactly the same code.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/invocation.h"
#include "shell/permissions.h"
#include "shell/plugin.h"

namespace shell {

// Who sent a command, as the transport learned it from the sender itself, never from the message.
struct Caller {
  std::string label;          // the window's label
  bool local_origin = false;  // the sender's main frame is on the application's own origin
};

class CommandRouter {
 public:
  // Commands without the "plugin:" prefix; returns whether it took the command (and will answer it).
  using HostHandler = std::function<bool(Invocation& invocation)>;
  // A service answered on the routing thread itself, e.g. window operations that touch the toolkit.
  using ServiceHandler = std::function<void(const std::string& operation, Invocation& invocation)>;
  // Runs plugin work off the routing thread.
  using Post = std::function<void(std::function<void()> task)>;

  // `permissions` must outlive the router.
  CommandRouter(const PermissionTable& permissions, Post post_work);

  // Set-up only, before the first route call.
  void set_host_handler(HostHandler handler) { host_ = std::move(handler); }
  void add_service(std::string name, ServiceHandler handler) { services_[std::move(name)] = std::move(handler); }
  void add_plugin(Plugin& plugin) { plugins_.push_back(&plugin); }

  // A message as the page transport sends it: a JSON object with "cmd" and either "args" (any
  // JSON value, default {}) or "bytes" (an array of octets). Anything else is refused as malformed.
  // Call on one thread only (the event loop in the program); every path answers `reply` once.
  void route_message(const Caller& caller, std::string_view message, Reply reply) const;
  // The same with the message already read.
  void route(const Caller& caller, std::string command, nlohmann::json& message, Reply reply) const;

 private:
  const PermissionTable& permissions_;
  Post post_;
  HostHandler host_;
  std::map<std::string, ServiceHandler, std::less<>> services_;
  std::vector<Plugin*> plugins_;
};

// "plugin:<service>|<operation>" split in two; nothing when the prefix is missing.
struct PluginCommand {
  std::string service;
  std::string operation;  // empty when there is no "|"
};
std::optional<PluginCommand> split_plugin_command(std::string_view command);

// The refusal for a message the transport cannot read.
inline constexpr std::string_view kMalformedMessage = "malformed command message";

}  // namespace shell
