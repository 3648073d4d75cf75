#pragma once
// Schema migrations: the definitions the host registers, their resolution
// with SHA-384 checksums, and the run against a newly opened pool.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/errors.h"

namespace bridge {

enum class MigrationDirection { Up, Down };

struct MigrationDefinition {
  std::int64_t version;
  std::string description;
  std::string sql;
  MigrationDirection direction;
};

struct ResolvedMigration {
  std::int64_t version;
  std::string description;
  std::string sql;
  std::vector<std::uint8_t> checksum;  // SHA-384 of the exact bytes of `sql`
};

std::vector<std::uint8_t> sha384(std::string_view bytes);

// Drops Down definitions and keeps the list order (versions are not sorted).
std::vector<ResolvedMigration> resolve_migrations(const std::vector<MigrationDefinition>& definitions);

class ConnectionPool;

// Brings the database up to date, refusing a recorded history that does not
// match the list. Failures carry the migration texts.
Status run_migrations(ConnectionPool& pool, const std::vector<ResolvedMigration>& migrations);

}  // namespace bridge
