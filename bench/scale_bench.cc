// The page reports on play histories of 100,000 and 1,000,000 sessions over ten years (2,000
// titles), beside a bare scan of the sessions table of the same file in the same run, and beside
// the walk over the whole history they replaced (`Walk`). Databases as the program leaves them:
// no ANALYZE.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "analytics/activity_pattern.h"
#include "analytics/calendar.h"
#include "analytics/dashboard.h"
#include "analytics/day_sessions.h"
#include "commands/library_json.h"
#include "commands/report_json.h"
#include "db/session_history.h"
#include "db/title_catalogue.h"
#include "db/title_detail.h"
#include "support/bench_database.h"

namespace {

// The Walk variants take this value directly and BenchClock hands it to the loaders, so each pair
// works over the same instant.
constexpr int64_t kNow = 1'750'000'000;  // a Sunday afternoon in June 2025

// Pins wall time to kNow and monotonic time to 0, so the loaders that take a Clock see the same
// "now" in every iteration.
class BenchClock final : public Clock {
 public:
  int64_t now_unix() const override { return kNow; }
  int64_t monotonic_ms() const override { return 0; }
};

// Builds each size's database once, on first request, and keeps it for the life of the process.
// Creation happens in db_of, before the timed loop, so it is never measured. TZ is set before the
// first build so that local-day boundaries do not depend on the machine's zone.
Database& bench_db(int sessions) {
  static std::map<int, std::unique_ptr<PlayHistoryDatabase>> databases;
  auto& slot = databases[sessions];
  if (!slot) {
    setenv("TZ", "Europe/Berlin", 1);
    refresh_local_time_zone();
    slot = std::make_unique<PlayHistoryDatabase>(sessions, kNow);
  }
  return slot->db();
}

// range(0) is the session count that SCALE_BENCHES passes with Arg.
Database& db_of(const benchmark::State& state) { return bench_db(static_cast<int>(state.range(0))); }

void BM_BareSessionScan(benchmark::State& state) { bare_session_scan(state, db_of(state)); }

// Times the load, the serialization and the dump together. DoNotOptimize keeps the dumped string
// alive, so serialization cannot be dropped.
void BM_GetDashboard(benchmark::State& state) {
  Database& db = db_of(state);
  BenchClock clock;
  for (auto _ : state) {
    auto summary = load_dashboard(db, clock);
    if (!summary) state.SkipWithError(summary.error().display().c_str());
    benchmark::DoNotOptimize(serialize_dashboard(*summary).dump());
  }
}

// The same result built the old way: the whole history is loaded, then the dashboard is built from
// it for today's local start.
void BM_GetDashboardWalk(benchmark::State& state) {
  Database& db = db_of(state);
  for (auto _ : state) {
    auto history = load_session_history(db, kNow);
    auto summary = build_dashboard(db, *history, kNow, dashboard_today_start(kNow));
    if (!summary) state.SkipWithError(summary.error().display().c_str());
    benchmark::DoNotOptimize(serialize_dashboard(*summary).dump());
  }
}

void BM_GetGames(benchmark::State& state) {
  Database& db = db_of(state);
  for (auto _ : state) {
    auto games = list_games(db, kNow);
    if (!games) state.SkipWithError(games.error().display().c_str());
    benchmark::DoNotOptimize(serialize_game_list(*games).dump());
  }
}

// Uses the list_games overload that takes the loaded history instead of the clock time.
void BM_GetGamesWalk(benchmark::State& state) {
  Database& db = db_of(state);
  for (auto _ : state) {
    auto history = load_session_history(db, kNow);
    auto games = list_games(db, *history);
    if (!games) state.SkipWithError(games.error().display().c_str());
    benchmark::DoNotOptimize(serialize_game_list(*games).dump());
  }
}

// Both pattern variants get the same argument, 84, so their outputs are comparable.
void BM_ActivityPattern84(benchmark::State& state) {
  Database& db = db_of(state);
  BenchClock clock;
  for (auto _ : state) {
    auto pattern = load_activity_pattern(db, clock, 84);
    if (!pattern) state.SkipWithError(pattern.error().display().c_str());
    benchmark::DoNotOptimize(serialize_activity_pattern(*pattern).dump());
  }
}

void BM_ActivityPattern84Walk(benchmark::State& state) {
  Database& db = db_of(state);
  for (auto _ : state) {
    auto history = load_session_history(db, kNow);
    benchmark::DoNotOptimize(serialize_activity_pattern(build_activity_pattern(*history, 84, kNow)).dump());
  }
}

// db_of runs first and sets TZ, so today's date string is formatted in the benchmark zone. It is
// computed once, outside the timed loop.
void BM_DaySessionsToday(benchmark::State& state) {
  Database& db = db_of(state);
  BenchClock clock;
  const std::string today = format_date(local_date_from_unix(kNow));
  for (auto _ : state) {
    auto day = load_day_sessions(db, clock, today);
    if (!day) state.SkipWithError(day.error().display().c_str());
    benchmark::DoNotOptimize(serialize_day_sessions(*day).dump());
  }
}

// The sessions counter records how many sessions the detail carries at this size. The loop breaks
// after a skip because there is no detail to serialize.
void BM_TitleDetail(benchmark::State& state) {
  Database& db = db_of(state);
  for (auto _ : state) {
    auto detail = load_title_detail(db, 1'750, kNow);  // a title with a Steam and an Epic copy
    if (!detail || !*detail) {
      state.SkipWithError("no detail");
      break;
    }
    benchmark::DoNotOptimize(serialize_title_detail(**detail).dump());
    state.counters["sessions"] = static_cast<double>((*detail)->sessions.size());
  }
}

// Registers the nine benchmarks for one size, each reported in milliseconds.
#define SCALE_BENCHES(n)                                                      \
  BENCHMARK(BM_BareSessionScan)->Arg(n)->Unit(benchmark::kMillisecond);       \
  BENCHMARK(BM_GetDashboard)->Arg(n)->Unit(benchmark::kMillisecond);          \
  BENCHMARK(BM_GetDashboardWalk)->Arg(n)->Unit(benchmark::kMillisecond);      \
  BENCHMARK(BM_GetGames)->Arg(n)->Unit(benchmark::kMillisecond);              \
  BENCHMARK(BM_GetGamesWalk)->Arg(n)->Unit(benchmark::kMillisecond);          \
  BENCHMARK(BM_ActivityPattern84)->Arg(n)->Unit(benchmark::kMillisecond);     \
  BENCHMARK(BM_ActivityPattern84Walk)->Arg(n)->Unit(benchmark::kMillisecond); \
  BENCHMARK(BM_DaySessionsToday)->Arg(n)->Unit(benchmark::kMillisecond);      \
  BENCHMARK(BM_TitleDetail)->Arg(n)->Unit(benchmark::kMillisecond)

// Each size's database is built lazily by the first benchmark that asks for it.
SCALE_BENCHES(100'000);
SCALE_BENCHES(1'000'000);

}  // namespace
