/*
 * Brings a database's schema up to date from a list of migrations. resolve_migrations keeps the Up
 * definitions and attaches a SHA-384 of each SQL text. run_migrations holds one pooled connection
 * for the whole run and makes sure the bookkeeping table exists. It then refuses to go on if any
 * row is marked unsuccessful or any recorded version is missing from the list, and applies each
 * unrecorded migration in list order. Each apply takes the write lock, re-checks the record, runs
 * the script and inserts the row in one transaction, then stores the elapsed time after the
 * commit.
 */
#include "bridge/migration.h"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "bridge/pool.h"

namespace bridge {

namespace {

// Created, if absent, at the start of every run; rows are inserted with success TRUE and an
// execution_time of -1.
constexpr std::string_view kCreateBookkeeping =
    "CREATE TABLE IF NOT EXISTS _bridge_migrations (\n"
    "    version BIGINT PRIMARY KEY,\n"
    "    description TEXT NOT NULL,\n"
    "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "    success BOOLEAN NOT NULL,\n"
    "    checksum BLOB NOT NULL,\n"
    "    execution_time BIGINT NOT NULL\n"
    ");";
// The lowest unsuccessful version is the one named in the refusal; with rows 4 and 7 both false,
// the message names 4.
constexpr const char* kFirstPartial =
    "SELECT version FROM _bridge_migrations WHERE success = false ORDER BY version LIMIT 1";
constexpr const char* kHistory = "SELECT version, checksum FROM _bridge_migrations ORDER BY version";
constexpr const char* kRecorded = "SELECT checksum FROM _bridge_migrations WHERE version = ?1";
// Inserted in the same transaction as the script, so a script that fails leaves no row;
// execution_time stays -1 until kRecordTime sets it after the commit.
constexpr const char* kRecord =
    "INSERT INTO _bridge_migrations ( version, description, success, checksum, execution_time )\n"
    "VALUES ( ?1, ?2, TRUE, ?3, -1 )";
constexpr const char* kRecordTime =
    "UPDATE _bridge_migrations\n"
    "SET execution_time = ?1\n"
    "WHERE version = ?2";

Error general(const std::string& detail) { return Error{"while executing migrations: " + detail}; }

// `rest` is appended as it is, so it must start with a space: version 3 and " is partially
// applied..." give "migration 3 is partially applied...".
Error migration_text(std::int64_t version, std::string_view rest) {
  return Error{"migration " + std::to_string(version) + std::string(rest)};
}

// One statement, prepared for this run only.
class Statement {
 public:
  // A failed prepare is kept in rc_ rather than reported here, so callers check prepared() before
  // using get(); error() is built from the connection, not from rc_.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    rc_ = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    statement_.reset(raw);
  }
  bool prepared() const { return rc_ == SQLITE_OK && statement_; }
  sqlite3_stmt* get() const { return statement_.get(); }
  Error error() const { return errors::database(db_); }

 private:
  sqlite3* db_;
  int rc_;
  StatementPtr statement_;
};

struct Recorded {
  std::int64_t version;
  std::vector<std::uint8_t> checksum;
};

// An empty optional means no unsuccessful row; a step error other than SQLITE_DONE becomes an
// Error.
Result<std::optional<std::int64_t>> first_partial(sqlite3* db) {
  Statement query(db, kFirstPartial);
  if (!query.prepared()) return query.error();
  int rc = sqlite3_step(query.get());
  if (rc == SQLITE_ROW) return std::optional<std::int64_t>(sqlite3_column_int64(query.get(), 0));
  if (rc != SQLITE_DONE) return query.error();
  return std::optional<std::int64_t>();
}

Result<std::vector<Recorded>> history(sqlite3* db) {
  Statement query(db, kHistory);
  if (!query.prepared()) return query.error();
  std::vector<Recorded> rows;
  int rc;
  while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
    // The blob is read before its size, the order SQLite asks for; an empty checksum gives a null
    // pointer and size 0, which makes an empty vector.
    auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(query.get(), 1));
    int size = sqlite3_column_bytes(query.get(), 1);
    rows.push_back({sqlite3_column_int64(query.get(), 0), std::vector<std::uint8_t>(bytes, bytes + size)});
  }
  if (rc != SQLITE_DONE) return query.error();
  return rows;
}

// Used for INSERT and UPDATE, which return no rows; any result other than SQLITE_DONE is an error.
Status step_to_end(const Statement& statement) {
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return statement.error();
  return success();
}

// The checksum recorded for `version`, if any.
Result<std::optional<std::vector<std::uint8_t>>> recorded_checksum(sqlite3* db, std::int64_t version) {
  Statement query(db, kRecorded);
  if (!query.prepared()) return query.error();
  sqlite3_bind_int64(query.get(), 1, version);
  int rc = sqlite3_step(query.get());
  if (rc == SQLITE_ROW) {
    auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(query.get(), 0));
    int size = sqlite3_column_bytes(query.get(), 0);
    return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(bytes, bytes + size));
  }
  if (rc != SQLITE_DONE) return query.error();
  return std::optional<std::vector<std::uint8_t>>();
}

Status apply(Connection& connection, const ResolvedMigration& migration) {
  sqlite3* db = connection.handle();
  auto rollback = [&] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); };

  // The write lock is taken first: another process creating the same file
  // waits here and then finds the migration recorded, instead of running it
  // a second time.
  if (auto begun = connection.exec_script("BEGIN IMMEDIATE"); !begun) return general(begun.error());
  // Timing starts after the lock is held, so time spent waiting for another writer is not counted.
  const auto started = std::chrono::steady_clock::now();

  // Checked again under the write lock, because another process may have recorded this version
  // after history() was read.
  auto already = recorded_checksum(db, migration.version);
  if (!already) {
    rollback();
    return general(already.error());
  }
  // The empty transaction is rolled back either way; a matching checksum counts as already done.
  if (*already) {
    rollback();
    if (**already != migration.checksum) {
      return migration_text(migration.version, " was previously applied but has been modified");
    }
    return success();
  }

  if (auto ran = connection.exec_script(migration.sql); !ran) {
    rollback();
    return Error{"while executing migration " + std::to_string(migration.version) + ": " + ran.error()};
  }

  {
    Statement record(db, kRecord);
    if (!record.prepared()) {
      // The failure is captured before ROLLBACK, so the rollback cannot change the connection
      // error it reports.
      Error failure = general(record.error().message);
      rollback();
      return failure;
    }
    sqlite3_bind_int64(record.get(), 1, migration.version);
    // SQLITE_STATIC is enough because the buffers belong to `migration`, which outlives this
    // statement; the statement is destroyed at the end of this block.
    sqlite3_bind_text64(record.get(), 2, migration.description.data(), migration.description.size(),
                        SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_blob64(record.get(), 3, migration.checksum.data(), migration.checksum.size(), SQLITE_STATIC);
    if (auto ran = step_to_end(record); !ran) {
      Error failure = general(ran.error());
      rollback();
      return failure;
    }
  }

  if (auto committed = connection.exec_script("COMMIT"); !committed) {
    Error failure = general(committed.error());
    rollback();
    return failure;
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();

  // Runs after the commit, in autocommit; if it fails the migration stays applied and recorded,
  // with execution_time left at -1, yet the run still returns an error.
  Statement record_time(db, kRecordTime);
  if (!record_time.prepared()) return general(record_time.error().message);
  sqlite3_bind_int64(record_time.get(), 1, static_cast<std::int64_t>(elapsed));
  sqlite3_bind_int64(record_time.get(), 2, migration.version);
  if (auto ran = step_to_end(record_time); !ran) return general(ran.error());
  return success();
}

}  // namespace

// An empty text still gives the 48-byte digest of no input.
std::vector<std::uint8_t> sha384(std::string_view bytes) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA384),
                                                                  &g_checksum_free);
  // g_checksum_update takes a signed length; feed very large texts in parts.
  constexpr std::size_t kChunk = 1u << 30;
  // Each part is at most 1 GiB, so its length fits the signed gssize.
  for (std::size_t offset = 0; offset < bytes.size(); offset += kChunk) {
    std::size_t size = std::min(kChunk, bytes.size() - offset);
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(bytes.data() + offset),
                      static_cast<gssize>(size));
  }
  // SHA-384 is 48 bytes; `length` receives the count actually written.
  std::vector<std::uint8_t> digest(48);
  gsize length = digest.size();
  g_checksum_get_digest(checksum.get(), digest.data(), &length);
  digest.resize(length);
  return digest;
}

std::vector<ResolvedMigration> resolve_migrations(const std::vector<MigrationDefinition>& definitions) {
  std::vector<ResolvedMigration> resolved;
  for (const auto& definition : definitions) {
    if (definition.direction != MigrationDirection::Up) continue;
    resolved.push_back({definition.version, definition.description, definition.sql, sha384(definition.sql)});
  }
  return resolved;
}

// The connection stays lent until `acquired` goes out of scope, so every migration of the run uses
// the same connection.
Status run_migrations(ConnectionPool& pool, const std::vector<ResolvedMigration>& migrations) {
  auto acquired = pool.acquire();
  if (!acquired) return general(acquired.error());
  Connection& connection = **acquired;
  sqlite3* db = connection.handle();

  if (auto created = connection.exec_script(kCreateBookkeeping); !created) return general(created.error());

  auto partial = first_partial(db);
  if (!partial) return general(partial.error());
  if (*partial) {
    return migration_text(**partial, " is partially applied; fix and remove row from `_bridge_migrations` table");
  }

  auto recorded = history(db);
  if (!recorded) return general(recorded.error());
  // Example: with recorded versions 1, 2 and 3 and a list of 1 and 3, the run stops with an error
  // naming 2 before anything is applied.
  for (const auto& row : *recorded) {
    bool known = std::any_of(migrations.begin(), migrations.end(),
                             [&](const ResolvedMigration& m) { return m.version == row.version; });
    if (!known) return migration_text(row.version, " was previously applied but is missing in the resolved migrations");
  }

  // List order is application order: a list of 2 then 1 on an empty table applies 2 first.
  // `recorded` is read only once, so a version listed twice is caught by the re-check in apply:
  // same checksum succeeds, different fails.
  for (const auto& migration : migrations) {
    auto applied = std::find_if(recorded->begin(), recorded->end(),
                                [&](const Recorded& row) { return row.version == migration.version; });
    if (applied != recorded->end()) {
      if (applied->checksum != migration.checksum) {
        return migration_text(migration.version, " was previously applied but has been modified");
      }
      continue;
    }
    // The first failure stops the run; migrations already committed stay applied.
    if (auto ran = apply(connection, migration); !ran) return ran;
  }
  return success();
}

}  // namespace bridge
