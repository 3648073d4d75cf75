#pragma once
#include "shell/app.h"

namespace scorinda {

// The host's own commands: `greet` and `create_display_window`.
bool dispatch_command(shell::Invocation& invocation, shell::App& app);

}  // namespace scorinda
