/*
 * Finds the user's and the application's configuration directories from the environment, falling
 * back to the passwd entry for the home directory.
 */
#include "shell/config_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace shell {

static std::optional<std::string> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 when there is no fixed limit; then a 16384-byte buffer is used.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::string> user_config_dir() {
  // A relative or empty XDG_CONFIG_HOME is ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::string(xdg);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home + "/.config";
}

std::optional<std::string> app_config_dir(const std::string& identifier) {
  auto base = user_config_dir();
  if (!base) return std::nullopt;
  return *base + "/" + identifier;
}

}  // namespace shell
