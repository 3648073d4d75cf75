// scorinda-bridge-host: the program's SQL bridge, spoken to as JSON lines.
//
// Each line on standard input is one request:
//   {"id": <number|string>, "cmd": "plugin:sql|<load|execute|select|close>", "args": {...},
//    "label": "<window label>"}
// Each request is answered by one line on standard output, as soon as it is
// done (answers may come in another order than the requests):
//   {"id": <the request's id>, "ok": <the command's JSON value>}
//   {"id": <the request's id>, "err": "<the rejection text>"}
// Requests go through the program's own command router and permission table,
// as if sent by the window named by "label" (default "main") from a page of
// the program's own origin, so refusals are exactly those a page sees (for
// example "Command plugin:sql|execute not allowed by ACL" for a display
// window). Granted "plugin:sql|…" commands run on worker threads through the
// program's own "sql" plugin, registered with the program's migration list
// under "sqlite:scorin.db", so the arguments are read and refused exactly as
// for a page (for example "command execute missing required key query").
// Other services are not here: a granted command of theirs is answered
// "plugin <service> not found", a host command "Command <cmd> not found". A
// line that is not a JSON object with a number or string id is answered with
// an err (id null when none could be read). Empty lines are ignored.
//
// The database lives where the program keeps it: $XDG_CONFIG_HOME/scorda when
// XDG_CONFIG_HOME is absolute, else $HOME/.config/scorda.
//
// At the end of standard input the host waits for every outstanding request,
// runs the plugin's exit hook (closing every pool) and exits with status 0.
#include <cctype>
#include <functional>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/builder.h"
#include "migrations/schema.h"
#include "shell/command_router.h"
#include "shell/config_dir.h"
#include "shell/plugin.h"
#include "shell/worker_pool.h"
#include "src/app_permissions.h"

namespace {

class Output {
 public:
  void answer(const nlohmann::json& id, bool ok, const std::string& text) {
    std::string line = "{\"id\":" + id.dump() + (ok ? ",\"ok\":" : ",\"err\":");
    line += ok ? text : nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += "}\n";
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

bool usable_id(const nlohmann::json& id) { return id.is_number() || id.is_string() || id.is_null(); }

// Reads a top-level "id" out of a line that failed to parse as a whole, so
// that the client can match the refusal to its request. Only simple values
// (a number or a string without escapes) are recovered.
nlohmann::json salvage_id(std::string_view line) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth) --depth;
    } else if (c == '"') {
      if (depth == 1 && line.substr(i).starts_with("\"id\"")) {
        std::size_t j = i + 4;
        while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
        if (j < line.size() && line[j] == ':') {
          ++j;
          while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
          std::size_t end = j;
          if (end < line.size() && line[end] == '"') {
            end = line.find_first_of("\"\\", end + 1);
            if (end == std::string_view::npos || line[end] != '"') return nullptr;
            ++end;
          } else {
            while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == '-' ||
                                         line[end] == '.' || line[end] == 'e' || line[end] == 'E' || line[end] == '+'))
              ++end;
          }
          auto id = nlohmann::json::parse(line.substr(j, end - j), nullptr, false);
          return id.is_discarded() || !usable_id(id) ? nlohmann::json() : id;
        }
      }
      in_string = true;
    }
  }
  return nullptr;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);

  auto plugin = bridge::Builder().add_migrations("sqlite:scorin.db", scorinda::app_migrations()).build();
  shell::PluginContext context{shell::app_config_dir("scorda"), nullptr};
  if (auto ready = plugin->setup(context); !ready) {
    std::fprintf(stderr, "scorinda-bridge-host: setting up the bridge failed: %s\n", ready.error().c_str());
    return 101;
  }

  Output output;
  const shell::PermissionTable permissions = scorinda::app_permissions();
  {
    shell::WorkerPool workers;
    shell::CommandRouter router(permissions, [&workers](std::function<void()> task) { workers.post(std::move(task)); });
    router.add_plugin(*plugin);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
      if (request.is_discarded()) {
        output.answer(salvage_id(line), false, "invalid request: not a JSON text");
        continue;
      }
      if (!request.is_object()) {
        output.answer(nullptr, false, "invalid request: expected an object with id, cmd and args");
        continue;
      }
      nlohmann::json id = nullptr;
      if (auto it = request.find("id"); it != request.end()) {
        if (!usable_id(*it)) {
          output.answer(nullptr, false, "invalid request: `id` must be a number or a string");
          continue;
        }
        id = *it;
      }
      auto cmd = request.find("cmd");
      if (cmd == request.end() || !cmd->is_string()) {
        output.answer(id, false, "invalid request: `cmd` must be a text");
        continue;
      }
      shell::Caller caller{"main", true};
      if (auto it = request.find("label"); it != request.end()) {
        if (!it->is_string()) {
          output.answer(id, false, "invalid request: `label` must be a text");
          continue;
        }
        caller.label = it->get<std::string>();
      }
      std::string command = cmd->get<std::string>();
      shell::Reply reply([&output, id](bool ok, std::string text) { output.answer(id, ok, text); });
      router.route(caller, std::move(command), request, std::move(reply));
    }
  }  // the workers finish every queued request before they stop
  plugin->exit();
  return 0;
}
