/*
 * Exercises DatabasePools against real SQLite files: how bound JSON values and read columns
 * convert, what execute answers, exact failure texts, config folder failures, reloading and
 * closing, and writers on two pools at once. Each test gets its own temporary root, and SetUp
 * loads "sqlite:test.db" under root_/app.id, which exec and select use by default. exec and select
 * record a failure without stopping the test and then return JSON null.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "sql/database_pools.h"

namespace tavrin::services::sql {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using json = nlohmann::ordered_json;

class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep parallel runs and separate tests from sharing a folder.
    root_ = fs::temp_directory_path() /
            ("tavrin-sql-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an earlier run are removed, so load has to create app.id itself.
    fs::remove_all(root_);
    pools_ = std::make_unique<DatabasePools>([this] { return std::optional(root_ / "app.id"); });
    ASSERT_TRUE(pools_->load(db_).ok());
  }
  void TearDown() override {
    // Resetting first runs closeAll in the destructor, so connections are closed before their
    // files are deleted.
    pools_.reset();
    fs::remove_all(root_);
  }

  json exec(const std::string& q, json values = json::array()) {
    auto r = pools_->execute(db_, q, values);
    EXPECT_TRUE(r.ok()) << q << ": " << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : json();
  }
  ordered_json select(const std::string& q, json values = json::array()) {
    auto r = pools_->select(db_, q, values);
    EXPECT_TRUE(r.ok()) << q << ": " << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : ordered_json();
  }

  fs::path root_;
  std::string db_ = "sqlite:test.db";
  std::unique_ptr<DatabasePools> pools_;
};

TEST_F(SqlTest, BindsEachJsonKindByTheColumnsAffinity) {
  exec("CREATE TABLE t (i INTEGER, s TEXT)");
  struct Row {
    json value;
    const char* column;
    ordered_json readBack;
    const char* storedAs;
  };
  // Because numbers travel as doubles, 19010 reaches the TEXT column as the real 19010.0 and is
  // stored as "19010.0", while INTEGER affinity turns it back into the integer 19010; 1.5 has no
  // exact integer form and stays real; booleans, arrays and objects are bound as their JSON text.
  const Row rows[] = {
      {nullptr, "i", nullptr, "null"},
      {"x", "i", "x", "text"},
      {19010, "i", 19010, "integer"},
      {19010, "s", "19010.0", "text"},
      {true, "i", "true", "text"},
      {false, "s", "false", "text"},
      {json::array({1, 2}), "s", "[1,2]", "text"},
      {json::object({{"a", 1}}), "s", "{\"a\":1}", "text"},
      {9007199254740993ULL, "i", 9007199254740992LL, "integer"},  // numbers travel as doubles
      {1.5, "i", 1.5, "real"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value.dump() + " into " + row.column);
    exec("DELETE FROM t");
    exec(std::string("INSERT INTO t (") + row.column + ") VALUES (?)", json::array({row.value}));
    auto got = select(std::string("SELECT ") + row.column + " AS v, typeof(" + row.column +
                      ") AS k FROM t");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["v"], row.readBack);
    EXPECT_EQ(got[0]["k"], row.storedAs);
  }
}

TEST_F(SqlTest, ConvertsByStorageClassNotDeclaredType) {
  // Declared types do not shape results: the BOOLEAN column reads back 1 and 0, not true and
  // false, and the NUMERIC column keeps 'five' as text.
  exec("CREATE TABLE f (flag BOOLEAN, mixed NUMERIC)");
  exec("INSERT INTO f VALUES (1, 5), (0, 'five')");
  EXPECT_EQ(select("SELECT flag, mixed FROM f ORDER BY rowid"),
            ordered_json::parse(R"([{"flag":1,"mixed":5},{"flag":0,"mixed":"five"}])"));

  struct Case {
    const char* expr;
    ordered_json want;
  };
  // Infinities and text that is not UTF-8 read back as null, a blob becomes an array of its byte
  // values, and INT64_MIN comes back exactly.
  const Case cases[] = {
      {"1e999", nullptr},
      {"-1e999", nullptr},
      {"CAST(x'ff41' AS TEXT)", nullptr},  // not UTF-8
      {"x'00ff10'", ordered_json::array({0, 255, 16})},
      {"x''", ordered_json::array()},
      {"'中文'", "中文"},
      {"NULL", nullptr},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    auto got = select(std::string("SELECT ") + c.expr + " AS v");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["v"], c.want);
  }
}

TEST_F(SqlTest, RowsKeepColumnOrderAndRepeatedNamesTakeTheLaterValue) {
  auto rows = select("SELECT 1 AS z, 2 AS a, 3 AS z");
  ASSERT_EQ(rows.size(), 1u);
  // The repeated z keeps its first position but takes the value 3 from the later column.
  EXPECT_EQ(rows[0].dump(), R"({"z":3,"a":2})");
  // A query with no rows answers an empty array rather than null.
  EXPECT_EQ(select("SELECT 1 WHERE 0"), ordered_json::array());
}

TEST_F(SqlTest, ExecuteAnswersTheStatementsOwnCountAndTheLastId) {
  // The answer is [changed rows, last inserted id], and the id stays 3 through later statements
  // that insert nothing.
  EXPECT_EQ(exec("CREATE TABLE d (id INTEGER PRIMARY KEY, ip TEXT UNIQUE)"), json::array({0, 0}));
  EXPECT_EQ(exec("INSERT INTO d (ip) VALUES (?)", {"127.0.0.21"}), json::array({1, 1}));
  // Two rows inserted after id 1 get ids 2 and 3, so the pair is [2, 3].
  EXPECT_EQ(exec("INSERT INTO d (ip) VALUES (?), (?)", {"a", "b"}), json::array({2, 3}));
  EXPECT_EQ(exec("UPDATE d SET ip = 'z' WHERE id = 99"), json::array({0, 3}));
  EXPECT_EQ(exec("CREATE TABLE IF NOT EXISTS e (x)"), json::array({0, 3}));
  EXPECT_EQ(exec("SELECT * FROM d"), json::array({0, 3}));
  EXPECT_EQ(exec("UPDATE d SET ip = ip || '!'"), json::array({3, 3}));
  // Ids 2 and 3 match, so 2 rows change.
  EXPECT_EQ(exec("DELETE FROM d WHERE id > 1"), json::array({2, 3}));
  // A statement that does nothing, right after the DELETE, answers 0 changes rather than the
  // DELETE's 2.
  EXPECT_EQ(exec("  -- nothing\n"), json::array({0, 3}));
}

TEST_F(SqlTest, FailuresAnswerTheirTexts) {
  exec("CREATE TABLE u (k TEXT UNIQUE)");
  exec("INSERT INTO u VALUES ('a')");
  struct Case {
    std::function<std::string()> run;
    std::string want;
  };
  auto execError = [this](std::string db, std::string q, json v = json::array()) {
    return [=, this] {
      auto r = pools_->execute(db, q, v);
      return r.ok() ? std::string("ok") : r.error();
    };
  };
  const Case cases[] = {
      {[this] { return pools_->load("mysql:x").error(); }, "invalid connection url: mysql:x"},
      {[this] { return pools_->load("tavrin.db").error(); }, "invalid connection url: tavrin.db"},
      {[this] { return pools_->load(std::string("sqlite:x.db\0evil", 16)).error(); },
       "the database name contained an unexpected NUL byte"},
      {execError("sqlite:other.db", "SELECT 1"), "database sqlite:other.db not loaded"},
      {[this] { return pools_->select("sqlite:other.db", "SELECT 1", json::array()).error(); },
       "database sqlite:other.db not loaded"},
      {execError(db_, "SELECT * FROM missing"),
       "error returned from database: (code: 1) no such table: missing"},
      {execError(db_, "INSERT INTO u VALUES (?)", {"a"}),
       "error returned from database: (code: 2067) UNIQUE constraint failed: u.k"},
      {execError(db_, "INSERT INTO u VALUES ('b'); DELETE FROM u"),
       "error returned from database: (code: 1) only one statement per call is supported; "
       "remainder:  DELETE FROM u"},
      {execError(db_, "SELECT ?", json::array({1, 2})),
       "error returned from database: (code: 25) column index out of range"},
      {[this] { return pools_->close("sqlite:other.db").error(); },
       "database sqlite:other.db not loaded"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.want);
  EXPECT_FALSE(fs::exists(root_ / "app.id" / "x.db"));  // the name was not cut at the NUL
  // the refused second statement did not run
  EXPECT_EQ(select("SELECT count(*) AS n FROM u")[0]["n"], 1);
}

TEST_F(SqlTest, ConfigFolderProblemsFailTheLoad) {
  DatabasePools noFolder([] { return std::optional<fs::path>(); });
  EXPECT_EQ(noFolder.load(db_).error(), "No App config path was found!");

  // blocker is a plain file, so app.id cannot be created beneath it.
  std::ofstream(root_ / "blocker") << "x";
  DatabasePools blocked([this] { return std::optional(root_ / "blocker" / "app.id"); });
  EXPECT_EQ(blocked.load(db_).error(), "Couldn't create app config dir");
}

TEST_F(SqlTest, LoadTwiceKeepsThePoolAndCloseNeedsAReload) {
  // SetUp's load already created the database file.
  EXPECT_TRUE(fs::exists(root_ / "app.id" / "test.db"));
  exec("CREATE TABLE k (v)");
  exec("INSERT INTO k VALUES (1)");
  EXPECT_EQ(pools_->load(db_).value(), db_);
  // The last id is 1 because the INSERT's connection is lent again: the most recently returned
  // connection goes out first.
  EXPECT_EQ(exec("UPDATE k SET v = 2 WHERE 0"), json::array({0, 1}));  // same connection's id

  EXPECT_TRUE(pools_->close(db_).value());
  EXPECT_EQ(pools_->execute(db_, "SELECT 1", json::array()).error(),
            "database sqlite:test.db not loaded");
  // The rows written before close are on disk, so the reloaded pool reads v = 1.
  ASSERT_TRUE(pools_->load(db_).ok());
  EXPECT_EQ(select("SELECT v FROM k"), ordered_json::parse(R"([{"v":1}])"));

  const auto absolute = "sqlite:" + (root_ / "elsewhere.db").string();
  ASSERT_TRUE(pools_->load(absolute).ok());
  // An absolute name puts the file directly in root_, outside app.id.
  EXPECT_TRUE(fs::exists(root_ / "elsewhere.db"));
  // Without a name both loaded pools close, so the absolute one no longer answers.
  EXPECT_TRUE(pools_->close(std::nullopt).value());
  EXPECT_FALSE(pools_->execute(absolute, "SELECT 1", json::array()).ok());
}

TEST_F(SqlTest, ConcurrentWritersAllSucceed) {
  exec("CREATE TABLE w (who TEXT, n INTEGER)");
  // A second pools object stands for a second owner with connections of its own.
  DatabasePools other([this] { return std::optional(root_ / "app.id"); });
  // other opens its own pool, and so its own connections, on the same test.db.
  ASSERT_TRUE(other.load(db_).ok());
  std::vector<std::string> failures;
  std::mutex failuresMutex;
  auto writer = [&](DatabasePools* pools, std::string who) {
    for (int n = 0; n < 40; ++n) {
      auto r = pools->execute(db_, "INSERT INTO w VALUES (?, ?)", json::array({who, n}));
      if (!r.ok()) {
        std::lock_guard lock(failuresMutex);
        failures.push_back(r.error());
      }
    }
  };
  std::vector<std::thread> threads;
  threads.emplace_back(writer, pools_.get(), "a");
  threads.emplace_back(writer, pools_.get(), "b");
  threads.emplace_back(writer, &other, "c");
  for (auto& t : threads) t.join();
  EXPECT_TRUE(failures.empty()) << failures.front();
  // Three threads of 40 inserts each give 120 rows, counted through pools_.
  EXPECT_EQ(select("SELECT count(*) AS n FROM w")[0]["n"], 120);
}

}  // namespace
}  // namespace tavrin::services::sql
