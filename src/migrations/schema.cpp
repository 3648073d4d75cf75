#include "migrations/schema.h"

#include <cstddef>

namespace scorinda {

namespace embedded {
extern const char create_tables[];
extern const std::size_t create_tables_size;
extern const char add_indexes[];
extern const std::size_t add_indexes_size;
extern const char settings[];
extern const std::size_t settings_size;
}  // namespace embedded

std::string_view create_tables_sql() {
  return {embedded::create_tables, embedded::create_tables_size};
}

std::string_view add_indexes_sql() {
  return {embedded::add_indexes, embedded::add_indexes_size};
}

std::vector<bridge::MigrationDefinition> app_migrations() {
  return {
      {1, "Create tables", std::string(create_tables_sql()), bridge::MigrationDirection::Up},
      {2, "Add indexes", std::string(add_indexes_sql()), bridge::MigrationDirection::Up},
      // Made with IF NOT EXISTS: another migration may already have made the same table.
      {6, "Settings", std::string(embedded::settings, embedded::settings_size), bridge::MigrationDirection::Up},
  };
}

}  // namespace scorinda
