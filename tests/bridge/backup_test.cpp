// Copies of the program's database taken while it runs, and restores that refuse a bad file
// without touching the current one.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "bridge/backup.h"
#include "migrations/schema.h"
#include "support.h"

namespace {

using bridge_test::RawDb;
using bridge_test::TempDir;
using bridge_test::read_file;
namespace fs = std::filesystem;

constexpr const char* kDb = "sqlite:scorin.db";

bridge::MigrationRegistry program() { return {{kDb, scorinda::app_migrations()}}; }

void add_score(bridge::Bridge& bridge, int n) {
  auto added = bridge.execute(kDb, "INSERT INTO scores (snowflake, player, game, unit, amount) VALUES (?, 'p1', 'g1', 'points', ?)",
                              nlohmann::json::array({"s" + std::to_string(n), n}));
  ASSERT_TRUE(added) << added.error();
}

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
  add_records(bridge, 0);

  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int n = 0; !stop; ++n) {
      add_score(bridge, n);
      written = n + 1;
    }
  });
  while (written < 50) std::this_thread::yield();
  std::vector<std::string> copies;
  for (int i = 0; i < 3; ++i) {
    const std::string copy = (dir.path() / ("copy" + std::to_string(i) + ".db")).string();
    auto made = bridge.backup(kDb, copy);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->games, 1);
    EXPECT_EQ(made->players, 2);
    EXPECT_GT(made->scores, 0);
    EXPECT_EQ(made->bytes, fs::file_size(copy));
    copies.push_back(copy);
  }
  stop = true;
  writer.join();

  for (const auto& copy : copies) {
    RawDb raw(copy);
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "delete");
    // Scores 0 .. k-1, each once: the copy is one moment of the stream.
    const auto k = raw.value("SELECT count(*) FROM scores").get<std::int64_t>();
    EXPECT_EQ(raw.value("SELECT count(DISTINCT amount) FROM scores"), k);
    EXPECT_EQ(raw.value("SELECT coalesce(max(amount), -1) FROM scores"), k - 1);
  }
  EXPECT_EQ(RawDb(dir.path() / "scorin.db").value("SELECT count(*) FROM scores"), written.load());

  const auto in_copy = RawDb(copies.back()).value("SELECT count(*) FROM scores");
  auto restored = bridge.restore(kDb, copies.back(), (dir.path() / "aside.db").string());
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->scores, in_copy.get<std::int64_t>());
  EXPECT_EQ(bridge_test::ok(bridge.select(kDb, "SELECT count(*) AS n FROM scores", nlohmann::json::array())),
            "[{\"n\":" + in_copy.dump() + "}]");
  // The file replaced was kept whole beside the backups.
  EXPECT_EQ(RawDb(dir.path() / "aside.db").value("SELECT count(*) FROM scores"), written.load());
  // Writes go to the restored file, also after the folder's watcher has looked at the files: the
  // file replaced on purpose is not taken for one lost.
  bridge.check_files();
  add_score(bridge, 100000);
  EXPECT_EQ(RawDb(dir.path() / "scorin.db").value("SELECT count(*) FROM scores"), in_copy.get<std::int64_t>() + 1);
}

// A file holding fewer of our migrations is restored and brought up to date.
TEST(Backup, ARestoredOlderFileIsMigrated) {
  TempDir old_dir, dir;
  auto first_only = scorinda::app_migrations();
  first_only.resize(1);
  {
    bridge::Bridge old(old_dir.str(), {{kDb, first_only}});
    ASSERT_TRUE(old.load(kDb));
    add_records(old, 3);
  }
  bridge::Bridge bridge(dir.str(), program());
  ASSERT_TRUE(bridge.load(kDb));
  auto restored = bridge.restore(kDb, (old_dir.path() / "scorin.db").string(), (dir.path() / "aside.db").string());
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->migrations, 1);
  ASSERT_TRUE(restored->newest);
  EXPECT_EQ(restored->newest->player, "Ève Dubois");
  EXPECT_EQ(restored->newest->game, "Pinball");
  RawDb raw(dir.path() / "scorin.db");
  EXPECT_EQ(raw.value("SELECT group_concat(version) FROM _bridge_migrations"), "1,2,3,4");
  EXPECT_EQ(raw.value("SELECT count(*) FROM scores"), 3);
}

// Each bad file is refused with the check it failed, and the current file stays byte for byte.
TEST(Backup, RefusedRestoresLeaveTheCurrentFileAsItWas) {
  TempDir dir, files;
  bridge::Bridge bridge(dir.str(), program());
  ASSERT_TRUE(bridge.load(kDb));
  add_records(bridge, 400);
  const std::string good = (files.path() / "good.db").string();
  ASSERT_TRUE(bridge.backup(kDb, good));

  auto make = [&](const std::string& name, auto arrange) {
    const fs::path file = files.path() / name;
    fs::copy_file(good, file);
    arrange(file);
    return file.string();
  };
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
              fs::remove(f);
              RawDb(f, true).exec("CREATE TABLE recipes (id INTEGER PRIMARY KEY, name TEXT)");
            }),
       "it has no migration history"},
      {"newer migration",
       make("newer.db",
            [](const fs::path& f) {
              RawDb(f).exec("INSERT INTO _bridge_migrations VALUES (99, 'Later', CURRENT_TIMESTAMP, 1, x'00', 1)");
            }),
       "its migration 99 is newer than this program"},
      {"tampered checksum",
       make("tampered.db",
            [](const fs::path& f) { RawDb(f).exec("UPDATE _bridge_migrations SET checksum = zeroblob(48) WHERE version = 1"); }),
       "the checksum of its migration 1 does not match"},
      {"missing file", (files.path() / "absent.db").string(), "the file cannot be read"},
      {"the database in use", (dir.path() / "scorin.db").string(), "it is the database in use"},
  };

  const fs::path current = dir.path() / "scorin.db";
  const std::string before = read_file(current);
  const std::string log_before = read_file(current.string() + "-wal");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto inspected = bridge.inspect(kDb, c.file);
    ASSERT_FALSE(inspected);
    EXPECT_EQ(inspected.error().rfind(c.failure, 0), 0u) << inspected.error();
    const std::string aside = (files.path() / ("aside-" + c.name)).string();
    auto restored = bridge.restore(kDb, c.file, aside);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), inspected.error());
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_TRUE(read_file(current) == before);
    EXPECT_TRUE(read_file(current.string() + "-wal") == log_before);
    EXPECT_FALSE(fs::exists(current.string() + ".restoring"));
  }
  EXPECT_EQ(bridge_test::ok(bridge.select(kDb, "SELECT count(*) AS n FROM scores", nlohmann::json::array())),
            "[{\"n\":400}]");
  // The good file passes the same checks.
  auto inspected = bridge.inspect(kDb, good);
  ASSERT_TRUE(inspected) << inspected.error();
  EXPECT_EQ(inspected->scores, 400);
  EXPECT_EQ(inspected->migrations, static_cast<int>(scorinda::app_migrations().size()));
}

}  // namespace
