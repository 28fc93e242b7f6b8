// The analytics report ("get_analytics": range check, report, JSON text) on play histories of
// 100,000 and 1,000,000 sessions over ten years, beside a bare scan of the sessions table of the
// same file in the same run. The databases are as the program leaves them: no ANALYZE.
// BM_GetAnalytics runs without kept days per local day (as after an edit of an old session),
// BM_GetAnalyticsKeptDays with them stored as the first report offered them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "analytics/analytics_report.h"
#include "commands/analytics_json.h"
#include "db/day_play_totals.h"
#include "support/bench_database.h"

namespace {

constexpr int64_t kNow = 1'750'000'000;  // a Sunday afternoon in June 2025

Database& bench_db(int sessions) {
  static std::map<int, std::unique_ptr<PlayHistoryDatabase>> databases;
  auto& slot = databases[sessions];
  if (!slot) {
    setenv("TZ", "Europe/Berlin", 1);
    slot = std::make_unique<PlayHistoryDatabase>(sessions, kNow);
  }
  return slot->db();
}

void BM_BareSessionScan(benchmark::State& state) {
  bare_session_scan(state, bench_db(static_cast<int>(state.range(0))));
}

const char* const kRanges[] = {"today", "week", "last30", "year", "all", "custom"};

void run_analytics(benchmark::State& state, Database& db) {
  const std::string key = kRanges[state.range(1)];
  state.SetLabel(key);
  refresh_local_time_zone();
  const CalendarDate today = local_date_from_unix(kNow);
  for (auto _ : state) {
    // The widest custom range: ten years.
    auto request = check_range_request(key, format_date(add_days(today, -3'660)), format_date(today), today);
    auto report = load_analytics(db, *request, kNow);
    if (!report) {
      state.SkipWithError(report.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(serialize_analytics(*report).dump());
    state.counters["rangeSessions"] = static_cast<double>(report->summary.session_count);
  }
}

void BM_GetAnalytics(benchmark::State& state) {
  Database& db = bench_db(static_cast<int>(state.range(0)));
  if (!db.exec("UPDATE day_play_totals_state SET valid = 0")) state.SkipWithError("state not written");
  run_analytics(state, db);
}

void BM_GetAnalyticsKeptDays(benchmark::State& state) {
  Database& db = bench_db(static_cast<int>(state.range(0)));
  auto kept = load_kept_day_state(db);
  if (!kept || !kept->valid) {
    // The first report walks every day and offers them; the command stores them.
    refresh_local_time_zone();
    const CalendarDate today = local_date_from_unix(kNow);
    std::optional<KeptDayTotalsWrite> offered;
    auto request = check_range_request("week", std::nullopt, std::nullopt, today);
    if (!load_analytics(db, *request, kNow, &offered) || !offered || !store_kept_days(db, *offered).value_or(false)) {
      state.SkipWithError("days not kept");
      return;
    }
  }
  run_analytics(state, db);
}

// Scan first, so that each report has its scan of the same file just before it.
BENCHMARK(BM_BareSessionScan)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAnalytics)->ArgsProduct({{100'000}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAnalyticsKeptDays)->ArgsProduct({{100'000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSessionScan)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAnalytics)->ArgsProduct({{1'000'000}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAnalyticsKeptDays)->ArgsProduct({{1'000'000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
