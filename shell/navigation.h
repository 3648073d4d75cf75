#pragma once
// Where a window's main frame may go, without the toolkit.
#include <string_view>

#include "shell/asset_server.h"

namespace shell {

enum class NavigationKind { first_load, reload, back_forward, other };

// Only our own origin, ever. A window pinned to a page (`pinned_path` not empty, e.g. "/display")
// shows an audience one thing: once its first page is in, it may only reload or move to that
// page; history (a key, a mouse button, a gesture, `history.back()`) never takes it anywhere.
inline bool may_navigate(std::string_view uri, std::string_view origin, NavigationKind kind,
                         std::string_view pinned_path) {
  if (!is_own_origin(uri, origin)) return false;
  if (pinned_path.empty()) return true;
  switch (kind) {
    case NavigationKind::first_load:
    case NavigationKind::reload:
      return true;
    case NavigationKind::back_forward:
      return false;
    case NavigationKind::other:
      break;
  }
  std::string_view path = uri.substr(origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  return path == pinned_path;
}

}  // namespace shell
