// An event loop of our own: a task queue drained by the thread that runs it.
// For hosts without a toolkit (the loopback test front) and for tests.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/event_loop.h"

namespace tavrin {

class QueueLoop final : public EventLoop {
 public:
  QueueLoop() : owner_(std::this_thread::get_id()) {}

  ~QueueLoop() override { dropPending(); }

  void post(Task task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }
  bool onLoopThread() const override { return std::this_thread::get_id() == owner_; }
  int run() override {
    std::unique_lock lock(mutex_);
    owner_ = std::this_thread::get_id();
    quit_ = false;
    ended_ = false;
    while (!quit_) {
      wake_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
      while (!quit_ && !tasks_.empty()) {
        Task t = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        t();
        lock.lock();
      }
    }
    ended_ = true;
    return code_;
  }
  void quit(int exitCode) override {
    {
      std::lock_guard lock(mutex_);
      code_ = exitCode;
      quit_ = true;
    }
    wake_.notify_all();
  }
  bool ended() const override {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  void dropPending() override { dropQueued(mutex_, tasks_); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::thread::id owner_;
  bool quit_ = false;
  bool ended_ = false;
  int code_ = 0;
};

}  // namespace tavrin
