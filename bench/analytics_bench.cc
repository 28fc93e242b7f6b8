// The analytics report ("get_analytics": range check, report, JSON text) on play histories of
// 100,000 and 1,000,000 sessions over ten years, beside a bare scan of the sessions table of the
// same file in the same run. The databases are as the program leaves them: no ANALYZE.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "analytics/analytics_report.h"
#include "commands/analytics_json.h"
#include "db/database.h"
#include "db/migrations.h"
#include "support/play_history.h"

namespace {

constexpr int64_t kNow = 1'750'000'000;  // a Sunday afternoon in June 2025

struct BenchDatabase {
  std::filesystem::path dir;
  Database db;
  explicit BenchDatabase(int sessions) {
    dir = std::filesystem::temp_directory_path() /
          ("orrelin-analytics-bench-" + std::to_string(getpid()) + "-" + std::to_string(sessions));
    std::filesystem::create_directories(dir);
    auto opened = open_database(DatabaseLocation{dir / "orrelin.db"});
    if (!opened) throw std::runtime_error(opened.error().display());
    db = std::move(opened->db);
    if (auto r = run_migrations(db); !r) throw std::runtime_error(r.error().display());
    fill_play_history(db, sessions, kNow);
    if (auto r = db.exec("PRAGMA wal_checkpoint(TRUNCATE)"); !r) throw std::runtime_error(r.error().display());
  }
  ~BenchDatabase() {
    db = Database();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

Database& bench_db(int sessions) {
  static std::map<int, std::unique_ptr<BenchDatabase>> databases;
  auto& slot = databases[sessions];
  if (!slot) {
    setenv("TZ", "Europe/Berlin", 1);
    slot = std::make_unique<BenchDatabase>(sessions);
  }
  return slot->db;
}

void BM_BareSessionScan(benchmark::State& state) {
  Database& db = bench_db(static_cast<int>(state.range(0)));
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

const char* const kRanges[] = {"last30", "year", "all", "custom"};

void BM_GetAnalytics(benchmark::State& state) {
  Database& db = bench_db(static_cast<int>(state.range(0)));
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

// Scan first, so that each report has its scan of the same file just before it.
BENCHMARK(BM_BareSessionScan)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAnalytics)->ArgsProduct({{100'000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSessionScan)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAnalytics)->ArgsProduct({{1'000'000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

}  // namespace
