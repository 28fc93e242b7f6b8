/*
 * Exercises the start-up handshake between page and backend. window_ready shows the main window
 * once, when allowed, and startup_begin and start_startup_sequence start the sequence at most
 * once. startup_retry restarts it only after a failure, startup_ui_ready finishes the release
 * step, and run_startup_watchdog steps in for a page that stays silent. The fixture replaces
 * Startup's start_thread and sequence hooks so runs execute inline and are recorded. The last two
 * tests switch to real threads to check that concurrent starters still yield one run.
 */
#include "startup/handshake.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/named_thread.h"
#include "commands/startup_json.h"

#include "support/fake_app.h"

namespace {

using namespace std::chrono;

class Handshake : public ::testing::Test {
 protected:
  void SetUp() override {
    startup = std::make_shared<Startup>();
    // Runs start-up threads inline so each test sees their end state.
    startup->start_thread = [this](std::string name, std::function<void()> body) -> AppResult<void> {
      thread_names.push_back(name);
      if (thread_error) return message_error(*thread_error);
      body();
      return {};
    };
    // The fake sequence records in_memory and the page timing, opens a "release" step so steps
    // holds one entry, then fails if failure is set.
    startup->sequence = [this](AppHandle& a, Startup& s, bool in_memory,
                               std::optional<std::uint64_t> ui_ms) -> AppResult<void> {
      runs.push_back({in_memory, ui_ms});
      auto i = begin_startup_step(a, s, "release", false);
      (void)i;
      if (failure) return message_error(*failure);
      return {};
    };
    // Handlers look Startup up through the app's states, so it must be managed before any test
    // calls them.
    app.states().manage(startup);
  }

  StartupStatus status() const { return current_startup_status(*startup); }
  std::string state() const { return std::string(startup_state_word(status().state)); }

  FakeApp app;
  std::shared_ptr<Startup> startup;
  std::vector<std::string> thread_names;
  std::optional<std::string> thread_error;
  std::optional<std::string> failure;
  std::vector<std::pair<bool, std::optional<std::uint64_t>>> runs;
  TempLog log;
};

TEST_F(Handshake, WindowReadyShowsTheWindowOnce) {
  window_ready(app, 420);
  // The second call is ignored; 420, the page's paint time from the first call, is what appears in
  // the log line.
  window_ready(app, 500);
  EXPECT_EQ(app.main_window->calls(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_EQ(log.count("Fenster angezeigt – "), 1);
  EXPECT_EQ(log.count(" ms nach Prozessstart, Seite nach 420 ms gezeichnet"), 1);
}

TEST_F(Handshake, WindowReadyWithoutPermissionDoesNothing) {
  // Without permission to show, window_ready neither calls the window nor sets window_shown.
  startup->show_window = false;
  window_ready(app, std::nullopt);
  EXPECT_TRUE(app.main_window->calls().empty());
  EXPECT_FALSE(startup->window_shown.load());
  EXPECT_EQ(log.count("Fenster angezeigt"), 0);
}

TEST_F(Handshake, StartupBeginStartsOnce) {
  // The second begin returns false and starts nothing; the first passes its 950 ms on to the
  // sequence as ui_ms.
  EXPECT_TRUE(startup_begin(app, 950));
  EXPECT_FALSE(startup_begin(app, 960));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].second, 950u);
  EXPECT_EQ(thread_names, (std::vector<std::string>{"orrelin-startup"}));
  EXPECT_EQ(state(), "ready");
  EXPECT_EQ(status().attempt, 1u);
  EXPECT_EQ(status().version, "0.1.0");
  EXPECT_EQ(app.events().back().second["state"], "ready");
}

TEST_F(Handshake, ThreadThatCannotStartLeavesARetryableFailure) {
  thread_error = "Resource temporarily unavailable";
  // A thread that cannot start makes the call return false and leaves the state failed, with the
  // thread error behind a fixed prefix.
  EXPECT_FALSE(start_startup_sequence(app, false, std::nullopt));
  EXPECT_EQ(state(), "failed");
  EXPECT_EQ(*status().error, "Der Start konnte nicht begonnen werden: Resource temporarily unavailable");
  EXPECT_EQ(app.events().back().second["state"], "failed");

  thread_error.reset();
  // A retry after that failure succeeds, raises attempt to 2 and clears the error.
  ASSERT_TRUE(startup_retry(app, *startup, false).has_value());
  EXPECT_EQ(state(), "ready");
  EXPECT_EQ(status().attempt, 2u);
  EXPECT_EQ(status().error, std::nullopt);
}

TEST_F(Handshake, FailedRunAndInMemoryRetry) {
  failure = "Die Datenbank konnte nicht geöffnet werden: disk I/O error";
  ASSERT_TRUE(start_startup_sequence(app, false, std::nullopt));
  EXPECT_EQ(state(), "failed");
  EXPECT_EQ(*status().error, *failure);
  // Passing true adds this step to the background list, which the retry keeps, as the counts at
  // the end show.
  begin_startup_step(app, *startup, "psn", true);

  failure.reset();
  ASSERT_TRUE(startup_retry(app, *startup, true).has_value());
  EXPECT_EQ(state(), "ready");
  EXPECT_EQ(status().attempt, 2u);
  EXPECT_TRUE(status().in_memory);
  // The retry passes its in_memory flag to the sequence and no page timing.
  EXPECT_EQ(runs.back(), (std::pair<bool, std::optional<std::uint64_t>>{true, std::nullopt}));
  EXPECT_EQ(status().steps.size(), 1u);       // only the new attempt's steps
  EXPECT_EQ(status().background.size(), 1u);  // background kept across attempts
}

TEST_F(Handshake, RetryIsRefusedUnlessFailed) {
  // Every state other than failed refuses a retry with the same message, and no sequence runs.
  for (StartupState s : {StartupState::Idle, StartupState::Running, StartupState::Ready, StartupState::Complete}) {
    {
      WriterLock lock(startup->status_mutex);
      startup->status.state = s;
    }
    auto r = startup_retry(app, *startup, false);
    ASSERT_FALSE(r.has_value()) << startup_state_word(s);
    EXPECT_EQ(r.error().display(), "Der Start läuft bereits oder ist abgeschlossen.");
  }
  EXPECT_TRUE(runs.empty());
}

TEST_F(Handshake, UiReadyFinishesReleaseOnlyWhenReady) {
  startup_ui_ready(app, true);  // before ready: ignored
  EXPECT_EQ(state(), "idle");

  ASSERT_TRUE(startup_begin(app, std::nullopt));
  // Once the state is ready, ui_ready marks the release step done and moves the state to complete.
  startup_ui_ready(app, true);
  EXPECT_EQ(state(), "complete");
  const StartupStep release = status().steps.back();
  EXPECT_EQ(release.status, "done");
  EXPECT_EQ(*release.detail, "Dashboard ohne Rückmeldung der Oberfläche freigegeben");
  EXPECT_EQ(log.count("Start ✓ Dashboard für die Anzeige freigeben – Dashboard ohne Rückmeldung"), 1);

  auto events_before = app.events().size();
  // Only the first ui_ready counts: the detail and the event count stay as they were.
  startup_ui_ready(app, false);  // second call changes nothing
  EXPECT_EQ(*status().steps.back().detail, "Dashboard ohne Rückmeldung der Oberfläche freigegeben");
  EXPECT_EQ(app.events().size(), events_before);
  EXPECT_FALSE(start_startup_sequence(app, false, std::nullopt));  // complete is final
}

TEST_F(Handshake, StatusCommandAnswersTheSnapshot) {
  EXPECT_EQ(serialize_startup_status(current_startup_status(*startup))["state"], "idle");
}

// Watchdog timings, with a sleep that records instead of waiting.
struct WatchdogRun {
  // sleeps records each requested duration instead of waiting. at_wake gets the 1-based count
  // after each sleep, so a test can act between the watchdog's phases.
  std::vector<nanoseconds> sleeps;
  std::function<void(int)> at_wake = [](int) {};
  WatchdogSleep sleep() {
    return [this](nanoseconds d) {
      sleeps.push_back(d);
      at_wake(static_cast<int>(sleeps.size()));
    };
  }
};

TEST_F(Handshake, WatchdogShowsAndStartsForASilentPage) {
  WatchdogRun run;
  run_startup_watchdog(app, *startup, true, run.sleep());
  // Across its two waits of 2500 and 3500 ms, the watchdog shows the window and starts the
  // sequence without page timing, logging one warning for each.
  EXPECT_EQ(run.sleeps, (std::vector<nanoseconds>{milliseconds(2500), milliseconds(3500)}));
  EXPECT_TRUE(startup->window_shown.load());
  EXPECT_EQ(log.count("WARN  Oberfläche hat sich nicht gemeldet – Fenster wird trotzdem angezeigt"), 1);
  EXPECT_EQ(log.count("WARN  Startbildschirm hat sich nicht gemeldet – Startsequenz beginnt ohne ihn"), 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].second, std::nullopt);
}

TEST_F(Handshake, WatchdogStaysQuietAfterAPageThatReported) {
  WatchdogRun run;
  // The page reports and begins at the first wake, so the watchdog finds both done, warns of
  // nothing and starts no second run.
  run.at_wake = [this](int n) {
    if (n == 1) {
      window_ready(app, 300);
      startup_begin(app, 800);
    }
  };
  run_startup_watchdog(app, *startup, true, run.sleep());
  EXPECT_EQ(log.count("WARN"), 0);
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(status().attempt, 1u);
}

TEST_F(Handshake, WatchdogDoesNotShowAfterAutostartWithTray) {
  startup->show_window = false;
  WatchdogRun run;
  run_startup_watchdog(app, *startup, false, run.sleep());
  EXPECT_TRUE(app.main_window->calls().empty());
  EXPECT_EQ(log.count("Oberfläche hat sich nicht gemeldet"), 0);
  EXPECT_EQ(runs.size(), 1u);  // the sequence still starts
}

TEST_F(Handshake, ConcurrentStartersStartOneRun) {
  // Real threads: the sequence blocks until both starters have tried. The test waits for the run's
  // thread to end, since it reports to the app after the state reads "ready".
  std::atomic<int> ended_runs{0};
  // Real named threads replace the inline runner; ended_runs counts bodies that have finished.
  startup->start_thread = [&ended_runs](std::string name, std::function<void()> body) {
    return spawn_named_thread(std::move(name), [&ended_runs, body = std::move(body)] {
      body();
      ++ended_runs;
    });
  };
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> started_runs{0};
  // The sequence blocks on the shared future until both starter threads have returned, so neither
  // starter can see an already finished run.
  startup->sequence = [&](AppHandle&, Startup&, bool, std::optional<std::uint64_t>) -> AppResult<void> {
    ++started_runs;
    released.wait();
    return {};
  };
  std::atomic<int> true_count{0};
  std::thread a([&] { true_count += start_startup_sequence(app, false, std::nullopt); });
  std::thread b([&] { true_count += startup_begin(app, 1); });
  a.join();
  b.join();
  release.set_value();
  // Polls at most 2000 × 5 ms, about 10 s, until the state leaves running and every started run
  // thread has ended.
  for (int i = 0; i < 2000 && (state() == "running" || ended_runs < started_runs); ++i)
    std::this_thread::sleep_for(milliseconds(5));
  // Exactly one of the two starters reports that it started the run.
  EXPECT_EQ(true_count.load(), 1);
  EXPECT_EQ(started_runs.load(), 1);
  EXPECT_EQ(state(), "ready");
}

// The page's first run fails at once while the watchdog wakes: the watchdog must not begin a
// second run on top of the failed one (only a retry may), whichever comes first.
TEST_F(Handshake, FastFailingFirstRunAndWatchdogBeginOneRun) {
  std::atomic<int> begun{0};
  // The sequence fails at once and start_thread runs it inline, so the failure lands on the thread
  // that started it.
  startup->sequence = [&](AppHandle&, Startup&, bool, std::optional<std::uint64_t>) -> AppResult<void> {
    ++begun;
    return message_error("Die Datenbank konnte nicht geöffnet werden");
  };
  startup->start_thread = [](std::string, std::function<void()> body) -> AppResult<void> {
    body();
    return {};
  };
  // 300 rounds vary how the page and the watchdog interleave; the status is reset before each
  // round.
  for (int round = 0; round < 300; ++round) {
    {
      WriterLock lock(startup->status_mutex);
      startup->status = StartupStatus{};
    }
    begun = 0;
    std::atomic<bool> go{false};
    std::thread page([&] {
      // Both threads spin on go, so the page's begin and the watchdog's wake, whose sleep returns
      // only once go is set, happen at nearly the same moment.
      while (!go) {
      }
      startup_begin(app, 1);
    });
    std::thread watchdog([&] {
      run_startup_watchdog(app, *startup, false, [&](nanoseconds) {
        while (!go) {
        }
      });
    });
    go = true;
    page.join();
    watchdog.join();
    // Whatever the order, one run began, attempt stays 1 and the state stays failed.
    ASSERT_EQ(begun.load(), 1) << "round " << round;
    ASSERT_EQ(status().attempt, 1u) << "round " << round;
    ASSERT_EQ(state(), "failed");
  }
}

}  // namespace
