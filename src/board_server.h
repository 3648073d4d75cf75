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
#include "shell/web_server.h"
#include "src/board_rows.h"
#include "src/board_tokens.h"

namespace scorinda {

inline constexpr std::uint16_t kDefaultBoardPort = 8787;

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
