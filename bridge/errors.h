#pragma once
// The failure texts of the SQL bridge. Pages see them verbatim, so every text
// is built here and nowhere else.
#include <chrono>
#include <string>
#include <string_view>

#include "common/result.h"

struct sqlite3;

namespace bridge {

using common::Error;
using common::Result;
using common::Status;
using common::success;

namespace errors {

inline constexpr std::string_view kPoolTimedOut = "pool timed out while waiting for an open connection";
inline constexpr std::string_view kPoolClosed = "attempted to acquire a connection on a closed pool";
inline constexpr std::string_view kNoConfigDir = "No App config path was found!";
inline constexpr std::string_view kCreateConfigDir = "Couldn't create app config dir";
inline constexpr std::string_view kBadDatabasePath = "Problem creating fully qualified path to Database file!";

Error invalid_url(std::string_view db);
Error not_loaded(std::string_view db);
// "error with configuration: " + detail
Error configuration(std::string_view detail);
// What the operator can fix behind a failed write, in words with what to do, or empty when the
// result code (and the system's error number, when known) names nothing of the kind: a lock held
// by another program, a read-only file, a full disk.
std::string cause(int code, int system_error = 0);
// "error returned from database: (code: N) message", then " — " and the cause when there is one.
Error database(int code, std::string_view message, int system_error = 0);
// The current error of a connection, as `database` above.
Error database(sqlite3* db);
// "error communicating with database: " + detail
Error io(std::string_view detail);
// "encountered unexpected or invalid data: " + detail
Error protocol(std::string_view detail);
Error text(std::string_view message);

// A statement stopped by the bridge: "error returned from database: (code: 9) interrupted: " + why.
Error time_limit(std::chrono::milliseconds limit);
Error closing();

// Nothing a command did inside a transaction it left open was kept.
inline constexpr std::string_view kTransactionLeftOpen =
    "the command left a transaction open: it was rolled back and the changes made inside it were not saved";

// The database file at `path` is no longer the one the program opened (deleted, renamed or
// replaced while it ran): nothing more is written to it.
Error file_lost(std::string_view program, std::string_view path);

// Refusals of a caller whose grant is limited.
Error database_not_permitted(std::string_view db);
// "this window may only read the database: " + why
Error read_only(std::string_view why);
Error invalid_scope(std::string_view detail);

}  // namespace errors
}  // namespace bridge
