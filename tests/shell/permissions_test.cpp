/*
 * Tests `glob_match`, whole-string matching with `*`, `?`, bracket sets, ranges, `!` negation and
 * backslash escapes, and `PermissionTable::check`. For one exact command name, `check` returns the
 * grants whose window or web-view pattern matches the caller and whose locality rule it meets.
 * Also checks the refusal text from `not_allowed`.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// Case-sensitive and anchored at both ends. `*` matches empty text. A `]` first in a set and a `-`
// last are literal, and an unclosed `[` is matched as itself. In `a*b*c` against `abcbc`, the
// second `*` has to extend past the first `c`.
TEST(Permissions, GlobMatchesWholeLabels) {
  const struct {
    std::string_view pattern;
    std::string_view text;
    bool match;
  } cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      {"display-*", "display-123456789", true},
      {"display-*", "display-", true},
      {"display-*", "display", false},
      {"display-*", "xdisplay-1", false},
      {"*", "", true},
      {"**", "abc", true},
      {"*a", "aaa", true},
      {"*a", "aab", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a*b*c", "abcbc", true},
      {"?", "a", true},
      {"?", "", false},
      {"??", "a", false},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[!abc]x", "dx", true},
      {"[!abc]x", "bx", false},
      {"[a-c]", "b", true},
      {"[a-c]", "d", false},
      {"[]]", "]", true},
      {"[a-]", "-", true},
      {"win-[0-9]*", "win-7b", true},
      {"win-[0-9]*", "win-b7", false},
      {"[", "[", true},  // an unclosed set is a literal "["
      {"[ab", "[ab", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"a\\?", "a?", true},
      {"a\\?", "ab", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
  }
}

TEST(Permissions, CheckKeepsGrantsForThisCaller) {
  PermissionTable table;
  table.allow("plugin:a|one", Grant{.windows = {"main"}});
  table.allow("plugin:a|two", Grant{.windows = {"main"}});
  // A second grant for the same command adds to it, so `main` matches two grants and `display-1`
  // one. `size` still counts four commands.
  table.allow("plugin:a|two", Grant{.windows = {"display-*", "main"}});
  // A grant with only web-view patterns matches on the web-view label, whatever the window is.
  table.allow("plugin:a|view", Grant{.webviews = {"panel-*"}});
  // This grant ignores locality, so the foreign caller `x`/`y` still gets one grant.
  table.allow("plugin:a|anywhere", Grant{.windows = {"*"}, .local_only = false});
  EXPECT_EQ(table.size(), 4u);  // commands, not grants

  const struct {
    std::string_view command, window, webview;
    bool local;
    std::size_t grants;
  } cases[] = {
      {"plugin:a|one", "main", "main", true, 1},
      {"plugin:a|one", "main", "main", false, 0},  // a foreign page in the right window
      {"plugin:a|one", "display-1", "display-1", true, 0},
      {"plugin:a|one", "other", "main", true, 0},  // the window label decides, not a matching name elsewhere
      {"plugin:a|two", "main", "main", true, 2},
      {"plugin:a|two", "display-1", "display-1", true, 1},
      {"plugin:a|two", "display-1", "display-1", false, 0},
      {"plugin:a|view", "main", "panel-3", true, 1},  // a web-view pattern is enough
      {"plugin:a|view", "main", "main", true, 0},
      {"plugin:a|anywhere", "x", "y", false, 1},
      {"plugin:a|unknown", "main", "main", true, 0},
      {"plugin:a|one ", "main", "main", true, 0},
      {"", "main", "main", true, 0},
  };
  // The command must match exactly: a trailing space, an unknown name or the empty string finds no
  // grant.
  for (const auto& c : cases) {
    EXPECT_EQ(table.check(c.command, c.window, c.webview, c.local).size(), c.grants)
        << c.command << " from " << c.window << "/" << c.webview << (c.local ? " local" : " foreign");
  }
  const auto display = table.check("plugin:a|two", "display-1", "display-1", true);
  ASSERT_EQ(display.size(), 1u);
  // `check` returns the matching grant itself, here the `display-*` one, so the router can read
  // fields such as its scope.
  EXPECT_EQ(display.front()->windows.front(), "display-*");
}

TEST(Permissions, RefusalText) {
  // The refusal wraps the command as `Command <name> not allowed by ACL`, the same text the router
  // returns.
  EXPECT_EQ(not_allowed("plugin:sql|select"), "Command plugin:sql|select not allowed by ACL");
}

}  // namespace
}  // namespace shell
