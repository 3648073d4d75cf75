#include "bridge/errors.h"

#include <sqlite3.h>

namespace bridge::errors {

Error text(std::string_view message) { return Error{std::string(message)}; }

Error invalid_url(std::string_view db) { return Error{"invalid connection url: " + std::string(db)}; }

Error not_loaded(std::string_view db) { return Error{"database " + std::string(db) + " not loaded"}; }

Error configuration(std::string_view detail) {
  return Error{"error with configuration: " + std::string(detail)};
}

Error database(int code, std::string_view message) {
  return Error{"error returned from database: (code: " + std::to_string(code) + ") " + std::string(message)};
}

Error database(sqlite3* db) {
  const char* message = sqlite3_errmsg(db);
  return database(sqlite3_extended_errcode(db), message ? message : "");
}

Error io(std::string_view detail) { return Error{"error communicating with database: " + std::string(detail)}; }

Error protocol(std::string_view detail) {
  return Error{"encountered unexpected or invalid data: " + std::string(detail)};
}

namespace {

std::string duration_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) {
    auto seconds = limit.count() / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

Error time_limit(std::chrono::milliseconds limit) {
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
