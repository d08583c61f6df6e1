#include "bridge/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tavrin {
namespace {

TEST(TaskPool, ABlockedTaskDoesNotHoldUpTheOthersNorTheEnd) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> done{0};
  std::promise<void> allDone;
  {
    TaskPool pool(4);
    pool.post([released] { released.wait(); });
    for (int i = 0; i < 3; ++i)
      pool.post([&] {
        if (++done == 3) allDone.set_value();
      });
    EXPECT_EQ(allDone.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  }  // the pool goes while one task still waits
  release.set_value();
  EXPECT_EQ(done.load(), 3);
}

}  // namespace
}  // namespace tavrin
