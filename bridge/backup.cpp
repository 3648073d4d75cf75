/*
 * Copies, checks and cleans up SQLite database files. copy_database opens the source, and
 * write_beside makes a fresh part file beside the destination. The online backup API fills the
 * part file in one step and switches it out of write-ahead logging, then an optional check runs
 * before the file is synced and renamed into place. inspect_database opens a file as immutable and
 * runs, in order, an integrity check, a comparison of the `_bridge_migrations` rows against our
 * resolved migrations, and a comparison of its schema with one rebuilt in memory from those
 * migrations, before counting rows. ReadableFile and remove_leftovers name their scratch files
 * with the process id, so a later run can clear what a dead process left.
 */
#include "bridge/backup.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string_view>
#include <system_error>
#include <tuple>

#include "bridge/connect_options.h"
#include "bridge/connection.h"
#include "bridge/pool.h"

namespace bridge {

namespace {

namespace fs = std::filesystem;

// A URI naming `path`, so that query parameters such as `immutable` can be given.
std::string file_uri(const std::string& path, bool immutable) {
  // The path is made absolute, then every byte other than letters, digits and `/-_.~` is
  // percent-encoded; for example a space (0x20) becomes `%20` through kHex[2] and kHex[0].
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
  // `immutable=1` tells SQLite the file never changes, so it takes no locks and writes no side
  // files beside it.
  if (immutable) uri += "?immutable=1";
  return uri;
}

Result<DatabasePtr> open_file(const std::string& path, int flags, bool immutable = false) {
  sqlite3* raw = nullptr;
  // SQLITE_OPEN_URI is needed for SQLite to read the `file:` form and its query. The handle is
  // wrapped even on failure, because sqlite3_open_v2 can return one alongside an error.
  int rc = sqlite3_open_v2(file_uri(path, immutable).c_str(), &raw, flags | SQLITE_OPEN_URI, nullptr);
  DatabasePtr db(raw);
  // The message comes from the handle when there is one, or else from the bare result code.
  if (rc != SQLITE_OK) return Error{raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
  // A locked database is retried for up to 5000 ms before a step reports SQLITE_BUSY.
  sqlite3_busy_timeout(raw, 5000);
  return db;
}

// Runs `sql` and hands each row to `row`; fails with SQLite's message.
template <class Row>
Status each_row(sqlite3* db, const char* sql, Row row) {
  sqlite3_stmt* raw = nullptr;
  // Only the first statement in `sql` is prepared. StatementPtr finalizes it on every return path.
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return Error{sqlite3_errmsg(db)};
  StatementPtr statement(raw);
  for (;;) {
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) return success();
    if (rc != SQLITE_ROW) return Error{sqlite3_errmsg(db)};
    // The callback cannot stop the loop, so every row is stepped through.
    row(raw);
  }
}

std::string column_text(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  // A NULL column reads as an empty string.
  return text ? reinterpret_cast<const char*>(text) : "";
}

Result<std::int64_t> count(sqlite3* db, const char* sql) {
  std::int64_t value = 0;
  // The value from the last row is kept; with no rows the count stays 0.
  auto ran = each_row(db, sql, [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); });
  if (!ran) return Error{ran.error()};
  return value;
}

Status check_history(sqlite3* db, const std::vector<MigrationDefinition>& ours, std::int64_t& recorded) {
  // Without the history table the file is refused as not ours, before any row is read.
  auto has_table = count(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = '_bridge_migrations'");
  if (!has_table) return Error{"the integrity check failed: " + has_table.error()};
  if (*has_table == 0) return Error{"it has no migration history: it is not a database of this program"};

  const auto resolved = resolve_migrations(ours);
  std::int64_t newest_known = 0;
  // Any recorded version above our highest one is reported as coming from a later program.
  for (const auto& m : resolved) newest_known = std::max(newest_known, m.version);
  std::optional<Error> failure;
  std::size_t index = 0;
  // Rows are walked in version order against `resolved` by position. For example, with resolved
  // versions 1, 2 and 3 and rows 1 and 3, the second row's 3 differs from resolved[1]=2, and since
  // 3 is ours the text says the history skips migration 2.
  auto ran = each_row(db, "SELECT version, checksum, success FROM _bridge_migrations ORDER BY version",
                      [&](sqlite3_stmt* s) {
    // Only the first failure is kept; later rows are still stepped but ignored.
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
      // The stored checksum blob is compared byte for byte with the resolved one.
      std::vector<std::uint8_t> checksum(bytes, bytes + sqlite3_column_bytes(s, 1));
      if (checksum != resolved[index].checksum) failure = Error{"the checksum of its migration " + v + " does not match"};
    }
    ++index;
  });
  if (!ran) return Error{"its migration history cannot be read: " + ran.error()};
  if (failure) return *failure;
  // An existing but empty history table is treated like a missing one.
  if (index == 0) return Error{"it has no migration history: it is not a database of this program"};
  // Every row matched our migration at the same position, so the row count is the length of the
  // prefix recorded.
  recorded = static_cast<std::int64_t>(index);
  return success();
}

// The schema of a database as sorted (type, name) → (table, statement), statements with their
// runs of white space as one space. SQLite's statistics tables come and go with ANALYZE.
using Schema = std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>>;

Result<Schema> read_schema(sqlite3* db) {
  Schema schema;
  // The `sqlite_stat%` tables are left out because ANALYZE creates them in some files and not in
  // others; the underscore is escaped so it matches literally.
  auto ran = each_row(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\'",
                      [&](sqlite3_stmt* s) {
                        std::string sql;
                        bool space = false;
                        for (char c : column_text(s, 3)) {
                          if (std::isspace(static_cast<unsigned char>(c))) {
                            space = true;
                            continue;
                          }
                          // A run of white space becomes one space only when more text follows, so
                          // leading and trailing space vanish: "CREATE  TABLE\n t " becomes
                          // "CREATE TABLE t".
                          if (space && !sql.empty()) sql += ' ';
                          space = false;
                          sql += c;
                        }
                        // Rows without SQL, such as automatic indexes, are stored with an empty
                        // statement and are still compared by their type and name.
                        schema[{column_text(s, 0), column_text(s, 1)}] = {column_text(s, 2), sql};
                      });
  if (!ran) return Error{ran.error()};
  return schema;
}

// What the first `count` of our migrations make, in a database in memory.
Result<Schema> schema_of(const std::vector<ResolvedMigration>& ours, std::int64_t count) {
  // One connection is used, since each SQLite in-memory connection is its own database; the
  // migrations and the schema read must share it.
  auto options = parse_connect_options("sqlite::memory:");
  if (!options) return Error{options.error()};
  PoolSettings settings;
  settings.max_connections = 1;
  auto pool = ConnectionPool::open(*options, settings);
  if (!pool) return Error{pool.error()};
  // `count` is clamped to the number of migrations we have.
  std::vector<ResolvedMigration> first(ours.begin(), ours.begin() + std::min<std::size_t>(count, ours.size()));
  if (auto ran = run_migrations(**pool, first); !ran) return Error{ran.error()};
  auto connection = (*pool)->acquire();
  if (!connection) return Error{connection.error()};
  return read_schema((*connection)->handle());
}

// Every table, index, trigger and view is one our migrations make, as they make it.
Status check_schema(sqlite3* db, const std::vector<MigrationDefinition>& ours, std::int64_t recorded,
                    const std::string& program) {
  auto theirs = read_schema(db);
  if (!theirs) return Error{"its schema cannot be read: " + theirs.error()};
  // The expected schema is built from exactly as many migrations as the file has recorded, so an
  // older but valid copy matches an older schema.
  auto expected = schema_of(resolve_migrations(ours), recorded);
  if (!expected) return Error{"the schema to compare with cannot be made: " + expected.error()};
  std::vector<std::string> differences;
  auto quoted = [](const std::pair<std::string, std::string>& key) { return key.first + " \"" + key.second + "\""; };
  for (const auto& [key, definition] : *theirs) {
    auto found = expected->find(key);
    if (found == expected->end()) {
      // "an" is chosen for types starting with a vowel ("an index"), "a" otherwise ("a table", "a
      // view").
      const bool vowel = !key.first.empty() && std::string_view("aeiou").find(key.first.front()) != std::string_view::npos;
      differences.push_back(std::string("it has ") + (vowel ? "an " : "a ") + quoted(key) + " that " + program + " does not make");
    } else if (found->second != definition) {
      differences.push_back("its " + quoted(key) + " is not defined as " + program + " defines it");
    }
  }
  // The second pass finds objects we make that the file lacks.
  for (const auto& [key, definition] : *expected) {
    if (!theirs->contains(key)) differences.push_back("it lacks the " + quoted(key) + " that " + program + " makes");
  }
  if (differences.empty()) return success();
  // At most three differences are named: with five, the text lists three and ends "; and 2 more
  // differences".
  constexpr std::size_t kNamed = 3;
  std::string text = "its schema is not " + program + "'s: ";
  for (std::size_t i = 0; i < std::min(kNamed, differences.size()); ++i) text += (i ? "; " : "") + differences[i];
  if (differences.size() > kNamed) text += "; and " + std::to_string(differences.size() - kNamed) + " more differences";
  return Error{text};
}

// Signal 0 only tests for existence. EPERM means the process exists but belongs to someone else.
// Ids of 0 or below are rejected because kill would then address process groups.
bool process_alive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// The folder a path names a file in, by identity, and the file's name there.
struct Place {
  dev_t device;
  ino_t inode;
  std::string name;
  bool operator==(const Place&) const = default;
};

// The parent folder is identified by device and inode, so two spellings of the same folder with
// the same file name compare equal even while the file does not exist.
std::optional<Place> place_of(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return Place{info.st_dev, info.st_ino, name};
}

// stat follows symbolic links, so a link and its target share an identity.
std::optional<std::pair<dev_t, ino_t>> identity_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

void sync_folder(const std::string& folder) {
  // fsync on the folder makes a rename in it durable. Failures are ignored.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

nlohmann::json BackupSummary::to_json() const {
  nlohmann::json out{{"path", path},       {"bytes", bytes},     {"migrations", migrations},
                     {"games", games},     {"players", players}, {"scores", scores},
                     {"newest", nullptr}};
  // Without any score, "newest" stays null.
  if (newest) {
    out["newest"] = {{"amount", newest->amount}, {"player", newest->player}, {"game", newest->game}, {"at", newest->at}};
  }
  return out;
}

std::string write_failure(int system_error, const std::string& folder) {
  switch (system_error) {
    case ENOSPC:
    case EDQUOT:
      return "the disk is full; free some space on it or choose another place";
    case EROFS:
      return "the folder " + folder + " is on a read-only disk; choose another place";
    case EACCES:
    case EPERM:
      return "the folder " + folder + " may not be written to; make it writable or choose another place";
    case ENOENT:
    case ENOTDIR:
      return "the folder " + folder + " does not exist; choose another place";
    case EISDIR:
      return "that name is a folder; choose another name";
    default:
      // Any other error falls back to the system's own text for that number.
      return std::generic_category().message(system_error);
  }
}

Status refuse_own_files(const std::string& dest, const std::vector<OwnFile>& own) {
  // `dest` may not exist yet, in which case only the name-in-folder comparison below can match.
  const auto target = identity_of(dest);
  std::vector<Place> places;
  if (auto place = place_of(dest)) places.push_back(*place);
  // Through links to a name that does not exist yet, too.
  fs::path resolved = dest;
  std::error_code failed;
  // At most 40 hops, so a cycle of links ends. Relative targets are resolved against the folder of
  // the link that holds them.
  for (int hops = 0; hops < 40 && fs::is_symlink(resolved, failed); ++hops) {
    fs::path target = fs::read_symlink(resolved, failed);
    if (failed) break;
    resolved = target.is_absolute() ? target : resolved.parent_path() / target;
    if (auto place = place_of(resolved)) places.push_back(*place);
  }
  for (const OwnFile& file : own) {
    const auto id = identity_of(file.path);
    const auto place = place_of(file.path);
    // A match is either the same existing file or the same name in the same folder, which catches
    // companions such as a `-wal` file that is absent right now.
    const bool same = (target && id && *target == *id) ||
                      (place && std::find(places.begin(), places.end(), *place) != places.end());
    if (same) return Error{"that file is " + file.what + "; choose another name"};
  }
  return success();
}

Status write_beside(const std::string& dest, const std::function<Status(const std::string& part)>& fill) {
  const std::string folder = fs::path(dest).parent_path().string();
  std::string part;
  for (int n = 0; part.empty(); ++n) {
    // Names run dest.part-<pid>, then dest.part-<pid>-1 and so on; with dest /b/x.db and pid 4242
    // the first try is /b/x.db.part-4242.
    std::string name = dest + ".part-" + std::to_string(::getpid()) + (n ? "-" + std::to_string(n) : "");
    // Made here and now: never an existing file, nor a link someone left under that name.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      part = name;
    } else if (errno != EEXIST || n > 100) {
      return Error{"the file cannot be written: " + write_failure(errno, folder)};
    }
  }
  auto remove_part = [&] {
    std::error_code ignored;
    fs::remove(part, ignored);
    // SQLite may leave a `-journal` beside the part file, so that is removed as well.
    fs::remove(part + "-journal", ignored);
  };
  if (auto filled = fill(part); !filled) {
    remove_part();
    return filled;
  }
  // Written through to the disk before it takes the destination's name.
  int fd = ::open(part.c_str(), O_RDWR | O_CLOEXEC);
  // Syncing before the rename keeps a crash from leaving `dest` naming a file whose data never
  // reached the disk.
  if (fd < 0 || ::fsync(fd) != 0) {
    const int failed = errno;
    if (fd >= 0) ::close(fd);
    remove_part();
    return Error{"the file cannot be written: " + write_failure(failed, folder)};
  }
  ::close(fd);
  // The part file sits in the same folder as `dest`, so the rename replaces `dest` in one step.
  if (::rename(part.c_str(), dest.c_str()) != 0) {
    const int failed = errno;
    remove_part();
    return Error{"the file cannot be written: " + write_failure(failed, folder)};
  }
  sync_folder(folder);
  return success();
}

Result<ReadableFile> ReadableFile::of(const std::string& file, const std::string& beside) {
  std::error_code failed;
  const std::string log = file + "-wal";
  // Without a -wal file, or with an empty one, the file is read in place and the folder stays
  // empty, so the destructor removes nothing.
  if (!fs::exists(log, failed) || fs::file_size(log, failed) == 0 || failed) return ReadableFile(file, "");
  // mkdtemp replaces the six X's, giving the `.reading-<pid>-` names that remove_leftovers
  // recognizes.
  std::string pattern = beside + ".reading-" + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    return Error{"the file cannot be read with its -wal file: " + write_failure(errno, fs::path(beside).parent_path().string())};
  }
  // The object exists before the copies are made, so every later error return removes the new
  // folder.
  ReadableFile readable((fs::path(pattern) / "copy.db").string(), pattern);
  fs::copy_file(file, readable.path_, failed);
  if (!failed) fs::copy_file(log, readable.path_ + "-wal", failed);
  if (failed) return Error{"the file cannot be read with its -wal file: " + failed.message()};
  // Folded in here, the copy is a file like any other.
  auto opened = open_file(readable.path_, SQLITE_OPEN_READWRITE);
  if (!opened) return Error{"the file cannot be read with its -wal file: " + opened.error()};
  // Leaving WAL mode folds the copied log into the copy and drops its -wal, which lets the copy be
  // opened as immutable later.
  auto folded = each_row(opened->get(), "PRAGMA journal_mode = DELETE", [](sqlite3_stmt*) {});
  if (!folded) {
    if (sqlite3_errcode(opened->get()) == SQLITE_NOTADB) return Error{"it is not a SQLite database"};
    return Error{"the file cannot be read with its -wal file: " + folded.error()};
  }
  return readable;
}

ReadableFile::~ReadableFile() {
  // A moved-from object has a cleared folder and removes nothing.
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void remove_leftovers(const std::string& folder, const std::string& prefix) {
  // Regex metacharacters in `prefix` are escaped so it matches literally.
  const std::string escaped = std::regex_replace(prefix, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  // Group 1 captures the process id. For example, "scorin.db.part-4242-1-journal" with prefix
  // "scorin.db" yields 4242.
  const std::regex part(escaped + R"(.*\.part-(\d+)(-\d+)?(-journal)?)");
  const std::regex reading(escaped + R"(\.reading-(\d+)-\w{6})");
  std::error_code failed;
  std::vector<fs::path> gone;
  // Matches are gathered first and removed afterwards, so the folder is not changed while it is
  // being iterated. An unreadable folder yields no entries.
  for (const auto& entry : fs::directory_iterator(folder, failed)) {
    const std::string name = entry.path().filename().string();
    std::smatch match;
    if ((std::regex_match(name, match, part) || std::regex_match(name, match, reading)) &&
        !process_alive(std::strtol(match[1].str().c_str(), nullptr, 10))) {
      gone.push_back(entry.path());
    }
  }
  for (const auto& path : gone) fs::remove_all(path, failed);
}

Status copy_database(const std::string& source, const std::string& dest, bool source_untouched,
                     const std::function<Status(const std::string& copy)>& check) {
  // A live database of ours is opened as any connection would (its write-ahead log needs the
  // shared-memory file); the copy only reads.
  auto from = open_file(source, source_untouched ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, source_untouched);
  if (!from) return Error{"the database cannot be read: " + from.error()};
  const std::string folder = fs::path(dest).parent_path().string();
  return write_beside(dest, [&](const std::string& part) -> Status {
    {
      auto to = open_file(part, SQLITE_OPEN_READWRITE);
      if (!to) return Error{"the copy cannot be written: " + to.error()};
      sqlite3_backup* backup = sqlite3_backup_init(to->get(), "main", from->get(), "main");
      if (!backup) return Error{"the copy cannot be written: " + std::string(sqlite3_errmsg(to->get()))};
      // All pages in one step: one read transaction, one consistent state.
      int rc = sqlite3_backup_step(backup, -1);
      sqlite3_backup_finish(backup);
      if (rc == SQLITE_DONE) {
        // A copy stands alone: no write-ahead log beside it.
        auto alone = each_row(to->get(), "PRAGMA journal_mode = DELETE", [](sqlite3_stmt*) {});
        // A failure to leave WAL mode becomes an error code, so it is reported below like a failed
        // backup.
        if (!alone) rc = sqlite3_extended_errcode(to->get());
      }
      if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        const int system_error = sqlite3_system_errno(to->get());
        // A system error number, such as ENOSPC giving the disk-full text, is preferred. Otherwise
        // errors::cause is used, and SQLite's own text only when that is empty.
        std::string why = system_error ? write_failure(system_error, folder) : errors::cause(rc);
        return Error{"the copy cannot be written: " + (why.empty() ? std::string(sqlite3_errstr(rc)) : why)};
      }
    }
    // A failing check makes write_beside remove the part file, so `dest` is untouched.
    return check ? check(part) : success();
  });
}

Result<BackupSummary> inspect_database(const std::string& file, const std::vector<MigrationDefinition>& ours,
                                       const std::string& program) {
  std::error_code failed;
  // The size is only read after the regular-file test passes.
  if (!fs::is_regular_file(file, failed)) return Error{"the file cannot be read: it is not a regular file"};
  BackupSummary summary;
  summary.path = file;
  summary.bytes = fs::file_size(file, failed);
  if (failed) return Error{"the file cannot be read: " + failed.message()};

  // Immutable: checking a file writes nothing beside it, and its bytes stay as they are.
  auto opened = open_file(file, SQLITE_OPEN_READONLY, true);
  if (!opened) return Error{"the file cannot be opened: " + opened.error()};
  sqlite3* db = opened->get();
  // The first read of the schema is what shows a non-SQLite file, through SQLITE_NOTADB.
  if (auto schema = count(db, "SELECT count(*) FROM sqlite_schema"); !schema) {
    if (sqlite3_errcode(db) == SQLITE_NOTADB) return Error{"it is not a SQLite database"};
    return Error{"the integrity check failed: " + schema.error()};
  }
  std::string verdict;
  // integrity_check(1) stops at the first problem; a sound file yields the single row "ok".
  auto checked = each_row(db, "PRAGMA integrity_check(1)", [&](sqlite3_stmt* s) { verdict = column_text(s, 0); });
  if (!checked) return Error{"the integrity check failed: " + checked.error()};
  if (verdict != "ok") return Error{"the integrity check failed: " + verdict};

  // The history runs before the schema check because its count of recorded migrations decides
  // which schema is expected.
  if (auto history = check_history(db, ours, summary.migrations); !history) return Error{history.error()};
  if (auto schema = check_schema(db, ours, summary.migrations, program); !schema) return Error{schema.error()};

  auto games = count(db, "SELECT count(*) FROM games");
  auto players = count(db, "SELECT count(*) FROM players");
  auto scores = count(db, "SELECT count(*) FROM scores");
  // Any of the three counts failing stops the inspection.
  for (auto* counted : {&games, &players, &scores}) {
    if (!*counted) return Error{"its tables cannot be read: " + counted->error()};
  }
  summary.games = *games;
  summary.players = *players;
  summary.scores = *scores;
  // The newest score is ordered by entry time, with the id breaking ties. The LEFT JOINs keep a
  // score whose player or game is gone, and its name then reads as empty. With no scores, `newest`
  // stays unset.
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
