#include "bridge/connect_options.h"

#include <atomic>

#include "bridge/json_text.h"

namespace bridge {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Example: "a%2Fb" becomes "a/b", while "%zz" or a "%4" at the very end of the text is copied
    // unchanged.
    if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Each in-memory database gets a name of its own, shared by the connections of its pool.
std::string next_memory_name() {
  // The atomic counter gives each call a distinct suffix even across threads, e.g. "...-0" and
  // then "...-1".
  static std::atomic<unsigned long long> sequence{0};
  return "file:scorinda-in-memory-" + std::to_string(sequence.fetch_add(1));
}

Error unknown_value(std::string_view value, std::string_view key) {
  std::string quoted = "\"" + std::string(value) + "\"";
  return errors::configuration("unknown value " + quoted + " for `" + std::string(key) + "`");
}

}  // namespace

Result<ConnectOptions> parse_connect_options(std::string_view text) {
  if (text.starts_with("sqlite://")) {
    text.remove_prefix(9);
  } else if (text.starts_with("sqlite:")) {
    text.remove_prefix(7);
  }
  std::string_view path = text;
  std::string_view query;
  if (auto q = text.find('?'); q != std::string_view::npos) {
    path = text.substr(0, q);
    query = text.substr(q + 1);
  }

  ConnectOptions options;
  // ":memory:" is compared before any decoding, and it gets a shared cache so that the connections
  // of one pool reach the same database.
  if (path == ":memory:") {
    options.in_memory = true;
    options.shared_cache = true;
    options.filename = next_memory_name();
  } else {
    options.filename = percent_decode(path, false);
    if (!is_valid_utf8(options.filename)) {
      return errors::configuration("invalid utf-8 sequence in the database path");
    }
  }

  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pairs, as in "a=1&&b=2" or a trailing "&", are skipped.
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string key = percent_decode(pair.substr(0, eq), true);
    // A key without "=" gets an empty value, which the mode, cache and immutable checks reject and
    // vfs takes as an empty name.
    std::string value = eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true);

    // Later pairs override earlier ones, so "mode=ro&mode=rw" ends writable. "mode=memory" also
    // replaces the path with a new in-memory name.
    if (key == "mode") {
      if (value == "ro") {
        options.read_only = true;
      } else if (value == "rw") {
        options.read_only = false;
      } else if (value == "rwc") {
        options.read_only = false;
        options.create_if_missing = true;
      } else if (value == "memory") {
        options.in_memory = true;
        options.shared_cache = true;
        options.filename = next_memory_name();
      } else {
        return unknown_value(value, key);
      }
    } else if (key == "cache") {
      if (value == "private") {
        options.shared_cache = false;
      } else if (value == "shared") {
        options.shared_cache = true;
      } else {
        return unknown_value(value, key);
      }
    } else if (key == "immutable") {
      if (value == "true" || value == "1") {
        options.immutable = true;
      } else if (value == "false" || value == "0") {
        options.immutable = false;
      } else {
        return unknown_value(value, key);
      }
    } else if (key == "vfs") {
      options.vfs = value;
    } else {
      return errors::configuration("unknown query parameter `" + key + "` while parsing connection URL");
    }
  }
  return options;
}

std::string pragma_statement(const ConnectOptions& options) {
  std::string sql;
  // journal_mode is inserted as given and only when it is set, while foreign keys are switched on
  // for every connection.
  if (options.journal_mode) sql += "PRAGMA journal_mode = " + *options.journal_mode + "; ";
  sql += "PRAGMA foreign_keys = ON; ";
  return sql;
}

}  // namespace bridge
