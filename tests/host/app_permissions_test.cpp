/*
 * Checks the permission table built by app_permissions against hand-written lists. The main window
 * must get every listed page-service command plus the data commands and nothing else; display
 * windows get four commands, with the sql ones scoped to reading the program's own database; any
 * other label, any page that is not local, and any unlisted command are refused. main_commands
 * builds names as plugin:service|operation, and allowed reduces a table check to a yes or no. Each
 * test builds its own table, so the tests share no state.
 */
#include "src/app_permissions.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace scorinda {
namespace {

// Every page-service command the controller window may send, by service.
std::vector<std::string> main_commands() {
  // Service and operation names; flattened below into 98 command strings, a count the first test
  // asserts so an edit here cannot silently change what is expected.
  const std::vector<std::pair<std::string, std::vector<std::string>>> services = {
      {"app", {"identifier", "name", "version", "shell_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"sql", {"close", "execute", "load", "select"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"create_webview", "create_webview_window", "get_all_webviews", "internal_toggle_devtools",
                   "webview_position", "webview_show", "webview_size"}},
      {"window", {"available_monitors", "create", "current_monitor", "cursor_position", "get_all_windows",
                  "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                  "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                  "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                  "outer_position", "outer_size", "primary_monitor", "recall", "remember", "scale_factor", "set_fullscreen",
                  "start_dragging", "theme", "title"}},
  };
  std::vector<std::string> commands;
  for (const auto& [service, operations] : services) {
    // Names take the form plugin:service|operation, so sql and select give plugin:sql|select.
    for (const std::string& operation : operations) commands.push_back("plugin:" + service + "|" + operation);
  }
  return commands;
}

// A subset of main_commands: everything else must be refused for display windows.
const std::vector<std::string> kDisplayCommands = {"plugin:sql|load", "plugin:sql|select",
                                                   "plugin:window|is_fullscreen", "plugin:window|set_fullscreen"};

// Passes the label twice and treats any non-empty result of check as allowed; local defaults to
// true.
bool allowed(const shell::PermissionTable& table, const std::string& command, const std::string& label,
             bool local = true) {
  return !table.check(command, label, label, local).empty();
}

// The host's copies, restores and files of exports and imports: the controller's only.
const std::vector<std::string> kDataCommands = {"plugin:data|backup",    "plugin:data|daily_backup",
                                                "plugin:data|inspect",   "plugin:data|restore",
                                                "plugin:data|save_text", "plugin:data|open_text",
                                                "plugin:data|start_check"};

TEST(AppPermissions, MainWindowHasExactlyTheServiceCommands) {
  const shell::PermissionTable table = app_permissions();
  std::vector<std::string> commands = main_commands();
  // Guards the list itself: 4+4+5+22+8+1+1+4+11+7+31 operations give 98.
  ASSERT_EQ(commands.size(), 98u);
  commands.insert(commands.end(), kDataCommands.begin(), kDataCommands.end());
  // Every listed command passes and the table holds nothing else.
  EXPECT_EQ(table.size(), commands.size());
  for (const std::string& command : commands) {
    EXPECT_TRUE(allowed(table, command, "main")) << command;
  }
}

TEST(AppPermissions, DisplayWindowsMayOnlyShowAGame) {
  const shell::PermissionTable table = app_permissions();
  // display- with nothing after it is expected to match, so the display grant depends only on the
  // prefix.
  for (const std::string label : {"display-default", "display-1234567890123456789", "display-"}) {
    for (const std::string& command : main_commands()) {
      // A command is expected to pass only when it is one of the four display commands.
      const bool expected = std::find(kDisplayCommands.begin(), kDisplayCommands.end(), command) != kDisplayCommands.end();
      EXPECT_EQ(allowed(table, command, label), expected) << command << " from " << label;
    }
    for (const std::string& command : kDataCommands) EXPECT_FALSE(allowed(table, command, label)) << command;
  }
}

// The sql plugin holds display windows to their scope: the program's own database, reads only.
TEST(AppPermissions, DisplayWindowsAreScopedToReadingTheOwnDatabase) {
  const shell::PermissionTable table = app_permissions();
  // effective_scope turns the grants that matched into the scope the sql plugin applies.
  auto scope = [&](const std::string& command, const std::string& label) {
    return shell::effective_scope(table.check(command, label, label, true));
  };
  const nlohmann::json own = nlohmann::json::array({"sqlite:scorin.db"});
  for (const std::string label : {"display-default", "display-1234567890123456789"}) {
    // Loading is limited to the own database; selecting adds read_only on top of it.
    EXPECT_EQ(scope("plugin:sql|load", label), (nlohmann::json{{"databases", own}}));
    EXPECT_EQ(scope("plugin:sql|select", label), (nlohmann::json{{"databases", own}, {"read_only", true}}));
    // Window commands carry no scope even when granted.
    EXPECT_TRUE(scope("plugin:window|set_fullscreen", label).is_null());
  }
  // The main window's grants carry no scope for any command.
  for (const std::string& command : main_commands()) EXPECT_TRUE(scope(command, "main").is_null()) << command;
}

TEST(AppPermissions, EveryoneElseIsRefused) {
  const shell::PermissionTable table = app_permissions();
  // Other labels, including near misses of the granted patterns and the WebDriver's extra windows.
  for (const std::string label : {"", "Main", "main2", "mai", "display", "Display-1", "xdisplay-1", "automation-1"}) {
    for (const std::string& command : main_commands()) {
      EXPECT_FALSE(allowed(table, command, label)) << command << " from " << label;
    }
  }
  // A page from another origin gets nothing, even in the granted windows.
  for (const std::string label : {"main", "display-default"}) {
    for (const std::string& command : main_commands()) {
      // With local false the same labels and commands that pass above are refused.
      EXPECT_FALSE(allowed(table, command, label, false)) << command << " from a foreign page in " << label;
    }
  }
  // Commands outside the table, for every window.
  for (const std::string command : {"plugin:window|close", "plugin:window|hide", "plugin:window|set_title",
                                    "plugin:window|set_size", "plugin:sql|drop", "plugin:shell|execute",
                                    "plugin:sql|", "plugin:", "greet", "create_display_window", "plugin:SQL|load"}) {
    for (const std::string label : {"main", "display-default", "other"}) {
      EXPECT_FALSE(allowed(table, command, label)) << command << " from " << label;
    }
  }
  // The refusal text names the command.
  EXPECT_EQ(shell::not_allowed("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
}

}  // namespace
}  // namespace scorinda
