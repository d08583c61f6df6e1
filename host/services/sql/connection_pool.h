// A pool of SQLite connections on one database file, each owned by its SqliteWorker.
// Connections open on demand up to `maxConnections`; the most recently returned one is
// lent first, so one caller in sequence keeps meeting the same connection.
// Threading: every method may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "text/expected.h"
#include "sql/sqlite_worker.h"

namespace tavrin::services::sql {

struct PoolOptions {
  std::size_t maxConnections = 4;
  std::chrono::milliseconds acquireTimeout{30000};
  std::chrono::milliseconds busyTimeout{5000};
};

class ConnectionPool {
 public:
  // Opens the first connection at once, so a file that cannot be opened fails here.
  static Expected<std::shared_ptr<ConnectionPool>> open(std::string file, PoolOptions options);

  Expected<nlohmann::ordered_json> execute(const std::string& query, const nlohmann::ordered_json& values);
  Expected<nlohmann::ordered_json> select(const std::string& query, const nlohmann::ordered_json& values);

  // Refuses new borrowers, waits until every lent connection is back, closes them all.
  void close();

 private:
  ConnectionPool(std::string file, PoolOptions options) : file_(std::move(file)), options_(options) {}

  Expected<SqliteWorker*> acquire();
  void release(SqliteWorker* worker);

  std::string file_;
  PoolOptions options_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<SqliteWorker>> all_;
  std::vector<SqliteWorker*> idle_;
  std::size_t opening_ = 0;
  bool closed_ = false;
};

}  // namespace tavrin::services::sql
