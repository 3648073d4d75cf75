/*
 * Hands out the migration SQL texts, which are embedded in the binary as character arrays with
 * explicit sizes, as string views, and lists them as four ordered up-migrations for the bridge.
 */
#include "migrations/schema.h"

#include <cstddef>

namespace scorinda {

namespace embedded {
extern const char create_tables[];
extern const std::size_t create_tables_size;
extern const char add_indexes[];
extern const std::size_t add_indexes_size;
extern const char ranking_indexes[];
extern const std::size_t ranking_indexes_size;
extern const char settings_and_display_windows[];
extern const std::size_t settings_and_display_windows_size;
}  // namespace embedded

// The size is given explicitly, so the view neither stops at a null byte nor needs the array to
// end with one.
std::string_view create_tables_sql() {
  return {embedded::create_tables, embedded::create_tables_size};
}

std::string_view add_indexes_sql() {
  return {embedded::add_indexes, embedded::add_indexes_size};
}

std::string_view ranking_indexes_sql() {
  return {embedded::ranking_indexes, embedded::ranking_indexes_size};
}

std::string_view settings_and_display_windows_sql() {
  return {embedded::settings_and_display_windows, embedded::settings_and_display_windows_size};
}

// Each SQL text is copied into a std::string owned by its definition, and the version numbers 1 to
// 4 follow the order of the list.
std::vector<bridge::MigrationDefinition> app_migrations() {
  return {
      {1, "Create tables", std::string(create_tables_sql()), bridge::MigrationDirection::Up},
      {2, "Add indexes", std::string(add_indexes_sql()), bridge::MigrationDirection::Up},
      {3, "Add ranking indexes", std::string(ranking_indexes_sql()), bridge::MigrationDirection::Up},
      {4, "Settings and display windows", std::string(settings_and_display_windows_sql()),
       bridge::MigrationDirection::Up},
  };
}

}  // namespace scorinda
