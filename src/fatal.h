#pragma once
// Failures the host cannot recover from: message and source position on
// standard error, exit status 101.
#include <source_location>
#include <string_view>

namespace scorinda {

[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace scorinda
