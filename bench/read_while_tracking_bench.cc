// "get_games" on 1,000,000 sessions (the shared play history, data as the program leaves it: no
// ANALYZE) while the tracker keeps writing its heartbeat: on the pool with reads on their own
// connection (as the program runs), on the pool sharing the writing connection, and on the window
// thread sharing it (the way before). Each iteration sends the command through the dispatcher;
// meanwhile the window thread sends "get_tracking_status" and a tracker thread writes a heartbeat
// through the session recorder every 50 ms. Counters: the command's time, the longest and mean wait of a heartbeat
// write, the longest window-thread stall (dispatching "get_games" and answering "get_tracking_status").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>

#include "app/app_state.h"
#include "commands/dispatcher.h"
#include "db/database.h"
#include "support/state_on_file.h"
#include "sessions/session.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kSessions = 1'000'000;
constexpr int64_t kNow = 1'750'000'000;

template <class T>
void must(const AppResult<T>& r) {
  if (!r) throw std::runtime_error(r.error().display());
}

class FixedClock final : public Clock {
 public:
  int64_t now_unix() const override { return kNow; }
  int64_t monotonic_ms() const override { return 0; }
};

// The shared history with the game the tracker sees running.
const HistoryFile& big_history() {
  static HistoryFile history(kSessions, kNow, [](Database& db) {
    must(
        db.exec("INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, "
                "duration_seconds, status, source) VALUES ('steam', 10000, 'Game 0', " +
                std::to_string(kNow - 600) + ", " + std::to_string(kNow) + ", 600, 'active', 'live')"));
  });
  return history;
}

class FlagReply final : public CommandReply {
 public:
  FlagReply(std::atomic<bool>& done, std::atomic<bool>& failed) : done_(done), failed_(failed) {}
  void ok(nlohmann::ordered_json value) override {
    failed_ = !value.is_array() || value.empty();
    done_ = true;
  }
  void fail(std::string) override {
    failed_ = true;
    done_ = true;
  }

 private:
  std::atomic<bool>& done_;
  std::atomic<bool>& failed_;
};

double ms_since(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

void BM_GetGamesWhileTracking(benchmark::State& bench, std::span<const CommandEntry> table, bool separate_reader) {
  static FixedClock clock;
  auto state = open_state_on(big_history(), clock, separate_reader);
  ThreadPerJobApp app;
  app.states().manage(state);
  int64_t active_id = 0;
  with_db(*state, [&](Database& db) {
    auto stmt = db.prepare("SELECT id FROM sessions WHERE status = 'active'");
    if (stmt && stmt->step().value_or(false)) active_id = stmt->int64(0);
  });

  double command_ms = 0, write_max = 0, write_sum = 0, stall_max = 0;
  int64_t writes = 0;
  for (auto _ : bench) {
    std::atomic<bool> done{false}, failed{false};
    // The tracker: a heartbeat every 50 ms, each under the database lock as the recorder writes it.
    std::thread tracker([&] {
      int64_t beat = kNow;
      while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto asked = SteadyClock::now();
        with_db(*state, [&](Database& db) { must(heartbeat_session(db, active_id, ++beat)); });
        const double waited = ms_since(asked);
        write_max = std::max(write_max, waited);
        write_sum += waited;
        ++writes;
      }
    });
    const auto started = SteadyClock::now();
    {
      CommandRequest req{"get_games", nlohmann::json::object(), &app, "main",
                         std::make_unique<FlagReply>(done, failed)};
      dispatch_command_in(table, req);
    }
    stall_max = std::max(stall_max, ms_since(started));
    // The window: a status request now and then.
    while (!done) {
      std::atomic<bool> status_done{false}, status_failed{false};
      const auto asked = SteadyClock::now();
      CommandRequest req{"get_tracking_status", nlohmann::json::object(), &app, "main",
                         std::make_unique<FlagReply>(status_done, status_failed)};
      dispatch_command_in(table, req);
      stall_max = std::max(stall_max, ms_since(asked));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double took = ms_since(started);
    tracker.join();
    app.join();
    if (failed) bench.SkipWithError("get_games failed");
    command_ms += took;
    bench.SetIterationTime(took / 1000.0);
  }
  const double n = static_cast<double>(bench.iterations());
  bench.counters["get_games_ms"] = command_ms / n;
  bench.counters["write_wait_max_ms"] = write_max;
  bench.counters["write_wait_mean_ms"] = writes ? write_sum / static_cast<double>(writes) : 0;
  bench.counters["writes"] = static_cast<double>(writes);
  bench.counters["window_stall_max_ms"] = stall_max;
}

// As the program runs: on the pool, reads on their own connection.
void BM_GetGames_PoolSeparateReader(benchmark::State& bench) { BM_GetGamesWhileTracking(bench, command_table(), true); }
BENCHMARK(BM_GetGames_PoolSeparateReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// On the pool, reads sharing the writing connection and its lock.
void BM_GetGames_PoolSharedConnection(benchmark::State& bench) {
  BM_GetGamesWhileTracking(bench, command_table(), false);
}
BENCHMARK(BM_GetGames_PoolSharedConnection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The way before: on the window thread, sharing the writing connection.
CommandResult arm_get_games_of_table(const CommandRequest& req) {
  for (const auto& e : command_table())
    if (e.name == "get_games") return e.arm(req);
  return message_error("get_games fehlt");
}
CommandResult arm_status_of_table(const CommandRequest& req) {
  for (const auto& e : command_table())
    if (e.name == "get_tracking_status") return e.arm(req);
  return message_error("get_tracking_status fehlt");
}
const CommandEntry kWindowTable[] = {{"get_games", RunsOn::Window, arm_get_games_of_table},
                                     {"get_tracking_status", RunsOn::Window, arm_status_of_table}};
void BM_GetGames_WindowSharedConnection(benchmark::State& bench) {
  BM_GetGamesWhileTracking(bench, kWindowTable, false);
}
BENCHMARK(BM_GetGames_WindowSharedConnection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
