#pragma once
// Which monitor a new window goes to.
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shell/monitor_choice.h"

namespace shell {

// Where a new `width` × `height` window goes (see `place_window`): `anchor` is the window it opens
// from, `boards` the windows whose full screen makes their monitor busy, `connector` a monitor
// asked for by its connector name (empty or absent: none), `clear` an area of the anchor's
// contents to keep clear (its own coordinates), `taken` where windows of its kind are.
// None: leave it to the toolkit.
std::optional<Placement> placement_for(GtkWindow* anchor, const std::vector<GtkWindow*>& boards, int width,
                                       int height, const std::string& connector,
                                       std::optional<MonitorArea> clear = std::nullopt,
                                       const std::vector<Placement>& taken = {});

// The connector name ("HDMI-1", "DUMMY1") of the monitor showing `window`; empty when unknown.
std::string monitor_connector(GtkWindow* window);

}  // namespace shell
