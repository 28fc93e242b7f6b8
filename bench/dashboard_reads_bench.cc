// The dashboard's first reads, sent at once as the page sends them after the start ("get_dashboard",
// "get_analytics" for the week, "get_games", "get_activity_pattern" over 84 days, "get_platforms"),
// on 1,000,000 sessions (data as the program leaves it: no ANALYZE), each on a pool thread: with
// the reading connections lent one per reader (as the program runs), and with every read sharing
// one connection (the way before: one slow report holds up the rest). Counters: when "get_games"
// (which the page waits for before it reports the dashboard drawn) and the last reply arrived.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/app_state.h"
#include "commands/dispatcher.h"
#include "db/database.h"
#include "db/migrations.h"
#include "support/play_history.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kSessions = 1'000'000;
constexpr int64_t kNow = 1'750'000'000;

class FixedClock final : public Clock {
 public:
  int64_t now_unix() const override { return kNow; }
  int64_t monotonic_ms() const override { return 0; }
};

// The database file, filled once per run in a temporary folder removed at exit.
struct BigDatabase {
  std::filesystem::path dir;
  std::filesystem::path file;
  BigDatabase() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orrelin-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    file = dir / "orrelin.db";
    auto opened = open_database(DatabaseLocation{file});
    if (!opened) throw std::runtime_error(opened.error().display());
    if (auto r = run_migrations(opened->db); !r) throw std::runtime_error(r.error().display());
    fill_play_history(opened->db, kSessions, kNow);
  }
  ~BigDatabase() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

const BigDatabase& big_database() {
  static BigDatabase db;
  return db;
}

std::shared_ptr<AppState> open_state(bool own_connections) {
  static FixedClock clock;
  auto opened = open_database(DatabaseLocation{big_database().file});
  if (!opened) throw std::runtime_error(opened.error().display());
  AppStateOptions options;
  options.data_dir = big_database().dir;
  options.database_path = big_database().file.string();
  options.platform.clock = &clock;
  auto state = build_app_state(std::move(opened->db), std::move(options));
  if (state->reads.open_count() == 0) throw std::runtime_error("no reading connection");
  if (!own_connections) state->reads.close_all();
  return state;
}

// Blocking jobs on a thread each, as on the pool.
class BenchApp final : public AppHandle {
 public:
  ~BenchApp() override { join(); }
  ManagedStates& states() override { return states_; }
  std::shared_ptr<AppWindow> get_window(std::string_view) override { return nullptr; }
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
  void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}
  void exit(int) override {}
  void spawn_task(std::function<void()> task) override { spawn_blocking(std::move(task)); }
  void spawn_blocking(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(task));
  }
  AppResult<void> build_tray(const TraySpec&) override { return {}; }
  std::shared_ptr<TrayIcon> find_tray_icon(std::string_view) override { return nullptr; }
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

 private:
  ManagedStates states_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// Notes when the reply came, relative to `start`.
class TimedReply final : public CommandReply {
 public:
  TimedReply(SteadyClock::time_point start, std::atomic<double>& ms, std::atomic<bool>& failed)
      : start_(start), ms_(ms), failed_(failed) {}
  void ok(nlohmann::ordered_json) override { done(); }
  void fail(std::string) override {
    failed_ = true;
    done();
  }

 private:
  void done() { ms_ = std::chrono::duration<double, std::milli>(SteadyClock::now() - start_).count(); }
  SteadyClock::time_point start_;
  std::atomic<double>& ms_;
  std::atomic<bool>& failed_;
};

void BM_DashboardReads(benchmark::State& bench, bool own_connections) {
  auto state = open_state(own_connections);
  BenchApp app;
  app.states().manage(state);
  const std::pair<const char*, nlohmann::json> reads[] = {
      {"get_dashboard", nlohmann::json::object()},   {"get_analytics", {{"range", "week"}}},
      {"get_games", nlohmann::json::object()},       {"get_activity_pattern", {{"days", 84}}},
      {"get_platforms", nlohmann::json::object()},
  };
  double games_sum = 0, all_sum = 0;
  for (auto _ : bench) {
    std::atomic<double> at[std::size(reads)] = {};
    std::atomic<bool> failed{false};
    const auto start = SteadyClock::now();
    for (std::size_t i = 0; i < std::size(reads); ++i) {
      CommandRequest req{reads[i].first, reads[i].second, &app, "main",
                         std::make_unique<TimedReply>(start, at[i], failed)};
      dispatch_command_in(command_table(), req);
    }
    app.join();
    if (failed) bench.SkipWithError("a read failed");
    double last = 0;
    for (const auto& a : at) last = std::max(last, a.load());
    games_sum += at[2];
    all_sum += last;
    bench.SetIterationTime(last / 1000.0);
  }
  const double n = static_cast<double>(bench.iterations());
  bench.counters["get_games_ms"] = games_sum / n;
  bench.counters["all_ms"] = all_sum / n;
}

void BM_DashboardReads_OwnConnections(benchmark::State& bench) { BM_DashboardReads(bench, true); }
BENCHMARK(BM_DashboardReads_OwnConnections)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DashboardReads_OneConnection(benchmark::State& bench) { BM_DashboardReads(bench, false); }
BENCHMARK(BM_DashboardReads_OneConnection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
