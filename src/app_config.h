#pragma once
#include "shell/app.h"

namespace scorinda {

inline constexpr const char* kDatabase = "sqlite:scorin.db";

// The application configuration: identity, the controller window, icon,
// pages and permissions. Built once at start-up.
shell::AppConfig build_config(bool allow_automation);

}  // namespace scorinda
