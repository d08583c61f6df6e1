// The main-thread event loop, as the core sees it.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace tavrin {

using Task = std::function<void()>;

// Threads: post() may be called from any thread; run() and quit() on the loop
// thread only (quit() from elsewhere: post it). Tasks run on the loop thread in
// the order they were posted.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual void post(Task task) = 0;
  [[nodiscard]] virtual bool onLoopThread() const = 0;
  // Runs until quit(); answers the code given to quit().
  virtual int run() = 0;
  virtual void quit(int exitCode) = 0;
};

// Runs `fn` on the loop thread and waits for its value. Called on the loop
// thread it runs at once (waiting there would dead-lock).
template <class Fn>
auto runOnLoop(EventLoop& loop, Fn&& fn) -> std::invoke_result_t<Fn> {
  using R = std::invoke_result_t<Fn>;
  if (loop.onLoopThread()) return fn();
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
  return result.get();
}

}  // namespace tavrin
