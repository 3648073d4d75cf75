/*
 * Makes and checks board links and keeps the network switch in the settings table. A link token is
 * 32 lowercase hex digits drawn from 16 random bytes. parse_board_path accepts "/b/<token>" for
 * the page and "/b/<token>/events" for its stream. same_token compares tokens without stopping at
 * the first difference. The load and save functions read and write the address, port, switch and
 * per-game tokens as rows of that table.
 */
#include "src/board_tokens.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace scorinda {

namespace {

// Each token is stored under this prefix followed by the game, so the key "board_token:abc" holds
// the token of game "abc".
constexpr std::string_view kTokenKey = "board_token:";
constexpr const char* kAddressKey = "network_address";
constexpr const char* kPortKey = "network_port";
constexpr const char* kEnabledKey = "network_enabled";
// Upsert: a key that already exists gets its value replaced, so saving twice still leaves one row.
constexpr const char* kPut = "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                             "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

bool is_hex_token(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::optional<BoardPath> parse_board_path(std::string_view path) {
  constexpr std::string_view prefix = "/b/";
  if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
  path.remove_prefix(prefix.size());
  BoardPath board;
  constexpr std::string_view events = "/events";
  // The suffix must leave something in front of it; anything other than "<token>/events" must be
  // the bare token.
  if (path.size() > events.size() && path.substr(path.size() - events.size()) == events) {
    board.events = true;
    path.remove_suffix(events.size());
  }
  if (!is_hex_token(path)) return std::nullopt;
  board.token = std::string(path);
  return board;
}

Result<std::string> new_board_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for, or be interrupted; EINTR is retried and the
  // loop runs until all 16 bytes are filled.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{"the system gave no random bytes for a board link"};
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* digits = "0123456789abcdef";
  std::string token;
  // Each byte becomes two digits, high half first: 0xA3 gives "a3", so 16 bytes give the 32
  // characters is_hex_token requires.
  for (unsigned char b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are ORed over the whole length, so the time taken does not depend on where the
  // strings first differ.
  for (std::size_t i = 0; i < a.size(); i++) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

Result<BoardSettings> load_board_settings(sqlite3* db) {
  BoardSettings found;
  // A database the controller has not yet brought up to date keeps nothing yet.
  auto table = board::rows_of(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'settings'", {});
  if (!table) return Error{table.error()};
  if (table->empty()) return found;
  auto rows = board::rows_of(
      db, "SELECT key, value FROM settings WHERE key IN (?1, ?2, ?3) OR key LIKE 'board\\_token:%' ESCAPE '\\'",
      {kAddressKey, kPortKey, kEnabledKey});
  if (!rows) return Error{rows.error()};
  for (const auto& row : *rows) {
    if (!row["value"].is_string()) continue;
    std::string key = row["key"], value = row["value"];
    if (key == kAddressKey) {
      found.address = value;
    } else if (key == kEnabledKey) {
      found.enabled = value == "1";
    } else if (key == kPortKey) {
      char* end = nullptr;
      long port = std::strtol(value.c_str(), &end, 10);
      // The whole text must parse as a number from 1 to 65535; "80x" or "0" leaves the port unset.
      if (end && *end == '\0' && port > 0 && port < 65536) found.port = static_cast<std::uint16_t>(port);
    } else if (is_hex_token(value)) {
      found.tokens[key.substr(kTokenKey.size())] = value;
    }
  }
  return found;
}

Status save_board_switch(sqlite3* db, bool enabled, const std::string& address, std::uint16_t port) {
  // BEGIN IMMEDIATE takes the write lock at once, so the three keys are saved together, or none
  // are after a rollback.
  if (auto ok = board::exec(db, "BEGIN IMMEDIATE", {}); !ok) return ok;
  for (const auto& [key, value] : {std::pair<const char*, std::string>{kEnabledKey, enabled ? "1" : "0"},
                                   {kAddressKey, address},
                                   {kPortKey, std::to_string(port)}})
    if (auto ok = board::exec(db, kPut, {key, value}); !ok) {
      board::exec(db, "ROLLBACK", {});
      return ok;
    }
  return board::exec(db, "COMMIT", {});
}

Status save_board_token(sqlite3* db, const std::string& game, const std::string& token) {
  return board::exec(db, kPut, {std::string(kTokenKey) + game, token});
}

}  // namespace scorinda
