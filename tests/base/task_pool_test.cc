/*
 * Checks a one-worker TaskPool: jobs run in posting order on a thread named after the pool plus
 * the worker index, a throwing job of any type leaves the worker running, and destruction lets the
 * running job end but destroys queued jobs unrun.
 */
#include "base/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "base/thread_name.h"

namespace {

using namespace std::chrono_literals;

TEST(TaskPool, RunsJobsInArrivalOrderOnNamedWorkers) {
  std::vector<int> order;
  std::promise<std::string> name;
  {
    TaskPool pool("orrelin-test", 1);
    for (int i = 0; i < 5; ++i) pool.post([&order, i] { order.push_back(i); });
    pool.post([&name] { name.set_value(current_thread_name()); });
    // Blocking on the sixth job's name also means the five earlier jobs ran, as one worker takes
    // them in order.
    EXPECT_EQ(name.get_future().get(), "orrelin-test-0");
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TaskPool, AThrowingJobLeavesTheWorkerRunning) {
  TaskPool pool("orrelin-test", 1);
  pool.post([] { throw std::runtime_error("kaputt"); });
  pool.post([] { throw 42; });
  std::promise<void> ran;
  pool.post([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

TEST(TaskPool, DestructorFinishesRunningJobsJoinsAndDropsQueuedOnes) {
  std::atomic<bool> running_finished{false};
  std::atomic<bool> queued_ran{false};
  auto capture = std::make_shared<int>(0);
  std::promise<void> started;
  {
    TaskPool pool("orrelin-test", 1);
    pool.post([&] {
      started.set_value();
      std::this_thread::sleep_for(100ms);
      running_finished = true;
    });
    // The second job is posted only once the first is running, so it is still queued when the pool
    // is destroyed.
    started.get_future().wait();
    pool.post([&queued_ran, capture] { queued_ran = true; });
  }
  // Returning from the destructor means the worker was joined after its job ended.
  EXPECT_TRUE(running_finished);
  EXPECT_FALSE(queued_ran);
  EXPECT_EQ(capture.use_count(), 1) << "the dropped job was destroyed";
}

}  // namespace
