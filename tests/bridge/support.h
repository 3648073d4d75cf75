/*
 * Gives the bridge tests a private temporary directory that is emptied and removed when it goes
 * out of scope, and a direct SQLite connection that arranges data and reads rows back as JSON
 * arrays without going through the bridge. Small helpers unwrap bridge results and throw when a
 * call succeeded or failed against the test's expectation. Answer pairs a success flag with text
 * so plugin replies can be compared in assertions. A test usually creates a TempDir, runs a Bridge
 * inside it, lets the bridge close, then opens a RawDb on the file to check what was saved.
 */
#pragma once
// Shared helpers of the bridge tests: temporary directories and a plain
// SQLite view of a database file, independent of the bridge.
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/bridge.h"

namespace bridge_test {

class TempDir {
 public:
  // mkdtemp replaces the trailing six X characters in place and creates the directory, so each
  // TempDir gets its own name; a null return means nothing was created.
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "scorinda-bridge-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // Owner permissions are restored first so the tree can still be removed if its permissions
    // were narrowed; errors are ignored because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string because
  // the failed stream yields no characters.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A direct connection to a database file, for arranging and checking.
class RawDb {
 public:
  // Opens an existing file read-write; create also lets SQLite make the file when it is absent.
  explicit RawDb(const std::filesystem::path& path, bool create = false) {
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      // The error text lives in the handle, so it is copied before the handle is closed.
      std::string message = sqlite3_errmsg(db_);
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + path.string() + ": " + message);
    }
    // A 5 second busy timeout lets arranging statements wait for a lock held by the bridge instead
    // of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  sqlite3* get() const { return db_; }

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // A question mark replaces the message when SQLite gave none.
      std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(sql + ": " + text);
    }
  }

  // Every row as an array of its values (text, integer, real, null, blob as hex text).
  nlohmann::json rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    }
    nlohmann::json out = nlohmann::json::array();
    // Stepping ends at SQLITE_DONE or at any error code, returning the rows read up to that point.
    while (sqlite3_step(statement) == SQLITE_ROW) {
      nlohmann::json row = nlohmann::json::array();
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        switch (sqlite3_column_type(statement, c)) {
          case SQLITE_INTEGER: row.push_back(sqlite3_column_int64(statement, c)); break;
          case SQLITE_FLOAT: row.push_back(sqlite3_column_double(statement, c)); break;
          case SQLITE_TEXT: row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, c))); break;
          case SQLITE_BLOB: {
            auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, c));
            std::string hex;
            for (int i = 0; i < sqlite3_column_bytes(statement, c); ++i) {
              static const char digits[] = "0123456789abcdef";
              // Each byte becomes two lowercase hex digits, high nibble first: the byte 0xA7 gives
              // a7.
              hex += digits[bytes[i] >> 4];
              hex += digits[bytes[i] & 15];
            }
            row.push_back(hex);
            break;
          }
          default: row.push_back(nullptr);
        }
      }
      out.push_back(row);
    }
    sqlite3_finalize(statement);
    return out;
  }

  // First column of the first row, or JSON null when the query returns no rows; a count(*) comes
  // back as an integer that compares equal to a plain int.
  nlohmann::json value(const std::string& sql) {
    auto all = rows(sql);
    return all.empty() ? nlohmann::json() : all[0][0];
  }

 private:
  sqlite3* db_ = nullptr;
};

// Pool settings for tests: the program's values except where a test needs
// to wait less.
inline bridge::PoolSettings quick_settings() {
  bridge::PoolSettings settings;
  // Only the acquire timeout is shortened to two seconds; every other field keeps the PoolSettings
  // defaults.
  settings.acquire_timeout = std::chrono::milliseconds(2000);
  return settings;
}

// Unwraps a success; a failure throws with the error text, so the test fails with that message.
inline std::string ok(const bridge::Result<std::string>& result) {
  if (!result) throw std::runtime_error("unexpected failure: " + result.error());
  return *result;
}

// The inverse of ok: a success throws with its text, a failure returns the error message.
inline std::string err(const bridge::Result<std::string>& result) {
  if (result) throw std::runtime_error("unexpected success: " + *result);
  return result.error();
}

// A plugin call's answer, comparable and printable in assertions.
struct Answer {
  bool ok;
  std::string text;
  bool operator==(const Answer&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
  // The text is cut to 300 characters so a failed assertion prints a bounded message.
  return out << (a.ok ? "ok " : "err ") << a.text.substr(0, 300);
}

}  // namespace bridge_test
