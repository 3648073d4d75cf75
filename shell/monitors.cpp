#include "shell/monitors.h"

#include <vector>

namespace shell {

std::optional<GdkRectangle> other_monitor_area(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  int count = gdk_display_get_n_monitors(display);
  if (count < 2) return std::nullopt;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* current = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  std::vector<MonitorArea> areas;
  std::size_t current_index = static_cast<std::size_t>(count);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor == current) current_index = static_cast<std::size_t>(i);
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    areas.push_back({geometry.x, geometry.y, geometry.width, geometry.height});
  }
  auto chosen = largest_other_monitor(areas, current_index);
  if (!chosen) return std::nullopt;
  const MonitorArea& a = areas[*chosen];
  return GdkRectangle{a.x, a.y, a.width, a.height};
}

}  // namespace shell
