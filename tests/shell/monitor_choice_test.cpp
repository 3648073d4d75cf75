/*
 * Tests how a monitor is chosen and where a new window goes. `largest_other_monitor` picks the
 * monitor with the largest area, leaving out the window's current one and any marked busy.
 * `place_window` centres a window of the asked size on that monitor when there is one. Otherwise
 * it puts the window beside the anchor on the current monitor and shifts it to stay on that
 * monitor. It also takes an optional asked-for monitor index, an area to keep clear and the
 * placements already taken, so that boards opened one after another cascade.
 */
#include <gtest/gtest.h>

#include "shell/monitor_choice.h"

using shell::largest_other_monitor;
using shell::MonitorArea;
using shell::place_window;

TEST(MonitorChoice, TakesTheLargestMonitorTheWindowIsNotOn) {
  // Areas are 2,073,600 and 1,310,720. With only two monitors, whichever one the window is not on
  // is chosen.
  std::vector<MonitorArea> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  EXPECT_EQ(largest_other_monitor(two, 0), 1u);
  EXPECT_EQ(largest_other_monitor(two, 1), 0u);

  // Areas are 1,024,000, 786,432 and 8,294,400. From 2, the choice is 0, because 1,024,000 beats
  // 786,432.
  std::vector<MonitorArea> three{{0, 0, 1280, 800}, {1280, 0, 1024, 768}, {2304, 0, 3840, 2160}};
  EXPECT_EQ(largest_other_monitor(three, 0), 2u);
  EXPECT_EQ(largest_other_monitor(three, 2), 0u);
  // Equal sizes: the first one.
  std::vector<MonitorArea> same{{0, 0, 800, 600}, {800, 0, 800, 600}, {1600, 0, 800, 600}};
  EXPECT_EQ(largest_other_monitor(same, 0), 1u);
  // On no known monitor: any of them.
  EXPECT_EQ(largest_other_monitor(three, 7), 2u);
}

TEST(MonitorChoice, NoneWithOneMonitor) {
  EXPECT_FALSE(largest_other_monitor({{0, 0, 1024, 768}}, 0).has_value());
  EXPECT_FALSE(largest_other_monitor({}, 0).has_value());
}

TEST(MonitorChoice, PassesOverMonitorsShowingAFullScreenBoard) {
  // The largest other monitor has a board: the next one free.
  std::vector<MonitorArea> three{{0, 0, 1280, 800}, {1280, 0, 1024, 768}, {2304, 0, 3840, 2160, true}};
  EXPECT_EQ(largest_other_monitor(three, 0), 1u);
  three[1].busy = true;
  EXPECT_FALSE(largest_other_monitor(three, 0).has_value());
}

TEST(MonitorChoice, PlacesANewWindow) {
  const MonitorArea controller{100, 50, 1024, 800};
  struct Case {
    const char* what;
    std::vector<MonitorArea> monitors;
    std::size_t current;
    MonitorArea anchor;
    std::optional<std::size_t> asked;
    int x, y;
  };
  // First case: (1600 − 1024) / 2 = 288 and (900 − 800) / 2 = 50. Beside the controller, 1124 +
  // 1024 would pass 2100, so x is 2100 − 1024 = 1076. With no room on the right, 1000 − 1024 = −24
  // is held at 0. On the narrow monitor, x is (1280 − 1024) / 2 = 256. An asked index is taken
  // even if busy, but index 5 falls back to the usual choice.
  const Case cases[] = {
      {"a free second monitor: centred on it", {{0, 0, 1280, 800}, {1280, 0, 1600, 900}}, 0, controller, {}, 1280 + 288, 50},
      {"the second monitor has a board: beside the controller",
       {{0, 0, 2100, 900}, {2100, 0, 1600, 900, true}}, 0, controller, {}, 1076, 50},
      {"one monitor: beside the controller", {{0, 0, 2100, 900}}, 0, controller, {}, 1076, 50},
      {"no room on the right: on the left, kept on the monitor",
       {{0, 0, 1920, 1080}}, 0, MonitorArea{1000, 100, 900, 700}, {}, 0, 100},
      {"narrow monitor: kept on it", {{0, 0, 1280, 800}}, 0, MonitorArea{0, 0, 1280, 800}, {}, 256, 0},
      {"asked for a monitor, busy or not: that one",
       {{0, 0, 1280, 800}, {1280, 0, 1600, 900, true}}, 0, controller, 1, 1280 + 288, 50},
      {"asked for a monitor that is gone: as if not asked",
       {{0, 0, 1280, 800}, {1280, 0, 1600, 900}}, 0, controller, 5, 1280 + 288, 50},
  };
  for (const auto& c : cases) {
    auto placed = place_window(c.monitors, c.current, c.anchor, 1024, 800, c.asked);
    ASSERT_TRUE(placed.has_value()) << c.what;
    EXPECT_EQ(placed->x, c.x) << c.what;
    EXPECT_EQ(placed->y, c.y) << c.what;
  }
  // With no monitors there is nowhere to place a window.
  EXPECT_FALSE(place_window({}, 0, controller, 1024, 800).has_value());
}

// Boards opened one after another on one monitor each show their own title bar, and none covers
// where the operator types (the controller's score entry), as far as the monitor has room.
TEST(MonitorChoice, NewBoardsCascadeClearOfTheEntry) {
  const MonitorArea controller{0, 0, 1024, 800};
  const MonitorArea entry{300, 420, 600, 340};
  struct Case {
    const char* what;
    std::vector<MonitorArea> monitors;
    std::optional<MonitorArea> clear;
    bool keeps_clear;
  };
  const Case cases[] = {
      {"beside the controller, narrowed to the room right of the entry", {{0, 0, 1920, 1080}}, entry, true},
      {"beside the controller, no area given", {{0, 0, 2100, 1080}}, std::nullopt, true},
      {"on the free second monitor", {{0, 0, 1280, 800}, {1280, 0, 1600, 900}}, entry, true},
      {"a small monitor: as narrow as a board goes", {{0, 0, 1280, 800}}, entry, false},
  };
  for (const auto& c : cases) {
    std::vector<shell::Placement> taken;
    for (int n = 0; n < 4; ++n) {
      // Each call sees every earlier placement in `taken`, so a new board must move off their
      // places.
      auto placed = place_window(c.monitors, 0, controller, 1024, 800, std::nullopt, c.clear, taken);
      ASSERT_TRUE(placed.has_value()) << c.what;
      for (const auto& t : taken) {
        // Two placements clash only when they are within `kCascadeNear` on both x and y.
        EXPECT_FALSE(std::abs(t.x - placed->x) < shell::kCascadeNear && std::abs(t.y - placed->y) < shell::kCascadeNear)
            << c.what << ": window " << n << " on another's place";
      }
      // The small-monitor case does not check overlap with the entry: there the width floor
      // `kNarrowest` comes first.
      if (c.clear && c.keeps_clear) {
        EXPECT_FALSE(shell::overlaps(*placed, *c.clear)) << c.what << ": window " << n;
      }
      // The board's monitor is the free second one when there are two, otherwise the only one.
      const MonitorArea& m = c.monitors.size() > 1 ? c.monitors[1] : c.monitors[0];
      EXPECT_GE(placed->x, m.x) << c.what;
      EXPECT_LE(placed->x + placed->width, m.x + m.width) << c.what;
      EXPECT_LE(placed->y + placed->height, m.y + m.height) << c.what;
      EXPECT_GE(placed->width, shell::kNarrowest) << c.what;
      taken.push_back(*placed);
    }
  }
  // The first one narrowed just enough: right of the entry, as high as asked.
  auto first = place_window({{0, 0, 1920, 1080}}, 0, controller, 1024, 800, std::nullopt, entry);
  ASSERT_TRUE(first.has_value());
  // The entry ends at x 900, so the board starts `kClearGap` past it and is 1920 − 900 −
  // `kClearGap` wide, reaching the monitor's edge at full asked height.
  EXPECT_EQ((std::vector<int>{first->x, first->y, first->width, first->height}),
            (std::vector<int>{900 + shell::kClearGap, 0, 1020 - shell::kClearGap, 800}));
}
