/*
 * Checks spawn_named_thread and run_on_sized_thread. A spawned thread carries the given name and a
 * stack of kDefaultThreadStack, unless ORRELIN_MIN_STACK sets another size. An exception escaping
 * the thread body is logged once as a PANIC line with the thread's full name.
 * named_thread_stack_size reads the variable on each call, so tests set and clear it around their
 * checks.
 */
#include "base/named_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <future>
#include <memory>
#include <stdexcept>

#include "support/fake_app.h"
#include "base/thread_name.h"

namespace {

TEST(NamedThread, RunsWithItsNameAndStack) {
  ::unsetenv("ORRELIN_MIN_STACK");
  // Shared, so the detached thread may still be inside set_value when the test returns.
  auto seen = std::make_shared<std::promise<std::pair<std::string, size_t>>>();
  auto result = seen->get_future();
  // The name is longer than a Linux thread name may be, yet current_thread_name still returns it
  // whole.
  ASSERT_TRUE(spawn_named_thread("orrelin-crosshair-restore", [seen] {
    pthread_attr_t attr;
    size_t stack = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    seen->set_value({current_thread_name(), stack});
  }));
  auto [name, stack] = result.get();
  EXPECT_EQ(name, "orrelin-crosshair-restore");
  EXPECT_EQ(stack, kDefaultThreadStack);
}

TEST(NamedThread, EnvironmentSetsTheStackSize) {
  struct Case {
    const char* value;
    size_t expected;
  } cases[] = {
      {"4194304", 4194304}, {"abc", kDefaultThreadStack}, {"12", kDefaultThreadStack}, {"", kDefaultThreadStack}};
  for (const auto& c : cases) {
    ::setenv("ORRELIN_MIN_STACK", c.value, 1);
    EXPECT_EQ(named_thread_stack_size(), c.expected) << c.value;
  }
  ::unsetenv("ORRELIN_MIN_STACK");
}

TEST(NamedThread, AnEscapingExceptionIsLoggedAsPanicWithTheFullName) {
  TempLog log;
  // The body throws, yet the call still reports success and the failure shows up only as one log
  // line.
  ASSERT_TRUE(run_on_sized_thread("orrelin-startup-fallback", 1 << 20,
                                  [] { throw std::runtime_error("Index außerhalb des Bereichs"); }));
  EXPECT_EQ(log.count("PANIC thread 'orrelin-startup-fallback': Index außerhalb des Bereichs"), 1);
}

}  // namespace
