#pragma once
#include <string>

#include "shell/result.h"

namespace shell {

// Window labels may hold letters, digits, "-", "/", ":" and "_" only.
Status check_window_label(const std::string& label);

}  // namespace shell
