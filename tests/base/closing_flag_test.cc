/*
 * Checks ClosingFlag: wait_for returns false when the timeout runs out and true as soon as the
 * flag is set. Setting it must wake both hour-long waiters within the 10-second bound.
 */
#include "base/closing_flag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ClosingFlag, SettingItWakesEveryWaiterAtOnce) {
  ClosingFlag flag;
  EXPECT_FALSE(flag.wait_for(10ms));  // unset: the wait runs out
  std::atomic<int> woken{0};
  const auto start = std::chrono::steady_clock::now();
  std::thread a([&] { woken += flag.wait_for(1h); });
  std::thread b([&] { woken += flag.wait_for(1h); });
  std::this_thread::sleep_for(50ms);
  flag = true;
  a.join();
  b.join();
  EXPECT_EQ(woken, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(flag);
  EXPECT_TRUE(flag.wait_for(1h));  // already set: no wait
}

}  // namespace
