#pragma once
// Which monitor a new window goes to.
#include <optional>

#include <gtk/gtk.h>

#include "shell/monitor_choice.h"

namespace shell {

// The area of the largest monitor other than the one showing `window`, when there is one.
std::optional<GdkRectangle> other_monitor_area(GtkWindow* window);

}  // namespace shell
