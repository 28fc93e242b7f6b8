/*
 * Tests the helpers that hand work to the UI thread, driven by GLib's default main context. SetUp
 * marks the test thread as the UI thread, and pump_until then runs that context until a condition
 * holds. run_on_ui always queues, even when called on the UI thread, keeps call order and survives
 * throwing functions. run_on_ui_sync runs at once on the UI thread, but from a worker it blocks
 * until the UI thread has run the function, and passes its exception back.
 */
#include "host/ui_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Iterates the default context on this (the UI) thread until `done` or a generous timeout.
template <class Pred>
bool pump_until(Pred done) {
  // Five seconds bounds the wait, so a function that never arrives fails the test instead of
  // hanging.
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE makes each iteration non-blocking, so done() is checked again at least once per
    // millisecond.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class UiThread : public ::testing::Test {
 protected:
  void SetUp() override { mark_ui_thread(); }
  // Draining what is left keeps functions queued by one test from running, and touching its dead
  // locals, during the next.
  void TearDown() override {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
};

TEST_F(UiThread, AWorkerQueuesEvenWhenNoLoopRuns) {
  // Nobody owns the default context while this thread sleeps in join(): the function must still
  // wait for the UI thread instead of running on the worker.
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    run_on_ui([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  // After join the function is queued but not run, since no one iterated the context.
  EXPECT_FALSE(ran);
  ASSERT_TRUE(pump_until([&] { return ran.load(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(UiThread, TheUiThreadQueuesToo_InCallOrder) {
  std::vector<int> order;
  run_on_ui([&] { order.push_back(1); });
  // Both calls queue, so the 0 pushed in between comes first.
  order.push_back(0);
  run_on_ui([&] { order.push_back(2); });
  ASSERT_TRUE(pump_until([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(UiThread, AThrowingFunctionDoesNotStopTheLoop) {
  bool after = false;
  run_on_ui([] { throw std::runtime_error("kaputt"); });
  // A non-std exception (an int) is caught as well.
  run_on_ui([] { throw 7; });
  run_on_ui([&] { after = true; });
  EXPECT_TRUE(pump_until([&] { return after; }));
}

TEST_F(UiThread, SyncRunsAtOnceOnTheUiThreadAndWaitsFromAWorker) {
  bool inline_ran = false;
  // Called on the UI thread, it runs inline; queueing here would deadlock, since nothing would
  // pump while it waits.
  run_on_ui_sync([&] { inline_ran = true; });
  EXPECT_TRUE(inline_ran) << "no deadlock and no queueing on the UI thread";

  std::atomic<int> stage{0};
  std::thread::id ran_on;
  std::string error;
  std::thread worker([&] {
    run_on_ui_sync([&] { ran_on = std::this_thread::get_id(); });
    stage = 1;
    try {
      run_on_ui_sync([] { throw std::runtime_error("vom Fenster-Thread"); });
    } catch (const std::exception& e) {
      error = e.what();
    }
    stage = 2;
  });
  // The worker blocks in each run_on_ui_sync until this pump runs its function, so join is only
  // safe afterwards.
  EXPECT_TRUE(pump_until([&] { return stage.load() == 2; }));
  worker.join();
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(error, "vom Fenster-Thread");
}

}  // namespace
