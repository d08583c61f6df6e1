// A small blocking queue between producer threads and one consumer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace tavrin::services::shell {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  // Waits while the queue is full.
  void push(T item) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [this] { return items_.size() < capacity_; });
    items_.push_back(std::move(item));
    if (items_.size() == 1) notEmpty_.notify_one();  // the one consumer waits only on an empty queue
  }

  // Everything waiting (at least one item): the consumer takes a run at once
  // instead of waking once per item.
  std::deque<T> popAll() {
    std::unique_lock lock(mutex_);
    notEmpty_.wait(lock, [this] { return !items_.empty(); });
    std::deque<T> out;
    out.swap(items_);
    notFull_.notify_all();
    return out;
  }

  T pop() {
    std::unique_lock lock(mutex_);
    notEmpty_.wait(lock, [this] { return !items_.empty(); });
    T item = std::move(items_.front());
    items_.pop_front();
    notFull_.notify_one();
    return item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable notFull_;
  std::condition_variable notEmpty_;
  std::deque<T> items_;
  std::size_t capacity_;
};

}  // namespace tavrin::services::shell
