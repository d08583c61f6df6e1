// The SQL benchmark's baselines: the same statements through the SQLite C API in
// one process, and through the service's DatabasePools without the bridge.
// Prints `name: value` lines.
//   tavrin-bench-sql-direct FOLDER INSERTS ROWS
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sql/database_pools.h"

namespace {

// sqlite3_step reports success as SQLITE_DONE or SQLITE_ROW, so those count as OK too. Any other
// code prints SQLite's message and exits with status 1.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The same work through DatabasePools, as the service does it minus the bridge.
void throughPools(const std::filesystem::path& folder, int inserts, int rows) {
  using Json = nlohmann::ordered_json;
  tavrin::services::sql::DatabasePools pools([folder] { return std::optional(folder); });
  const std::string db = "sqlite:pools.db";
  // Ends the process on the first failed call and otherwise unwraps the value, so every step that
  // follows can assume success.
  auto must = [](auto result, const char* what) {
    if (!result.ok()) {
      std::fprintf(stderr, "%s: %s\n", what, result.error().c_str());
      std::exit(1);
    }
    return result.value();
  };
  must(pools.load(db), "load");
  must(pools.execute(db, "CREATE TABLE single (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)", Json::array()), "create");
  must(pools.execute(db, "CREATE TABLE wide (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)", Json::array()), "create");
  // Fills in batches of up to 500 rows per statement, with two placeholders per row. For example,
  // rows = 1200 gives statements of 500, 500 and 200 rows.
  for (int i = 0; i < rows; i += 500) {
    std::string query = "INSERT INTO wide (name, n) VALUES ";
    Json values = Json::array();
    for (int k = 0; k < 500 && i + k < rows; ++k) {
      // Only the first tuple has no leading comma.
      query += k ? ", (?, ?)" : "(?, ?)";
      values.push_back("设备-" + std::to_string(i + k));
      values.push_back(i + k);
    }
    must(pools.execute(db, query, values), "fill");
  }
  // Only the single-row inserts and the full select are timed; creating and filling the tables is
  // not.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < inserts; ++i) {
    must(pools.execute(db, "INSERT INTO single (name, n) VALUES (?, ?)", Json::array({"设备-" + std::to_string(i), i})),
         "insert");
  }
  const double insertMs = msSince(start);
  start = std::chrono::steady_clock::now();
  // `all.size()` is reported as the number of rows the pools returned.
  auto all = must(pools.select(db, "SELECT * FROM wide", Json::array()), "select");
  std::printf("pools_insert_ms: %.1f\npools_select_ms: %.1f\npools_select_rows: %zu\n", insertMs, msSince(start),
              all.size());
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER INSERTS ROWS\n", argv[0]);
    return 2;
  }
  // atoi gives 0 for a non-numeric argument, so that count's loop does nothing.
  const std::filesystem::path folder = argv[1];
  const int inserts = std::atoi(argv[2]);
  const int rows = std::atoi(argv[3]);
  sqlite3* db = nullptr;
  check(sqlite3_open((folder / "direct.db").c_str(), &db), db, "open");
  // IF NOT EXISTS lets a rerun on the same folder reopen direct.db, so its rows build up from run
  // to run.
  check(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS single (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)", nullptr, nullptr, nullptr), db, "create");
  check(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS wide (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)", nullptr, nullptr, nullptr), db, "create");
  // One transaction around the whole fill saves a commit per row.
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "fill");
  sqlite3_stmt* fill = nullptr;
  // One prepared statement is reused for every row, with a reset between steps.
  check(sqlite3_prepare_v2(db, "INSERT INTO wide (name, n) VALUES (?, ?)", -1, &fill, nullptr), db, "fill");
  for (int i = 0; i < rows; ++i) {
    const std::string name = "设备-" + std::to_string(i);
    // SQLITE_TRANSIENT makes SQLite copy the text, because `name` is destroyed at the end of each
    // iteration.
    sqlite3_bind_text(fill, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(fill, 2, i);
    check(sqlite3_step(fill), db, "fill");
    sqlite3_reset(fill);
  }
  sqlite3_finalize(fill);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "fill");

  // As the service runs them: each statement prepared, bound and stepped on its own.
  auto start = std::chrono::steady_clock::now();
  // There is no explicit transaction here, so in autocommit mode each insert commits on its own,
  // as a single service call would.
  for (int i = 0; i < inserts; ++i) {
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO single (name, n) VALUES (?, ?)", -1, &s, nullptr), db, "insert");
    const std::string name = "设备-" + std::to_string(i);
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(s, 2, i);
    check(sqlite3_step(s), db, "insert");
    sqlite3_finalize(s);
  }
  const double insertMs = msSince(start);

  start = std::chrono::steady_clock::now();
  sqlite3_stmt* s = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT * FROM wide", -1, &s, nullptr), db, "select");
  long long seen = 0;
  std::size_t bytes = 0;
  // Every column is read, so the cost of fetching values is counted and not just stepping over
  // rows.
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      if (sqlite3_column_type(s, c) == SQLITE_TEXT) bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
      else (void)sqlite3_column_int64(s, c);
    }
    ++seen;
  }
  sqlite3_finalize(s);
  const double selectMs = msSince(start);
  sqlite3_close(db);
  std::printf("direct_insert_ms: %.1f\ndirect_select_ms: %.1f\ndirect_select_rows: %lld\n", insertMs, selectMs, seen);
  (void)bytes;
  // The pools run comes second and uses its own file, pools.db, in the same folder.
  throughPools(folder, inserts, rows);
  return 0;
}
