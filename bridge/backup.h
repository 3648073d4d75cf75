#pragma once
// Copies of a database file: taking one while the program runs, checking one, and what it holds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/errors.h"
#include "bridge/migration.h"

namespace bridge {

struct NewestScore {
  std::int64_t amount = 0;
  std::string player;  // the player's name, or empty when the player is gone
  std::string game;    // the game's name, or empty when the game is gone
  std::string at;      // when it was entered, as stored
};

// What a checked database file holds.
struct BackupSummary {
  std::string path;
  std::uintmax_t bytes = 0;
  std::int64_t migrations = 0;  // how many of ours it has recorded
  std::int64_t games = 0;
  std::int64_t players = 0;
  std::int64_t scores = 0;
  std::optional<NewestScore> newest;

  nlohmann::json to_json() const;
};

// Writes a consistent copy of the database file `source` to `dest` with SQLite's online backup API:
// one read transaction covers the whole copy, so writers carry on meanwhile and the copy holds
// exactly the commits made before it began. The copy is written beside `dest` and renamed into
// place, so `dest` never names half a copy. With `source_untouched` the source is opened as
// immutable: nothing (not even a lock or a shared-memory file) is written beside it.
Status copy_database(const std::string& source, const std::string& dest, bool source_untouched = false);

// Checks a file as a copy of one of our databases: it opens as SQLite, `PRAGMA integrity_check`
// is ok, its migration history is a prefix of `ours` with matching checksums. Reads only.
// The failure says which check failed.
Result<BackupSummary> inspect_database(const std::string& file, const std::vector<MigrationDefinition>& ours);

}  // namespace bridge
