// The host's "data" plugin without a display: daily copies and their rotation, and which files a
// page may name.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>

#include "migrations/schema.h"
#include "src/app_config.h"
#include "src/data_plugin.h"

namespace {

namespace fs = std::filesystem;

struct Answer {
  bool ok = false;
  std::string text;
};

class DataPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "scorinda-data-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir = pattern;
    bridge = std::make_unique<bridge::Bridge>(dir.string(),
                                              bridge::MigrationRegistry{{scorinda::kDatabase, scorinda::app_migrations()}});
    ASSERT_TRUE(bridge->load(scorinda::kDatabase));
  }
  void TearDown() override {
    bridge.reset();
    fs::remove_all(dir);
  }

  std::unique_ptr<shell::Plugin> plugin(bool page_paths) {
    auto made = scorinda::make_data_plugin(std::make_shared<bridge::Bridge*>(bridge.get()), {.page_paths = page_paths});
    shell::PluginContext context;
    context.config_dir = dir.string();
    EXPECT_TRUE(made->setup(context));
    return made;
  }

  static Answer call(shell::Plugin& plugin, const std::string& operation, nlohmann::json args = nlohmann::json::object()) {
    Answer answer;
    plugin.handle(operation, shell::Invocation{"plugin:data|" + operation, shell::Args::from_json(operation, std::move(args)),
                                               "main", shell::Reply([&](bool ok, std::string text) {
                                                 answer = {ok, std::move(text)};
                                               })});
    return answer;
  }

  static std::string today() {
    time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    char text[16];
    strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
  }

  fs::path dir;
  std::unique_ptr<bridge::Bridge> bridge;
};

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
  EXPECT_EQ(left.front(), "notes.txt");
  EXPECT_EQ(left[1], "scorin-2020-01-04.db");  // the three oldest went
  EXPECT_EQ(left.back(), "scorin-before-restore-2020-01-01-120000.db");

  Answer again = call(*data, "daily_backup");
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(nlohmann::json::parse(again.text)["skipped"], "already made today");
}

TEST_F(DataPluginTest, DailyCopiesTurnedOffMakeNone) {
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

}  // namespace
