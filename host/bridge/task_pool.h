// Worker threads for asynchronous command work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {

// A task that blocks (a dialog, a long program) never starves the others: when
// every thread is busy a new one starts, up to `maxThreads`.
// Threads: post() from any thread; the destructor waits for running tasks and
// drops queued ones.
class TaskPool {
 public:
  explicit TaskPool(std::size_t maxThreads = 64);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_;
  bool stopping_ = false;
};

}  // namespace tavrin
