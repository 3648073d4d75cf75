/*
 * Checks that labels made of letters, non-ASCII ones included, digits, `-`, `/`, `:` and `_` pass,
 * while spaces, dots, tabs, `#` or an invalid UTF-8 byte fail with one fixed message.
 */
#include <gtest/gtest.h>

#include "shell/window_label.h"

TEST(WindowLabel, AllowsLettersDigitsAndFourMarks) {
  for (const char* ok : {"main", "display-132633958809604096", "display-default", "display-", "a/b:c_d-e", "spiel-ÄÖ"}) {
    EXPECT_TRUE(shell::check_window_label(ok).ok()) << ok;
  }
  for (const char* bad : {"display-a b", "display-x.y", "dis\tplay", "display-\xff", "display-#1"}) {
    auto checked = shell::check_window_label(bad);
    ASSERT_FALSE(checked.ok()) << bad;
    EXPECT_EQ(checked.error(),
              "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
}
