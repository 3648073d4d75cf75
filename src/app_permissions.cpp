#include "src/app_permissions.h"

#include <array>
#include <string_view>
#include <vector>

#include "src/app_config.h"

namespace scorinda {

namespace {

struct Service {
  std::string_view name;
  std::initializer_list<std::string_view> operations;
};

// The shell's standard page services. Our pages use only the sql ones and the two full-screen
// operations; the rest stay granted to "main" so that the controller window keeps the usual set.
const std::array<Service, 11> kServices = {{
    {"app", {"identifier", "name", "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"sql", {"close", "execute", "load", "select"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"create_webview", "create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position",
      "webview_show", "webview_size"}},
    {"window",
     {"available_monitors", "create", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
      "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
      "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
      "recall", "remember", "scale_factor", "set_fullscreen", "start_dragging", "theme", "title"}},
}};

// A display window reads its game and switches itself to full screen; nothing more. The sql
// plugin holds it to the program's own database and to statements that only read.
struct DisplayGrant {
  std::string_view command;
  nlohmann::json scope;
};

std::vector<DisplayGrant> display_grants() {
  const nlohmann::json own_database = nlohmann::json::array({kDatabase});
  return {
      {"plugin:sql|load", {{"databases", own_database}}},
      {"plugin:sql|select", {{"databases", own_database}, {"read_only", true}}},
      {"plugin:window|is_fullscreen", nullptr},
      {"plugin:window|set_fullscreen", nullptr},
  };
}

// The host's own "data" plugin: copies of the database and the files of exports and imports.
// The controller only; display windows change nothing.
const Service kData = {"data", {"backup", "daily_backup", "inspect", "restore", "save_text", "open_text", "start_check"}};

std::string command_name(std::string_view service, std::string_view operation) {
  return "plugin:" + std::string(service) + "|" + std::string(operation);
}

}  // namespace

shell::PermissionTable app_permissions() {
  shell::PermissionTable table;
  for (const Service& service : kServices) {
    for (std::string_view operation : service.operations) {
      table.allow(command_name(service.name, operation), shell::Grant{.windows = {"main"}});
    }
  }
  for (std::string_view operation : kData.operations) {
    table.allow(command_name(kData.name, operation), shell::Grant{.windows = {"main"}});
  }
  for (const DisplayGrant& grant : display_grants()) {
    table.allow(std::string(grant.command), shell::Grant{.windows = {"display-*"}, .scope = grant.scope});
  }
  return table;
}

}  // namespace scorinda
