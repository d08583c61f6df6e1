/*
 * Runs each body on its own thread and tracks it under one mutex. When a thread ends, it moves its
 * std::thread from `running_` to `finished_` and notifies `ended_`. Ended threads are joined by
 * the next start() or by joinAll(), always outside the lock.
 */
#include "process/thread_group.h"

namespace tavrin::process {

bool ThreadGroup::start(std::function<void()> body) {
  std::vector<std::thread> reaped;
  {
    std::lock_guard lock(mutex_);
    if (closing_) return false;
    reaped.swap(finished_);
    const std::uint64_t id = next_++;
    // Holding the lock, so the thread finds itself in `running_` when it ends.
    running_.emplace(id, std::thread([this, id, body = std::move(body)]() mutable {
      body();
      body = nullptr;  // what it holds goes before the thread counts as ended
      std::lock_guard inner(mutex_);
      auto self = running_.find(id);
      // A thread cannot join itself, so it hands its handle to whichever call joins it later.
      finished_.push_back(std::move(self->second));
      running_.erase(self);
      ended_.notify_all();
    }));
  }
  // This join happens outside the lock, because a thread that is still ending needs the mutex to
  // move itself.
  for (auto& t : reaped) t.join();
  return true;
}

void ThreadGroup::joinAll() {
  while (!joinAll(std::chrono::hours(1))) {
  }
}

bool ThreadGroup::joinAll(std::chrono::milliseconds wait) {
  std::vector<std::thread> reaped;
  bool all;
  {
    std::unique_lock lock(mutex_);
    // Setting `closing_` first makes start() refuse new threads, even ones started by threads of
    // the group, while this call waits.
    closing_ = true;
    all = ended_.wait_for(lock, wait, [this] { return running_.empty(); });
    // The swap happens even on a timeout, so the threads that have ended so far are joined now.
    reaped.swap(finished_);
  }
  for (auto& t : reaped) t.join();
  return all;
}

bool ThreadGroup::closing() const {
  std::lock_guard lock(mutex_);
  return closing_;
}

std::size_t ThreadGroup::running() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

}  // namespace tavrin::process
