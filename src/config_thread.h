#pragma once
#include <functional>

#include "shell/app.h"

namespace scorinda {

// Runs `make` on a thread of its own with an 8 MiB stack and returns its configuration. A failure
// there (an exception) is fatal: the message goes to standard error and the process ends with 101.
shell::AppConfig build_config_on_thread(const std::function<shell::AppConfig()>& make);

}  // namespace scorinda
