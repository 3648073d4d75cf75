/*
 * Prints "scorinda: ", the message and the caller's file, line and column to standard error,
 * flushes, and exits 101 through _Exit, which skips atexit handlers and destructors.
 */
#include "src/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace scorinda {

void fatal(std::string_view message, std::source_location where) {
  std::string line = "scorinda: " + std::string(message) + "\n  at " + where.file_name() + ":" +
                     std::to_string(where.line()) + ":" + std::to_string(where.column()) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace scorinda
