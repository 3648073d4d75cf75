// The host's "data" plugin without a display: daily copies and their rotation, and which files a
// page may name.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../bridge/full_disk.h"
#include "migrations/schema.h"
#include "src/app_config.h"
#include "src/data_plugin.h"

namespace {

namespace fs = std::filesystem;

// ok starts false, so a plugin that never replies reads as a failure.
struct Answer {
  bool ok = false;
  std::string text;
};

// Returns the rows as JSON text, or the error text if the query failed, so a failure shows up in
// the comparison instead of being hidden.
std::string bridge_test_rows(bridge::Bridge& bridge) {
  auto rows = bridge.select(scorinda::kDatabase, "SELECT count(*) AS n FROM players", nlohmann::json::array());
  return rows ? *rows : rows.error();
}

// Each test gets its own temporary directory holding the database, with the bridge loaded using
// the app's migrations before any plugin is made.
class DataPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "scorinda-data-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of pattern; it
    // returns null on failure.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir = pattern;
    bridge = std::make_unique<bridge::Bridge>(dir.string(),
                                              bridge::MigrationRegistry{{scorinda::kDatabase, scorinda::app_migrations()}});
    ASSERT_TRUE(bridge->load(scorinda::kDatabase));
  }
  void TearDown() override {
    // The bridge is released before the directory is removed, so the database is closed while its
    // files still exist.
    bridge.reset();
    fs::remove_all(dir);
  }

  // With page_paths false, pages may not name files, which the program's own behaviour shown
  // below; true is the test build that takes a page's path.
  std::unique_ptr<shell::Plugin> plugin(bool page_paths) { return plugin_on(*bridge, dir, page_paths); }
  static std::unique_ptr<shell::Plugin> plugin_on(bridge::Bridge& on, const fs::path& config, bool page_paths) {
    // The plugin gets a shared pointer holding the address of the bridge, so the bridge must stay
    // alive for as long as the plugin is used. config_dir is the directory that holds the database
    // and its backups folder.
    auto made = scorinda::make_data_plugin(std::make_shared<bridge::Bridge*>(&on), {.page_paths = page_paths});
    shell::PluginContext context;
    context.config_dir = config.string();
    EXPECT_TRUE(made->setup(context));
    return made;
  }

  // The invocation is named "plugin:data|" plus the operation, and its args are parsed under the
  // operation's name. Only a reply made before handle returns is seen.
  static Answer call(shell::Plugin& plugin, const std::string& operation, nlohmann::json args = nlohmann::json::object()) {
    Answer answer;
    plugin.handle(operation, shell::Invocation{"plugin:data|" + operation, shell::Args::from_json(operation, std::move(args)),
                                               "main", shell::Reply([&](bool ok, std::string text) {
                                                 answer = {ok, std::move(text)};
                                               })});
    return answer;
  }

  // Today's local date as YYYY-MM-DD, the form used in the daily copy names "scorin-<date>.db".
  static std::string today() {
    time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    char text[16];
    strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
  }

  // The database is whole and holds what it held.
  void expect_whole(std::int64_t players) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir / "scorin.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto value = [&](const char* sql) {
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr);
      std::string text = sqlite3_step(statement) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)) : "";
      sqlite3_finalize(statement);
      return text;
    };
    EXPECT_EQ(value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(value("SELECT count(*) FROM players"), std::to_string(players));
    sqlite3_close(raw);
  }

  void add_players() {
    ASSERT_TRUE(bridge->execute(scorinda::kDatabase,
                                "INSERT INTO players (snowflake, name) VALUES ('p1', 'Ève Dubois'), ('p2', 'Łukasz Nowak')",
                                nlohmann::json::array()));
  }

  fs::path dir;
  std::unique_ptr<bridge::Bridge> bridge;
};

// The sixteen copies dated 2020-01-01 to 2020-01-16 plus today's make seventeen daily copies.
// Keeping the newest fourteen removes 01 to 03, and the two other files stay, leaving 14 + 2 = 16
// entries.
TEST_F(DataPluginTest, OneDailyCopyTheNewestFourteenKept) {
  auto data = plugin(false);
  const fs::path backups = dir / "backups";
  fs::create_directories(backups);
  // Sixteen older copies, and files that are not daily copies, which stay.
  for (int day = 1; day <= 16; ++day) {
    char name[32];
    std::snprintf(name, sizeof name, "scorin-2020-01-%02d.db", day);
    std::ofstream(backups / name) << "old";
  }
  std::ofstream(backups / "scorin-before-restore-2020-01-01-120000.db") << "kept";
  std::ofstream(backups / "notes.txt") << "kept";

  Answer first = call(*data, "daily_backup");
  ASSERT_TRUE(first.ok) << first.text;
  const fs::path made = backups / ("scorin-" + today() + ".db");
  EXPECT_EQ(nlohmann::json::parse(first.text)["path"], made.string());
  EXPECT_TRUE(fs::exists(made));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(backups)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 16u);
  // In sorted order "notes.txt" comes first, and "scorin-before-…" comes last because 'b' sorts
  // after every digit of the dated names.
  EXPECT_EQ(left.front(), "notes.txt");
  EXPECT_EQ(left[1], "scorin-2020-01-04.db");  // the three oldest went
  EXPECT_EQ(left.back(), "scorin-before-restore-2020-01-01-120000.db");

  // A second call on the same day makes no copy and says why.
  Answer again = call(*data, "daily_backup");
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(nlohmann::json::parse(again.text)["skipped"], "already made today");
}

TEST_F(DataPluginTest, DailyCopiesTurnedOffMakeNone) {
  // The setting is stored before the plugin is made.
  ASSERT_TRUE(bridge->execute(scorinda::kDatabase, "INSERT INTO settings (key, value) VALUES ('backup.daily', 'off')",
                              nlohmann::json::array()));
  auto data = plugin(false);
  Answer answer = call(*data, "daily_backup");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(nlohmann::json::parse(answer.text)["skipped"], "turned off");
  EXPECT_FALSE(fs::exists(dir / "backups" / ("scorin-" + today() + ".db")));
}

// In the program a page never names the file: writes and restores go where the operator chose.
TEST_F(DataPluginTest, APageNamesNoFileOutsideTestBuilds) {
  // With page_paths false, every operation that names a file gets the same refusal. Restore asks
  // for a backup to be chosen instead, and nothing is written at the target.
  auto data = plugin(false);
  const std::string target = (dir / "elsewhere.db").string();
  for (const auto& [operation, args] : std::vector<std::pair<std::string, nlohmann::json>>{
           {"backup", {{"path", target}}},
           {"save_text", {{"name", "x.csv"}, {"text", "a"}, {"path", target}}},
           {"open_text", {{"path", target}}},
           {"inspect", {{"path", target}}}}) {
    Answer answer = call(*data, operation, args);
    EXPECT_FALSE(answer.ok) << operation;
    EXPECT_EQ(answer.text, "the file is chosen in the file chooser, not by the page") << operation;
  }
  Answer restore = call(*data, "restore", {{"path", target}});
  EXPECT_EQ(restore.text, "choose the backup to restore first");
  EXPECT_FALSE(fs::exists(target));

  // The test build takes the page's path.
  auto test_build = plugin(true);
  Answer made = call(*test_build, "backup", {{"path", target}});
  ASSERT_TRUE(made.ok) << made.text;
  EXPECT_TRUE(fs::exists(target));
  Answer restored = call(*test_build, "restore", {{"path", target}});
  ASSERT_TRUE(restored.ok) << restored.text;
  EXPECT_EQ(nlohmann::json::parse(restored.text)["scores"], 0);
}

// An imported file reaches the page byte for byte, so that text that is not UTF-8 can be told.
TEST_F(DataPluginTest, AFileToImportComesAsItsBytes) {
  // The file is read raw and sent base64-encoded in "bytes", with its path echoed back.
  auto data = plugin(true);
  const std::string file = (dir / "Café list.csv").string();
  const std::string bytes = "Name\r\nCaf\xe9 Zo\xeb\r\n";  // Windows-1252
  std::ofstream(file, std::ios::binary) << bytes;
  Answer answer = call(*data, "open_text", {{"path", file}});
  ASSERT_TRUE(answer.ok) << answer.text;
  auto read = nlohmann::json::parse(answer.text);
  EXPECT_EQ(read["path"], file);
  EXPECT_EQ(read["bytes"], "TmFtZQ0KQ2Fm6SBab+sNCg==");
}

// A copy dated after today (a clock once ahead) neither counts nor goes; today's copy stays.
TEST_F(DataPluginTest, PruningKeepsTodaysCopyWhateverTheFutureHolds) {
  // The fourteen copies dated 2099 are neither counted nor removed. Today's copy and the fourteen
  // from 2021-03 make fifteen counted copies; keeping fourteen removes only 2021-03-01, hence day
  // > 1.
  auto data = plugin(false);
  const fs::path backups = dir / "backups";
  fs::create_directories(backups);
  for (int day = 1; day <= 14; ++day) {
    char future[32], past[32];
    std::snprintf(future, sizeof future, "scorin-2099-01-%02d.db", day);
    std::snprintf(past, sizeof past, "scorin-2021-03-%02d.db", day);
    std::ofstream(backups / future) << "later";
    std::ofstream(backups / past) << "old";
  }
  Answer made = call(*data, "daily_backup");
  ASSERT_TRUE(made.ok) << made.text;
  EXPECT_TRUE(fs::exists(backups / ("scorin-" + today() + ".db")));
  for (int day = 1; day <= 14; ++day) {
    char future[32], past[32];
    std::snprintf(future, sizeof future, "scorin-2099-01-%02d.db", day);
    std::snprintf(past, sizeof past, "scorin-2021-03-%02d.db", day);
    EXPECT_TRUE(fs::exists(backups / future)) << future;
    EXPECT_EQ(fs::exists(backups / past), day > 1) << past;  // today's and the 13 newest before it
  }
}

// A daily copy that cannot be made is an answer saying why, for the controller and the Data screen.
TEST_F(DataPluginTest, AFailedDailyCopySaysWhy) {
  // The two players let expect_whole prove that the database is unchanged after each failed copy.
  add_players();
  auto data = plugin(false);
  const fs::path backups = dir / "backups";
  struct Case {
    std::string name;
    std::function<void()> arrange, undo;
    std::string failed;
  };
  // The holder is declared outside the cases so that the arrange and undo lambdas of the full-disk
  // case share it.
  std::unique_ptr<bridge_test::FullDisk> disk;
  // A failed copy is still an ok reply, whose only field is "failed" carrying the reason; the
  // database stays whole and no copy for today is left behind.
  std::vector<Case> cases = {
      {"backups is a file", [&] { std::ofstream(backups) << "not a folder"; }, [&] { fs::remove(backups); },
       "the daily backup failed: " + backups.string() +
           " is a file, not a folder; rename it or move it away so the copies can be kept there"},
      {"full disk",
       [&] {
         disk = std::make_unique<bridge_test::FullDisk>("backups");
         disk->fill();
       },
       [&] { disk.reset(); },
       "the daily backup failed: the copy cannot be written: the disk is full; free some space on it, then try again"},
  };
  if (::geteuid() != 0) {  // the superuser writes into any folder
    cases.push_back({"read-only folder",
                     [&] {
                       fs::create_directories(backups);
                       // Read and execute without write: the folder can be listed and entered but
                       // not written to.
                       fs::permissions(backups, fs::perms::owner_read | fs::perms::owner_exec);
                     },
                     [&] { fs::permissions(backups, fs::perms::owner_all); },
                     "the daily backup failed: the file cannot be written: the folder " + backups.string() +
                         " may not be written to; make it writable or choose another place"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    Answer answer = call(*data, "daily_backup");
    // Undo runs before the assertions, so a failing ASSERT still leaves the folder or disk as it
    // was for the next case.
    c.undo();
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(nlohmann::json::parse(answer.text), nlohmann::json({{"failed", c.failed}}));
    expect_whole(2);
    EXPECT_FALSE(fs::exists(backups / ("scorin-" + today() + ".db")));
  }
  // Put right, the next start makes the copy.
  Answer answer = call(*data, "daily_backup");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(nlohmann::json::parse(answer.text)["players"], 2);
}

// An export never takes the place of the database or its companions, whichever name leads there.
TEST_F(DataPluginTest, AnExportNeverReplacesTheDatabase) {
  // The database is reached by its own path, through "..", a symbolic link and a hard link, and
  // its -wal and -journal names are also tried. Each is refused with what the file is, and the
  // database stays whole.
  add_players();
  auto data = plugin(true);
  const fs::path db = dir / "scorin.db";
  fs::create_directories(dir / "backups");
  fs::create_symlink(db, dir / "Zoë's export.csv");
  fs::create_hard_link(db, dir / "hard link.csv");
  for (const auto& [path, what] : std::vector<std::pair<fs::path, std::string>>{
           {db, "the database in use"},
           {dir / "backups" / ".." / "scorin.db", "the database in use"},
           {dir / "Zoë's export.csv", "the database in use"},
           {dir / "hard link.csv", "the database in use"},
           {db.string() + "-wal", "the write-ahead log of the database in use"},
           {db.string() + "-journal", "the rollback journal of the database in use"}}) {
    SCOPED_TRACE(path.string());
    Answer answer = call(*data, "save_text", {{"name", "board.csv"}, {"text", "Player,Score\nÈve,12\n"}, {"path", path.string()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "the export was not saved: that file is " + what + "; choose another name");
    expect_whole(2);
  }
  // The bridge still writes after the refusals, so the count goes from 2 to 3.
  ASSERT_TRUE(bridge->execute(scorinda::kDatabase, "INSERT INTO players (snowflake, name) VALUES ('p3', 'Zoë Kent')",
                              nlohmann::json::array()));
  expect_whole(3);
  // Elsewhere, the export is written whole under its name and nothing else stays.
  Answer saved = call(*data, "save_text", {{"name", "board.csv"}, {"text", "Player,Score\nÈve,12\n"}, {"path", (dir / "board.csv").string()}});
  ASSERT_TRUE(saved.ok) << saved.text;
  std::ifstream in(dir / "board.csv");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Player,Score\nÈve,12\n");
  // No file whose name contains ".part-" is left in the directory after a successful save.
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos);
}

// A start without a database file but with copies offers the newest that passes the check; it
// can be restored although no page named it.
TEST_F(DataPluginTest, AStartWithoutTheDatabaseOffersTheNewestCopy) {
  // The copies are a dated backup, today's daily copy and a 2099 file that is not a database.
  // Copied into a directory without a database, start_check offers today's copy, because the 2099
  // file fails the check.
  add_players();
  auto data = plugin(true);
  const fs::path backups = dir / "backups";
  fs::create_directories(backups);
  ASSERT_TRUE(call(*data, "backup", {{"path", (backups / "scorin-2021-05-01.db").string()}}).ok);
  ASSERT_TRUE(call(*data, "daily_backup").ok);
  std::ofstream(backups / "scorin-2099-01-01.db") << "not a database";

  std::string pattern = (fs::temp_directory_path() / "scorinda-start-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path fresh = pattern;
  fs::copy(backups, fresh / "backups");
  {
    // The bridge and the plugin live in this block and are gone before the fresh directory is
    // removed; the plugin is declared after the bridge, so it is destroyed first.
    bridge::Bridge other(fresh.string(), bridge::MigrationRegistry{{scorinda::kDatabase, scorinda::app_migrations()}});
    auto starting = plugin_on(other, fresh, false);
    Answer found = call(*starting, "start_check");
    ASSERT_TRUE(found.ok) << found.text;
    auto offer = nlohmann::json::parse(found.text);
    EXPECT_EQ(offer["database"], (fresh / "scorin.db").string());
    EXPECT_EQ(offer["copy"]["date"], today());
    EXPECT_EQ(offer["copy"]["path"], (fresh / "backups" / ("scorin-" + today() + ".db")).string());
    EXPECT_EQ(offer["copy"]["players"], 2);
    EXPECT_EQ(offer["copy"]["games"], 0);
    // The plugin was made without page paths, yet the offered copy's path is accepted.
    Answer restored = call(*starting, "restore", {{"path", offer["copy"]["path"]}});
    ASSERT_TRUE(restored.ok) << restored.text;
    EXPECT_EQ(nlohmann::json::parse(restored.text)["kept"], "");
    // After the restore, the second bridge sees the two players, and start_check has nothing more
    // to offer.
    EXPECT_EQ(bridge_test_rows(other), "[{\"n\":2}]");
    EXPECT_EQ(call(*starting, "start_check").text, "null");
  }
  fs::remove_all(fresh);
  // With the database in place there is nothing to offer.
  EXPECT_EQ(call(*data, "start_check").text, "null");
}

}  // namespace
