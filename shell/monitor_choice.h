#pragma once
// Picking a monitor and a place on it from their areas, without the toolkit.
#include <algorithm>
#include <cstdlib>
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
  int width = 0, height = 0;  // the size it gets (smaller than asked where the room beside is)
};

// How far each new window steps from one already at its place, and how close counts as there.
inline constexpr int kCascadeStep = 40;
inline constexpr int kCascadeNear = 16;
// The narrowest a window is made to keep clear of an area, and the gap it leaves (its frame's
// border included).
inline constexpr int kNarrowest = 480;
inline constexpr int kClearGap = 8;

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
  return {m.x + std::max(0, (m.width - width) / 2), m.y + std::max(0, (m.height - height) / 2), width, height};
}

inline bool overlaps(const Placement& p, const MonitorArea& a) {
  return p.x < a.x + a.width && a.x < p.x + p.width && p.y < a.y + a.height && a.y < p.y + p.height;
}

// Moves `p` sideways off `clear` within `m`: to the right of it, else to its left, else narrowed to
// the room beside it on its own side (not below kNarrowest; then it covers what it must).
inline Placement beside(Placement p, const MonitorArea& m, const MonitorArea& clear) {
  const MonitorArea wide{clear.x - kClearGap, clear.y - kClearGap, clear.width + 2 * kClearGap, clear.height + 2 * kClearGap};
  if (!overlaps(p, wide)) return p;
  const int right_room = m.x + m.width - (wide.x + wide.width);
  const int left_room = wide.x - m.x;
  if (right_room >= p.width) return {wide.x + wide.width, p.y, p.width, p.height};
  if (left_room >= p.width) return {wide.x - p.width, p.y, p.width, p.height};
  // Narrowed on the side it was going to (beside the controller, where there was more room).
  const bool right = p.x + p.width / 2 >= clear.x + clear.width / 2;
  const int width = std::min(p.width, std::max(kNarrowest, right ? right_room : left_room));
  const int x = right ? std::min(wide.x + wide.width, m.x + m.width - width) : std::max(m.x, wide.x - width);
  return {x, p.y, width, p.height};
}

// Where `p` would sit on another window of its kind, steps it on (down and away from `clear`,
// else only down or sideways) so that each new one shows its own title bar; kept within `m`, and
// off `clear` when it was.
inline Placement cascade(Placement p, const MonitorArea& m, const std::vector<Placement>& taken,
                         const MonitorArea* clear) {
  auto free = [&](const Placement& at) {
    return std::none_of(taken.begin(), taken.end(), [&](const Placement& t) {
      return std::abs(t.x - at.x) < kCascadeNear && std::abs(t.y - at.y) < kCascadeNear;
    });
  };
  if (free(p)) return p;
  const int centre = clear ? clear->x + clear->width / 2 : m.x + m.width / 2;
  const int side = p.x + p.width / 2 >= centre ? 1 : -1;
  const bool was_clear = !clear || !overlaps(p, *clear);
  const int steps[][2] = {{side, 1}, {0, 1}, {side, 0}, {-side, 1}, {-side, 0}};
  for (int k = 1; k <= static_cast<int>(taken.size()) + 1; ++k) {
    for (const auto& step : steps) {
      Placement next = p;
      next.x = std::clamp(p.x + step[0] * k * kCascadeStep, m.x, std::max(m.x, m.x + m.width - p.width));
      next.y = std::clamp(p.y + step[1] * k * kCascadeStep, m.y, std::max(m.y, m.y + m.height - p.height));
      if (was_clear && clear && overlaps(next, *clear)) continue;
      if (free(next)) return next;
    }
  }
  return p;
}

// Where a new `width` × `height` window goes, given the monitors, the one showing the window it
// opens from (`anchor`, its frame on the root window) and a monitor asked for by index:
// - the asked-for monitor, when there is one, centred;
// - else the largest other monitor that shows no full-screen board, centred;
// - else beside the anchor on its own monitor, on the side with more room, kept on that monitor,
//   so that the operator's window stays in sight, and clear of `clear` (where the operator types,
//   on the root window) when given: narrowed to the room beside it where it does not fit.
// Where one of `taken` (windows of its kind) already is, it cascades (see `cascade`).
// None when there is nothing to go by (no monitors).
inline std::optional<Placement> place_window(const std::vector<MonitorArea>& monitors, std::size_t current,
                                             const MonitorArea& anchor, int width, int height,
                                             std::optional<std::size_t> asked = std::nullopt,
                                             std::optional<MonitorArea> clear = std::nullopt,
                                             const std::vector<Placement>& taken = {}) {
  std::optional<std::size_t> on = asked && *asked < monitors.size() ? asked : largest_other_monitor(monitors, current);
  if (on) return cascade(centred_on(monitors[*on], width, height), monitors[*on], taken, nullptr);
  if (current >= monitors.size()) return std::nullopt;
  const MonitorArea& m = monitors[current];
  const int right_room = m.x + m.width - (anchor.x + anchor.width);
  const int left_room = anchor.x - m.x;
  int x = right_room >= left_room ? anchor.x + anchor.width : anchor.x - width;
  x = std::clamp(x, m.x, std::max(m.x, m.x + m.width - width));
  int y = std::clamp(anchor.y, m.y, std::max(m.y, m.y + m.height - height));
  Placement placed{x, y, width, height};
  if (clear) placed = beside(placed, m, *clear);
  return cascade(placed, m, taken, clear ? &*clear : nullptr);
}

}  // namespace shell
