#include "tracker/tracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/tracker_fakes.h"

namespace {

using namespace std::chrono_literals;

// A clock another thread may move while the loop reads it.
class SteppingClock final : public Clock {
 public:
  std::atomic<int64_t> now{1'700'000'000};
  std::atomic<int64_t> mono{0};
  int64_t now_unix() const override { return now; }
  int64_t monotonic_ms() const override { return mono; }
  // Time moves when the test moves it, so the wait looks at it every millisecond.
  bool wait_until(int64_t deadline_ms, const ClosingFlag& closing) const override {
    while (mono < deadline_ms)
      if (closing.wait_for(1ms)) return true;
    return closing;
  }
};

// A clock that stands still and counts how often it is read; it waits the ordinary way.
class StillClock final : public Clock {
 public:
  mutable std::atomic<int> reads{0};
  int64_t now_unix() const override { return 1'700'000'000; }
  int64_t monotonic_ms() const override {
    ++reads;
    return 0;
  }
};

class SyncEvents final : public PageEventsOfTracker {
 public:
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
    changed_.notify_all();
  }
  AppResult<void> set_tray_title(const std::string&) override { return {}; }
  int count(std::string_view event) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : events_) n += e.first == event;
    return n;
  }
  std::vector<std::string> states() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_)
      if (e.first == "tracking-status") out.push_back(e.second["state"]);
    return out;
  }
  // Waits until `event` was sent `n` times; false after a generous timeout.
  bool wait_for(std::string_view event, int n) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      int seen = 0;
      for (const auto& e : events_) seen += e.first == event;
      return seen >= n;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events_;
};

// Runs tracker_loop on its own thread while time moves on by `step_ms` every few milliseconds;
// spawned rescan threads are joined at the end.
class LoopRun {
 public:
  LoopRun(std::shared_ptr<AppState> state, std::shared_ptr<SyncEvents> events, SteppingClock& clock, int64_t step_ms)
      : state_(std::move(state)), clock_(clock) {
    auto spawn = [this](std::string, std::function<void()> body) {
      std::lock_guard lock(threads_mutex_);
      threads_.emplace_back(std::move(body));
      return true;
    };
    loop_ = std::thread([s = state_, events, spawn] { tracker_loop(s, events, spawn); });
    ticker_ = std::thread([this, step_ms] {
      while (!state_->closing) {
        clock_.mono += step_ms;
        clock_.now += 3;
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  ~LoopRun() { stop(); }
  void stop() {
    state_->closing = true;
    if (loop_.joinable()) loop_.join();
    if (ticker_.joinable()) ticker_.join();
    std::lock_guard lock(threads_mutex_);
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  std::shared_ptr<AppState> state_;
  SteppingClock& clock_;
  std::thread loop_;
  std::thread ticker_;
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
};

// Waiting for the next poll is one sleep, with no wake-ups on the way, and the shutdown ends it
// at once rather than at the end of some slice.
TEST(TrackerLoop, SleepsThroughTheWaitAndWakesAtShutdown) {
  StillClock clock;
  TrackerFixture f;
  f.state->platform.clock = &clock;
  auto events = std::make_shared<SyncEvents>();
  std::thread loop([s = f.state, events] { tracker_loop(s, events); });
  std::this_thread::sleep_for(600ms);
  const int reads_while_waiting = clock.reads;
  const auto asked = std::chrono::steady_clock::now();
  f.state->closing = true;
  loop.join();
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_LE(reads_while_waiting, 3);  // at the start, for the deadline, for the one sleep's length
  EXPECT_LT(took, 1s);                // well inside the 3 s poll interval
  EXPECT_EQ(events->count("tracking-status"), 0);
}

TEST(TrackerLoop, KeepsPollingAfterAThrowingPoll) {
  SteppingClock clock;
  TrackerFixture f;
  auto lister = std::make_shared<ThrowingLister>();
  lister->throws_left = 2;
  f.state->platform.clock = &clock;
  f.state->platform.processes = lister;
  auto events = std::make_shared<SyncEvents>();
  LoopRun run(f.state, events, clock, 1000);
  ASSERT_TRUE(events->wait_for("tracking-status", 4));
  run.stop();
  auto states = events->states();
  EXPECT_EQ(states[0], "error");
  EXPECT_EQ(states[1], "error");
  EXPECT_EQ(states[3], "unavailable");  // the fixture knows no library
}

// A rescan slower than the poll-gap limit runs beside the polls: they go on every 3 s, and a
// rescan that comes due meanwhile is skipped rather than run on top of it.
TEST(TrackerLoop, SlowRescanNeitherBlocksPollsNorOverlaps) {
  SteppingClock clock;
  TrackerFixture f;
  f.state->platform.clock = &clock;
  std::mutex gate;
  std::unique_lock hold(gate);
  std::atomic<int> rescans{0}, inside{0}, most{0};
  f.state->platform.rescan_libraries = [&](AppState&) {
    ++rescans;
    most = std::max(most.load(), ++inside);
    std::lock_guard wait(gate);  // until the test lets it finish
    --inside;
  };
  auto events = std::make_shared<SyncEvents>();
  // Every step is more than the rescan interval, so a rescan is due at every poll.
  LoopRun run(f.state, events, clock, kRescanIntervalMs + 1);
  const bool polled_meanwhile = events->wait_for("tracking-status", 6);
  const int rescans_meanwhile = rescans;
  const int changes_meanwhile = events->count("library-changed");
  hold.unlock();
  const bool finished = events->wait_for("library-changed", 2);
  run.stop();
  EXPECT_TRUE(polled_meanwhile);
  EXPECT_EQ(rescans_meanwhile, 1);
  EXPECT_EQ(changes_meanwhile, 0);
  EXPECT_TRUE(finished);
  EXPECT_GE(rescans.load(), 2);
  EXPECT_EQ(most.load(), 1);
}

}  // namespace
