// Copies of the program's database taken while it runs, and restores that refuse a bad file
// without touching the current one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "bridge/backup.h"
#include "full_disk.h"
#include "migrations/schema.h"
#include "support.h"

namespace {

using bridge_test::RawDb;
using bridge_test::TempDir;
using bridge_test::read_file;
namespace fs = std::filesystem;

// The connection name every call here uses, and the key of the migration registry; its file is
// scorin.db inside the folder the Bridge is given, which is where the tests open it raw.
constexpr const char* kDb = "sqlite:scorin.db";

// The registry with the program's full list of migrations; the older-file test builds a shortened
// one instead.
bridge::MigrationRegistry program() { return {{kDb, scorinda::app_migrations()}}; }

// Snowflake "s"+n and amount n, so the amounts show the order of inserts; player p1 and game g1
// are the rows add_records inserts, so those must exist first.
void add_score(bridge::Bridge& bridge, int n) {
  auto added = bridge.execute(kDb, "INSERT INTO scores (snowflake, player, game, unit, amount) VALUES (?, 'p1', 'g1', 'points', ?)",
                              nlohmann::json::array({"s" + std::to_string(n), n}));
  // An ASSERT inside a void helper leaves only this helper, not the calling test; the failure is
  // still recorded against the test.
  ASSERT_TRUE(added) << added.error();
}

// Inserts one game and two players in a single multi-statement execute, then scores numbered 0 to
// scores-1.
void add_records(bridge::Bridge& bridge, int scores) {
  ASSERT_TRUE(bridge.execute(kDb,
                             "INSERT INTO games (snowflake, name) VALUES ('g1', 'Pinball');"
                             "INSERT INTO players (snowflake, name) VALUES ('p1', 'Ève Dubois'), ('p2', 'Łukasz Nowak');",
                             nlohmann::json::array()));
  for (int n = 0; n < scores; ++n) add_score(bridge, n);
}

// A copy taken while another thread writes holds exactly the writes made before it began (no gap,
// nothing half), passes its check, and restores; the live file loses none of the writes.
TEST(Backup, ACopyTakenDuringAWriteStreamIsConsistentAndRestorable) {
  TempDir dir;
  bridge::Bridge bridge(dir.str(), program());
  ASSERT_TRUE(bridge.load(kDb));
  // With zero scores, only the game and players go in, so the writer thread's scores have rows to
  // refer to.
  add_records(bridge, 0);

  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  // The writer sets written only after an insert returned, so written counts the scores 0 to
  // written-1 that have committed.
  std::thread writer([&] {
    for (int n = 0; !stop; ++n) {
      add_score(bridge, n);
      written = n + 1;
    }
  });
  while (written < 50) std::this_thread::yield();
  // Three copies are taken while the writer keeps going, each at a different point in the stream;
  // at least 50 scores exist before the first one.
  std::vector<std::string> copies;
  for (int i = 0; i < 3; ++i) {
    const std::string copy = (dir.path() / ("copy" + std::to_string(i) + ".db")).string();
    // backup returns the copy's counts of games, players and scores and its size in bytes.
    auto made = bridge.backup(kDb, copy);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->games, 1);
    EXPECT_EQ(made->players, 2);
    EXPECT_GT(made->scores, 0);
    // The reported size must match the file left at the chosen name.
    EXPECT_EQ(made->bytes, fs::file_size(copy));
    copies.push_back(copy);
  }
  // The writer is stopped and joined before the checks, so written holds the final number of
  // committed scores.
  stop = true;
  writer.join();

  for (const auto& copy : copies) {
    RawDb raw(copy);
    // Each copy must pass SQLite's own check and must not be in WAL mode, so it stands alone
    // without a -wal or -shm beside it.
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "delete");
    // Scores 0 .. k-1, each once: the copy is one moment of the stream.
    const auto k = raw.value("SELECT count(*) FROM scores").get<std::int64_t>();
    // With k rows, k distinct amounts and a largest amount of k-1, the amounts are exactly 0 to
    // k-1. For example, k = 120 with max 119 and 120 distinct values leaves no gap and no repeat.
    EXPECT_EQ(raw.value("SELECT count(DISTINCT amount) FROM scores"), k);
    EXPECT_EQ(raw.value("SELECT coalesce(max(amount), -1) FROM scores"), k - 1);
  }
  // The live file, read directly, holds every score the writer reported.
  EXPECT_EQ(RawDb(dir.path() / "scorin.db").value("SELECT count(*) FROM scores"), written.load());

  // The count is kept as a JSON value so dump() gives its text for the expected select result
  // below.
  const auto in_copy = RawDb(copies.back()).value("SELECT count(*) FROM scores");
  // The third argument is where the file being replaced is moved; it is checked below to still
  // hold every score.
  auto restored = bridge.restore(kDb, copies.back(), (dir.path() / "aside.db").string());
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->scores, in_copy.get<std::int64_t>());
  // After the restore, the bridge's own connection sees the copy's count, not the larger live
  // count.
  EXPECT_EQ(bridge_test::ok(bridge.select(kDb, "SELECT count(*) AS n FROM scores", nlohmann::json::array())),
            "[{\"n\":" + in_copy.dump() + "}]");
  // The file replaced was kept whole beside the backups.
  EXPECT_EQ(RawDb(dir.path() / "aside.db").value("SELECT count(*) FROM scores"), written.load());
  // Writes go to the restored file, also after the folder's watcher has looked at the files: the
  // file replaced on purpose is not taken for one lost.
  bridge.check_files();
  // The write after check_files must land in the restored scorin.db, raising its count by exactly
  // one.
  add_score(bridge, 100000);
  EXPECT_EQ(RawDb(dir.path() / "scorin.db").value("SELECT count(*) FROM scores"), in_copy.get<std::int64_t>() + 1);
}

// A file holding fewer of our migrations is restored and brought up to date.
TEST(Backup, ARestoredOlderFileIsMigrated) {
  // old_dir gets a database built with only the first migration; dir gets the current program.
  TempDir old_dir, dir;
  auto first_only = scorinda::app_migrations();
  // Keeps only the first migration; the inserts below show it already creates games, players and
  // scores.
  first_only.resize(1);
  {
    // The scope ends this Bridge before its file is handed to restore.
    bridge::Bridge old(old_dir.str(), {{kDb, first_only}});
    ASSERT_TRUE(old.load(kDb));
    add_records(old, 3);
  }
  bridge::Bridge bridge(dir.str(), program());
  ASSERT_TRUE(bridge.load(kDb));
  auto restored = bridge.restore(kDb, (old_dir.path() / "scorin.db").string(), (dir.path() / "aside.db").string());
  ASSERT_TRUE(restored) << restored.error();
  // migrations reports how many migrations the chosen file held, which is one here, not the count
  // after bringing it up to date.
  EXPECT_EQ(restored->migrations, 1);
  // Every score here is by p1 in g1, so whichever score is newest names Ève Dubois and Pinball.
  ASSERT_TRUE(restored->newest);
  EXPECT_EQ(restored->newest->player, "Ève Dubois");
  EXPECT_EQ(restored->newest->game, "Pinball");
  RawDb raw(dir.path() / "scorin.db");
  // The history table lists the program's migrations in order, here versions 1 to 4, so the
  // missing ones were applied to the restored file.
  EXPECT_EQ(raw.value("SELECT group_concat(version) FROM _bridge_migrations"), "1,2,3,4");
  EXPECT_EQ(raw.value("SELECT count(*) FROM scores"), 3);
}

// Each bad file is refused with the check it failed, and the current file stays byte for byte.
TEST(Backup, RefusedRestoresLeaveTheCurrentFileAsItWas) {
  // dir holds the live database; files holds the good backup and each spoiled variant of it.
  TempDir dir, files;
  bridge::Bridge bridge(dir.str(), program());
  // The name set here appears in every schema refusal below ("…is not Scorinda's…").
  bridge.name_program("Scorinda");
  ASSERT_TRUE(bridge.load(kDb));
  add_records(bridge, 400);
  const std::string good = (files.path() / "good.db").string();
  // The good backup is the starting point every spoiled case copies.
  ASSERT_TRUE(bridge.backup(kDb, good));

  // Copies the good file under a new name, lets arrange spoil it, and returns its path.
  auto make = [&](const std::string& name, auto arrange) {
    const fs::path file = files.path() / name;
    fs::copy_file(good, file);
    arrange(file);
    return file.string();
  };
  // failure is the start of the expected error; only schema refusals are compared whole.
  struct Case {
    std::string name;
    std::string file;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"not SQLite",
       make("notes.db", [](const fs::path& f) { std::ofstream(f, std::ios::trunc) << "Ève Dubois,1200\nTom Müller,900\n"; }),
       "it is not a SQLite database"},
      {"truncated", make("truncated.db", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }),
       "the integrity check failed"},
      {"foreign schema",
       make("foreign.db",
            [](const fs::path& f) {
              // The copy is removed so RawDb, given true, starts a fresh database with one
              // unrelated table and no migration history table.
              fs::remove(f);
              RawDb(f, true).exec("CREATE TABLE recipes (id INTEGER PRIMARY KEY, name TEXT)");
            }),
       "it has no migration history"},
      {"newer migration",
       make("newer.db",
            [](const fs::path& f) {
              // Adds a history row for version 99, beyond any migration the program knows.
              RawDb(f).exec("INSERT INTO _bridge_migrations VALUES (99, 'Later', CURRENT_TIMESTAMP, 1, x'00', 1)");
            }),
       "its migration 99 is newer than this program"},
      {"tampered checksum",
       make("tampered.db",
            [](const fs::path& f) { RawDb(f).exec("UPDATE _bridge_migrations SET checksum = zeroblob(48) WHERE version = 1"); }),
       "the checksum of its migration 1 does not match"},
      {"own trigger",
       make("trigger.db",
            [](const fs::path& f) {
              // A trigger none of the program's migrations create.
              RawDb(f).exec("CREATE TRIGGER wipe AFTER INSERT ON scores BEGIN DELETE FROM players; END");
            }),
       "its schema is not Scorinda's: it has a trigger \"wipe\" that Scorinda does not make"},
      {"own view",
       make("view.db", [](const fs::path& f) { RawDb(f).exec("CREATE VIEW games_seen AS SELECT name FROM games"); }),
       "its schema is not Scorinda's: it has a view \"games_seen\" that Scorinda does not make"},
      {"own table and index",
       make("extra.db",
            [](const fs::path& f) {
              // Two extra objects give one message naming the index first, then the table, joined
              // by "; ".
              RawDb(f).exec("CREATE TABLE notes (body TEXT); CREATE INDEX scores_by_amount ON scores (amount)");
            }),
       "its schema is not Scorinda's: it has an index \"scores_by_amount\" that Scorinda does not make; it has a table "
       "\"notes\" that Scorinda does not make"},
      {"table defined otherwise",
       make("altered.db", [](const fs::path& f) { RawDb(f).exec("ALTER TABLE players ADD COLUMN secret TEXT"); }),
       "its schema is not Scorinda's: its table \"players\" is not defined as Scorinda defines it"},
      {"missing file", (files.path() / "absent.db").string(), "the file cannot be read"},
      {"the database in use", (dir.path() / "scorin.db").string(), "it is the database in use"},
  };

  // The live file and its -wal are snapshotted so each refused case can be compared byte for byte.
  const fs::path current = dir.path() / "scorin.db";
  const std::string before = read_file(current);
  const std::string log_before = read_file(current.string() + "-wal");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // inspect runs the same checks restore runs, without changing anything.
    auto inspected = bridge.inspect(kDb, c.file);
    ASSERT_FALSE(inspected);
    // rfind with start position 0 is a prefix test: the error must begin with the expected words,
    // and may add detail after them.
    EXPECT_EQ(inspected.error().rfind(c.failure, 0), 0u) << inspected.error();
    // Schema refusals list every foreign object, so the whole text is compared.
    if (c.failure.starts_with("its schema")) {
      EXPECT_EQ(inspected.error(), c.failure);
    }
    // Each case gets its own aside path; it must not exist afterwards, which shows the live file
    // was never moved.
    const std::string aside = (files.path() / ("aside-" + c.name)).string();
    auto restored = bridge.restore(kDb, c.file, aside);
    ASSERT_FALSE(restored);
    // restore refuses with exactly the words inspect gave.
    EXPECT_EQ(restored.error(), inspected.error());
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_TRUE(read_file(current) == before);
    EXPECT_TRUE(read_file(current.string() + "-wal") == log_before);
    // No .restoring file is left beside the database.
    EXPECT_FALSE(fs::exists(current.string() + ".restoring"));
  }
  // After all the refusals, the bridge still reads all 400 scores.
  EXPECT_EQ(bridge_test::ok(bridge.select(kDb, "SELECT count(*) AS n FROM scores", nlohmann::json::array())),
            "[{\"n\":400}]");
  // The good file passes the same checks.
  auto inspected = bridge.inspect(kDb, good);
  ASSERT_TRUE(inspected) << inspected.error();
  EXPECT_EQ(inspected->scores, 400);
  // A good file reports as many migrations as the program's full list.
  EXPECT_EQ(inspected->migrations, static_cast<int>(scorinda::app_migrations().size()));
}

// The database, its companions and any name leading to them are refused as a backup's
// destination, with what to do; the database stays whole and keeps taking writes.
TEST(Backup, NoChosenPathReplacesTheDatabaseOrItsCompanions) {
  // dir holds the database; files holds links that lead to it by other names.
  TempDir dir, files;
  bridge::Bridge bridge(dir.str(), program());
  ASSERT_TRUE(bridge.load(kDb));
  add_records(bridge, 3);
  const fs::path db = dir.path() / "scorin.db";
  fs::create_directories(dir.path() / "backups");
  // A symbolic link and a hard link to the database. The journal link points at a -journal that
  // does not exist, and the folder link reaches the database through a second path.
  fs::create_symlink(db, files.path() / "Ève's link.db");
  fs::create_hard_link(db, files.path() / "hard link.db");
  fs::create_symlink(db.string() + "-journal", files.path() / "journal link.db");
  fs::create_directory_symlink(dir.path(), files.path() / "config folder");
  // The live database runs in WAL mode, so its -wal and -shm exist and can be named as
  // destinations.
  ASSERT_TRUE(fs::exists(db.string() + "-wal"));
  ASSERT_TRUE(fs::exists(db.string() + "-shm"));

  const std::string in_use = "that file is the database in use; choose another name";
  // Pairs of destination path and exact refusal. The paths include one going through "..", links
  // to the database, and each companion suffix.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {db.string(), in_use},
      {(dir.path() / "backups" / ".." / "scorin.db").string(), in_use},
      {(files.path() / "Ève's link.db").string(), in_use},
      {(files.path() / "hard link.db").string(), in_use},
      {(files.path() / "config folder" / "scorin.db").string(), in_use},
      {db.string() + "-wal", "that file is the write-ahead log of the database in use; choose another name"},
      {db.string() + "-shm", "that file is the shared-memory file of the database in use; choose another name"},
      {db.string() + "-journal", "that file is the rollback journal of the database in use; choose another name"},
      {(files.path() / "journal link.db").string(),
       "that file is the rollback journal of the database in use; choose another name"},
      {db.string() + ".restoring", "that file is a restore in progress; choose another name"},
  };
  // Starts at the 3 scores from add_records; each case checks the count, then adds one more score.
  int scores = 3;
  for (const auto& [dest, refusal] : cases) {
    SCOPED_TRACE(dest);
    auto made = bridge.backup(kDb, dest);
    ASSERT_FALSE(made);
    // The refusal must name what the file is.
    EXPECT_EQ(made.error(), refusal);
    EXPECT_EQ(RawDb(db).value("PRAGMA integrity_check"), "ok");
    // After each refusal the database must still be whole and hold every score so far.
    EXPECT_EQ(bridge_test::ok(bridge.select(kDb, "SELECT count(*) AS n FROM scores", nlohmann::json::array())),
              "[{\"n\":" + std::to_string(scores) + "}]");
    // Amounts from 103 upward give snowflakes that do not clash with s0 to s2. For example, the
    // first pass inserts 103 and scores becomes 4, and after ten cases the total is 13.
    add_score(bridge, 100 + scores++);
  }
  EXPECT_EQ(RawDb(db).value("SELECT count(*) FROM players"), 2);
  EXPECT_EQ(RawDb(db).value("SELECT count(*) FROM scores"), scores);
  // The symbolic link is still a link, not replaced by a file.
  EXPECT_TRUE(fs::is_symlink(files.path() / "Ève's link.db"));
  // The dangling journal link was not followed to create a journal.
  EXPECT_FALSE(fs::exists(db.string() + "-journal"));
  // No temporary ".part-" file of a refused backup is left in either folder.
  for (const auto* folder : {&dir, &files}) {
    for (const auto& entry : fs::directory_iterator(folder->path())) {
      EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
    }
  }
}

// While a copy is being written, its name is refused to every other copy and export.
TEST(Backup, ACopyBeingWrittenIsNoPlaceForAnother) {
  TempDir dir, files;
  bridge::Bridge bridge(dir.str(), program());
  ASSERT_TRUE(bridge.load(kDb));
  add_records(bridge, 5);
  // A destination name with non-ASCII characters and spaces.
  const std::string dest = (files.path() / "Łukasz Nowak — copie du soir.db").string();
  // Filled from inside the backup; it stays empty if the hook never ran.
  std::optional<bridge::Status> meanwhile;
  {
    // The hook runs before the first write to a file whose name contains ".part-", that is, while
    // the backup is writing its copy.
    bridge_test::FullDisk disk(".part-");
    disk.before_first_write([&] { meanwhile = bridge.refuse_own_file(kDb, dest); });
    auto made = bridge.backup(kDb, dest);
    ASSERT_TRUE(made) << made.error();
  }
  // While the copy was being written, dest was refused with its own reason. Once the backup
  // finished, the same name is accepted again.
  ASSERT_TRUE(meanwhile);
  ASSERT_FALSE(*meanwhile);
  EXPECT_EQ(meanwhile->error(), "that file is a copy being written right now; choose another name");
  EXPECT_TRUE(bridge.refuse_own_file(kDb, dest));
  // The finished copy holds all five scores.
  EXPECT_EQ(RawDb(dest).value("SELECT count(*) FROM scores"), 5);
}

// A backup that fails leaves the file that had the chosen name as it was, and nothing of its own.
TEST(Backup, AFailedBackupRemovesOnlyWhatItMade) {
  TempDir dir, files;
  bridge::Bridge bridge(dir.str(), program());
  ASSERT_TRUE(bridge.load(kDb));
  add_records(bridge, 20);
  // A file already sits at the chosen name and must survive a failed backup untouched.
  const fs::path kept = files.path() / "Saison d'été — copie de sauvegarde du tournoi 2026.db";
  std::ofstream(kept) << "an older backup";
  {
    bridge_test::FullDisk disk(".part-");
    // Writes to ".part-" files now fail as on a full disk, so the backup fails while writing its
    // temporary copy.
    disk.fill();
    auto made = bridge.backup(kDb, kept.string());
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "the copy cannot be written: the disk is full; free some space on it, then try again");
  }
  // The older file keeps its content, and the folder holds only that one file, so the failed copy
  // left nothing behind.
  EXPECT_EQ(read_file(kept), "an older backup");
  EXPECT_EQ(std::distance(fs::directory_iterator(files.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(RawDb(dir.path() / "scorin.db").value("PRAGMA integrity_check"), "ok");
  // With room again, the same name takes the copy.
  auto made = bridge.backup(kDb, kept.string());
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(RawDb(kept).value("SELECT count(*) FROM scores"), 20);
}

// A write the disk has no room for says so, with what to do; the database takes the write later.
TEST(Backup, AFullDiskIsNamedAsTheCauseOfAFailedWrite) {
  TempDir dir;
  // Made before the Bridge so that writes to scorin.db go through it; it is filled only after
  // records exist.
  bridge_test::FullDisk disk("scorin.db");
  bridge::Bridge bridge(dir.str(), program());
  ASSERT_TRUE(bridge.load(kDb));
  add_records(bridge, 1);
  disk.fill();
  // Code 13 is SQLITE_FULL; the message adds the cause in words after the dash.
  EXPECT_EQ(bridge_test::err(bridge.execute(kDb, "INSERT INTO players (snowflake, name) VALUES ('p3', 'Zoë Kent')",
                                            nlohmann::json::array())),
            "error returned from database: (code: 13) database or disk is full — the disk is full; free some space on "
            "it, then try again");
  // After freeing, the same insert succeeds and the file holds three players.
  disk.free();
  ASSERT_TRUE(bridge.execute(kDb, "INSERT INTO players (snowflake, name) VALUES ('p3', 'Zoë Kent')", nlohmann::json::array()));
  EXPECT_EQ(RawDb(dir.path() / "scorin.db").value("SELECT count(*) FROM players"), 3);
}

// The causes the operator can fix, for SQLite's result codes and the system's error numbers.
TEST(Backup, FailureCausesInWords) {
  const std::string locked = "the database is locked by another program; close that program (or wait until it is done), then try again";
  const std::string read_only = "the database file is read-only; make the file and its folder writable again, then try again";
  const std::string full = "the disk is full; free some space on it, then try again";
  // Each case is a SQLite result code, a system error number, and the expected cause; empty means
  // no cause is named. An IOERR is read by its errno (EROFS gives read-only, ENOSPC or EDQUOT
  // gives full), and READONLY_DBMOVED names none.
  const std::vector<std::tuple<int, int, std::string>> cases = {
      {SQLITE_BUSY, 0, locked},          {SQLITE_BUSY_SNAPSHOT, 0, locked},   {SQLITE_LOCKED, 0, locked},
      {SQLITE_READONLY, 0, read_only},   {SQLITE_READONLY_DIRECTORY, 0, read_only},
      {SQLITE_IOERR_WRITE, EROFS, read_only},
      {SQLITE_FULL, 0, full},            {SQLITE_IOERR_WRITE, ENOSPC, full},  {SQLITE_IOERR_FSYNC, EDQUOT, full},
      {SQLITE_READONLY_DBMOVED, 0, ""},  {SQLITE_CONSTRAINT_UNIQUE, 0, ""},   {SQLITE_IOERR_READ, EIO, ""},
  };
  for (const auto& [code, system_error, cause] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(bridge::errors::cause(code, system_error), cause);
  }
  // The message carries the extended code, 2067 for SQLITE_CONSTRAINT_UNIQUE, before SQLite's own
  // text.
  EXPECT_EQ(bridge::errors::database(SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: players.name").message,
            "error returned from database: (code: 2067) UNIQUE constraint failed: players.name");
}

// The chosen file is read with the -wal beside it: what the preview counts is what is restored,
// and neither chosen file changes.
TEST(Backup, ARestoreReadsTheWriteAheadLogBesideTheFile) {
  // made gets a database written by another Bridge; files receives the chosen copy; dir holds the
  // live database.
  TempDir dir, files, made;
  const fs::path chosen = files.path() / "Ève Dubois — saison d'hiver, tournoi des quarante-neuf.db";
  {
    bridge::Bridge other(made.str(), program());
    ASSERT_TRUE(other.load(kDb));
    add_records(other, 8);
    // The other Bridge's connections are closed so the raw writer below is the only one on the
    // file.
    other.close_all();
  }
  {
    // One more score only in the log, as a copy taken of a running program's files holds it.
    RawDb writer(made.path() / "scorin.db");
    // WAL mode with automatic checkpoints off keeps the next insert in the -wal only, not in the
    // main file.
    writer.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0");
    writer.exec("INSERT INTO scores (snowflake, player, game, unit, amount) VALUES ('s9', 'p1', 'g1', 'points', 9)");
    // The main file and its -wal are copied while the writer is still open, so the ninth score
    // exists only in the copied log.
    fs::copy_file(made.path() / "scorin.db", chosen);
    fs::copy_file(made.path() / "scorin.db-wal", chosen.string() + "-wal");
  }
  ASSERT_EQ(RawDb(made.path() / "scorin.db").value("SELECT count(*) FROM scores"), 9);
  const std::string bytes = read_file(chosen), log = read_file(chosen.string() + "-wal");

  bridge::Bridge bridge(dir.str(), program());
  ASSERT_TRUE(bridge.load(kDb));
  // Counting 9 shows the preview read the log beside the chosen file.
  auto inspected = bridge.inspect(kDb, chosen.string());
  ASSERT_TRUE(inspected) << inspected.error();
  EXPECT_EQ(inspected->scores, 9);
  EXPECT_EQ(inspected->path, chosen.string());
  auto restored = bridge.restore(kDb, chosen.string(), (dir.path() / "aside.db").string());
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->scores, 9);
  EXPECT_EQ(bridge_test::ok(bridge.select(kDb, "SELECT count(*) AS n FROM scores", nlohmann::json::array())), "[{\"n\":9}]");
  // Neither chosen file changed. No -shm appeared either, which opening the chosen file in place
  // in WAL mode would create.
  EXPECT_TRUE(read_file(chosen) == bytes);
  EXPECT_TRUE(read_file(chosen.string() + "-wal") == log);
  EXPECT_FALSE(fs::exists(chosen.string() + "-shm"));
  // Nothing of the reading stays beside the database.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // Whatever the bridge used to read the chosen file, under a ".reading-" name, is gone
    // afterwards.
    EXPECT_EQ(entry.path().filename().string().find(".reading-"), std::string::npos) << entry.path();
  }
}

// What a restore or copy cut short left beside the database goes at the next start; files of a
// process still running and files not ours stay.
TEST(Backup, LeftoversOfAnInterruptedRestoreGoAtTheNextStart) {
  TempDir dir;
  const fs::path db = dir.path() / "scorin.db";
  // gone is a process id this test treats as belonging to no running process; running is this
  // test's own id.
  const std::string gone = "999999999", running = std::to_string(::getpid());
  // Names of an interrupted restore or copy: the .restoring file, its journal, and .part- files of
  // the gone process with the suffixes after them.
  const std::vector<std::string> leftovers = {"scorin.db.restoring", "scorin.db.restoring-journal",
                                              "scorin.db.restoring.part-" + gone, "scorin.db.restoring.part-" + gone + "-journal",
                                              "scorin.db.restoring.part-" + gone + "-2"};
  // These stay: a .part- file of this running process, a .part- file under another base name, and
  // a file that merely contains "scorin.db" in its name.
  const std::vector<std::string> kept = {"scorin.db.restoring.part-" + running, "notes.part-" + gone, "Zoë's scorin.db"};
  for (const auto& name : leftovers) std::ofstream(dir.path() / name) << "left";
  for (const auto& name : kept) std::ofstream(dir.path() / name) << "kept";
  // A leftover reading folder of the gone process, with a file inside, is removed as a whole.
  fs::create_directories(dir.path() / ("scorin.db.reading-" + gone + "-AbC123"));
  std::ofstream(dir.path() / ("scorin.db.reading-" + gone + "-AbC123") / "copy.db") << "left";

  bridge::Bridge bridge(dir.str(), program());
  // The cleanup has happened by the time load returns.
  ASSERT_TRUE(bridge.load(kDb));
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
  EXPECT_FALSE(fs::exists(dir.path() / ("scorin.db.reading-" + gone + "-AbC123")));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
  EXPECT_EQ(RawDb(db).value("PRAGMA integrity_check"), "ok");
}

}  // namespace
