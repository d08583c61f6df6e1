#include "bridge/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Notes on which thread it was destroyed.
struct Held {
  std::thread::id* where;
  ~Held() { *where = std::this_thread::get_id(); }
};

TEST(TaskPool, ABlockedTaskHoldsUpNeitherTheOthersNorAnyLongerThanItRuns) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> done{0};
  std::promise<void> allDone;
  TaskPool pool(4);
  pool.post([released] { released.wait(); });
  for (int i = 0; i < 3; ++i)
    pool.post([&] {
      if (++done == 3) allDone.set_value();
    });
  EXPECT_EQ(allDone.get_future().wait_for(5s), std::future_status::ready);
  // Stopping waits for the task that still runs, and only for it.
  EXPECT_FALSE(pool.stop(50ms));
  release.set_value();
  EXPECT_TRUE(pool.stop(5s));
  EXPECT_EQ(done.load(), 3);
}

// What is queued when the pool stops, or posted after, never runs, and goes on the
// thread that stops it or posts it, not on a worker.
TEST(TaskPool, StopDropsQueuedAndLaterTasksUnrun) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> busy;
  TaskPool pool(1);
  pool.post([&busy, released] {
    busy.set_value();
    released.wait();
  });
  busy.get_future().wait();
  std::atomic<bool> ran{false};
  std::thread::id queuedGone, lateGone;
  pool.post([&ran, h = std::shared_ptr<Held>(new Held{&queuedGone})] { ran = true; });
  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    release.set_value();
  });
  EXPECT_TRUE(pool.stop(5s));
  releaser.join();
  pool.post([&ran, h = std::shared_ptr<Held>(new Held{&lateGone})] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(queuedGone, std::this_thread::get_id());
  EXPECT_EQ(lateGone, std::this_thread::get_id());
}

}  // namespace
}  // namespace tavrin
