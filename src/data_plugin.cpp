#include "src/data_plugin.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>

#include "shell/config_dir.h"
#include "shell/file_chooser.h"
#include "src/app_config.h"

namespace scorinda {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDailyKept = 14;
constexpr const char* kTestChoice = "scorinda-e2e-choice";
constexpr std::uintmax_t kLargestImport = 64 * 1024 * 1024;

std::string local_time(const char* format) {
  time_t now = time(nullptr);
  struct tm parts {};
  localtime_r(&now, &parts);
  char text[64];
  strftime(text, sizeof text, format, &parts);
  return text;
}

// The part of a suggested file name a page gives that can only name a file in the chosen folder.
std::string plain_name(std::string name) {
  std::replace(name.begin(), name.end(), '/', '-');
  if (name.empty() || name == "." || name == "..") name = "export.csv";
  return name;
}

class DataPlugin final : public shell::Plugin {
 public:
  DataPlugin(std::shared_ptr<bridge::Bridge*> bridge, DataPluginOptions options)
      : bridge_(std::move(bridge)), options_(options) {}

  std::string name() const override { return "data"; }

  shell::Status setup(const shell::PluginContext& context) override {
    emit_ = context.emit;
    if (auto file = bridge::database_file(context.config_dir, kDatabase)) database_file_ = *file;
    return shell::success();
  }

  void handle(const std::string& operation, shell::Invocation invocation) override {
    try {
      auto answer = run(operation, invocation);
      if (answer) {
        invocation.reply.resolve(*answer);
      } else {
        invocation.reply.reject(answer.error());
      }
    } catch (const std::exception& e) {
      invocation.reply.reject(e.what());
    }
  }

 private:
  using Answer = shell::Result<nlohmann::json>;

  Answer run(const std::string& operation, const shell::Invocation& invocation) {
    bridge::Bridge* bridge = *bridge_;
    if (!bridge || database_file_.empty()) return shell::Error{"the database is not available"};
    if (operation == "backup") return back_up(*bridge, invocation.args);
    if (operation == "daily_backup") return daily_backup(*bridge);
    if (operation == "inspect") return inspect(*bridge, invocation.args);
    if (operation == "restore") return restore(*bridge, invocation.args);
    if (operation == "save_text") return save_text(invocation.args);
    if (operation == "open_text") return open_text(invocation.args);
    return shell::Error{shell::command_not_found(invocation.command)};
  }

  // The file a command works on: the page's `path` in test builds, else the operator's choice.
  // Nothing (cancelled) is not an error.
  shell::Result<std::optional<std::string>> chosen_path(const shell::Args& args, const shell::FileChoice& choice) {
    auto given = args.optional_string("path");
    if (!given) return shell::Error{given.error()};
    if (*given) {
      if (!options_.page_paths) return shell::Error{"the file is chosen in the file chooser, not by the page"};
      return std::optional<std::string>(fs::absolute(**given).string());
    }
    if (options_.page_paths) {
      // End-to-end tests answer the chooser through a file in the program's home: its text is the
      // path chosen, empty for a cancel.
      if (const char* home = std::getenv("HOME")) {
        std::ifstream answer(fs::path(home) / kTestChoice);
        if (answer) {
          std::string path;
          std::getline(answer, path);
          if (path.empty()) return std::optional<std::string>();
          return std::optional<std::string>(path);
        }
      }
    }
    return shell::choose_file(choice);
  }

  fs::path backups_folder() const { return fs::path(database_file_).parent_path() / "backups"; }
  std::string stem() const { return fs::path(database_file_).stem().string(); }

  Answer back_up(bridge::Bridge& bridge, const shell::Args& args) {
    auto path = chosen_path(args, {.save = true,
                                   .title = "Back up the database",
                                   .suggested_name = "scorinda-backup-" + local_time("%Y-%m-%d") + ".db",
                                   .filter_name = "Database copies",
                                   .patterns = {"*.db"}});
    if (!path) return shell::Error{path.error()};
    if (!*path) return nlohmann::json(nullptr);
    auto made = bridge.backup(kDatabase, **path);
    if (!made) return shell::Error{"the backup failed: " + made.error()};
    return made->to_json();
  }

  // One copy a day, at the first start of the day, unless the operator turned them off.
  Answer daily_backup(bridge::Bridge& bridge) {
    auto setting = bridge.select(kDatabase, "SELECT value FROM settings WHERE key = ?", nlohmann::json::array({"backup.daily"}));
    if (setting) {
      auto rows = nlohmann::json::parse(*setting, nullptr, false);
      if (rows.is_array() && !rows.empty() && rows[0].value("value", nlohmann::json()) == "off") {
        return nlohmann::json{{"skipped", "turned off"}};
      }
    }
    const fs::path folder = backups_folder();
    const fs::path today = folder / (stem() + "-" + local_time("%Y-%m-%d") + ".db");
    std::error_code failed;
    if (fs::exists(today, failed)) return nlohmann::json{{"skipped", "already made today"}, {"path", today.string()}};
    fs::create_directories(folder, failed);
    if (failed) return shell::Error{"the daily backup failed: the folder " + folder.string() + " cannot be made"};
    // Asked for as the controller starts: the copy yields to drawing the first screen.
    // A thread of its own, as its niceness cannot be taken back once raised.
    std::optional<bridge::Result<bridge::BackupSummary>> copied;
    std::thread([&] {
      setpriority(PRIO_PROCESS, 0, 19);  // on Linux: this thread only
      copied = bridge.backup(kDatabase, today.string());
    }).join();
    auto& made = *copied;
    if (!made) return shell::Error{"the daily backup failed: " + made.error()};
    prune_daily(folder);
    return made->to_json();
  }

  void prune_daily(const fs::path& folder) {
    const std::regex daily(std::regex_replace(stem(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           R"(-\d{4}-\d{2}-\d{2}\.db)");
    std::vector<fs::path> copies;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(folder, failed)) {
      if (entry.is_regular_file(failed) && std::regex_match(entry.path().filename().string(), daily)) {
        copies.push_back(entry.path());
      }
    }
    // Dated names sort by date.
    std::sort(copies.begin(), copies.end());
    for (std::size_t i = 0; i + kDailyKept < copies.size(); ++i) fs::remove(copies[i], failed);
  }

  Answer inspect(bridge::Bridge& bridge, const shell::Args& args) {
    std::error_code ignored;
    auto path = chosen_path(args, {.save = false,
                                   .title = "Restore the database from a backup",
                                   .folder = fs::exists(backups_folder(), ignored) ? backups_folder().string() : "",
                                   .filter_name = "Database copies",
                                   .patterns = {"*.db"}});
    if (!path) return shell::Error{path.error()};
    if (!*path) return nlohmann::json(nullptr);
    {
      std::lock_guard lock(mutex_);
      inspected_ = **path;
    }
    auto summary = bridge.inspect(kDatabase, **path);
    if (!summary) return nlohmann::json{{"path", **path}, {"refused", summary.error()}};
    return summary->to_json();
  }

  Answer restore(bridge::Bridge& bridge, const shell::Args& args) {
    auto given = args.string("path");
    if (!given) return shell::Error{given.error()};
    std::string path = fs::absolute(*given).string();
    {
      // The file restored is the one the operator chose to look at, never one a page names.
      std::lock_guard lock(mutex_);
      if (!options_.page_paths && path != inspected_) return shell::Error{"choose the backup to restore first"};
    }
    std::error_code failed;
    fs::create_directories(backups_folder(), failed);
    if (failed) return shell::Error{"the restore failed: the folder " + backups_folder().string() + " cannot be made"};
    const std::string aside = (backups_folder() / (stem() + "-before-restore-" + local_time("%Y-%m-%d-%H%M%S") + ".db")).string();
    auto restored = bridge.restore(kDatabase, path, aside);
    if (!restored) return shell::Error{"nothing was restored: " + restored.error()};
    nlohmann::json answer = restored->to_json();
    answer["kept"] = aside;
    emit_("data:restored", answer);
    return answer;
  }

  Answer save_text(const shell::Args& args) {
    auto suggested = args.string("name");
    if (!suggested) return shell::Error{suggested.error()};
    auto text = args.string("text");
    if (!text) return shell::Error{text.error()};
    auto path = chosen_path(args, {.save = true,
                                   .title = "Export",
                                   .suggested_name = plain_name(*suggested),
                                   .filter_name = "CSV files",
                                   .patterns = {"*.csv"}});
    if (!path) return shell::Error{path.error()};
    if (!*path) return nlohmann::json(nullptr);
    // Written beside the target and renamed, so a failure never leaves half a file under its name.
    const std::string part = **path + ".part";
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out.write(text->data(), static_cast<std::streamsize>(text->size()));
      out.close();
      if (!out) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return shell::Error{"the file " + **path + " cannot be written"};
      }
    }
    std::error_code failed;
    fs::rename(part, **path, failed);
    if (failed) return shell::Error{"the file " + **path + " cannot be written: " + failed.message()};
    return nlohmann::json{{"path", **path}, {"bytes", text->size()}};
  }

  Answer open_text(const shell::Args& args) {
    auto path = chosen_path(args, {.save = false,
                                   .title = "Import",
                                   .filter_name = "CSV and text files",
                                   .patterns = {"*.csv", "*.txt"}});
    if (!path) return shell::Error{path.error()};
    if (!*path) return nlohmann::json(nullptr);
    std::error_code failed;
    const auto size = fs::file_size(**path, failed);
    if (failed) return shell::Error{"the file " + **path + " cannot be read: " + failed.message()};
    if (size > kLargestImport) return shell::Error{"the file " + **path + " is larger than 64 MB"};
    std::ifstream in(**path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) return shell::Error{"the file " + **path + " cannot be read"};
    return nlohmann::json{{"path", **path}, {"text", bytes.str()}};
  }

  std::shared_ptr<bridge::Bridge*> bridge_;
  DataPluginOptions options_;
  shell::Emitter emit_;
  std::string database_file_;
  std::mutex mutex_;
  std::string inspected_;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_data_plugin(std::shared_ptr<bridge::Bridge*> bridge, DataPluginOptions options) {
  return std::make_unique<DataPlugin>(std::move(bridge), options);
}

}  // namespace scorinda
