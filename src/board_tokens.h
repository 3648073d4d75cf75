#pragma once
// Board links: each game's random token, how a request path names one, and the settings rows that
// keep the tokens with the server's address and port.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "src/board_rows.h"

namespace scorinda {

// `/b/<token>` → the board page, `/b/<token>/events` → that game's stream, else nothing.
struct BoardPath {
  std::string token;
  bool events = false;
};
std::optional<BoardPath> parse_board_path(std::string_view path);

// 32 hex digits from the system's CSPRNG (128 bits); fails only when the system has none.
Result<std::string> new_board_token();

// Equal texts, in time that depends on their lengths only.
bool same_token(std::string_view a, std::string_view b);

// What the settings table keeps for the board server; a port that is no port is left out.
struct BoardSettings {
  bool enabled = false;  // the switch, to come back on at start
  std::map<std::string, std::string> tokens;  // game → token
  std::optional<std::string> address;
  std::optional<std::uint16_t> port;
};
Result<BoardSettings> load_board_settings(sqlite3* db);
// The switch with its address and port, in one transaction.
Status save_board_switch(sqlite3* db, bool enabled, const std::string& address, std::uint16_t port);
Status save_board_token(sqlite3* db, const std::string& game, const std::string& token);

}  // namespace scorinda
