// Reading the play-time inputs on a large database: 100,000 sessions over 2,000 titles and ten
// years, against a bare scan of the sessions table on the same file. The loaders are measured
// with the rest of their inputs already loaded, then whole command bodies.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "analytics/calendar.h"
#include "analytics/dashboard.h"
#include "commands/report_json.h"
#include "db/session_history.h"
#include "db/title_catalogue.h"
#include "db/title_detail.h"
#include "db/imported_play_time.h"
#include "support/bench_database.h"

namespace {

constexpr int kSessions = 100'000;
constexpr int64_t kNow = 1'750'000'000;

// Built on the first call and shared by every benchmark here. The static owner keeps the database
// alive for the whole run.
Database& bench_db() {
  static PlayHistoryDatabase instance(kSessions, kNow);
  return instance.db();
}

// Baseline: a plain scan of the sessions table on the same file, for comparing the loaders.
void BM_BareSessionScan(benchmark::State& state) { bare_session_scan(state, bench_db()); }
BENCHMARK(BM_BareSessionScan)->Unit(benchmark::kMillisecond);

void BM_LoadSessionHistory(benchmark::State& state) {
  Database& db = bench_db();
  for (auto _ : state) {
    auto rows = load_session_history(db, kNow);
    if (!rows) state.SkipWithError(rows.error().display().c_str());
    state.counters["rows"] = static_cast<double>(rows->size());
  }
}
BENCHMARK(BM_LoadSessionHistory)->Unit(benchmark::kMillisecond);

void BM_LoadTitleCatalogue(benchmark::State& state) {
  Database& db = bench_db();
  // The history and the imported totals are loaded once before the loop, so only the catalogue
  // step is timed.
  auto history = load_session_history(db, kNow);
  auto imports = load_psn_imported_totals(db);
  for (auto _ : state) {
    auto list = load_title_catalogue(db, *history, *imports);
    if (!list) state.SkipWithError(list.error().display().c_str());
    state.counters["titles"] = static_cast<double>(list->size());
  }
}
BENCHMARK(BM_LoadTitleCatalogue)->Unit(benchmark::kMillisecond);

void BM_BuildDashboard(benchmark::State& state) {
  Database& db = bench_db();
  auto history = load_session_history(db, kNow);
  // Called once, outside the timed loop.
  refresh_local_time_zone();
  for (auto _ : state) {
    auto summary = build_dashboard(db, *history, kNow, dashboard_today_start(kNow));
    if (!summary) state.SkipWithError(summary.error().display().c_str());
    benchmark::DoNotOptimize(summary->total_seconds);
  }
}
BENCHMARK(BM_BuildDashboard)->Unit(benchmark::kMillisecond);

// The whole command bodies, history included.
void BM_ListGames(benchmark::State& state) {
  Database& db = bench_db();
  for (auto _ : state) {
    auto list = list_games(db, kNow);
    if (!list) state.SkipWithError(list.error().display().c_str());
  }
}
BENCHMARK(BM_ListGames)->Unit(benchmark::kMillisecond);

// Always reports kNow and a monotonic time of 0, so load_dashboard computes against the same
// instant as the other benchmarks.
class BenchClock final : public Clock {
 public:
  int64_t now_unix() const override { return kNow; }
  int64_t monotonic_ms() const override { return 0; }
};

void BM_DashboardReply(benchmark::State& state) {
  Database& db = bench_db();
  BenchClock clock;
  for (auto _ : state) {
    auto summary = load_dashboard(db, clock);
    if (!summary) state.SkipWithError(summary.error().display().c_str());
    // The dump is kept inside the loop, so serialising the reply is timed along with loading it.
    benchmark::DoNotOptimize(serialize_dashboard(*summary).dump());
  }
}
BENCHMARK(BM_DashboardReply)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_LoadTitleDetail(benchmark::State& state) {
  Database& db = bench_db();
  for (auto _ : state) {
    auto detail = load_title_detail(db, 1'750, kNow);  // a title with a Steam and an Epic copy
    if (!detail || !*detail) state.SkipWithError("no detail");
    // The counter records how many sessions the loaded detail holds.
    state.counters["sessions"] = static_cast<double>((*detail)->sessions.size());
  }
}
BENCHMARK(BM_LoadTitleDetail)->Unit(benchmark::kMillisecond);

}  // namespace
