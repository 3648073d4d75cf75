#include "src/data_plugin.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>

#include <glib.h>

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
    if (operation == "save_text") return save_text(*bridge, invocation.args);
    if (operation == "start_check") return start_check(*bridge);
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

  // One copy a day, at the first start of the day, unless the operator turned them off. A failure
  // is an answer, not a refusal: the controller says it, and the Data screen under its check box.
  Answer daily_backup(bridge::Bridge& bridge) {
    auto setting = bridge.select(kDatabase, "SELECT value FROM settings WHERE key = ?", nlohmann::json::array({"backup.daily"}));
    if (setting) {
      auto rows = nlohmann::json::parse(*setting, nullptr, false);
      if (rows.is_array() && !rows.empty() && rows[0].value("value", nlohmann::json()) == "off") {
        return nlohmann::json{{"skipped", "turned off"}};
      }
    }
    const fs::path folder = backups_folder();
    const std::string date = local_time("%Y-%m-%d");
    const fs::path today = folder / (stem() + "-" + date + ".db");
    auto failure = [](const std::string& why) { return nlohmann::json{{"failed", "the daily backup failed: " + why}}; };
    std::error_code failed;
    if (fs::exists(folder, failed) && !fs::is_directory(folder, failed)) {
      return failure(folder.string() + " is a file, not a folder; rename it or move it away so the copies can be kept there");
    }
    if (fs::exists(today, failed)) return nlohmann::json{{"skipped", "already made today"}, {"path", today.string()}};
    fs::create_directories(folder, failed);
    if (failed) return failure(bridge::write_failure(failed.value(), folder.parent_path().string()));
    bridge::remove_leftovers(folder.string(), stem());
    // Asked for as the controller starts: the copy yields to drawing the first screen.
    // A thread of its own, as its niceness cannot be taken back once raised.
    std::optional<bridge::Result<bridge::BackupSummary>> copied;
    std::thread([&] {
      setpriority(PRIO_PROCESS, 0, 19);  // on Linux: this thread only
      copied = bridge.backup(kDatabase, today.string());
    }).join();
    auto& made = *copied;
    if (!made) return failure(made.error());
    prune_daily(folder, date);
    return made->to_json();
  }

  // The daily copies in the folder by the date in their names, oldest first.
  std::vector<std::pair<std::string, fs::path>> daily_copies(const fs::path& folder) const {
    const std::regex daily(std::regex_replace(stem(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           R"(-(\d{4}-\d{2}-\d{2})\.db)");
    std::vector<std::pair<std::string, fs::path>> copies;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(folder, failed)) {
      const std::string name = entry.path().filename().string();
      std::smatch date;
      if (entry.is_regular_file(failed) && std::regex_match(name, date, daily)) copies.emplace_back(date[1], entry.path());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
  }

  // The newest copies dated up to today are kept. A copy dated later (a clock once ahead) is left
  // alone and never counts: it must not push out today's.
  void prune_daily(const fs::path& folder, const std::string& today) {
    auto copies = daily_copies(folder);
    std::erase_if(copies, [&](const auto& copy) { return copy.first >= today; });
    std::error_code failed;
    for (std::size_t i = 0; i + kDailyKept - 1 < copies.size(); ++i) fs::remove(copies[i].second, failed);
  }

  // Before the controller opens the database: when there is no file yet but copies in the backups
  // folder, the newest that passes the check, for the operator to restore instead of starting empty.
  Answer start_check(bridge::Bridge& bridge) {
    std::error_code failed;
    if (fs::exists(database_file_, failed) || failed) return nlohmann::json(nullptr);
    const fs::path folder = backups_folder();
    std::vector<std::pair<std::string, fs::path>> copies = daily_copies(folder);
    const std::regex aside(std::regex_replace(stem(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           R"(-before-restore-(\d{4}-\d{2}-\d{2})-(\d{2})(\d{2})(\d{2})\.db)");
    for (const auto& entry : fs::directory_iterator(folder, failed)) {
      std::smatch when;
      const std::string name = entry.path().filename().string();
      if (std::regex_match(name, when, aside)) {
        copies.emplace_back(when[1].str() + " " + when[2].str() + ":" + when[3].str(), entry.path());
      }
    }
    std::sort(copies.begin(), copies.end());
    // A damaged copy is passed over for the one before it; a few at most, the start waits.
    constexpr int kTried = 5;
    int tried = 0;
    for (auto copy = copies.rbegin(); copy != copies.rend() && tried < kTried; ++copy, ++tried) {
      auto summary = bridge.inspect(kDatabase, copy->second.string());
      if (!summary) continue;
      {
        std::lock_guard lock(mutex_);
        inspected_ = copy->second.string();
      }
      nlohmann::json found = summary->to_json();
      found["date"] = copy->first;
      return nlohmann::json{{"database", database_file_}, {"copy", found}};
    }
    return nlohmann::json(nullptr);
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
    // Nothing is kept when there was no database file (a start that restored a copy instead).
    answer["kept"] = fs::exists(aside, failed) ? aside : "";
    emit_("data:restored", answer);
    return answer;
  }

  Answer save_text(bridge::Bridge& bridge, const shell::Args& args) {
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
    const std::string failed = "the export was not saved: ";
    if (auto refused = bridge.refuse_own_file(kDatabase, **path); !refused) return shell::Error{failed + refused.error()};
    auto written = bridge::write_beside(**path, [&](const std::string& part) -> bridge::Status {
      int fd = ::open(part.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      std::size_t done = 0;
      while (fd >= 0 && done < text->size()) {
        ssize_t wrote = ::write(fd, text->data() + done, text->size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
      const int why = fd < 0 || done < text->size() ? (errno ? errno : ENOSPC) : 0;
      if (fd >= 0) ::close(fd);
      if (why) return bridge::Error{"the file cannot be written: " + bridge::write_failure(why, fs::path(**path).parent_path().string())};
      return bridge::success();
    });
    if (!written) return shell::Error{failed + written.error()};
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
    // Read in one piece and sent on with as few copies as may be: a file of 100 000 scores is
    // several megabytes, held a few times over until the page has it.
    std::string read(static_cast<std::size_t>(size), '\0');
    std::ifstream in(**path, std::ios::binary);
    in.read(read.data(), static_cast<std::streamsize>(read.size()));
    if (!in || in.gcount() != static_cast<std::streamsize>(read.size())) {
      return shell::Error{"the file " + **path + " cannot be read"};
    }
    // The bytes as they are (base64): the page decodes them and can tell a file that is not
    // UTF-8, which a text reply would already have lost to replacement characters.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(read.data()), read.size());
    std::string().swap(read);
    nlohmann::json answer{{"path", **path}, {"bytes", encoded}};
    g_free(encoded);
    return answer;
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
