#pragma once
#include "shell/app.h"

namespace scorinda {

// The host's own commands: `greet`, `create_display_window` and `database_path`.
bool dispatch_command(shell::Invocation& invocation, shell::App& app);

}  // namespace scorinda
