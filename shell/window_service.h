#pragma once
// The "window" service: operations a page may ask of its own window ("plugin:window|<operation>").
#include <cstddef>
#include <string>

#include "shell/invocation.h"

namespace shell {

class Window;

// The most a page may keep with its window ("remember"), as JSON text.
inline constexpr std::size_t kRememberLimit = 4096;

// Main thread. Acts on the calling window only; unknown operations get "Command … not found".
void window_service(Window& window, const std::string& operation, Invocation& invocation);

}  // namespace shell
