// Where a window's frames may navigate: our own origin only.
#include <gtest/gtest.h>

#include "shell/asset_server.h"

namespace {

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
