#pragma once
// Boards on the network: each game's board page and its live rows, served to browsers by link.
// Off until the controller turns it on; the host commands below are the controller's only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/page_table.h"
#include "shell/result.h"
#include "shell/web_server.h"

struct sqlite3;

namespace scorinda {

using shell::Error;
using shell::Result;
using shell::Status;
using shell::success;

inline constexpr std::uint16_t kDefaultBoardPort = 8787;

// `/b/<token>` → the board page, `/b/<token>/events` → that game's stream, else nothing.
// `game_of` answers the game of a token, or nothing.
struct BoardPath {
  std::string token;
  bool events = false;
};
std::optional<BoardPath> parse_board_path(std::string_view path);

// 32 hex digits from the system's CSPRNG (128 bits); fails only when the system has none.
Result<std::string> new_board_token();

// Equal texts, in time that depends on their lengths only.
bool same_token(std::string_view a, std::string_view b);

// The rows a board shows, as JSON text: the game, its roster, each player's latest score and the
// names of those players, read with fixed read-only statements. `db` must be query-only.
Result<std::string> read_board_rows(sqlite3* db, const std::string& game);

class BoardServer {
 public:
  BoardServer(const shell::PageTable& pages, std::string database_file);
  ~BoardServer();

  // The host commands `network_state`, `network_set`, `board_link`; true when handled.
  bool dispatch(shell::Invocation& invocation, shell::App& app);
  // The committed-changes events of the database.
  void on_event(const std::string& event, const nlohmann::json& payload);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace scorinda
