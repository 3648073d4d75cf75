#include <gtest/gtest.h>

#include "shell/monitor_choice.h"

using shell::largest_other_monitor;
using shell::MonitorArea;

TEST(MonitorChoice, TakesTheLargestMonitorTheWindowIsNotOn) {
  std::vector<MonitorArea> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  EXPECT_EQ(largest_other_monitor(two, 0), 1u);
  EXPECT_EQ(largest_other_monitor(two, 1), 0u);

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
