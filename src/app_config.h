#pragma once
#include "shell/app.h"

namespace scorinda {

inline constexpr const char* kDatabase = "sqlite:scorin.db";
// The application identifier: the name of its directory in the user's configuration directory.
inline constexpr const char* kIdentifier = "scorda";

// The application configuration: identity, the controller window, icon,
// pages and permissions. Built once at start-up.
shell::AppConfig build_config(bool allow_automation);

}  // namespace scorinda
