#include "migrations/schema.h"

#include <cstddef>

namespace scorinda {

namespace embedded {
extern const char create_tables[];
extern const std::size_t create_tables_size;
}  // namespace embedded

std::string_view create_tables_sql() {
  return {embedded::create_tables, embedded::create_tables_size};
}

std::vector<bridge::MigrationDefinition> app_migrations() {
  return {{1, "Create tables", std::string(create_tables_sql()), bridge::MigrationDirection::Up}};
}

}  // namespace scorinda
