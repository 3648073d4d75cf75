#pragma once
// Picking a monitor from their areas, without the toolkit.
#include <cstddef>
#include <optional>
#include <vector>

namespace shell {

struct MonitorArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// The index of the largest monitor (by area; the first of equals) other than `current`, or none
// when there is no other monitor. `current` may be out of range (the window is on none).
inline std::optional<std::size_t> largest_other_monitor(const std::vector<MonitorArea>& monitors,
                                                        std::size_t current) {
  std::optional<std::size_t> best;
  long long best_area = -1;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (i == current) continue;
    long long area = static_cast<long long>(monitors[i].width) * monitors[i].height;
    if (area > best_area) {
      best = i;
      best_area = area;
    }
  }
  return best;
}

}  // namespace shell
