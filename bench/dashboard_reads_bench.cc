// The dashboard's first reads, sent at once as the page sends them after the start ("get_dashboard",
// "get_analytics" for the week, "get_games", "get_activity_pattern" over 84 days, "get_platforms"),
// on 1,000,000 sessions (data as the program leaves it: no ANALYZE), each on a pool thread: with
// the reading connections lent one per reader (as the program runs), and with every read sharing
// one connection (the way before: one slow report holds up the rest). Counters: when "get_games"
// (which the page waits for before it reports the dashboard drawn) and the last reply arrived.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/app_state.h"
#include "commands/dispatcher.h"
#include "db/database.h"
#include "support/state_on_file.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kSessions = 1'000'000;
constexpr int64_t kNow = 1'750'000'000;

class FixedClock final : public Clock {
 public:
  int64_t now_unix() const override { return kNow; }
  int64_t monotonic_ms() const override { return 0; }
};

const HistoryFile& big_history() {
  static HistoryFile history(kSessions, kNow);
  return history;
}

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
  static FixedClock clock;
  auto state = open_state_on(big_history(), clock, own_connections);
  ThreadPerJobApp app;
  app.states().manage(state);
  const std::pair<const char*, nlohmann::json> reads[] = {
      {"get_dashboard", nlohmann::json::object()}, {"get_analytics", {{"range", "week"}}},
      {"get_games", nlohmann::json::object()},     {"get_activity_pattern", {{"days", 84}}},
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
