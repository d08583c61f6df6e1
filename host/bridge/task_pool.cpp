#include "bridge/task_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tavrin {

struct TaskPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;
  std::size_t max = 1;
  bool stopping = false;

  static void work(const std::shared_ptr<State>& self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
      ++self->idle;
      self->wake.wait(lock, [&] { return self->stopping || !self->queue.empty(); });
      --self->idle;
      if (self->stopping) return;
      auto task = std::move(self->queue.front());
      self->queue.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }
};

TaskPool::TaskPool(std::size_t maxThreads) : state_(std::make_shared<State>()) {
  state_->max = maxThreads == 0 ? 1 : maxThreads;
}

TaskPool::~TaskPool() {
  std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  state_->queue.clear();
  state_->wake.notify_all();
}

void TaskPool::post(std::function<void()> task) {
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(std::move(task));
  if (state_->idle < state_->queue.size() && state_->threads < state_->max) {
    ++state_->threads;
    std::thread([s = state_] { State::work(s); }).detach();
  }
  state_->wake.notify_one();
}

}  // namespace tavrin
