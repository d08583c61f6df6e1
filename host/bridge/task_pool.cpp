#include "bridge/task_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {

struct TaskPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable ended;  // a thread has left work()
  std::deque<std::function<void()>> queue;
  std::vector<std::thread> threads;
  std::size_t running = 0;  // threads inside work()
  std::size_t idle = 0;
  std::size_t max = 1;
  bool stopping = false;

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      wake.wait(lock, [&] { return stopping || !queue.empty(); });
      --idle;
      if (stopping) break;
      auto task = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what it holds goes before the thread counts as done
      lock.lock();
    }
    --running;
    ended.notify_all();
  }
};

TaskPool::TaskPool(std::size_t maxThreads) : state_(std::make_unique<State>()) {
  state_->max = maxThreads == 0 ? 1 : maxThreads;
}

TaskPool::~TaskPool() {
  while (!stop(std::chrono::milliseconds(100))) {
  }
}

void TaskPool::post(std::function<void()> task) {
  std::unique_lock lock(state_->mutex);
  if (state_->stopping) {
    lock.unlock();
    return;  // `task` is destroyed here, unrun
  }
  state_->queue.push_back(std::move(task));
  if (state_->idle < state_->queue.size() && state_->threads.size() < state_->max) {
    ++state_->running;
    state_->threads.emplace_back([s = state_.get()] { s->work(); });
  }
  state_->wake.notify_one();
}

bool TaskPool::stop(std::chrono::milliseconds wait) {
  std::deque<std::function<void()>> dropped;
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->queue);
    state_->wake.notify_all();
    lock.unlock();
    dropped.clear();  // their answers may post to the pool or the loop: not under the lock
    lock.lock();
    if (!state_->ended.wait_for(lock, wait, [&] { return state_->running == 0; })) return false;
    threads.swap(state_->threads);
  }
  for (auto& t : threads) t.join();
  return true;
}

}  // namespace tavrin
