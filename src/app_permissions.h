#pragma once
// Which windows of Scorinda may send which "plugin:" commands, fixed at build time.
#include "shell/permissions.h"

namespace scorinda {

// Every command of the shell's page services for the controller window "main"; display windows
// ("display-*") only what showing a game needs. Pages from any other origin get nothing.
shell::PermissionTable app_permissions();

}  // namespace scorinda
