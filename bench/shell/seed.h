#pragma once
// A database as an operator's after long use: 1000 games, 1000 players, 100 rosters and 10 000
// scores for one game ("Bench Game 0010", which has no roster, so every player can be on its
// board), made through the bridge with the program's own migrations.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/bridge.h"
#include "migrations/schema.h"

namespace bench {

inline constexpr int kSeedGames = 1000;
inline constexpr int kSeedPlayers = 1000;
inline constexpr int kSeedRosters = 100;
inline constexpr int kSeedScores = 10000;
// "Bench Game 0010": the game holding the scores.
inline constexpr const char* kScoredGame = "160000000041943040";

// Writes `dir`/scorin.db; returns an error text, empty on success.
inline std::string seed_database(const std::filesystem::path& dir, int games = kSeedGames) {
  constexpr const char* kDb = "sqlite:scorin.db";
  bridge::Bridge bridge(dir.string(), {{kDb, scorinda::app_migrations()}});
  if (auto loaded = bridge.load(kDb); !loaded) return loaded.error();
  // Snowflake-like decimal texts, distinct per table.
  const std::string statements[] = {
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kSeedPlayers) +
          ") INSERT INTO players (snowflake, name, data) SELECT CAST(140000000000000000 + i * 4194304 AS TEXT), "
          "printf('Bench Player %04d', i), '{\"bio\":\"Plays on Tuesdays.\"}' FROM n",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kSeedRosters) +
          ") INSERT INTO rosters (snowflake, name, description, allow, deny, opt_in, opt_out) SELECT "
          "CAST(150000000000000000 + i * 4194304 AS TEXT), printf('Bench Roster %03d', i), 'A league night', "
          "(SELECT json_group_array(snowflake) FROM (SELECT snowflake FROM players WHERE id % 100 = n.i % 100 "
          "LIMIT 10)), '[]', '[]', '[]' FROM n",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(games) +
          ") INSERT INTO games (snowflake, name, description, data, roster) SELECT "
          "CAST(160000000000000000 + i * 4194304 AS TEXT), printf('Bench Game %04d', i), 'A pinball table', "
          "'{\"category\":\"Pinball\",\"units\":[\"points\"],\"colors\":{\"background\":\"#000000\",\"text\":\"#ffffff\","
          "\"primary\":\"#ff0000\",\"secondary\":\"#00ff00\",\"tertiary\":\"#0000ff\"},"
          "\"displays\":[{\"title\":\"High Scores\",\"rows\":10}]}', "
          "CASE WHEN i % 10 = 0 THEN NULL ELSE CAST(150000000000000000 + (i % 100 + 1) * 4194304 AS TEXT) END FROM n",
      // Ten scores per player over a season, amounts spread and distinct.
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kSeedScores) +
          ") INSERT INTO scores (snowflake, player, game, unit, amount) SELECT "
          "CAST(170000000000000000 + i * 4194304 AS TEXT), CAST(140000000000000000 + (i % " +
          std::to_string(kSeedPlayers) + " + 1) * 4194304 AS TEXT), '" + kScoredGame +
          "', 'points', (i * 7919) % 1000003 FROM n",
  };
  for (const std::string& sql : statements) {
    if (auto done = bridge.execute(kDb, sql, nlohmann::json::array()); !done) return done.error();
  }
  bridge.close_all();
  return {};
}

}  // namespace bench
