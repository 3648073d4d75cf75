// The SQL bridge core (JSON values in, JSON text out) against the bare SQLite
// C API doing the same work with the same JSON encoding, measured in one run
// on one database file:
//   - selects of 10, 100, 1000 and 10 000 score rows among 100 000 rows of other games (goal: ratio
//     <= 1.3; the cost per row stays flat from 1000 to 10 000 rows)
//   - one single-row insert (goal: ratio <= 1.5)
//   - 1000 inserts in one execute, one statement with 1000 value rows (as the
//     pages' SQL builder writes a batch)
// The two sides alternate in rounds; the figures are medians over the rounds.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/common/rows_json.h"
#include "bridge/bridge.h"
#include "bridge/json_text.h"
#include "bridge/query.h"
#include "migrations/schema.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// The bridge is given this name, while the bare side opens dir / "scorin.db" directly in main;
// both must reach the same file for the comparison to mean anything.
constexpr const char* kDb = "sqlite:scorin.db";
// Twenty-one measured rounds, plus one warm-up round; with an odd count, median at values[size /
// 2] is the true middle value, for example index 10 of 21.
constexpr int kRounds = 21;
constexpr const char* kSelect =
    "select \"id\", \"snowflake\", \"player\", \"game\", \"unit\", \"amount\", \"created_at\", \"updated_at\" "
    "from \"scores\" where \"scores\".\"game\" = ? limit ?";
constexpr const char* kInsertHead =
    "insert into \"scores\" (\"id\", \"snowflake\", \"player\", \"game\", \"unit\", \"amount\", \"created_at\", "
    "\"updated_at\") values ";
// Each row has five placeholders (snowflake, player, game, unit, amount), in the order that
// score_values pushes its five values per row; a null id lets SQLite assign the row id.
constexpr const char* kRow = "(null, ?, ?, ?, ?, ?, (CURRENT_TIMESTAMP), (CURRENT_TIMESTAMP))";

// Joins `rows` copies of kRow with ", " after the head; insert_sql(2) gives head + row + ", " +
// row, so a batch of 1000 has 5000 placeholders.
std::string insert_sql(int rows) {
  std::string sql = kInsertHead;
  for (int i = 0; i < rows; ++i) sql += (i ? ", " : "") + std::string(kRow);
  return sql;
}

// Never reset, so every row made by score_values gets a distinct snowflake string, across both
// sides, all cases and all rounds.
long long next_snowflake = 1;

// A flat array of five values per row. The player cycles through 37 names. The amount is (i *
// 7919) % 100000: i = 13 gives 102947 % 100000 = 2947.
json score_values(int rows, const char* game) {
  json values = json::array();
  for (int i = 0; i < rows; ++i) {
    values.push_back(std::to_string(next_snowflake++));
    values.push_back("player-" + std::to_string(i % 37));
    values.push_back(game);
    values.push_back("points");
    values.push_back(static_cast<double>((i * 7919) % 100000));
  }
  return values;
}

// Exits at once with status 1, so destructors do not run and the temporary directory is left in
// place.
void fail(const std::string& what) {
  std::fprintf(stderr, "bench_bridge: %s\n", what.c_str());
  std::exit(1);
}

// The bare side: one connection opened like the bridge's, statements kept
// prepared, values bound straight from the same JSON.
class Bare {
 public:
  explicit Bare(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        nullptr) != SQLITE_OK) {
      fail("cannot open " + path);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 5 s for a lock on the file instead of failing at once, since the bridge keeps
    // its own connection to the same file open.
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_exec(db_, "PRAGMA foreign_keys = ON; ", nullptr, nullptr, nullptr);
  }
  // The Bare object owns every statement that prepare handed out; those pointers are invalid once
  // it is destroyed.
  ~Bare() {
    for (auto* s : statements_) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
  }

  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // SQLITE_PREPARE_PERSISTENT hints that the statement will be reused many times. Any prepare
    // error ends the program.
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
      fail(sqlite3_errmsg(db_));
    }
    statements_.push_back(statement);
    return statement;
  }

  // Parameters are numbered from 1 in array order. Every JSON number is bound as a double, so the
  // limit 1000 binds as 1000.0. Anything that is neither a string nor a number binds null. Strings
  // are bound SQLITE_STATIC, so `values` must outlive the step.
  static void bind(sqlite3_stmt* statement, const json& values) {
    int index = 1;
    for (const auto& v : values) {
      if (v.is_string()) {
        const auto& text = v.get_ref<const std::string&>();
        sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
      } else if (v.is_number()) {
        sqlite3_bind_double(statement, index, v.get<double>());
      } else {
        sqlite3_bind_null(statement, index);
      }
      ++index;
    }
  }

  // The rows as JSON text, written into one buffer that every call reuses (no fresh memory).
  const std::string& select(sqlite3_stmt* statement, const json& values) {
    bind(statement, values);
    out_.clear();
    // append_rows_json steps the statement to its end and leaves it reset, ready for the next
    // call.
    bench::append_rows_json(out_, statement);
    // Clearing the bindings drops the SQLITE_STATIC pointers into `values` before the caller's
    // JSON can go away.
    sqlite3_clear_bindings(statement);
    return out_;
  }

  std::string execute(sqlite3_stmt* statement, const json& values) {
    bind(statement, values);
    if (sqlite3_step(statement) != SQLITE_DONE) fail(sqlite3_errmsg(db_));
    // The reply is built with the bridge's own execute_reply from the change count and the last
    // rowid, so both sides return text of the same shape.
    bridge::ExecuteOutcome outcome{static_cast<std::uint64_t>(sqlite3_changes64(db_)), sqlite3_last_insert_rowid(db_)};
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return bridge::execute_reply(outcome);
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  std::string out_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  // Microseconds per call for each side. ratio is the median of the per-round ratios, not
  // bridge_us / bare_us.
  double bridge_us, bare_us, ratio;
};

// Alternates the two sides, `calls` calls each per round; `make_values`
// gives each call its own values (unmeasured).
Figures compare(int calls, const std::function<json()>& make_values,
                const std::function<std::size_t(const json&)>& bridge_call,
                const std::function<std::size_t(const json&)>& bare_call) {
  std::vector<double> bridge_times, bare_times, ratios;
  // volatile keeps the summed reply sizes live, so the calls being timed are not optimised away.
  volatile std::size_t sink = 0;
  for (int round = -1; round < kRounds; ++round) {  // round -1 warms up
    std::vector<json> inputs;
    // 2 * calls inputs are made before any timing. The bridge uses the first half and the bare
    // side the second, so within a round no insert repeats a snowflake.
    for (int i = 0; i < 2 * calls; ++i) inputs.push_back(make_values());
    auto time = [&](const std::function<std::size_t(const json&)>& call, int offset) {
      auto start = Clock::now();
      for (int i = 0; i < calls; ++i) sink = sink + call(inputs[offset + i]);
      return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
    };
    // Which side goes first alternates too.
    double b, s;
    // -1 % 2 is -1, which is true, so the warm-up round and every odd round time the bridge first;
    // even rounds time the bare side first.
    if (round % 2) {
      b = time(bridge_call, 0);
      s = time(bare_call, calls);
    } else {
      s = time(bare_call, calls);
      b = time(bridge_call, 0);
    }
    // The warm-up round's timings are discarded.
    if (round < 0) continue;
    bridge_times.push_back(b);
    bare_times.push_back(s);
    ratios.push_back(b / s);
  }
  return {median(bridge_times), median(bare_times), median(ratios)};
}

void print(const char* name, const Figures& f, const char* goal) {
  std::printf("%-30s %10.1f %10.1f %7.2f %8s\n", name, f.bridge_us, f.bare_us, f.ratio, goal);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  // mkdtemp replaces the XXXXXX in place, through the string's writable buffer.
  std::string pattern = (fs::temp_directory_path() / "scorinda-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail("mkdtemp failed");
  const fs::path dir = pattern;

  int status = 0;
  {
    bridge::Bridge bridge(dir.string(), {{kDb, scorinda::app_migrations()}});
    if (auto loaded = bridge.load(kDb); !loaded) fail(loaded.error());
    const std::string batch_sql = insert_sql(1000);
    // Ten batches give 10 000 rows for game "g", enough for the largest limit in the select cases.
    for (int i = 0; i < 10; ++i) {
      if (auto seeded = bridge.execute(kDb, batch_sql, score_values(1000, "g")); !seeded) fail(seeded.error());
    }
    // Other games' rows in the background, so that the file is the size of a busy one.
    if (auto seeded = bridge.execute(kDb,
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                     "INSERT INTO scores (snowflake, player, game, unit, amount) SELECT "
                                     "'bg' || i, 'player-' || (i % 37), 'other-' || (i % 50), 'points', i FROM n",
                                     json::array());
        !seeded) {
      fail(seeded.error());
    }

    // Opened after the bridge has loaded and seeded the file, so the schema and the rows already
    // exist.
    Bare bare((dir / "scorin.db").string());
    sqlite3_stmt* bare_select = bare.prepare(kSelect);
    sqlite3_stmt* bare_insert = bare.prepare(insert_sql(1));
    sqlite3_stmt* bare_batch = bare.prepare(batch_sql);

    // Both sides must give the same answer.
    const json select_values = json::array({"g", 1000});
    auto via_bridge = bridge.select(kDb, kSelect, select_values);
    // Requires byte-identical JSON text from the two sides before any timing starts.
    if (!via_bridge || *via_bridge != bare.select(bare_select, select_values)) fail("select answers differ");
    if (json::parse(*via_bridge).size() != 1000) fail("select did not return 1000 rows");

    const std::string single_sql = insert_sql(1);
    // Any bridge error ends the program. On success it returns the reply length, the same quantity
    // the bare lambdas return.
    auto check = [](const bridge::Result<std::string>& r) {
      if (!r) fail(r.error());
      return r->size();
    };

    std::printf("SQL bridge core vs bare SQLite C API, same JSON encoding; medians of %d rounds\n", kRounds);
    std::printf("database: %s\n", (dir / "scorin.db").c_str());
    std::printf("%-30s %10s %10s %7s %8s\n", "case", "bridge us", "bare us", "ratio", "goal");
    struct SelectCase {
      int rows;
      int calls;
      Figures figures;
    };
    // Calls are scaled to the row count, giving 20 000 rows per side per round for 10 rows and 50
    // 000 for each of the other cases.
    SelectCase selects[] = {{10, 2000, {}}, {100, 500, {}}, {1000, 50, {}}, {10000, 5, {}}};
    for (auto& c : selects) {
      const json values = json::array({"g", c.rows});
      c.figures = compare(
          c.calls, [&] { return values; }, [&](const json& v) { return check(bridge.select(kDb, kSelect, v)); },
          [&](const json& v) { return bare.select(bare_select, v).size(); });
      const std::string name = "select " + std::to_string(c.rows) + " score rows";
      print(name.c_str(), c.figures, "<= 1.3");
    }
    // The 1000-row case, checked again at the end of the run.
    const Figures& select = selects[2].figures;
    // Each of the 100 calls per side inserts one fresh row, so the table grows throughout the run.
    auto single = compare(
        100, [] { return score_values(1, "bench"); },
        [&](const json& v) { return check(bridge.execute(kDb, single_sql, v)); },
        [&](const json& v) { return bare.execute(bare_insert, v).size(); });
    print("single-row insert", single, "<= 1.5");
    auto batch = compare(
        5, [] { return score_values(1000, "bench"); },
        [&](const json& v) { return check(bridge.execute(kDb, batch_sql, v)); },
        [&](const json& v) { return bare.execute(bare_batch, v).size(); });
    print("1000 inserts in one execute", batch, "-");

    std::printf("\nselect cost per row (bridge us / bare us):");
    for (const auto& c : selects) {
      std::printf("  %d rows %.3f / %.3f", c.rows, c.figures.bridge_us / c.rows, c.figures.bare_us / c.rows);
    }
    // Per-row bridge cost at 10 000 rows over that at 1000 rows: 5000 us / 10000 = 0.5 against 450
    // us / 1000 = 0.45 gives 1.11, within 1.2.
    const double flat = (selects[3].figures.bridge_us / 10000) / (selects[2].figures.bridge_us / 1000);
    std::printf("\nper-row cost of 10 000 rows vs 1000 rows: %.2f (goal: flat, <= 1.2)\n", flat);
    for (const auto& c : selects) {
      // A missed goal yields exit status 2, separate from status 1 for a failure.
      if (c.figures.ratio > 1.3) status = 2;
    }
    if (flat > 1.2) status = 2;

    if (select.ratio > 1.3 || single.ratio > 1.5) status = 2;
  }
  // Runs after the inner block has closed, so the bridge and bare connections are already closed
  // when the files are removed.
  fs::remove_all(dir);
  return status;
}
