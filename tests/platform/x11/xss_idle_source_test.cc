/*
 * Checks that the screen-saver idle source reports a plausible idle time on a real display and
 * nothing on an unreachable one.
 */
#include "platform/x11/xss_idle_source.h"

#include <gtest/gtest.h>

namespace {

TEST(XssIdleSource, ReportsMillisecondsOnTheTestDisplay) {
  XssIdleSource source;
  ASSERT_TRUE(source.available()) << "needs an X display with MIT-SCREEN-SAVER";
  auto first = source.idle_milliseconds();
  ASSERT_TRUE(first);
  EXPECT_LT(*first, 24ull * 3600 * 1000);
}

TEST(XssIdleSource, NoDisplayMeansUnknown) {
  XssIdleSource source(":999");
  EXPECT_FALSE(source.available());
  EXPECT_EQ(source.idle_milliseconds(), std::nullopt);
}

}  // namespace
