#pragma once
// The "window" service: operations a page may ask of its own window ("plugin:window|<operation>").
#include <string>

#include "shell/invocation.h"

namespace shell {

class Window;

// Main thread. Acts on the calling window only; unknown operations get "Command … not found".
void window_service(Window& window, const std::string& operation, Invocation& invocation);

}  // namespace shell
