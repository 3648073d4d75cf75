#pragma once
// Which windows may send which "plugin:" commands.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

struct Grant {
  std::vector<std::string> windows{};   // window-label patterns
  std::vector<std::string> webviews{};  // web-view-label patterns
  bool local_only = true;             // only for pages served from the application's own origin
  // What the receiving plugin must hold the caller to (null: the whole command). The shell passes
  // it on untouched in `Invocation::scope`; the plugin gives it meaning and enforces it.
  nlohmann::json scope = nullptr;
};

// The scope a caller holds through the grants that apply to it: an unscoped grant gives the whole
// command (null); otherwise the scope of the first applying grant.
nlohmann::json effective_scope(const std::vector<const Grant*>& applying);

class PermissionTable {
 public:
  // Adds one more grant for `command`; a command may hold several.
  void allow(std::string command, Grant grant);

  // The grants that apply to this caller; empty means refused. `local_origin`: the calling page's
  // main frame is on the application's own origin. Commands not in the table are refused.
  std::vector<const Grant*> check(std::string_view command, std::string_view window_label,
                                  std::string_view webview_label, bool local_origin) const;

  // Number of commands (not grants).
  std::size_t size() const { return grants_.size(); }

 private:
  std::map<std::string, std::vector<Grant>, std::less<>> grants_;
};

// The refusal text a page sees.
std::string not_allowed(std::string_view command);

// Shell-style wildcard match of the whole text: "*" any run, "?" any one character,
// "[abc]", "[a-z]" and "[!a-z]" one character of (or not of) a set, "\x" a literal x.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace shell
