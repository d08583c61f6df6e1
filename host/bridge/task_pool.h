// Worker threads for asynchronous command work (the RuntimeWorkerThreads).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace tavrin {

// A task that blocks (a dialog, a long program) never starves the others: when
// every thread is busy a new one starts, up to `maxThreads`.
// Threads: post() from any thread, stop() and the destructor from the owner's.
// Stopping: stop() drops the queued tasks (destroyed on the caller's thread) and
// waits for the running ones; a task posted after it is dropped at once. Every
// thread is joined before stop() answers true, so nothing of the pool runs once it
// has: the owner may then release what the tasks used. A running task that waits
// for the event loop is released by the owner dropping the loop's tasks between
// calls (see waitDropping).
class TaskPool {
 public:
  explicit TaskPool(std::size_t maxThreads = 64);
  // Stops, waiting as long as the running tasks take.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task);
  // True once every thread has ended and been joined; false when some still
  // run after `wait`.
  bool stop(std::chrono::milliseconds wait);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavrin
