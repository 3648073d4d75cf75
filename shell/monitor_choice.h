#pragma once
// Picking a monitor and a place on it from their areas, without the toolkit.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace shell {

struct MonitorArea {
  int x = 0, y = 0, width = 0, height = 0;
  // A board fills it in full screen: a new window there would hide under it or cover it.
  bool busy = false;
};

struct Placement {
  int x = 0, y = 0;
};

// The index of the largest monitor (by area; the first of equals) other than `current` that is not
// busy, or none. `current` may be out of range (the window is on none).
inline std::optional<std::size_t> largest_other_monitor(const std::vector<MonitorArea>& monitors,
                                                        std::size_t current) {
  std::optional<std::size_t> best;
  long long best_area = -1;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (i == current || monitors[i].busy) continue;
    long long area = static_cast<long long>(monitors[i].width) * monitors[i].height;
    if (area > best_area) {
      best = i;
      best_area = area;
    }
  }
  return best;
}

inline Placement centred_on(const MonitorArea& m, int width, int height) {
  return {m.x + std::max(0, (m.width - width) / 2), m.y + std::max(0, (m.height - height) / 2)};
}

// Where a new `width` × `height` window goes, given the monitors, the one showing the window it
// opens from (`anchor`, its frame on the root window) and a monitor asked for by index:
// - the asked-for monitor, when there is one, centred;
// - else the largest other monitor that shows no full-screen board, centred;
// - else beside the anchor on its own monitor, on the side with more room, kept on that monitor,
//   so that the operator's window stays in sight.
// None when there is nothing to go by (no monitors).
inline std::optional<Placement> place_window(const std::vector<MonitorArea>& monitors, std::size_t current,
                                             const MonitorArea& anchor, int width, int height,
                                             std::optional<std::size_t> asked = std::nullopt) {
  if (asked && *asked < monitors.size()) return centred_on(monitors[*asked], width, height);
  if (auto other = largest_other_monitor(monitors, current)) return centred_on(monitors[*other], width, height);
  if (current >= monitors.size()) return std::nullopt;
  const MonitorArea& m = monitors[current];
  const int right_room = m.x + m.width - (anchor.x + anchor.width);
  const int left_room = anchor.x - m.x;
  int x = right_room >= left_room ? anchor.x + anchor.width : anchor.x - width;
  x = std::clamp(x, m.x, std::max(m.x, m.x + m.width - width));
  int y = std::clamp(anchor.y, m.y, std::max(m.y, m.y + m.height - height));
  return Placement{x, y};
}

}  // namespace shell
