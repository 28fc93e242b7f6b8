// Reading the play-time inputs on a large database: 100,000 sessions over 2,000 titles and ten
// years, against a bare scan of the sessions table on the same file. The loaders are measured
// with the rest of their inputs already loaded, then whole command bodies.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "analytics/calendar.h"
#include "analytics/dashboard.h"
#include "commands/report_json.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/session_history.h"
#include "db/title_catalogue.h"
#include "db/title_detail.h"
#include "db/imported_play_time.h"
#include "support/play_history.h"

namespace {

constexpr int kSessions = 100'000;
constexpr int64_t kNow = 1'750'000'000;

// One database per run, in its own temporary folder that goes away at exit.
struct BenchDatabase {
  std::filesystem::path dir;
  Database db;
  BenchDatabase() {
    dir = std::filesystem::temp_directory_path() / ("orrelin-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto opened = open_database(DatabaseLocation{dir / "orrelin.db"});
    if (!opened) throw std::runtime_error(opened.error().display());
    db = std::move(opened->db);
    if (auto r = run_migrations(db); !r) throw std::runtime_error(r.error().display());
    fill_play_history(db, kSessions, kNow);
    if (auto r = db.exec("ANALYZE"); !r) throw std::runtime_error(r.error().display());
    if (auto r = db.exec("PRAGMA wal_checkpoint(TRUNCATE)"); !r) throw std::runtime_error(r.error().display());
  }
  ~BenchDatabase() {
    db = Database();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

Database& bench_db() {
  static BenchDatabase instance;
  return instance.db;
}

void BM_BareSessionScan(benchmark::State& state) {
  Database& db = bench_db();
  for (auto _ : state) {
    auto stmt = db.prepare("SELECT * FROM sessions");
    int64_t rows = 0, sum = 0;
    while (*stmt->step()) {
      for (int c = 0; c < sqlite3_column_count(stmt->handle()); ++c) {
        if (sqlite3_column_type(stmt->handle(), c) == SQLITE_TEXT) sum += sqlite3_column_bytes(stmt->handle(), c);
        else sum += sqlite3_column_int64(stmt->handle(), c);
      }
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = static_cast<double>(rows);
  }
}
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
    state.counters["sessions"] = static_cast<double>((*detail)->sessions.size());
  }
}
BENCHMARK(BM_LoadTitleDetail)->Unit(benchmark::kMillisecond);

}  // namespace
