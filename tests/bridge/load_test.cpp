// Loading: database texts, location in the configuration directory, creation
// in write-ahead-log mode and the registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "bridge/bridge.h"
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

// One Up migration creating table t; tests register it under "sqlite:scorin.db" to see whether and
// how often migrations run.
const std::vector<MigrationDefinition> kOneTable = {
    {1, "Create t", "CREATE TABLE t (id INTEGER PRIMARY KEY, v);", MigrationDirection::Up}};

class Load : public testing::Test {
 protected:
  // home/config/scorda is not created beforehand; the bridge must make it.
  fs::path config() const { return home.path() / "config" / "scorda"; }
  std::unique_ptr<Bridge> make(bridge::MigrationRegistry migrations = {}) {
    // With the default empty registry, no migration is registered for any database text.
    return std::make_unique<Bridge>(config().string(), std::move(migrations), bridge_test::quick_settings());
  }
  TempDir home;
};

TEST_F(Load, CreatesDirectoryAndFileInWalModeAndMigrates) {
  auto bridge = make({{"sqlite:scorin.db", kOneTable}});
  // A successful load answers with the database text itself as a JSON string.
  EXPECT_EQ(ok(bridge->load("sqlite:scorin.db")), "\"sqlite:scorin.db\"");

  fs::path file = config() / "scorin.db";
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_TRUE(fs::exists(file.string() + "-wal"));  // the pool keeps a connection open
  EXPECT_TRUE(fs::exists(file.string() + "-shm"));
  RawDb raw(file);
  // A newly created file is switched to WAL, and the one registered migration ran once and created
  // t.
  EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.value("SELECT count(*) FROM _bridge_migrations"), 1);
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 't'"), 1);

  // Connections of the pool enforce foreign keys.
  EXPECT_EQ(ok(bridge->select("sqlite:scorin.db", "PRAGMA foreign_keys", nlohmann::json::array())),
            "[{\"foreign_keys\":1}]");
}

// An absolute path after "sqlite:" is used as is; nothing is created in the configuration
// directory.
TEST_F(Load, AbsolutePathReplacesTheDirectory) {
  TempDir elsewhere;
  std::string db = "sqlite:" + (elsewhere.path() / "abs.db").string();
  auto bridge = make();
  EXPECT_EQ(ok(bridge->load(db)), nlohmann::json(db).dump());
  EXPECT_TRUE(fs::exists(elsewhere.path() / "abs.db"));
  EXPECT_FALSE(fs::exists(config() / "abs.db"));
}

TEST_F(Load, RefusedTextsCreateNothing) {
  struct Case {
    std::string db;
    std::string error;
  };
  // The prefix must be exactly lowercase "sqlite:" with no surrounding spaces. Query parameters
  // and their values are checked. "%00" decodes to a nul byte. A missing subdirectory is not
  // created by load (code 14).
  const Case cases[] = {
      {"scorin.db", "invalid connection url: scorin.db"},
      {"SQLITE:scorin.db", "invalid connection url: SQLITE:scorin.db"},
      {" sqlite:scorin.db", "invalid connection url:  sqlite:scorin.db"},
      {"sqlite :scorin.db", "invalid connection url: sqlite :scorin.db"},
      {"postgres://host/db", "invalid connection url: postgres://host/db"},
      {"", "invalid connection url: "},
      {"sqlite:scorin.db?foo=bar",
       "error with configuration: unknown query parameter `foo` while parsing connection URL"},
      {"sqlite:scorin.db?mode=fast", "error with configuration: unknown value \"fast\" for `mode`"},
      {"sqlite:a%00b.db", "error communicating with database: filename passed to SQLite must not contain nul bytes"},
      {"sqlite:missing/dir/x.db", "error returned from database: (code: 14) unable to open database file"},
  };
  auto bridge = make({{"sqlite:scorin.db", kOneTable}});
  for (const auto& c : cases) {
    EXPECT_EQ(err(bridge->load(c.db)), c.error) << c.db;
    // A refused text leaves no pool registered under it.
    EXPECT_EQ(bridge->pool(c.db), nullptr) << c.db;
  }
  // Several refused texts name scorin.db, yet no file was made.
  EXPECT_FALSE(fs::exists(config() / "scorin.db"));
  // The migration list was not touched by the failed attempts.
  ok(bridge->load("sqlite:scorin.db"));
  RawDb raw(config() / "scorin.db");
  EXPECT_EQ(raw.value("SELECT count(*) FROM _bridge_migrations"), 1);
}

TEST_F(Load, ConfigurationDirectoryProblems) {
  // Without a configuration directory, every relative database text fails with this message.
  Bridge without(std::nullopt, {});
  EXPECT_EQ(err(without.load("sqlite:scorin.db")), "No App config path was found!");

  // A file where the directory should be.
  fs::create_directories(home.path() / "config");
  { std::ofstream(home.path() / "config" / "scorda") << "not a directory"; }
  // make() builds a fresh bridge whose configuration directory path is now a regular file, so
  // creating the directory fails.
  EXPECT_EQ(err(make()->load("sqlite:scorin.db")), "Couldn't create app config dir");

  // The byte 0xff makes the path text invalid UTF-8, so the full file path cannot be built.
  fs::path strange = home.path() / "bad\xff";
  Bridge not_utf8(strange.string(), {});
  EXPECT_EQ(err(not_utf8.load("sqlite:scorin.db")), "Problem creating fully qualified path to Database file!");
}

// An empty file (left by a crash, or made by hand) is set up like a new one.
TEST_F(Load, AZeroByteFileBecomesADatabaseInWalMode) {
  fs::create_directories(config());
  { std::ofstream touch(config() / "scorin.db"); }
  // The file exists but is empty before the first load, so the test starts from the case described
  // above.
  ASSERT_EQ(fs::file_size(config() / "scorin.db"), 0u);
  auto bridge = make({{"sqlite:scorin.db", kOneTable}});
  EXPECT_EQ(ok(bridge->load("sqlite:scorin.db")), "\"sqlite:scorin.db\"");
  RawDb raw(config() / "scorin.db");
  EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.value("SELECT count(*) FROM _bridge_migrations"), 1);
}

// The file a database text names, as the host tells the operator.
TEST(DatabaseFile, FollowsTheLoadRules) {
  // database_file applies the load rules: a relative name joins the directory, an absolute one
  // stands alone, and the errors match load's texts.
  EXPECT_EQ(ok(bridge::database_file("/home/a/.config/scorda", "sqlite:scorin.db")), "/home/a/.config/scorda/scorin.db");
  EXPECT_EQ(ok(bridge::database_file("/home/a/.config/scorda", "sqlite:/tmp/x.db")), "/tmp/x.db");
  EXPECT_EQ(err(bridge::database_file("/home/a", "SQLITE:scorin.db")), "invalid connection url: SQLITE:scorin.db");
  EXPECT_EQ(err(bridge::database_file(std::nullopt, "sqlite:scorin.db")), "No App config path was found!");
}

TEST_F(Load, SecondLoadReplacesThePoolWithoutMigratingAgain) {
  auto bridge = make({{"sqlite:scorin.db", kOneTable}});
  ok(bridge->load("sqlite:scorin.db"));
  auto first = bridge->pool("sqlite:scorin.db");
  // t is dropped through the bridge, so a second migration run would recreate it.
  ok(bridge->execute("sqlite:scorin.db", "DROP TABLE t", nlohmann::json::array()));

  EXPECT_EQ(ok(bridge->load("sqlite:scorin.db")), "\"sqlite:scorin.db\"");
  auto second = bridge->pool("sqlite:scorin.db");
  // The second load builds a new pool, and the first one is closed and holds no connections.
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->is_closed());
  EXPECT_EQ(first->size(), 0u);
  // No migration ran the second time: the dropped table stays dropped.
  EXPECT_EQ(ok(bridge->select("sqlite:scorin.db", "SELECT count(*) AS n FROM sqlite_master WHERE name = 't'",
                              nlohmann::json::array())),
            "[{\"n\":0}]");
}

TEST_F(Load, ExistingFileIsNotSwitchedToWal) {
  fs::create_directories(config());
  { RawDb raw(config() / "old.db", true); raw.exec("CREATE TABLE keep (x)"); }
  auto bridge = make();
  ok(bridge->load("sqlite:old.db"));
  RawDb raw(config() / "old.db");
  // Its journal mode stays "delete"; only new or zero-byte files are set to WAL.
  EXPECT_EQ(raw.value("PRAGMA journal_mode"), "delete");
}

TEST_F(Load, ConcurrentLoadsMigrateOnce) {
  auto bridge = make({{"sqlite:scorin.db", kOneTable}});
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      // A load result tests false on failure; four threads load the same text at once.
      if (!bridge->load("sqlite:scorin.db")) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  RawDb raw(config() / "scorin.db");
  EXPECT_EQ(raw.value("SELECT count(*) FROM _bridge_migrations"), 1);
  // After the race the registered pool is open, the migration row exists once, and no load failed.
  EXPECT_FALSE(bridge->pool("sqlite:scorin.db")->is_closed());
}

TEST_F(Load, InMemoryDatabaseIsSharedByThePoolsConnections) {
  auto bridge = make();
  // With mode=memory, the name "ignored" never becomes a file, yet all connections of the pool see
  // one database.
  const std::string db = "sqlite:ignored?mode=memory";
  ok(bridge->load(db));
  ok(bridge->execute(db, "CREATE TABLE m (x); INSERT INTO m VALUES (7)", nlohmann::json::array()));
  // Hold one connection so that the next command gets another one.
  auto held = bridge->pool(db)->acquire();
  ASSERT_TRUE(held);
  // The select ran on a different connection from `held` and still sees the row created through
  // another connection.
  EXPECT_EQ(ok(bridge->select(db, "SELECT x FROM m", nlohmann::json::array())), "[{\"x\":7}]");
  EXPECT_FALSE(fs::exists(config() / "ignored"));

  // ":memory:" after the colon is a file of that name in the directory.
  ok(bridge->load("sqlite::memory:"));
  // Without mode=memory, ":memory:" is an ordinary relative file name.
  EXPECT_TRUE(fs::exists(config() / ":memory:"));
}

TEST_F(Load, ConnectionParametersReachSqlite) {
  auto bridge = make();
  ok(bridge->load("sqlite:flags.db"));
  ok(bridge->execute("sqlite:flags.db", "CREATE TABLE f (x); INSERT INTO f VALUES (1)", nlohmann::json::array()));
  // Closing the last connection folds the write-ahead log into the file,
  // which is all an immutable reader looks at.
  ok(bridge->close(std::string("sqlite:flags.db")));

  // mode=ro and immutable=1 both allow reading the row and refuse the insert with code 8; each is
  // closed before the next is loaded.
  for (const char* db : {"sqlite:flags.db?mode=ro", "sqlite:flags.db?immutable=1&cache=private"}) {
    SCOPED_TRACE(db);
    ok(bridge->load(db));
    EXPECT_EQ(ok(bridge->select(db, "SELECT x FROM f", nlohmann::json::array())), "[{\"x\":1}]");
    EXPECT_TRUE(err(bridge->execute(db, "INSERT INTO f VALUES (2)", nlohmann::json::array()))
                    .starts_with("error returned from database: (code: 8) attempt to write a readonly database"));
    ok(bridge->close(std::string(db)));
  }
  // An unknown vfs is reported by SQLite when the load opens the file.
  EXPECT_EQ(err(bridge->load("sqlite:flags.db?vfs=no-such-vfs")),
            "error returned from database: (code: 1) no such vfs: no-such-vfs");
}

TEST_F(Load, PercentEncodedFileName) {
  auto bridge = make();
  // The percent escape is decoded, so the file on disk has a literal '?' in its name.
  ok(bridge->load("sqlite:what%3F.db"));
  EXPECT_TRUE(fs::exists(config() / "what?.db"));
}

}  // namespace
