#pragma once
#include <optional>
#include <string>

namespace shell {

// The user's configuration directory: XDG_CONFIG_HOME when it is absolute,
// else $HOME/.config (HOME when set and not empty, else the passwd entry).
std::optional<std::string> user_config_dir();

// The application's own directory inside it.
std::optional<std::string> app_config_dir(const std::string& identifier);

}  // namespace shell
