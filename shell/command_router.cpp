/*
 * Reads a page message and routes it: route_message parses the JSON and checks "cmd", then route
 * sends plain commands to the host handler, and "plugin:" commands through the permission table to
 * a service on this thread or, posted, to a plugin; each refusal rejects the reply.
 */
#include "shell/command_router.h"

#include <cstdint>

namespace shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// A "bytes" array wins over "args", and elements that are not unsigned numbers become 0; "args" is
// moved out of the message, and a missing one becomes {}.
Args read_args(const std::string& command, nlohmann::json& message) {
  if (auto it = message.find("bytes"); it != message.end() && it->is_array()) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(it->size());
    for (const auto& b : *it) bytes.push_back(b.is_number_unsigned() ? b.get<std::uint8_t>() : 0);
    return Args::from_bytes(command, std::move(bytes));
  }
  auto it = message.find("args");
  return Args::from_json(command, it == message.end() ? nlohmann::json::object() : std::move(*it));
}

}  // namespace

// Splits at the first bar: "plugin:fs|read|x" gives fs and "read|x", and "plugin:fs" gives fs with
// an empty operation.
std::optional<PluginCommand> split_plugin_command(std::string_view command) {
  if (!command.starts_with(kPluginPrefix)) return std::nullopt;
  std::string_view rest = command.substr(kPluginPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginCommand{std::string(rest), ""};
  return PluginCommand{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

CommandRouter::CommandRouter(const PermissionTable& permissions, Post post_work)
    : permissions_(permissions), post_(std::move(post_work)) {}

void CommandRouter::route_message(const Caller& caller, std::string_view text, Reply reply) const {
  // With exceptions off, unreadable text yields a discarded value, which is not an object and so
  // is refused.
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    reply.reject(std::string(kMalformedMessage));
    return;
  }
  std::string command = message["cmd"].get<std::string>();
  route(caller, std::move(command), message, std::move(reply));
}

void CommandRouter::route(const Caller& caller, std::string command, nlohmann::json& message, Reply reply) const {
  auto plugin_command = split_plugin_command(command);
  if (!plugin_command) {
    Invocation invocation{command, read_args(command, message), caller.label, std::move(reply)};
    if (!host_ || !host_(invocation)) invocation.reply.reject(command_not_found(command));
    return;
  }

  const auto applying = permissions_.check(command, caller.label, caller.label, caller.local_origin);
  // With no applying grant the command is refused before any service or plugin sees it.
  if (applying.empty()) {
    reply.reject(not_allowed(command));
    return;
  }
  auto& [service, operation] = *plugin_command;
  Invocation invocation{command, read_args(operation, message), caller.label, std::move(reply),
                        effective_scope(applying)};

  // Services are tried first, so one shadows a plugin of the same name; it runs and answers here,
  // synchronously.
  if (auto it = services_.find(service); it != services_.end()) {
    it->second(operation, invocation);
    return;
  }
  for (Plugin* plugin : plugins_) {
    if (plugin->name() == service) {
      // The invocation and a copy of the operation move into the task, so only the first plugin
      // with that name gets it, off this thread.
      post_([plugin, operation, invocation = std::move(invocation)]() mutable {
        plugin->handle(operation, std::move(invocation));
      });
      return;
    }
  }
  invocation.reply.reject("plugin " + service + " not found");
}

}  // namespace shell
