// Threads started for one owner and joined by it, however they end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin::process {

// Threads: start() from any thread, a thread of the group's own included;
// joinAll() and the destructor from the owner's thread, never from one of the
// group's. Once joinAll() has begun, start() refuses: what the threads use may
// go as soon as it returns. A thread that has ended is joined by the next start()
// or by joinAll(), so the group holds no more than the threads that run.
class ThreadGroup {
 public:
  ThreadGroup() = default;
  ~ThreadGroup() { joinAll(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // False, with `body` not run, once the group is closing.
  [[nodiscard]] bool start(std::function<void()> body);
  // Waits for every thread of the group, those they start meanwhile included.
  void joinAll();
  // The same, waiting at most `wait`: false when some still run (call again).
  [[nodiscard]] bool joinAll(std::chrono::milliseconds wait);
  [[nodiscard]] bool closing() const;
  [[nodiscard]] std::size_t running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::map<std::uint64_t, std::thread> running_;
  std::vector<std::thread> finished_;  // ended, not joined yet
  std::uint64_t next_ = 0;
  bool closing_ = false;
};

}  // namespace tavrin::process
