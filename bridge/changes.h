#pragma once
// Which tables one command changed, counting only what was committed.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace bridge {

struct CommittedChanges {
  // Something was committed.
  bool any = false;
  // The tables of the main database whose rows changed, sorted. Empty with `any` when SQLite
  // changed rows without naming their table (a DELETE without WHERE empties a table at once).
  std::vector<std::string> tables;
};

// Watches one connection for the length of one command (the connection is the command's alone
// meanwhile). Rows a statement changes count once their transaction commits; a rollback drops them.
class ChangeTracker {
 public:
  // `may_commit`, when given, is asked right before each commit, while the connection holds the
  // write lock; false turns the commit into a rollback (the statement then fails).
  explicit ChangeTracker(sqlite3* db, std::function<bool()> may_commit = nullptr);
  ~ChangeTracker();
  ChangeTracker(const ChangeTracker&) = delete;
  ChangeTracker& operator=(const ChangeTracker&) = delete;

  CommittedChanges committed() const;
  // A commit was turned into a rollback by `may_commit`.
  bool refused() const { return refused_; }

 private:
  static void on_update(void* self, int operation, const char* database, const char* table, long long row);
  static int on_commit(void* self);
  static void on_rollback(void* self);

  sqlite3* db_;
  std::function<bool()> may_commit_;
  bool refused_ = false;
  std::set<std::string> pending_;
  std::set<std::string> committed_;
  std::int64_t start_changes_;  // the connection's change count when the command began
  bool rolled_back_ = false;
  bool heard_rows_ = false;  // the update hook fired, for any database
};

}  // namespace bridge
