#include "bridge/changes.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace bridge {

ChangeTracker::ChangeTracker(sqlite3* db, std::function<bool()> may_commit)
    : db_(db), may_commit_(std::move(may_commit)), start_changes_(sqlite3_total_changes64(db)) {
  sqlite3_update_hook(db_, &on_update, this);
  sqlite3_commit_hook(db_, &on_commit, this);
  sqlite3_rollback_hook(db_, &on_rollback, this);
}

ChangeTracker::~ChangeTracker() {
  sqlite3_update_hook(db_, nullptr, nullptr);
  sqlite3_commit_hook(db_, nullptr, nullptr);
  sqlite3_rollback_hook(db_, nullptr, nullptr);
}

CommittedChanges ChangeTracker::committed() const {
  CommittedChanges changes;
  changes.tables.assign(committed_.begin(), committed_.end());
  changes.any = !committed_.empty();
  // SQLite empties a table in one go for a DELETE without WHERE and names no row: when rows
  // changed that no row announced and nothing was rolled back, say "something", not nothing.
  if (!changes.any && !heard_rows_ && !rolled_back_ && sqlite3_get_autocommit(db_) &&
      sqlite3_total_changes64(db_) != start_changes_) {
    changes.any = true;
  }
  return changes;
}

void ChangeTracker::on_update(void* self, int, const char* database, const char* table, long long) {
  auto* tracker = static_cast<ChangeTracker*>(self);
  tracker->heard_rows_ = true;
  // Temporary tables are the connection's own; nobody else sees them.
  if (database && std::strcmp(database, "main") != 0) return;
  tracker->pending_.insert(table ? table : "");
}

int ChangeTracker::on_commit(void* self) {
  auto* tracker = static_cast<ChangeTracker*>(self);
  if (tracker->may_commit_ && !tracker->may_commit_()) {
    tracker->refused_ = true;
    return 1;  // SQLite rolls back, and the rollback hook drops what was pending
  }
  tracker->committed_.merge(tracker->pending_);
  tracker->pending_.clear();
  return 0;  // go ahead with the commit
}

void ChangeTracker::on_rollback(void* self) {
  auto* tracker = static_cast<ChangeTracker*>(self);
  tracker->pending_.clear();
  tracker->rolled_back_ = true;
}

}  // namespace bridge
