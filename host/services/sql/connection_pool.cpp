/*
 * Lends SqliteWorker connections on one file to execute and select, opening more on demand up to
 * maxConnections. all_ owns every worker, idle_ points at those not lent, and opening_ counts
 * opens running outside the lock. mutex_ guards these with closed_, and changed_ wakes waiters
 * when a connection returns, an open fails or the pool closes. Each call runs acquire, then the
 * worker, then release.
 */
#include "sql/connection_pool.h"

#include "sql/statements.h"

namespace tavrin::services::sql {

Expected<std::shared_ptr<ConnectionPool>> ConnectionPool::open(std::string file, PoolOptions options) {
  std::shared_ptr<ConnectionPool> pool(new ConnectionPool(std::move(file), options));
  auto first = SqliteWorker::open(pool->file_, options.busyTimeout);
  if (!first) return fail(first.error());
  pool->idle_.push_back(first.value().get());
  pool->all_.push_back(std::move(first.value()));
  return pool;
}

Expected<SqliteWorker*> ConnectionPool::acquire() {
  std::unique_lock lock(mutex_);
  // The deadline is fixed once, so wakeups that find no free connection do not extend the total
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + options_.acquireTimeout;
  for (;;) {
    if (closed_) return fail("attempted to acquire a connection on a closed pool");
    if (!idle_.empty()) {
      SqliteWorker* worker = idle_.back();
      idle_.pop_back();
      return worker;
    }
    // opening_ reserves room: with maxConnections 4, three open and one being opened, 3 + 1 is not
    // below 4, so this caller waits.
    if (all_.size() + opening_ < options_.maxConnections) {
      ++opening_;
      lock.unlock();
      auto opened = SqliteWorker::open(file_, options_.busyTimeout);
      lock.lock();
      --opening_;
      if (!opened) {
        // The reservation is gone, so waiters must check again for room to open.
        changed_.notify_all();
        return fail(opened.error());
      }
      SqliteWorker* worker = opened.value().get();
      all_.push_back(std::move(opened.value()));
      return worker;
    }
    // If a connection came back just as the wait timed out, the next pass takes it instead of
    // failing.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty()) {
      return fail("pool timed out while waiting for an open connection");
    }
  }
}

void ConnectionPool::release(SqliteWorker* worker) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(worker);
  }
  changed_.notify_all();
}

Expected<nlohmann::ordered_json> ConnectionPool::execute(const std::string& query,
                                                         const nlohmann::ordered_json& values) {
  auto worker = acquire();
  if (!worker) return fail(worker.error());
  Expected<nlohmann::ordered_json> answer = fail("statement did not run");
  // answer keeps its failure text unless the callback assigns it, and release follows either way
  // so the connection returns to idle.
  worker.value()->run([&](sqlite3* db) { answer = executeStatement(db, query, values); });
  release(worker.value());
  return answer;
}

Expected<nlohmann::ordered_json> ConnectionPool::select(const std::string& query,
                                                        const nlohmann::ordered_json& values) {
  auto worker = acquire();
  if (!worker) return fail(worker.error());
  Expected<nlohmann::ordered_json> answer = fail("statement did not run");
  worker.value()->run([&](sqlite3* db) { answer = selectRows(db, query, values); });
  release(worker.value());
  return answer;
}

void ConnectionPool::close() {
  std::vector<std::unique_ptr<SqliteWorker>> closing;
  {
    std::unique_lock lock(mutex_);
    closed_ = true;
    changed_.notify_all();
    // Borrowers still release after closed_ is set, and each release notifies, so this wait ends
    // once the last one is back.
    changed_.wait(lock, [this] { return opening_ == 0 && idle_.size() == all_.size(); });
    idle_.clear();
    closing.swap(all_);
  }
  closing.clear();  // each worker closes its handle and joins its thread
}

}  // namespace tavrin::services::sql
