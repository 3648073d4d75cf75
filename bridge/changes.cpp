#include "bridge/changes.h"

#include <sqlite3.h>

#include <cstring>

namespace bridge {

ChangeTracker::ChangeTracker(sqlite3* db) : db_(db), counted_(sqlite3_total_changes64(db)) {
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
  changes.any = unnamed_ || !committed_.empty();
  // A table SQLite emptied at once cannot be named: say "something", not a wrong list.
  if (!unnamed_) changes.tables.assign(committed_.begin(), committed_.end());
  return changes;
}

void ChangeTracker::on_update(void* self, int, const char* database, const char* table, long long) {
  // Temporary tables are the connection's own; nobody else sees them.
  if (database && std::strcmp(database, "main") != 0) return;
  static_cast<ChangeTracker*>(self)->pending_.insert(table ? table : "");
}

int ChangeTracker::on_commit(void* self) {
  auto* tracker = static_cast<ChangeTracker*>(self);
  std::int64_t total = sqlite3_total_changes64(tracker->db_);
  if (tracker->pending_.empty() && total != tracker->counted_) tracker->unnamed_ = true;
  tracker->committed_.merge(tracker->pending_);
  tracker->pending_.clear();
  tracker->counted_ = total;
  return 0;  // go ahead with the commit
}

void ChangeTracker::on_rollback(void* self) {
  auto* tracker = static_cast<ChangeTracker*>(self);
  tracker->pending_.clear();
  tracker->counted_ = sqlite3_total_changes64(tracker->db_);
}

}  // namespace bridge
