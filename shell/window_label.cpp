/*
 * Checks a window label, accepting Unicode letters and digits plus "-", "/", ":" and "_"; an empty
 * label passes.
 */
#include "shell/window_label.h"

#include <glib.h>

namespace shell {

Status check_window_label(const std::string& label) {
  static const char* const kRule =
      "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";
  const char* p = label.c_str();
  // Checked first, since the walk below assumes valid UTF-8.
  if (!g_utf8_validate(p, static_cast<gssize>(label.size()), nullptr)) return Error{kRule};
  for (; *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (!(g_unichar_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return Error{kRule};
  }
  return success();
}

}  // namespace shell
