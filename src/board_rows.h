#pragma once
// The board server's reading of the database: its own connections, rows as JSON, and the fixed
// read-only statements of a board.
#include <initializer_list>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/result.h"

struct sqlite3;

namespace scorinda {

using shell::Error;
using shell::Result;
using shell::Status;
using shell::success;

namespace board {

// A connection of the board server's own, closed with it.
struct Db {
  sqlite3* handle = nullptr;
  ~Db();
};

// Opens the file read-write, or read-only and query-only for the board readers.
Result<std::unique_ptr<Db>> open_db(const std::string& file, bool query_only);

// Runs one statement with text parameters; each row becomes a JSON object of its columns.
Result<nlohmann::json> rows_of(sqlite3* db, const char* sql, std::initializer_list<std::string> params);
Status exec(sqlite3* db, const char* sql, std::initializer_list<std::string> params);

}  // namespace board

// What the game's board draws, as JSON text, and nothing else: its title, colours, row count and
// row look, and its rows (place, name, score) up to that count; "null" when there is no such game.
// Read with fixed read-only statements; `db` must be query-only.
Result<std::string> read_board(sqlite3* db, const std::string& game);

}  // namespace scorinda
