// A blocking queue between producer threads and one consumer, bounded by the
// weight (bytes) of what it holds, including the run the consumer has in hand.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace tavrin::services::shell {

// Threads: push() and release() from any thread; popRun() from one consumer.
template <class T>
class BoundedQueue {
 public:
  // `capacity`: the weight held at most (an item heavier than that still goes
  // in, alone); `runWeight`: about how much one popRun() takes.
  explicit BoundedQueue(std::size_t capacity, std::size_t runWeight = 0)
      : capacity_(capacity == 0 ? 1 : capacity), runWeight_(runWeight == 0 ? capacity_ / 4 + 1 : runWeight) {}

  // Waits while the item does not fit, unless release() was called.
  void push(T item, std::size_t weight) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [&] { return released_ || held_ == 0 || held_ + weight <= capacity_; });
    held_ += weight;
    items_.emplace_back(std::move(item), weight);
    if (items_.size() == 1) notEmpty_.notify_one();  // the one consumer waits only on an empty queue
  }

  // The next run in order (at least one item, about runWeight): waits while
  // there is none. The run handed out before counts as held until this call,
  // so the bound covers what the consumer is still working on.
  std::deque<T> popRun() {
    std::unique_lock lock(mutex_);
    held_ -= inHand_;
    inHand_ = 0;
    notFull_.notify_all();
    notEmpty_.wait(lock, [this] { return !items_.empty(); });
    std::deque<T> run;
    while (!items_.empty() && (run.empty() || inHand_ + items_.front().second <= runWeight_)) {
      inHand_ += items_.front().second;
      run.push_back(std::move(items_.front().first));
      items_.pop_front();
    }
    return run;
  }

  // From now on push() never waits: the producers are ending (the program was
  // killed, the host exits) and what they still bring is small.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    notFull_.notify_all();
  }

  // What is held now: queued plus the consumer's run in hand.
  [[nodiscard]] std::size_t heldWeight() const {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable notFull_;
  std::condition_variable notEmpty_;
  std::deque<std::pair<T, std::size_t>> items_;
  std::size_t capacity_;
  std::size_t runWeight_;
  std::size_t held_ = 0;
  std::size_t inHand_ = 0;
  bool released_ = false;
};

}  // namespace tavrin::services::shell
