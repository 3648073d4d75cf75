// The database file taken away under a running program: deleted, renamed or replaced by another
// database. No write is answered ok that is not in the file at the path, nothing new is made in
// its place, and the operator is told once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <mutex>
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
using nlohmann::json;

constexpr const char* kDb = "sqlite:scorin.db";
const std::vector<MigrationDefinition> kOneTable = {
    {1, "Create t", "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);", MigrationDirection::Up}};
constexpr const char* kInsert = "INSERT INTO t (v) VALUES (?)";

// A bridge with the program's database loaded and one name written to it.
struct Running {
  explicit Running(bridge::PoolSettings settings = bridge_test::quick_settings()) {
    bridge = std::make_unique<Bridge>(dir().string(), bridge::MigrationRegistry{{kDb, kOneTable}}, settings);
    bridge->name_program("Scorinda");
    bridge->on_lost([this](const std::string& db, const std::string& message) {
      std::lock_guard lock(heard_mutex);
      heard.push_back({db, message});
    });
    EXPECT_EQ(ok(bridge->load(kDb)), "\"sqlite:scorin.db\"");
    EXPECT_EQ(ok(bridge->execute(kDb, kInsert, json::array({"Ève Dubois"}))), "[1,1]");
  }

  fs::path dir() const { return home.path() / "scorda"; }
  fs::path file() const { return dir() / "scorin.db"; }
  fs::path aside() const { return home.path() / "aside.db"; }
  std::string message() const {
    return "The database file was moved or deleted while Scorinda was running, so nothing more is saved. Restart "
           "Scorinda to open " + file().string() + " again (put the file back there first if it was moved).";
  }
  std::vector<std::pair<std::string, std::string>> announced() {
    std::lock_guard lock(heard_mutex);
    return heard;
  }

  TempDir home;
  std::mutex heard_mutex;
  std::vector<std::pair<std::string, std::string>> heard;
  std::unique_ptr<Bridge> bridge;
};

// The names in table t of a database file, read once the bridge has let go of it.
json names(const fs::path& path) {
  try {
    RawDb raw(path);
    json out = json::array();
    for (auto& row : raw.rows("SELECT v FROM t ORDER BY id")) out.push_back(row[0]);
    return out;
  } catch (const std::exception& e) {
    return e.what();
  }
}

void remove_with_log(const fs::path& file, const fs::path&) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

void remove_log(const fs::path& file, const fs::path&) {
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(file.string() + suffix);
}

void rename_aside(const fs::path& file, const fs::path& aside) { fs::rename(file, aside); }

void replace_by_another(const fs::path& file, const fs::path& aside) {
  {
    RawDb other(aside, true);
    other.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t (v) VALUES ('Łukasz Nowak')");
  }
  fs::rename(aside, file);
}

// What is done to the files, and what the files hold once the program has let go of them.
struct Disturbance {
  const char* name;
  void (*act)(const fs::path& file, const fs::path& aside);
  json at_path;  // the names in the file at the path; null: no file there
  json aside;    // the names in the file moved aside; null: none
};

const Disturbance kDisturbances[] = {
    {"deleted with its log", remove_with_log, nullptr, nullptr},
    // The written name was in the log: SQLite folds it into the file as the program lets go.
    {"log deleted", remove_log, json::array({"Ève Dubois"}), nullptr},
    {"renamed", rename_aside, nullptr, json::array({"Ève Dubois"})},
    // The replacement's own row is not masked by the old log.
    {"replaced by another database", replace_by_another, json::array({"Łukasz Nowak"}), nullptr},
};

// Once the program has ended: the files at the path and aside hold what the disturbance left, and
// no companion file was made.
void expect_files_left_right(const Running& app, const Disturbance& disturbance) {
  if (disturbance.at_path.is_null()) {
    EXPECT_FALSE(fs::exists(app.file()));
  } else {
    EXPECT_EQ(names(app.file()), disturbance.at_path);
  }
  if (!disturbance.aside.is_null()) EXPECT_EQ(names(app.aside()), disturbance.aside);
  for (const char* suffix : {"-wal", "-shm"}) EXPECT_FALSE(fs::exists(app.file().string() + suffix)) << suffix;
}

TEST(FileTakenAway, EveryCommandIsRefusedWithWhatToDoAndNothingIsMadeInItsPlace) {
  for (const auto& disturbance : kDisturbances) {
    SCOPED_TRACE(disturbance.name);
    Running app;
    disturbance.act(app.file(), app.aside());

    EXPECT_EQ(err(app.bridge->execute(kDb, kInsert, json::array({"Tom Müller"}))), app.message());
    EXPECT_EQ(err(app.bridge->select(kDb, "SELECT v FROM t", json::array())), app.message());
    // A page loading the database again gets the same answer, not a new empty file.
    EXPECT_EQ(err(app.bridge->load(kDb)), app.message());
    EXPECT_EQ(err(app.bridge->execute(kDb, kInsert, json::array({"Çağla Yılmaz"}))), app.message());
    EXPECT_EQ(app.announced(), (std::vector<std::pair<std::string, std::string>>{{kDb, app.message()}}));

    app.bridge.reset();  // the program ends
    expect_files_left_right(app, disturbance);
  }
}

TEST(FileTakenAway, AFileCheckNoticesWithoutACommand) {
  for (const auto& disturbance : kDisturbances) {
    SCOPED_TRACE(disturbance.name);
    Running app;
    app.bridge->check_files();
    EXPECT_TRUE(app.announced().empty()) << "nothing happened yet";
    disturbance.act(app.file(), app.aside());
    app.bridge->check_files();
    app.bridge->check_files();
    EXPECT_EQ(app.announced(), (std::vector<std::pair<std::string, std::string>>{{kDb, app.message()}}));
    EXPECT_EQ(err(app.bridge->execute(kDb, kInsert, json::array({"Tom Müller"}))), app.message());
  }
}

// Taken away and never noticed while the program ran: its end still leaves the files right.
TEST(FileTakenAway, TheProgramsEndLeavesTheFilesRightEvenUnnoticed) {
  for (const auto& disturbance : kDisturbances) {
    SCOPED_TRACE(disturbance.name);
    Running app;
    disturbance.act(app.file(), app.aside());
    app.bridge.reset();
    expect_files_left_right(app, disturbance);
  }
}

// The file goes while a write is under way, after the command's first look: the look right before
// the commit, with the write lock held, turns the commit into a rollback.
TEST(FileTakenAway, AFileTakenDuringTheWriteIsNotAnsweredOk) {
  for (const auto& disturbance : kDisturbances) {
    SCOPED_TRACE(disturbance.name);
    Running app;
    struct Act {
      const Disturbance* disturbance;
      fs::path file, aside;
    } act{&disturbance, app.file(), app.aside()};
    {
      // The pool keeps one idle connection, which the next command gets again.
      auto connection = app.bridge->pool(kDb)->acquire();
      ASSERT_TRUE(connection);
      sqlite3_create_function(
          (*connection)->handle(), "take_file_away", 0, SQLITE_UTF8, &act,
          [](sqlite3_context* context, int, sqlite3_value**) {
            auto* a = static_cast<Act*>(sqlite3_user_data(context));
            a->disturbance->act(a->file, a->aside);
            sqlite3_result_text(context, "Tom Müller", -1, SQLITE_TRANSIENT);
          },
          nullptr, nullptr);
    }
    EXPECT_EQ(err(app.bridge->execute(kDb, "INSERT INTO t (v) VALUES (take_file_away())", json::array())),
              app.message());
    app.bridge.reset();
    if (disturbance.at_path.is_null()) {
      EXPECT_FALSE(fs::exists(app.file()));
    } else {
      EXPECT_EQ(names(app.file()), disturbance.at_path);
    }
    if (!disturbance.aside.is_null()) EXPECT_EQ(names(app.aside()), disturbance.aside);
  }
}

// The pool may close every connection after a quiet spell; SQLite would then remove the log and
// make a new one on the next write. That is no loss of the file.
TEST(FileTakenAway, AQuietPoolThatClosedItsConnectionsIsNotALoss) {
  bridge::PoolSettings settings = bridge_test::quick_settings();
  settings.idle_timeout = std::chrono::milliseconds(20);
  Running app(settings);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(app.bridge->pool(kDb)->size(), 0u);
  EXPECT_EQ(ok(app.bridge->execute(kDb, kInsert, json::array({"Tom Müller"}))), "[1,2]");
  app.bridge->check_files();
  EXPECT_TRUE(app.announced().empty());
  app.bridge.reset();
  EXPECT_EQ(names(app.file()), json::array({"Ève Dubois", "Tom Müller"}));
  EXPECT_FALSE(fs::exists(app.file().string() + "-wal")) << "the last connection still folds the log in";
}

}  // namespace
