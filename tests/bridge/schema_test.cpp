// The program's schema migration: its exact text, built here independently
// from the column list, and its recorded checksum.
#include "migrations/schema.h"

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "support.h"

namespace {

using bridge_test::RawDb;
using bridge_test::TempDir;

struct Table {
  const char* name;
  std::vector<const char*> columns;
};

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

std::string expected_text() {
  std::string text;
  for (std::size_t t = 0; t < kTables.size(); ++t) {
    if (t) text += "--> statement-breakpoint\n";
    text += std::string("CREATE TABLE IF NOT EXISTS `") + kTables[t].name + "` (\n";
    for (std::size_t c = 0; c < kTables[t].columns.size(); ++c) {
      text += std::string("\t") + kTables[t].columns[c] + (c + 1 < kTables[t].columns.size() ? ",\n" : "\n");
    }
    text += ");\n";
  }
  return text;
}

// SHA-384 of the 1248-byte text, computed outside the program (sha384sum).
constexpr const char* kChecksum =
    "d9273defb6642472b1b06c078fc404628cac2063d2482303f86f9bb55b75091752531e14d892797e0ebf845d5e82f0c4";

TEST(Schema, TextIsExactlyTheColumnTable) {
  std::string expected = expected_text();
  EXPECT_EQ(expected.size(), 1248u);
  EXPECT_EQ(scorinda::create_tables_sql().size(), 1248u);
  EXPECT_EQ(std::string(scorinda::create_tables_sql()), expected);
  EXPECT_EQ(scorinda::create_tables_sql().find('\r'), std::string_view::npos);
  // The file in the tree is what was embedded.
  EXPECT_EQ(bridge_test::read_file(SCORINDA_SCHEMA_FILE), expected);
}

TEST(Schema, ProgramMigrationList) {
  auto list = scorinda::app_migrations();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].version, 1);
  EXPECT_EQ(list[0].description, "Create tables");
  EXPECT_EQ(list[0].sql, scorinda::create_tables_sql());
  EXPECT_EQ(list[0].direction, bridge::MigrationDirection::Up);
}

TEST(Schema, RecordedChecksumIsTheTextsSha384) {
  TempDir dir;
  {
    bridge::Bridge bridge(dir.str(), {{"sqlite:scorin.db", scorinda::app_migrations()}});
    ASSERT_TRUE(bridge.load("sqlite:scorin.db"));
  }
  RawDb raw(dir.path() / "scorin.db");
  EXPECT_EQ(raw.rows("SELECT version, description, success, checksum, length(checksum) FROM _bridge_migrations"),
            nlohmann::json::parse(std::string(R"([[1,"Create tables",1,")") + kChecksum + R"(",48]])"));
  EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"),
            nlohmann::json::parse(R"([["_bridge_migrations"],["games"],["players"],["rosters"],["scores"]])"));
  EXPECT_EQ(raw.rows("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name != '_bridge_migrations'"),
            nlohmann::json::parse("[[0]]"));
}

}  // namespace
