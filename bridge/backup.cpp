#include "bridge/backup.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bridge/connection.h"

namespace bridge {

namespace {

namespace fs = std::filesystem;

// A URI naming `path`, so that query parameters such as `immutable` can be given.
std::string file_uri(const std::string& path, bool immutable) {
  std::string uri = "file:";
  const std::string absolute = fs::absolute(path).string();
  static const char* kHex = "0123456789ABCDEF";
  for (unsigned char c : absolute) {
    bool plain = std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  if (immutable) uri += "?immutable=1";
  return uri;
}

Result<DatabasePtr> open_file(const std::string& path, int flags, bool immutable = false) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file_uri(path, immutable).c_str(), &raw, flags | SQLITE_OPEN_URI, nullptr);
  DatabasePtr db(raw);
  if (rc != SQLITE_OK) return Error{raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
  sqlite3_busy_timeout(raw, 5000);
  return db;
}

// Runs `sql` and hands each row to `row`; fails with SQLite's message.
template <class Row>
Status each_row(sqlite3* db, const char* sql, Row row) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return Error{sqlite3_errmsg(db)};
  StatementPtr statement(raw);
  for (;;) {
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) return success();
    if (rc != SQLITE_ROW) return Error{sqlite3_errmsg(db)};
    row(raw);
  }
}

std::string column_text(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

Result<std::int64_t> count(sqlite3* db, const char* sql) {
  std::int64_t value = 0;
  auto ran = each_row(db, sql, [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); });
  if (!ran) return Error{ran.error()};
  return value;
}

Status check_history(sqlite3* db, const std::vector<MigrationDefinition>& ours, std::int64_t& recorded) {
  auto has_table = count(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = '_bridge_migrations'");
  if (!has_table) return Error{"the integrity check failed: " + has_table.error()};
  if (*has_table == 0) return Error{"it has no migration history: it is not a database of this program"};

  const auto resolved = resolve_migrations(ours);
  std::int64_t newest_known = 0;
  for (const auto& m : resolved) newest_known = std::max(newest_known, m.version);
  std::optional<Error> failure;
  std::size_t index = 0;
  auto ran = each_row(db, "SELECT version, checksum, success FROM _bridge_migrations ORDER BY version",
                      [&](sqlite3_stmt* s) {
    if (failure) return;
    const std::int64_t version = sqlite3_column_int64(s, 0);
    const std::string v = std::to_string(version);
    if (version > newest_known) {
      failure = Error{"its migration " + v + " is newer than this program: it was written by a later version"};
    } else if (index >= resolved.size() || resolved[index].version != version) {
      bool ours_too = std::any_of(resolved.begin(), resolved.end(), [&](const auto& m) { return m.version == version; });
      failure = ours_too ? Error{"its migration history skips migration " + std::to_string(resolved[index].version)}
                         : Error{"its migration " + v + " is not one of this program's"};
    } else if (sqlite3_column_int(s, 2) == 0) {
      failure = Error{"its migration " + v + " was not applied fully"};
    } else {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 1));
      std::vector<std::uint8_t> checksum(bytes, bytes + sqlite3_column_bytes(s, 1));
      if (checksum != resolved[index].checksum) failure = Error{"the checksum of its migration " + v + " does not match"};
    }
    ++index;
  });
  if (!ran) return Error{"its migration history cannot be read: " + ran.error()};
  if (failure) return *failure;
  if (index == 0) return Error{"it has no migration history: it is not a database of this program"};
  recorded = static_cast<std::int64_t>(index);
  return success();
}

}  // namespace

nlohmann::json BackupSummary::to_json() const {
  nlohmann::json out{{"path", path},       {"bytes", bytes},     {"migrations", migrations},
                     {"games", games},     {"players", players}, {"scores", scores},
                     {"newest", nullptr}};
  if (newest) {
    out["newest"] = {{"amount", newest->amount}, {"player", newest->player}, {"game", newest->game}, {"at", newest->at}};
  }
  return out;
}

Status copy_database(const std::string& source, const std::string& dest, bool source_untouched) {
  // A live database of ours is opened as any connection would (its write-ahead log needs the
  // shared-memory file); the copy only reads.
  auto from = open_file(source, source_untouched ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, source_untouched);
  if (!from) return Error{"the database cannot be read: " + from.error()};
  // The copy is made under a name of its own beside the destination, then renamed into place.
  const std::string part = dest + ".part-" + std::to_string(::getpid());
  std::error_code ignored;
  fs::remove(part, ignored);
  // Writes the copy and closes it; the part file is removed by the caller on failure.
  auto write_copy = [&]() -> Status {
    auto to = open_file(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!to) return Error{to.error()};
    sqlite3_backup* backup = sqlite3_backup_init(to->get(), "main", from->get(), "main");
    if (!backup) return Error{sqlite3_errmsg(to->get())};
    // All pages in one step: one read transaction, one consistent state.
    int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return Error{sqlite3_errstr(rc)};
    // A copy stands alone: no write-ahead log beside it.
    return each_row(to->get(), "PRAGMA journal_mode = DELETE", [](sqlite3_stmt*) {});
  };
  if (auto written = write_copy(); !written) {
    fs::remove(part, ignored);
    return Error{"the copy cannot be written: " + written.error()};
  }
  // Written through to the disk before it takes the destination's name.
  if (FILE* file = std::fopen(part.c_str(), "rb+")) {
    ::fsync(fileno(file));
    std::fclose(file);
  }
  std::error_code failed;
  fs::rename(part, dest, failed);
  if (failed) {
    fs::remove(part, ignored);
    return Error{"the copy cannot be written: " + failed.message()};
  }
  return success();
}

Result<BackupSummary> inspect_database(const std::string& file, const std::vector<MigrationDefinition>& ours) {
  std::error_code failed;
  if (!fs::is_regular_file(file, failed)) return Error{"the file cannot be read: it is not a regular file"};
  BackupSummary summary;
  summary.path = file;
  summary.bytes = fs::file_size(file, failed);
  if (failed) return Error{"the file cannot be read: " + failed.message()};

  // Immutable: checking a file writes nothing beside it, and its bytes stay as they are.
  auto opened = open_file(file, SQLITE_OPEN_READONLY, true);
  if (!opened) return Error{"the file cannot be opened: " + opened.error()};
  sqlite3* db = opened->get();
  if (auto schema = count(db, "SELECT count(*) FROM sqlite_schema"); !schema) {
    if (sqlite3_errcode(db) == SQLITE_NOTADB) return Error{"it is not a SQLite database"};
    return Error{"the integrity check failed: " + schema.error()};
  }
  std::string verdict;
  auto checked = each_row(db, "PRAGMA integrity_check(1)", [&](sqlite3_stmt* s) { verdict = column_text(s, 0); });
  if (!checked) return Error{"the integrity check failed: " + checked.error()};
  if (verdict != "ok") return Error{"the integrity check failed: " + verdict};

  if (auto history = check_history(db, ours, summary.migrations); !history) return Error{history.error()};

  auto games = count(db, "SELECT count(*) FROM games");
  auto players = count(db, "SELECT count(*) FROM players");
  auto scores = count(db, "SELECT count(*) FROM scores");
  for (auto* counted : {&games, &players, &scores}) {
    if (!*counted) return Error{"its tables cannot be read: " + counted->error()};
  }
  summary.games = *games;
  summary.players = *players;
  summary.scores = *scores;
  auto newest = each_row(db,
                         "SELECT s.amount, p.name, g.name, s.created_at FROM scores s "
                         "LEFT JOIN players p ON p.snowflake = s.player LEFT JOIN games g ON g.snowflake = s.game "
                         "ORDER BY s.created_at DESC, s.id DESC LIMIT 1",
                         [&](sqlite3_stmt* s) {
                           summary.newest = NewestScore{sqlite3_column_int64(s, 0), column_text(s, 1),
                                                        column_text(s, 2), column_text(s, 3)};
                         });
  if (!newest) return Error{"its tables cannot be read: " + newest.error()};
  return summary;
}

}  // namespace bridge
