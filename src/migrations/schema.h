#pragma once
// The program's database schema, as the migrations that create it.
#include <string_view>
#include <vector>

#include "bridge/migration.h"

namespace scorinda {

// The SQL text of migration 1, exactly as shipped (its SHA-384 is recorded in
// every database this program created).
std::string_view create_tables_sql();

// Migration 2: the indexes the pages' reads go through (a game's latest
// scores per player, and every lookup of a record by its snowflake).
std::string_view add_indexes_sql();

// Migration 3: the indexes boards rank through (a player's best score per game),
// a game's scores newest first, and a player's scores by game.
std::string_view ranking_indexes_sql();

// Migration 4: the operator's settings (key and value) and the display windows open when the
// program last ran, to open them again.
std::string_view settings_and_display_windows_sql();

// The migration list registered for "sqlite:scorin.db".
std::vector<bridge::MigrationDefinition> app_migrations();

}  // namespace scorinda
