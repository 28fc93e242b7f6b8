/*
 * Tests begin_startup_step and finish_startup_step against a FakeApp, with a clock the test moves
 * by hand. The checks cover step timing relative to attempt_start, labels, log lines and their
 * levels, the events sent to the pages, and the JSON from serialize_startup_status.
 */
#include "startup/status.h"

#include <gtest/gtest.h>

#include "commands/startup_json.h"

#include "support/fake_app.h"

namespace {

using namespace std::chrono;

// A clock the test moves by hand.
struct ManualClock {
  // The time point is held in a shared_ptr, so the lambdas returned by fn() see every later
  // advance.
  std::shared_ptr<steady_clock::time_point> now =
      std::make_shared<steady_clock::time_point>(steady_clock::time_point(seconds(1000)));
  void advance(milliseconds d) { *now += d; }
  StartupClock fn() const {
    auto p = now;
    return [p] { return *p; };
  }
};

class StartupSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    startup.now = clock.fn();
    WriterLock lock(startup.attempt_mutex);
    // attempt_start equals the clock's current time, so t+ values count from 0 ms.
    startup.attempt_start = *clock.now;
  }
  FakeApp app;
  Startup startup;
  ManualClock clock;
  TempLog log;
};

// Trace: the step begins at 12 ms, giving startedMs 12 and a log at t+12. It finishes 30 ms later,
// giving durationMs 30 and t+42. Each call emits one event, first "running" and then "done".
TEST_F(StartupSteps, BeginAndFinishReportLogAndEmit) {
  clock.advance(milliseconds(12));
  auto i = begin_startup_step(app, startup, "database", false);
  clock.advance(milliseconds(30));
  finish_startup_step(app, startup, i, false, "done", "SQLite 3.40");

  auto j = serialize_startup_status(current_startup_status(startup));
  EXPECT_EQ(
      j["steps"][0].dump(),
      R"({"id":"database","label":"Datenbank öffnen","status":"done","detail":"SQLite 3.40","durationMs":30,"startedMs":12})");
  EXPECT_EQ(log.count("INFO  Start ▶ Datenbank öffnen (t+12 ms)"), 1);
  EXPECT_EQ(log.count("INFO  Start ✓ Datenbank öffnen – SQLite 3.40 (30 ms, t+42 ms)"), 1);
  auto events = app.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "startup-progress");
  EXPECT_EQ(events[0].second["steps"][0]["status"], "running");
  EXPECT_EQ(events[1].second["steps"][0]["status"], "done");
}

// An unknown id gets the label "Startschritt". "failed" logs at ERROR with ✗. "warning" logs at
// WARN but with ✓, and "ok" stands in for a missing detail. A missing detail serializes as JSON
// null.
TEST_F(StartupSteps, UnknownIdNoDetailAndLevels) {
  auto a = begin_startup_step(app, startup, "mystery", false);
  finish_startup_step(app, startup, a, false, "failed", "kaputt");
  auto b = begin_startup_step(app, startup, "psn", true);
  finish_startup_step(app, startup, b, true, "warning", std::nullopt);
  auto c = begin_startup_step(app, startup, "discord", true);
  finish_startup_step(app, startup, c, true, "skipped", std::nullopt);

  EXPECT_EQ(current_startup_status(startup).steps[0].label, "Startschritt");
  EXPECT_EQ(current_startup_status(startup).steps[0].duration_ms, 0u);  // under one millisecond
  EXPECT_EQ(current_startup_status(startup).background[0].label, "PlayStation");
  EXPECT_EQ(serialize_startup_status(current_startup_status(startup))["background"][0]["detail"], nullptr);
  EXPECT_EQ(log.count("ERROR Start ✗ Startschritt – kaputt (0 ms, t+0 ms)"), 1);
  EXPECT_EQ(log.count("WARN  Start ✓ PlayStation – ok"), 1);
  EXPECT_EQ(log.count("INFO  Start ✓ Discord Rich Presence – ok"), 1);
  // Background tasks are not logged when they begin.
  EXPECT_EQ(log.count("Start ▶ PlayStation"), 0);
}

// After the reset, the step's finish time relative to the attempt is 0, while its startedMs is 50.
// The duration must clamp to 0 rather than wrap around.
TEST_F(StartupSteps, ClockGoingBackGivesZeroDuration) {
  clock.advance(milliseconds(50));
  auto i = begin_startup_step(app, startup, "games", false);
  {
    WriterLock lock(startup.attempt_mutex);
    startup.attempt_start = *clock.now;  // a new attempt start makes t smaller than startedMs
  }
  finish_startup_step(app, startup, i, false, "done", std::nullopt);
  EXPECT_EQ(current_startup_status(startup).steps[0].duration_ms, 0u);
}

TEST_F(StartupSteps, FinishWithForeignIndexChangesNothing) {
  // Index 3 does not exist in the empty list, so the call adds and changes nothing.
  finish_startup_step(app, startup, 3, false, "done", std::nullopt);
  EXPECT_TRUE(current_startup_status(startup).steps.empty());
}

TEST(StartupStatus, ElapsedIsZeroBeforeTheFirstAttempt) {
  // A default Startup has no attempt_start yet, and the elapsed time is 0.
  Startup startup;
  EXPECT_EQ(attempt_elapsed_ms(startup), 0u);
}

}  // namespace
