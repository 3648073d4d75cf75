// Where a window's frames may navigate: our own origin only.
#include <gtest/gtest.h>

#include "shell/asset_server.h"
#include "shell/navigation.h"

namespace {

// Accepted: the origin alone or followed by `/`, `?` or `#`. A longer host (`localhost.evil`,
// `localhostx`), another scheme, a `blob:` wrapping our origin and the empty string are refused.
TEST(Navigation, OnlyOurOwnOriginIsAllowed) {
  constexpr std::string_view origin = "app://localhost";
  const std::pair<const char*, bool> cases[] = {
      {"app://localhost", true},
      {"app://localhost/", true},
      {"app://localhost/display?game=1", true},
      {"app://localhost#top", true},
      {"app://localhost?x", true},
      {"about:blank", false},  // would leave the window empty with no way back
      {"about:srcdoc", false},
      {"data:text/html,<p>x", false},
      {"blob:app://localhost/1234", false},
      {"app://localhost.evil/", false},
      {"app://localhostx/", false},
      {"app://other/", false},
      {"https://localhost/", false},
      {"", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(shell::is_own_origin(uri, origin), allowed) << uri;
}

}  // namespace

namespace {

// An empty pin allows any page of ours for every kind. When pinned, a first load may reach any
// page of our origin. `other` and `reload` must hit the pinned path exactly or with a query.
// `back_forward` is refused even to the pinned page, and `displayx` and dot segments do not count
// as the pin.
TEST(Navigation, APinnedWindowStaysOnItsPage) {
  using shell::NavigationKind;
  constexpr std::string_view origin = "app://localhost";
  struct Case {
    const char* uri;
    NavigationKind kind;
    std::string_view pinned;
    bool allowed;
  };
  const Case cases[] = {
      {"app://localhost/", NavigationKind::other, "", true},  // not pinned: any page of ours
      {"app://localhost/", NavigationKind::back_forward, "", true},
      {"app://localhost/unfinished.html", NavigationKind::first_load, "/display", true},
      {"app://localhost/display?game=1", NavigationKind::other, "/display", true},
      {"app://localhost/display", NavigationKind::reload, "/display", true},
      {"app://localhost/unfinished.html", NavigationKind::back_forward, "/display", false},
      {"app://localhost/display", NavigationKind::back_forward, "/display", false},
      {"app://localhost/", NavigationKind::other, "/display", false},
      {"app://localhost/index.html", NavigationKind::other, "/display", false},
      {"app://localhost/displayx", NavigationKind::other, "/display", false},
      {"app://localhost/display/../", NavigationKind::other, "/display", false},
      {"https://example.com/display", NavigationKind::first_load, "/display", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::may_navigate(c.uri, origin, c.kind, c.pinned), c.allowed) << c.uri << " " << static_cast<int>(c.kind);
}

}  // namespace
