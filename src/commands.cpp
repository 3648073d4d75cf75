#include "src/commands.h"

#include <cmath>
#include <cstdio>

#include <glib.h>

#include "bridge/bridge.h"
#include "shell/config_dir.h"
#include "shell/permissions.h"
#include "src/app_config.h"

namespace scorinda {

namespace {

// `clear`: where the operator types in the controller ({x, y, width, height}, its page's pixels),
// which a new window beside the controller keeps clear of. Absent or null: nothing.
shell::Result<std::optional<shell::MonitorArea>> area(const shell::Args& args, const char* key) {
  const nlohmann::json& all = args.json();
  if (!all.is_object() || !all.contains(key) || all[key].is_null()) return std::optional<shell::MonitorArea>();
  const nlohmann::json& value = all[key];
  int part[4] = {};
  const char* names[4] = {"x", "y", "width", "height"};
  bool ok = value.is_object();
  for (int i = 0; ok && i < 4; ++i) {
    ok = value.contains(names[i]) && value[names[i]].is_number() && std::isfinite(value[names[i]].get<double>()) &&
         std::abs(value[names[i]].get<double>()) < 1e6;
    if (ok) part[i] = static_cast<int>(std::lround(value[names[i]].get<double>()));
  }
  if (!ok || part[2] < 0 || part[3] < 0)
    return shell::Error{"invalid args `" + std::string(key) + "` for command `" + args.command() +
                        "`: expected an area {x, y, width, height} in pixels"};
  return std::optional<shell::MonitorArea>(shell::MonitorArea{part[0], part[1], part[2], part[3]});
}

void create_display_window(shell::Invocation invocation, shell::App& app) {
  const shell::Args& args = invocation.args;
  // The application handle comes from the shell, never from the page.
  auto game = args.optional_string("game");
  if (!game) return invocation.reply.reject(game.error());
  auto width = args.u32("width");
  if (!width) return invocation.reply.reject(width.error());
  auto height = args.u32("height");
  if (!height) return invocation.reply.reject(height.error());
  // Reopening a remembered window: its monitor and whether it was full screen.
  auto monitor = args.optional_string("monitor");
  if (!monitor) return invocation.reply.reject(monitor.error());
  auto clear = area(args, "clear");
  if (!clear) return invocation.reply.reject(clear.error());
  bool fullscreen = false;
  if (args.json().contains("fullscreen")) {
    auto flag = args.boolean("fullscreen");
    if (!flag) return invocation.reply.reject(flag.error());
    fullscreen = *flag;
  }

  // Straight at the display page ("/display" is served display.html), with its game in the
  // address, so the page knows the game before it draws and loads nothing of the controller.
  std::string page = "display";
  if (*game) {
    char* escaped = g_uri_escape_string(game->value().c_str(), nullptr, FALSE);
    page += "?game=" + std::string(escaped);
    g_free(escaped);
  }
  shell::WindowConfig window{
      .label = "display-" + game->value_or("default"),
      .page = page,
      .title = "Scorinda Display",
      .width = static_cast<int>(std::min<std::uint32_t>(*width, INT32_MAX)),
      .height = static_cast<int>(std::min<std::uint32_t>(*height, INT32_MAX)),
      .fullscreen = fullscreen,
      // The venue's screen, not the operator's, when there is a second one.
      .away_from = "main",
      .monitor = monitor->value_or(""),
      .keep_clear = *clear,
      // An audience sees the board and nothing else, whatever is clicked or pressed.
      .pinned_path = "/display",
      .title_from_page = true,
      // One web process for all display windows, beside the controller's: a display window then
      // costs a page, not a process, and pages loading there never hold up the controller's own
      // (with 20 boards loading in the controller's process, its commands waited seconds).
      .share_process_with = "display-*",
      // A board changes only when a score comes in.
      .plain_drawing = true,
  };
  auto made = app.create_window(window);
  if (!made) return invocation.reply.reject(made.error());
  const std::optional<std::string>& shown = *game;
  made->on_close_requested([&app, game = shown] {
    std::fputs("Display window closed\n", stdout);
    std::fflush(stdout);
    if (game) app.emit("display-window", {{"game", *game}, {"open", false}});
  });
  // The controller remembers the venue's windows, to open them again at the next start.
  if (shown) {
    made->on_place_changed([&app, game = *shown](bool full, const std::string& on) {
      app.emit("display-window", {{"game", game}, {"open", true}, {"monitor", on}, {"fullscreen", full}});
    });
  }
  invocation.reply.resolve(nullptr);
}

}  // namespace

bool dispatch_command(shell::Invocation& invocation, shell::App& app) {
  if (invocation.command == "create_display_window") {
    app.spawn([invocation = std::move(invocation), &app]() mutable {
      create_display_window(std::move(invocation), app);
    });
    return true;
  }
  if (invocation.command == "database_path") {
    // Where the program's database file is, so that the controller can tell the operator
    // when it cannot be opened. Only the controller window asks.
    if (invocation.window_label != "main") {
      invocation.reply.reject(shell::not_allowed(invocation.command));
      return true;
    }
    auto path = bridge::database_file(shell::app_config_dir(kIdentifier), kDatabase);
    if (!path) {
      invocation.reply.reject(path.error());
    } else {
      invocation.reply.resolve(*path);
    }
    return true;
  }
  if (invocation.command == "greet") {
    auto name = invocation.args.string("name");
    if (!name) {
      invocation.reply.reject(name.error());
    } else {
      invocation.reply.resolve("Hello, " + *name + "! Welcome to Scorinda!");
    }
    return true;
  }
  return false;
}

}  // namespace scorinda
