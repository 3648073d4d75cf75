// Each loaded file's guard: the identity recorded when it was first opened, and the anchor
// connection that keeps its log in place until the file is closed or found gone.
#include <sqlite3.h>

#include <utility>
#include <vector>

#include "bridge/bridge.h"

namespace bridge {

std::shared_ptr<Bridge::FileGuard> Bridge::guard(const std::string& db) {
  std::lock_guard lock(guards_mutex_);
  auto found = guards_.find(db);
  return found == guards_.end() ? nullptr : found->second;
}

namespace {

// Reads the schema (which opens the log and its index in write-ahead-log mode), then tells
// whether the connection is in that mode.
bool read_in_wal_mode(sqlite3* db) {
  bool wal = false;
  auto read = [&](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      wal = text && sqlite3_stricmp(text, "wal") == 0;
    }
    sqlite3_finalize(statement);
  };
  read("SELECT count(*) FROM sqlite_schema");
  read("PRAGMA journal_mode");
  return wal;
}

}  // namespace

void Bridge::start_guard(const std::string& db, const ConnectOptions& options) {
  auto anchor = Connection::open(options, settings_.busy_timeout, settings_.statement_limit);
  if (!anchor) return;
  const bool wal = read_in_wal_mode((*anchor)->handle());
  auto made = std::make_shared<FileGuard>();
  made->identity = FileIdentity::record(options.filename, wal);
  if (made->identity.empty() || file_has_moved(main_file((*anchor)->handle()))) return;
  made->anchor = std::move(*anchor);
  std::lock_guard lock(guards_mutex_);
  guards_.try_emplace(db, std::move(made));
}

Error Bridge::lost(const FileGuard& guard) const { return errors::file_lost(program_, guard.identity.path()); }

void Bridge::mark_lost(const std::string& db, FileGuard& guard) {
  if (guard.lost.exchange(true)) return;
  if (auto current = pool(db)) current->refuse_new();
  release_files(guard);
  if (on_lost_) on_lost_(db, lost(guard).message);
}

void Bridge::release_files(FileGuard& guard) {
  std::lock_guard lock(guard.anchor_mutex);
  if (!guard.anchor) return;
  int logged = 0, folded = 0;
  const int rc = sqlite3_wal_checkpoint_v2(guard.anchor->handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, &logged, &folded);
  guard.anchor.reset();
  // A log that could not be folded in whole keeps the only copy of some writes: leave it.
  if (rc == SQLITE_OK) guard.identity.remove_companions();
}

void Bridge::forget_files(const std::string& db) {
  std::shared_ptr<FileGuard> dropped;
  {
    std::lock_guard lock(guards_mutex_);
    auto found = guards_.find(db);
    if (found == guards_.end()) return;
    dropped = std::move(found->second);
    guards_.erase(found);
  }
  if (!dropped->lost) release_files(*dropped);
}

void Bridge::check_files() {
  if (closing_) return;
  std::vector<std::pair<std::string, std::shared_ptr<FileGuard>>> all;
  {
    std::lock_guard lock(guards_mutex_);
    all.assign(guards_.begin(), guards_.end());
  }
  for (auto& [db, guarded] : all) {
    if (!guarded->lost && !guarded->identity.still_there()) mark_lost(db, *guarded);
  }
}

}  // namespace bridge
