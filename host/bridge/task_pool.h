// Worker threads for asynchronous command work.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tavrin {

// A task that blocks (a dialog, a long program) never starves the others: when
// every thread is busy a new one starts, up to `maxThreads`.
// Threads: post() from any thread. The destructor drops queued tasks and does
// not wait for running ones (one may wait on a loop that has ended); they
// finish on their own.
class TaskPool {
 public:
  explicit TaskPool(std::size_t maxThreads = 64);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tavrin
