// The main-thread event loop, as the core sees it.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <functional>
#include <future>
#include <stdexcept>
#include <type_traits>

namespace tavrin {

using Task = std::function<void()>;

// Threads: post() and ended() may be called from any thread; run(), quit() and
// dropPending() on the loop thread only (quit() from elsewhere: post it), or on any
// one thread once the loop's own thread is gone. Tasks run on the loop thread in
// the order they were posted.
//
// Life: before run() returns, posted tasks run. Once it has returned (ended()),
// a posted task is kept, never run, until dropPending() destroys it on the loop
// thread: an answer that a worker hands the loop late is released where the
// objects it holds (web view requests, page links) belong, never on the worker.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual void post(Task task) = 0;
  [[nodiscard]] virtual bool onLoopThread() const = 0;
  // Runs until quit(); answers the code given to quit().
  virtual int run() = 0;
  virtual void quit(int exitCode) = 0;
  // run() has returned: nothing posted runs any more.
  [[nodiscard]] virtual bool ended() const = 0;
  // Destroys the tasks that will never run (those posted meanwhile too).
  virtual void dropPending() = 0;
};

// runOnLoop() after the loop has ended, or when its task was dropped unrun.
class LoopEnded : public std::runtime_error {
 public:
  LoopEnded() : std::runtime_error("the event loop has ended") {}
};

// Runs `fn` on the loop thread and waits for its value. Called on the loop
// thread it runs at once (waiting there would dead-lock). Throws LoopEnded when
// the loop will not run it.
template <class Fn>
auto runOnLoop(EventLoop& loop, Fn&& fn) -> std::invoke_result_t<Fn> {
  using R = std::invoke_result_t<Fn>;
  if (loop.onLoopThread()) return fn();
  if (loop.ended()) throw LoopEnded();
  auto done = std::make_shared<std::promise<R>>();
  auto result = done->get_future();
  loop.post([done, f = std::forward<Fn>(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        done->set_value();
      } else {
        done->set_value(f());
      }
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  try {
    return result.get();
  } catch (const std::future_error&) {
    throw LoopEnded();  // dropped unrun: the promise went with the task
  }
}

// Empties a loop's task queue until it stays empty. The tasks are destroyed without
// the lock, since what they hold may post again.
template <class Task>
void dropQueued(std::mutex& mutex, std::deque<Task>& tasks) {
  for (;;) {
    std::deque<Task> dropped;
    {
      std::lock_guard lock(mutex);
      if (tasks.empty()) return;
      dropped.swap(tasks);
    }
  }
}

// On the loop thread after run(): waits until `finished(slice)` (which waits at most
// `slice` itself) answers true, dropping what is posted to the loop meanwhile, so a
// thread that waits for the loop is released. Drops once more at the end.
template <class Finished>
void waitDropping(EventLoop& loop, Finished&& finished,
                  std::chrono::milliseconds slice = std::chrono::milliseconds(10)) {
  while (!finished(slice)) loop.dropPending();
  loop.dropPending();
}

}  // namespace tavrin
