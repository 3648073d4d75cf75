#pragma once
// Copies of a database file: taking one while the program runs, checking one, and what it holds.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/errors.h"
#include "bridge/migration.h"

namespace bridge {

struct NewestScore {
  std::int64_t amount = 0;
  std::string player;  // the player's name, or empty when the player is gone
  std::string game;    // the game's name, or empty when the game is gone
  std::string at;      // when it was entered, as stored
};

// What a checked database file holds.
struct BackupSummary {
  std::string path;
  std::uintmax_t bytes = 0;
  std::int64_t migrations = 0;  // how many of ours it has recorded
  std::int64_t games = 0;
  std::int64_t players = 0;
  std::int64_t scores = 0;
  std::optional<NewestScore> newest;

  nlohmann::json to_json() const;
};

// A file of the program's own that no chosen file may be or replace, and what it is in words
// ("the database in use").
struct OwnFile {
  std::string path;
  std::string what;
};

// Refuses `dest` when it is one of `own`, or would replace one: the same file (by device and
// inode, so also through a symbolic or hard link or "..") or the same name in the same folder
// (for a companion that does not exist right now). The text says which and what to do.
Status refuse_own_files(const std::string& dest, const std::vector<OwnFile>& own);

// Writes `dest` through a new file beside it that nothing else names (made here, never through a
// link): `fill` writes it and may check it, then it is synced and renamed into place, so `dest`
// never names half a file. On failure only that new file is removed; `dest` stays as it was.
Status write_beside(const std::string& dest, const std::function<Status(const std::string& part)>& fill);

// What stops a file from being written, in words with what to do, for a system error number.
std::string write_failure(int system_error, const std::string& folder);

// Writes a consistent copy of the database file `source` to `dest` with SQLite's online backup API:
// one read transaction covers the whole copy, so writers carry on meanwhile and the copy holds
// exactly the commits made before it began. Written through `write_beside`; `check`, when given,
// approves the new file before it takes the name. With `source_untouched` the source is opened as
// immutable: nothing (not even a lock or a shared-memory file) is written beside it.
Status copy_database(const std::string& source, const std::string& dest, bool source_untouched = false,
                     const std::function<Status(const std::string& copy)>& check = {});

// A chosen database file as SQLite reads it in place. With no write-ahead log beside it, the file
// itself, opened as immutable. With one, a private copy of the two in a new folder inside
// `scratch`, the log folded into it there. The chosen files are only ever read. The folder goes
// with this object.
class ReadableFile {
 public:
  static Result<ReadableFile> of(const std::string& file, const std::string& scratch);
  ReadableFile(ReadableFile&& other) noexcept : path_(std::move(other.path_)), folder_(std::move(other.folder_)) {
    other.folder_.clear();
  }
  ReadableFile& operator=(ReadableFile&&) = delete;
  ~ReadableFile();
  const std::string& path() const { return path_; }

 private:
  ReadableFile(std::string path, std::string folder) : path_(std::move(path)), folder_(std::move(folder)) {}
  std::string path_;
  std::string folder_;
};

// Removes what copies and restores interrupted by a crash left in `folder`: files whose names begin
// with `prefix` and end as the new files of `write_beside` do (".part-<process>" and its
// "-journal"), and the folders of `ReadableFile`, when their process is gone.
void remove_leftovers(const std::string& folder, const std::string& prefix);

// Checks a file as a copy of one of our databases: it opens as SQLite, `PRAGMA integrity_check`
// is ok, its migration history is a prefix of `ours` with matching checksums, and its schema is
// exactly what those migrations make (no table, index, trigger or view of its own: a file from
// elsewhere must not change what a write does). Reads only; `file` is opened as immutable, so
// pass a `ReadableFile`'s path. The failure says which check failed; `program` names us in it.
Result<BackupSummary> inspect_database(const std::string& file, const std::vector<MigrationDefinition>& ours,
                                       const std::string& program = "this program");

}  // namespace bridge
