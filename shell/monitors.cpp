/*
 * Turns GTK's view of the display into the plain areas place_window works on: placement_for lists
 * each monitor's geometry, marks monitors showing a board as busy, finds the anchor's monitor and
 * any whose model equals the connector, and moves the clear area to root coordinates;
 * monitor_connector reads back a window's monitor model.
 */
#include "shell/monitors.h"

namespace shell {

namespace {

GdkMonitor* monitor_of(GdkDisplay* display, GtkWindow* window) {
  GdkWindow* gdk_window = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  // A null or unrealized window counts as being on the primary monitor, so an unrealized board
  // marks that monitor busy.
  return gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : gdk_display_get_primary_monitor(display);
}

}  // namespace

std::optional<Placement> placement_for(GtkWindow* anchor, const std::vector<GtkWindow*>& boards, int width,
                                       int height, const std::string& connector, std::optional<MonitorArea> clear,
                                       const std::vector<Placement>& taken) {
  GdkDisplay* display = anchor ? gtk_widget_get_display(GTK_WIDGET(anchor)) : gdk_display_get_default();
  if (!display) return std::nullopt;
  int count = gdk_display_get_n_monitors(display);
  GdkMonitor* current = monitor_of(display, anchor);
  std::vector<GdkMonitor*> busy;
  for (GtkWindow* board : boards) busy.push_back(monitor_of(display, board));

  std::vector<MonitorArea> areas;
  // Starts at count, which is out of range, so place_window treats the anchor as on no monitor
  // unless the loop finds it.
  std::size_t current_index = static_cast<std::size_t>(count);
  std::optional<std::size_t> asked;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    auto index = static_cast<std::size_t>(i);
    if (monitor == current) current_index = index;
    // GDK's X11 backend names a monitor by its RandR output, the connector.
    const char* model = gdk_monitor_get_model(monitor);
    // When several monitors report the same model, the last one wins.
    if (!connector.empty() && model && connector == model) asked = index;
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    bool is_busy = std::find(busy.begin(), busy.end(), monitor) != busy.end();
    areas.push_back({geometry.x, geometry.y, geometry.width, geometry.height, is_busy});
  }
  // Without an anchor the frame is a 0×0 area at 0,0.
  MonitorArea frame;
  if (anchor) {
    gtk_window_get_position(anchor, &frame.x, &frame.y);
    gtk_window_get_size(anchor, &frame.width, &frame.height);
  }
  // The area is given in the anchor's contents; on the root window it is where those are.
  GdkWindow* contents = anchor ? gtk_widget_get_window(GTK_WIDGET(anchor)) : nullptr;
  // Example: clear at 10,20 in contents whose origin is 100,50 becomes 110,70; without a realized
  // anchor the area is dropped and nothing is kept clear.
  if (clear && contents) {
    int x = 0, y = 0;
    gdk_window_get_origin(contents, &x, &y);
    clear->x += x;
    clear->y += y;
  } else {
    clear.reset();
  }
  return place_window(areas, current_index, frame, width, height, asked, clear, taken);
}

std::string monitor_connector(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window) return {};
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  const char* model = monitor ? gdk_monitor_get_model(monitor) : nullptr;
  return model ? model : "";
}

}  // namespace shell
