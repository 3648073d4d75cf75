// Where the per-user configuration directory is, by environment.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "shell/config_dir.h"

namespace {

// Sets a variable, or unsets it when given null, for the object's lifetime, and restores the
// previous value or unsets it again on destruction. Only the name pointer is kept, so here it is
// always a string literal.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~Env() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ConfigDir, FollowsXdgConfigHomeOnlyWhenAbsolute) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // Expected when HOME is empty or unset: the home directory from the user's password entry.
  const std::string passwd_home = getpwuid(getuid())->pw_dir;
  const Case cases[] = {
      {"/tmp/xdg", "/home/ada", "/tmp/xdg/scorda"},
      {"relative/xdg", "/home/ada", "/home/ada/.config/scorda"},
      {"", "/home/ada", "/home/ada/.config/scorda"},
      {nullptr, "/home/ada", "/home/ada/.config/scorda"},
      {nullptr, "", passwd_home + "/.config/scorda"},
      {nullptr, nullptr, passwd_home + "/.config/scorda"},
  };
  for (const auto& c : cases) {
    // These are destroyed at the end of each pass, so every case starts from the environment the
    // test began with.
    Env xdg("XDG_CONFIG_HOME", c.xdg);
    Env home("HOME", c.home);
    EXPECT_EQ(shell::app_config_dir("scorda").value_or("<none>"), c.expected)
        << "XDG_CONFIG_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
