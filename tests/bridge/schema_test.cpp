// The program's schema migrations: the exact text of the first, built here
// independently from the column list, their recorded checksums, the indexes
// the pages' reads use, and the upgrade of a file made before the second.
#include "migrations/schema.h"

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "support.h"

namespace {

using bridge_test::RawDb;
using bridge_test::TempDir;

// A table name and its column definitions, in the order the migration text lists them.
struct Table {
  const char* name;
  std::vector<const char*> columns;
};

// The four tables of migration 1, written independently of the program's own text so that the two
// can be compared.
const std::vector<Table> kTables = {
    {"games",
     {"`id` integer PRIMARY KEY AUTOINCREMENT NOT NULL", "`snowflake` text NOT NULL", "`name` text NOT NULL",
      "`description` text", "`data` text", "`roster` text", "`created_at` text DEFAULT (CURRENT_TIMESTAMP)",
      "`updated_at` text DEFAULT (CURRENT_TIMESTAMP)"}},
    {"players",
     {"`id` integer PRIMARY KEY AUTOINCREMENT NOT NULL", "`snowflake` text NOT NULL", "`name` text NOT NULL",
      "`data` text", "`created_at` text DEFAULT (CURRENT_TIMESTAMP)", "`updated_at` text DEFAULT (CURRENT_TIMESTAMP)"}},
    {"rosters",
     {"`id` integer PRIMARY KEY AUTOINCREMENT NOT NULL", "`snowflake` text NOT NULL", "`name` text NOT NULL",
      "`description` text", "`allow` text", "`deny` text", "`opt_in` text", "`opt_out` text",
      "`created_at` text DEFAULT (CURRENT_TIMESTAMP)", "`updated_at` text DEFAULT (CURRENT_TIMESTAMP)"}},
    {"scores",
     {"`id` integer PRIMARY KEY AUTOINCREMENT NOT NULL", "`snowflake` text NOT NULL", "`player` text NOT NULL",
      "`game` text NOT NULL", "`unit` text NOT NULL", "`amount` integer NOT NULL",
      "`created_at` text DEFAULT (CURRENT_TIMESTAMP)", "`updated_at` text DEFAULT (CURRENT_TIMESTAMP)"}},
};

// Builds the migration text from kTables. For two columns A and B in a table x it yields "CREATE
// TABLE IF NOT EXISTS `x` (\n\tA,\n\tB\n);\n".
std::string expected_text() {
  std::string text;
  for (std::size_t t = 0; t < kTables.size(); ++t) {
    // The breakpoint line goes between tables, before every one except the first.
    if (t) text += "--> statement-breakpoint\n";
    text += std::string("CREATE TABLE IF NOT EXISTS `") + kTables[t].name + "` (\n";
    for (std::size_t c = 0; c < kTables[t].columns.size(); ++c) {
      // Each column is indented by a tab, and every column but the last ends with a comma.
      text += std::string("\t") + kTables[t].columns[c] + (c + 1 < kTables[t].columns.size() ? ",\n" : "\n");
    }
    text += ");\n";
  }
  return text;
}

// SHA-384 of the 1248-byte text, computed outside the program (sha384sum).
constexpr const char* kChecksum =
    "d9273defb6642472b1b06c078fc404628cac2063d2482303f86f9bb55b75091752531e14d892797e0ebf845d5e82f0c4";
// Migration 2 as shipped; every database it ran on records this digest.
constexpr const char* kIndexesChecksum =
    "c50606351d9f6ba9a2a7ca32e6e079a951edc216b3b0426a58273f0c771df1afbdc1bb9a292263500835fa55d45c3f66";
// Migration 3 as shipped.
constexpr const char* kRankingChecksum =
    "7a025cb0a3ffa4c97f6ec250100d8f8e30ef897e094259b9d444aaca203449031772734cd4b9bd7c54eba4716da19fd9";
// Migration 4 as shipped.
constexpr const char* kSettingsChecksum =
    "4dfc1c3d73f77b66f268023ede57287d09b31ff9b92b5713872b3c60cf288fa8e6817f2252f8b21ee4db69566db7c5a2";

TEST(Schema, TextIsExactlyTheColumnTable) {
  std::string expected = expected_text();
  // Both sizes match the 1248-byte length that the SHA-384 comment above refers to.
  EXPECT_EQ(expected.size(), 1248u);
  EXPECT_EQ(scorinda::create_tables_sql().size(), 1248u);
  EXPECT_EQ(std::string(scorinda::create_tables_sql()), expected);
  // The embedded text has no carriage return, so its digest cannot depend on the line endings of
  // the checkout.
  EXPECT_EQ(scorinda::create_tables_sql().find('\r'), std::string_view::npos);
  // The file in the tree is what was embedded.
  EXPECT_EQ(bridge_test::read_file(SCORINDA_SCHEMA_FILE), expected);
}

TEST(Schema, ProgramMigrationList) {
  auto list = scorinda::app_migrations();
  // Four migrations with versions 1 to 4 in order, each paired with the SQL text it runs.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].version, 1);
  EXPECT_EQ(list[0].description, "Create tables");
  EXPECT_EQ(list[0].sql, scorinda::create_tables_sql());
  EXPECT_EQ(list[0].direction, bridge::MigrationDirection::Up);
  EXPECT_EQ(list[1].version, 2);
  EXPECT_EQ(list[1].description, "Add indexes");
  EXPECT_EQ(list[1].sql, scorinda::add_indexes_sql());
  EXPECT_EQ(list[1].direction, bridge::MigrationDirection::Up);
  EXPECT_EQ(list[2].version, 3);
  EXPECT_EQ(list[2].description, "Add ranking indexes");
  EXPECT_EQ(list[2].sql, scorinda::ranking_indexes_sql());
  EXPECT_EQ(list[2].direction, bridge::MigrationDirection::Up);
  EXPECT_EQ(list[3].version, 4);
  EXPECT_EQ(list[3].description, "Settings and display windows");
  EXPECT_EQ(list[3].sql, scorinda::settings_and_display_windows_sql());
}

TEST(Schema, RecordedChecksumIsTheTextsSha384) {
  TempDir dir;
  {
    // The bridge is destroyed at the end of this block, before the raw handle opens the file.
    bridge::Bridge bridge(dir.str(), {{"sqlite:scorin.db", scorinda::app_migrations()}});
    ASSERT_TRUE(bridge.load("sqlite:scorin.db"));
  }
  RawDb raw(dir.path() / "scorin.db");
  // A length of 48 shows that each digest is stored as its 48 raw bytes, the size of SHA-384.
  // rows() renders those bytes as the hex text compared here. Every migration is recorded with
  // success 1.
  EXPECT_EQ(raw.rows("SELECT version, description, success, checksum, length(checksum) FROM _bridge_migrations"),
            nlohmann::json::parse(std::string(R"([[1,"Create tables",1,")") + kChecksum + R"(",48],)" +
                                  R"([2,"Add indexes",1,")" + kIndexesChecksum + R"(",48],)" +
                                  R"([3,"Add ranking indexes",1,")" + kRankingChecksum + R"(",48],)" +
                                  R"([4,"Settings and display windows",1,")" + kSettingsChecksum + R"(",48]])"));
  // display_windows and settings come from migration 4, and the migration table belongs to the
  // bridge. Names starting with sqlite are excluded.
  EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"),
            nlohmann::json::parse(R"([["_bridge_migrations"],["display_windows"],["games"],["players"],["rosters"],)"
                                  R"(["scores"],["settings"]])"));
  // Exactly eight named indexes are expected. Indexes SQLite creates automatically start with
  // sqlite and are excluded.
  EXPECT_EQ(raw.rows("SELECT tbl_name, name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite%' "
                     "ORDER BY tbl_name, name"),
            nlohmann::json::parse(R"([["games","games_snowflake"],["players","players_snowflake"],)"
                                  R"(["rosters","rosters_snowflake"],["scores","scores_game_id"],)"
                                  R"(["scores","scores_game_player_amount"],["scores","scores_game_player_id"],)"
                                  R"(["scores","scores_player_game_id"],["scores","scores_snowflake"]])"));
}

// The plan SQLite picks for each read of the pages (the statements as the
// page builder writes them): none scans a whole table.
TEST(Schema, ThePagesReadsUseAnIndex) {
  TempDir dir;
  {
    bridge::Bridge bridge(dir.str(), {{"sqlite:scorin.db", scorinda::app_migrations()}});
    ASSERT_TRUE(bridge.load("sqlite:scorin.db"));
  }
  RawDb raw(dir.path() / "scorin.db");
  // These are the statements, exactly as the page builder writes them, whose plans are checked.
  const char* reads[] = {
      R"(select "id", "snowflake", "player", "game", "unit", "amount", "created_at", "updated_at" from "scores" )"
      R"(where "scores"."id" in (select max(id) from "scores" where "scores"."game" = ? group by "scores"."player") )"
      R"(order by "scores"."player" COLLATE NOCASE asc, "scores"."amount" asc)",
      R"(select "id" from "scores" where "scores"."snowflake" = ?)",
      R"(select "id" from "games" where "games"."snowflake" = ?)",
      R"(select "id" from "players" where "players"."snowflake" = ? limit ?)",
      R"(select "id" from "rosters" where "rosters"."snowflake" = ?)",
  };
  for (const char* read : reads) {
    std::string plan;
    // Column 3 of each plan row is its detail text. Any detail containing SCAN fails, including a
    // scan through an index, so only SEARCH steps pass.
    for (const auto& row : raw.rows(std::string("EXPLAIN QUERY PLAN ") + read)) plan += row[3].get<std::string>() + "\n";
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << read << "\n" << plan;
  }
}

// A file made by the program before migration 2, with records in it: the next
// start adds the indexes of migrations 2 and 3 and keeps every row.
TEST(Schema, AFileWithOnlyTheFirstMigrationUpgradesAndKeepsItsRows) {
  TempDir dir;
  auto first_only = scorinda::app_migrations();
  // Keeping only the first migration reproduces a file made before migration 2.
  first_only.resize(1);
  {
    bridge::Bridge bridge(dir.str(), {{"sqlite:scorin.db", first_only}});
    ASSERT_TRUE(bridge.load("sqlite:scorin.db"));
    ASSERT_TRUE(bridge.execute("sqlite:scorin.db",
                               "INSERT INTO games (snowflake, name, data) VALUES ('g1', 'Pinball', '{}'), ('g2', 'Darts', NULL);"
                               "INSERT INTO players (snowflake, name) VALUES ('p1', 'Ann'), ('p2', 'Bo');"
                               "INSERT INTO rosters (snowflake, name, allow) VALUES ('r1', 'All', '[]');",
                               nlohmann::json::array()));
    // The inserts alternate players and put every third score on g2. For example, i=0 gives p2,
    // g2, 0 and i=1 gives p1, g1, 7.
    for (int i = 0; i < 500; ++i) {
      ASSERT_TRUE(bridge.execute("sqlite:scorin.db",
                                 "INSERT INTO scores (snowflake, player, game, unit, amount) VALUES (?, ?, ?, 'points', ?)",
                                 nlohmann::json::array({"s" + std::to_string(i), i % 2 ? "p1" : "p2",
                                                        i % 3 ? "g1" : "g2", i * 7})));
    }
  }
  // The dump includes migration 1's installed_on and checksum, so a rerun or rewrite of migration
  // 1 during the upgrade would show as a difference.
  auto dump = [&] {
    RawDb raw(dir.path() / "scorin.db");
    nlohmann::json all;
    for (const char* table : {"games", "players", "rosters", "scores"}) {
      all[table] = raw.rows(std::string("SELECT * FROM ") + table + " ORDER BY id");
    }
    all["migration 1"] = raw.rows("SELECT version, description, installed_on, checksum FROM _bridge_migrations WHERE version = 1");
    return all;
  };
  const nlohmann::json before = dump();
  ASSERT_EQ(before["scores"].size(), 500u);

  {
    // Reopening with the full list applies migrations 2 to 4 on top of the existing file.
    bridge::Bridge bridge(dir.str(), {{"sqlite:scorin.db", scorinda::app_migrations()}});
    ASSERT_TRUE(bridge.load("sqlite:scorin.db"));
  }
  // Every row and migration 1's record are unchanged by the upgrade.
  EXPECT_EQ(dump(), before);
  RawDb raw(dir.path() / "scorin.db");
  EXPECT_EQ(raw.rows("SELECT version, description, checksum FROM _bridge_migrations ORDER BY version"),
            nlohmann::json::parse(std::string(R"([[1,"Create tables",")") + kChecksum + R"("],)" +
                                  R"([2,"Add indexes",")" + kIndexesChecksum + R"("],)" +
                                  R"([3,"Add ranking indexes",")" + kRankingChecksum + R"("],)" +
                                  R"([4,"Settings and display windows",")" + kSettingsChecksum + R"("]])"));
  // The eight indexes match those of a fresh file, as checked in RecordedChecksumIsTheTextsSha384.
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite%'"), 8);
  EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
}

}  // namespace
