/*
 * Decides which grants let a caller send a command. allow files grants under a command name. check
 * keeps those whose origin rule holds and whose window or web-view label matches a pattern through
 * glob_match, and effective_scope folds them into one scope. glob_match backtracks only to the
 * latest "*".
 */
#include "shell/permissions.h"

#include <algorithm>
#include <optional>

namespace shell {

namespace {

// Matches the set starting after "[" at `p` against `c`. Returns the position after "]",
// or nothing when the "[" opens no well-formed set (it is then a literal "[").
std::optional<std::size_t> match_set(std::string_view pattern, std::size_t p, char c, bool& hit) {
  bool negate = false;
  if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
    negate = true;
    ++p;
  }
  bool found = false;
  bool first = true;
  // A "]" right after "[" or "[!" is a member, not the end, so "[]a]" is the set of "]" and "a".
  while (p < pattern.size() && (pattern[p] != ']' || first)) {
    first = false;
    char low = pattern[p];
    if (low == '\\' && p + 1 < pattern.size()) low = pattern[++p];
    char high = low;
    // A range needs something after the "-" other than "]", so in "[a-]" the "-" is a member; for
    // "[a-c]" and 'b', low 'a' and high 'c' give a hit and the set ends at index 5.
    if (p + 2 < pattern.size() && pattern[p + 1] == '-' && pattern[p + 2] != ']') {
      high = pattern[p + 2];
      if (high == '\\' && p + 3 < pattern.size()) high = pattern[++p + 2];
      p += 2;
    }
    if (c >= low && c <= high) found = true;
    ++p;
  }
  if (p >= pattern.size()) return std::nullopt;
  hit = found != negate;
  return p + 1;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  // Where to resume after the last "*": its pattern position and the text it has swallowed so far.
  std::optional<std::size_t> star_p;
  std::size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '*') {
        star_p = ++p;
        star_t = t;
        continue;
      }
      if (c == '?') {
        ++p;
        ++t;
        continue;
      }
      if (c == '[') {
        bool hit = false;
        if (const auto after = match_set(pattern, p + 1, text[t], hit)) {
          if (hit) {
            p = *after;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else {
        const bool escaped = c == '\\' && p + 1 < pattern.size();
        if (pattern[p + (escaped ? 1 : 0)] == text[t]) {
          p += escaped ? 2 : 1;
          ++t;
          continue;
        }
      }
    }
    // A mismatch with no earlier "*" fails. For "main-*" against "main-2", the star is met at text
    // index 5, then the '2' finds the pattern used up, so the star swallows it and the trailing
    // check passes.
    if (!star_p) return false;
    // Let the last "*" swallow one more character and try again from there.
    p = *star_p;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void PermissionTable::allow(std::string command, Grant grant) {
  grants_[std::move(command)].push_back(std::move(grant));
}

std::vector<const Grant*> PermissionTable::check(std::string_view command, std::string_view window_label,
                                                 std::string_view webview_label, bool local_origin) const {
  std::vector<const Grant*> applying;
  const auto entry = grants_.find(command);
  if (entry == grants_.end()) return applying;
  const auto matches_any = [](const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, label); });
  };
  for (const Grant& grant : entry->second) {
    if (grant.local_only && !local_origin) continue;
    // A grant applies when either list holds a matching pattern; an empty list matches nothing, so
    // a grant with both lists empty never applies.
    if (matches_any(grant.windows, window_label) || matches_any(grant.webviews, webview_label)) {
      // The pointers address grants inside grants_, so a later allow for the same command can move
      // them and leave this list dangling.
      applying.push_back(&grant);
    }
  }
  return applying;
}

nlohmann::json effective_scope(const std::vector<const Grant*>& applying) {
  for (const Grant* grant : applying) {
    if (grant->scope.is_null()) return nullptr;
  }
  // An empty list also yields null, the same answer as an unscoped grant, so callers must read a
  // refusal from the list itself before asking for a scope.
  return applying.empty() ? nlohmann::json(nullptr) : applying.front()->scope;
}

std::string not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace shell
