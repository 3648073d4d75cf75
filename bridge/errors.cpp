/*
 * Builds the bridge's error texts as a fixed prefix plus detail. Database errors carry the SQLite
 * result code and message, followed by a plain-language cause when cause recognises a full disk, a
 * read-only file or a lock. Interruptions reuse that format with SQLITE_INTERRUPT as the code.
 */
#include "bridge/errors.h"

#include <errno.h>
#include <sqlite3.h>

namespace bridge::errors {

Error text(std::string_view message) { return Error{std::string(message)}; }

Error invalid_url(std::string_view db) { return Error{"invalid connection url: " + std::string(db)}; }

Error not_loaded(std::string_view db) { return Error{"database " + std::string(db) + " not loaded"}; }

Error configuration(std::string_view detail) {
  return Error{"error with configuration: " + std::string(detail)};
}

std::string cause(int code, int system_error) {
  // code & 0xff reduces an extended code to its primary one, so SQLITE_BUSY_SNAPSHOT counts as
  // busy. The tests run in order, so a full-disk system error wins over whatever the code says.
  if (system_error == ENOSPC || system_error == EDQUOT || (code & 0xff) == SQLITE_FULL) {
    return "the disk is full; free some space on it, then try again";
  }
  // SQLITE_READONLY_DBMOVED is left out because it means the file was moved, which is not a
  // permission problem this text could fix.
  if (system_error == EROFS || ((code & 0xff) == SQLITE_READONLY && code != SQLITE_READONLY_DBMOVED)) {
    return "the database file is read-only; make the file and its folder writable again, then try again";
  }
  if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) {
    return "the database is locked by another program; close that program (or wait until it is done), then try again";
  }
  return "";
}

Error database(int code, std::string_view message, int system_error) {
  std::string text = "error returned from database: (code: " + std::to_string(code) + ") " + std::string(message);
  // Example: code 5 with "database is locked" gives "error returned from database: (code: 5)
  // database is locked — the database is locked by another program; ...".
  if (auto why = cause(code, system_error); !why.empty()) text += " — " + why;
  return Error{std::move(text)};
}

Error database(sqlite3* db) {
  const char* message = sqlite3_errmsg(db);
  const int code = sqlite3_extended_errcode(db);
  // The system's error number only tells of an I/O failure; after others it may be stale.
  const int system_error = (code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_CANTOPEN ? sqlite3_system_errno(db) : 0;
  return database(code, message ? message : "", system_error);
}

Error io(std::string_view detail) { return Error{"error communicating with database: " + std::string(detail)}; }

Error protocol(std::string_view detail) {
  return Error{"encountered unexpected or invalid data: " + std::string(detail)};
}

namespace {

std::string duration_text(std::chrono::milliseconds limit) {
  // Whole seconds print as seconds: 30000 gives "30 seconds", 1000 gives "1 second", and 1500
  // gives "1500 ms".
  if (limit.count() % 1000 == 0) {
    auto seconds = limit.count() / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

Error time_limit(std::chrono::milliseconds limit) {
  // Uses SQLITE_INTERRUPT as the code so the page sees code 9, as for any other interrupted
  // statement.
  return database(SQLITE_INTERRUPT, "interrupted: the statement ran longer than " + duration_text(limit));
}

Error closing() { return database(SQLITE_INTERRUPT, "interrupted: the program is closing"); }

Error file_lost(std::string_view program, std::string_view path) {
  const std::string name(program);
  return Error{"The database file was moved or deleted while " + name + " was running, so nothing more is saved. Restart " +
               name + " to open " + std::string(path) + " again (put the file back there first if it was moved)."};
}

Error database_not_permitted(std::string_view db) {
  return Error{"database " + std::string(db) + " may not be used from this window"};
}

Error read_only(std::string_view why) {
  return Error{"this window may only read the database: " + std::string(why)};
}

Error invalid_scope(std::string_view detail) {
  return Error{"the permission scope of this window cannot be read: " + std::string(detail)};
}

}  // namespace bridge::errors
