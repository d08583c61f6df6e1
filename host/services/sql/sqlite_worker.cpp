/*
 * Runs one SQLite connection on a thread of its own. open starts that thread and blocks until the
 * handle has opened or failed. run queues a job and blocks until the thread has called it with the
 * handle. The destructor sets stopping_ so the loop drains the queue, closes the handle and is
 * joined; jobs_ and stopping_ are touched only under mutex_, with wake_ signalling changes.
 */
#include "sql/sqlite_worker.h"

#include <future>

namespace tavrin::services::sql {

Expected<std::unique_ptr<SqliteWorker>> SqliteWorker::open(const std::string& file,
                                                           std::chrono::milliseconds busyTimeout) {
  std::unique_ptr<SqliteWorker> worker(new SqliteWorker());
  std::promise<std::string> opened;
  auto openedFuture = opened.get_future();
  worker->thread_ = std::thread([w = worker.get(), file, busyTimeout, &opened] {
    w->loop(file, busyTimeout, opened);
  });
  // Blocks until loop sets the promise, where an empty string means the handle opened; on failure
  // the worker is destroyed here and its destructor joins a thread that has already set the
  // promise and is returning.
  std::string problem = openedFuture.get();
  if (!problem.empty()) return fail("error returned from database: " + problem);
  return worker;
}

void SqliteWorker::loop(const std::string& file, std::chrono::milliseconds busyTimeout,
                        std::promise<std::string>& opened) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails; its extended code and message are
    // used when present, otherwise SQLITE_CANTOPEN and a fixed text.
    std::string problem = "(code: " +
                          std::to_string(db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN) +
                          ") " + (db ? sqlite3_errmsg(db) : "unable to open database file");
    sqlite3_close(db);
    opened.set_value(problem);
    return;
  }
  sqlite3_extended_result_codes(db, 1);
  // Two owners may write at once; let SQLite wait for the other's lock instead of failing.
  sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
  opened.set_value(std::string());
  for (;;) {
    std::function<void(sqlite3*)> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // The queue is found empty here only once stopping_ is set, so jobs queued before the
      // destructor still run before the handle closes.
      if (jobs_.empty()) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(db);
  }
  sqlite3_close_v2(db);
}

void SqliteWorker::run(const std::function<void(sqlite3*)>& job) {
  std::promise<void> done;
  auto doneFuture = done.get_future();
  {
    std::lock_guard lock(mutex_);
    // job and done are captured by reference, which holds because run does not return until the
    // worker has set done.
    jobs_.push_back([&](sqlite3* db) {
      job(db);
      done.set_value();
    });
  }
  wake_.notify_one();
  doneFuture.get();
}

SqliteWorker::~SqliteWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

}  // namespace tavrin::services::sql
