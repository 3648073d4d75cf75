// Schema migrations: bookkeeping, history checks and one transaction per migration.
#include "bridge/migration.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "bridge/bridge.h"
#include "child_process.h"
#include "migrations/schema.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using bridge::Bridge;
using bridge::MigrationDefinition;
using bridge::MigrationDirection;
using bridge_test::err;
using bridge_test::ok;
using bridge_test::RawDb;
using bridge_test::TempDir;

// Two statements split by a statement-breakpoint line. The text ends in a line feed, which
// OneChangedByteOfTheTextIsRefused changes.
const MigrationDefinition kV1{1, "First", "CREATE TABLE a (x);\n--> statement-breakpoint\nCREATE TABLE b (y);\n",
                              MigrationDirection::Up};
const MigrationDefinition kV2{2, "Second", "CREATE TABLE c (z);", MigrationDirection::Up};

// Lowercase hex, two digits per byte, high half first; for example, byte 0xAB becomes "ab".
std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (auto b : bytes) {
    static const char digits[] = "0123456789abcdef";
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

class Migrations : public testing::Test {
 protected:
  fs::path file() const { return dir.path() / "m.db"; }
  // One "program start": a bridge with `list` registered, loaded once.
  bridge::Result<std::string> start(std::vector<MigrationDefinition> list) {
    // Each call builds and destroys its own Bridge, so successive calls act like program restarts
    // against the same m.db.
    Bridge bridge(dir.str(), {{"sqlite:m.db", std::move(list)}}, bridge_test::quick_settings());
    return bridge.load("sqlite:m.db");
  }
  TempDir dir;
};

TEST(Sha384, KnownDigests) {
  // The digests are compared with fixed hex texts for the empty input and for "abc".
  EXPECT_EQ(hex(bridge::sha384("")),
            "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b");
  EXPECT_EQ(hex(bridge::sha384("abc")),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
}

TEST(Resolve, DropsDownAndKeepsOrder) {
  // Version 3 is Down and is dropped. The rest keep the given order (2 before 1, not sorted by
  // version), each with a 48-byte SHA-384 of its SQL.
  auto resolved = bridge::resolve_migrations(
      {kV2, {3, "Undo", "DROP TABLE c;", MigrationDirection::Down}, kV1});
  ASSERT_EQ(resolved.size(), 2u);
  EXPECT_EQ(resolved[0].version, 2);
  EXPECT_EQ(resolved[1].version, 1);
  EXPECT_EQ(resolved[1].checksum, bridge::sha384(kV1.sql));
  EXPECT_EQ(resolved[1].checksum.size(), 48u);
}

TEST_F(Migrations, FreshFileIsMigratedAndRecorded) {
  ok(start({kV1}));
  RawDb raw(file());
  // RawDb::rows gives the checksum blob here in a form equal to the hex text.
  auto rows = raw.rows(
      "SELECT version, description, success, checksum, execution_time, typeof(installed_on), installed_on "
      "FROM _bridge_migrations");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], 1);
  EXPECT_EQ(rows[0][1], "First");
  EXPECT_EQ(rows[0][2], 1);
  EXPECT_EQ(rows[0][3], hex(bridge::sha384(kV1.sql)));
  // execution_time is a positive integer, and installed_on is stored as text of 19 characters.
  EXPECT_GT(rows[0][4].get<std::int64_t>(), 0);
  EXPECT_EQ(rows[0][5], "text");
  EXPECT_EQ(rows[0][6].get<std::string>().size(), 19u);  // YYYY-MM-DD HH:MM:SS
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN ('a', 'b')"), 2);
  // The bookkeeping table's text, as SQLite keeps it.
  EXPECT_EQ(raw.value("SELECT sql FROM sqlite_master WHERE name = '_bridge_migrations'"),
            "CREATE TABLE _bridge_migrations (\n"
            "    version BIGINT PRIMARY KEY,\n"
            "    description TEXT NOT NULL,\n"
            "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
            "    success BOOLEAN NOT NULL,\n"
            "    checksum BLOB NOT NULL,\n"
            "    execution_time BIGINT NOT NULL\n"
            ")");
}

TEST_F(Migrations, LaterStartChangesNothing) {
  ok(start({kV1}));
  nlohmann::json before;
  {
    RawDb raw(file());
    before = raw.rows("SELECT * FROM _bridge_migrations");
  }
  std::string bytes = bridge_test::read_file(file());
  ok(start({kV1}));
  RawDb raw(file());
  EXPECT_EQ(raw.rows("SELECT * FROM _bridge_migrations"), before);
  // Restarting with the same list leaves the bookkeeping rows and even the file's bytes unchanged.
  EXPECT_EQ(bridge_test::read_file(file()), bytes);
}

TEST_F(Migrations, NewMigrationIsAppliedOnALaterStart) {
  ok(start({kV1}));
  // On the second start only version 2 is new, so only it is applied.
  ok(start({kV1, kV2}));
  RawDb raw(file());
  EXPECT_EQ(raw.rows("SELECT version FROM _bridge_migrations ORDER BY version"), nlohmann::json::parse("[[1],[2]]"));
}

TEST_F(Migrations, TamperedHistoryIsRefusedAndTheFileUnchanged) {
  struct Case {
    const char* name;
    const char* tamper;
    const char* error;
  };
  // Each case starts from a new file, migrates it, then alters the history outside the bridge. The
  // checksum case replaces the first checksum byte, the second adds a version not in the list, the
  // third marks version 1 as failed.
  const Case cases[] = {
      {"checksum", "UPDATE _bridge_migrations SET checksum = x'00' || substr(checksum, 2) WHERE version = 1",
       "migration 1 was previously applied but has been modified"},
      {"unknown version",
       "INSERT INTO _bridge_migrations (version, description, success, checksum, execution_time) "
       "VALUES (2, 'Later', TRUE, x'00', 5)",
       "migration 2 was previously applied but is missing in the resolved migrations"},
      {"partial", "UPDATE _bridge_migrations SET success = FALSE WHERE version = 1",
       "migration 1 is partially applied; fix and remove row from `_bridge_migrations` table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file());
    ok(start({kV1}));
    { RawDb raw(file()); raw.exec(c.tamper); }
    std::string bytes = bridge_test::read_file(file());

    // The refused start must name the problem and leave the file byte for byte as it was.
    EXPECT_EQ(err(start({kV1})), c.error);
    EXPECT_EQ(bridge_test::read_file(file()), bytes);
  }
}

TEST_F(Migrations, OneChangedByteOfTheTextIsRefused) {
  ok(start({kV1}));
  MigrationDefinition changed = kV1;
  changed.sql[changed.sql.size() - 1] = ' ';  // the final line feed becomes a space
  EXPECT_EQ(err(start({changed})), "migration 1 was previously applied but has been modified");
}

TEST_F(Migrations, FailingStatementLeavesNoTraceAndEarlierMigrationsStay) {
  // Its first statement alone would succeed. It must be rolled back with the failing one, while
  // migration 1, committed earlier, stays.
  const MigrationDefinition broken{2, "Broken", "CREATE TABLE d (x);\nCREATE TABLE oops (;", MigrationDirection::Up};
  EXPECT_EQ(err(start({kV1, broken})),
            "while executing migration 2: error returned from database: (code: 1) near \";\": syntax error");
  RawDb raw(file());
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'd'"), 0);
  EXPECT_EQ(raw.rows("SELECT version FROM _bridge_migrations"), nlohmann::json::parse("[[1]]"));
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN ('a', 'b')"), 2);
}

// After a failed run, no pool is registered, and a second load on the same bridge succeeds without
// retrying the migration. The bookkeeping table then has no rows.
TEST_F(Migrations, FailedRunConsumesTheListForTheProcess) {
  const MigrationDefinition broken{1, "Broken", "CREATE TABLE x (;", MigrationDirection::Up};
  Bridge bridge(dir.str(), {{"sqlite:m.db", {broken}}}, bridge_test::quick_settings());
  EXPECT_EQ(err(bridge.load("sqlite:m.db")),
            "while executing migration 1: error returned from database: (code: 1) near \";\": syntax error");
  EXPECT_EQ(bridge.pool("sqlite:m.db"), nullptr);
  EXPECT_EQ(ok(bridge.load("sqlite:m.db")), "\"sqlite:m.db\"");
  RawDb raw(file());
  EXPECT_EQ(raw.value("SELECT count(*) FROM _bridge_migrations"), 0);
}

TEST_F(Migrations, DownIsNeverRunAndListOrderIsKept) {
  const MigrationDefinition down{1, "Down", "DROP TABLE c;", MigrationDirection::Down};
  // Version 2 reads what version 1 would create only if 1 ran first.
  const MigrationDefinition two{2, "Two", "CREATE TABLE c (z);", MigrationDirection::Up};
  const MigrationDefinition one{1, "One", "INSERT INTO c VALUES (1);", MigrationDirection::Up};
  // The Down entry is skipped and the rest run in list order (2, then 1). Otherwise the insert
  // into c would fail; rowid order shows the order of recording.
  ok(start({two, down, one}));
  RawDb raw(file());
  EXPECT_EQ(raw.rows("SELECT version, description FROM _bridge_migrations ORDER BY rowid"),
            nlohmann::json::parse(R"([[2,"Two"],[1,"One"]])"));
  EXPECT_EQ(raw.value("SELECT count(*) FROM c"), 1);
}

TEST_F(Migrations, BookkeepingFailuresUseTheGeneralText) {
  { RawDb create(file(), true); create.exec("CREATE TABLE a (x)"); }
  Bridge bridge(dir.str(), {{"sqlite:m.db?mode=ro", {kV1}}}, bridge_test::quick_settings());
  EXPECT_EQ(err(bridge.load("sqlite:m.db?mode=ro")),
            "while executing migrations: error returned from database: (code: 8) attempt to write a readonly database — "
            "the database file is read-only; make the file and its folder writable again, then try again");
}

TEST_F(Migrations, ProgramSchemaOnAFreshFile) {
  // Statement-breakpoint lines are plain comments to SQLite.
  Bridge bridge(dir.str(), {{"sqlite:m.db", {{7, "Two tables",
                                               "CREATE TABLE IF NOT EXISTS `p` (\n\t`id` integer\n);\n"
                                               "--> statement-breakpoint\n"
                                               "CREATE TABLE IF NOT EXISTS `q` (\n\t`id` integer\n);\n",
                                               MigrationDirection::Up}}}},
                bridge_test::quick_settings());
  ok(bridge.load("sqlite:m.db"));
  RawDb raw(file());
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN ('p', 'q')"), 2);
}

// Two programs started at the same moment on a machine without the database:
// both create, migrate and load it; the second waits for the first's migration
// and finds it applied.
TEST(MigrationRace, TwoProcessesCreatingTheSameDatabaseBothSucceed) {
  constexpr int kTries = 40;
  int failed = 0;
  nlohmann::json versions = nlohmann::json::array();
  // Expected rows: one single-column row per migration of the program, in the order app_migrations
  // gives them.
  for (const auto& migration : scorinda::app_migrations()) versions.push_back({migration.version});
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt));
    TempDir home;
    const std::map<std::string, std::optional<std::string>> env = {{"HOME", home.str()},
                                                                   {"XDG_CONFIG_HOME", std::nullopt}};
    // Both hosts are started before either request is written, so their loads on the same HOME can
    // overlap.
    bridge_test::ChildProcess first(SCORINDA_BRIDGE_HOST, env);
    bridge_test::ChildProcess second(SCORINDA_BRIDGE_HOST, env);
    const std::string load = R"({"id":1,"cmd":"plugin:sql|load","args":{"db":"sqlite:scorin.db"}})" "\n";
    ASSERT_TRUE(first.write(load));
    ASSERT_TRUE(second.write(load));
    for (auto* host : {&first, &second}) {
      auto answer = host->read_answer();
      // An empty optional never equals the text, so a host that gave no answer also counts as
      // failed.
      if (answer != R"({"id":1,"ok":"sqlite:scorin.db"})") {
        ++failed;
        ADD_FAILURE() << (answer ? *answer : "<no answer>");
      }
      host->close_stdin();
      EXPECT_EQ(host->wait(), 0);
    }
    RawDb raw(home.path() / ".config" / "scorda" / "scorin.db");
    // Each version was recorded exactly once, and the file ended up in WAL mode.
    EXPECT_EQ(raw.rows("SELECT version FROM _bridge_migrations ORDER BY version"), versions);
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
  }
  // The count of failed loads over all tries is printed next to the test output.
  std::printf("%d tries of two racing starts, %d loads failed\n", kTries, failed);
}

}  // namespace
