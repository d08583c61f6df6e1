// One SQLite connection owned by its own thread; statements reach it through a queue.
// Threading: every method may be called from any thread; `run` blocks until the job is done.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "text/expected.h"

namespace tavrin::services::sql {

class SqliteWorker {
 public:
  // Opens the file (created when missing) on the worker thread.
  static Expected<std::unique_ptr<SqliteWorker>> open(const std::string& file,
                                                      std::chrono::milliseconds busyTimeout);
  ~SqliteWorker();  // closes the handle on its own thread and joins it

  SqliteWorker(const SqliteWorker&) = delete;
  SqliteWorker& operator=(const SqliteWorker&) = delete;

  void run(const std::function<void(sqlite3*)>& job);

 private:
  SqliteWorker() = default;
  void loop(const std::string& file, std::chrono::milliseconds busyTimeout,
            std::promise<std::string>& opened);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(sqlite3*)>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tavrin::services::sql
