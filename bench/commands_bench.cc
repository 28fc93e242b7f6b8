// The timeline and the applications overview on a database with 100,000 sessions (400 games on
// three platforms over three years) and 50,000 application sessions.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "commands/apps_overview.h"
#include "commands/timeline.h"
#include "db/database.h"
#include "db/migrations.h"

namespace {

constexpr int64_t kNow = 1'714'600'000;
constexpr int64_t kDay = 86'400;

void must(const AppResult<void>& r) {
  if (!r) throw std::runtime_error(r.error().display());
}

// The database file lives in a temporary folder removed at exit.
struct BenchDatabase {
  std::filesystem::path dir;
  Database db;
  ~BenchDatabase() {
    db = Database();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Database& bench_db() {
  static BenchDatabase bench = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "orrelin-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
    auto opened = open_database(DatabaseLocation{std::filesystem::path(dir) / "orrelin.db"});
    if (!opened) throw std::runtime_error(opened.error());
    Database d = std::move(opened->db);
    if (auto migrated = run_migrations(d); !migrated) throw std::runtime_error(migrated.error().display());
    must(d.exec(R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO game_titles (name, name_key, created_at) SELECT 'Game ' || i, 'game ' || i, 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO games (platform, app_id, name, installed, first_seen_at, updated_at, title_id)
SELECT CASE WHEN i % 3 = 0 THEN 'epic' ELSE 'steam' END, 1000 + i, 'Game ' || i, i % 2, 1, 1, i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)
INSERT INTO psn_titles (np_title_id, title_id, name, category, updated_at)
SELECT 'PPSA' || i, 300 + i, 'Game ' || (300 + i), 'ps5_native_game', 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)
INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, status, source)
SELECT CASE WHEN i % 4 = 3 THEN 'psn' WHEN i % 3 = 0 THEN 'epic' ELSE 'steam' END,
       CASE WHEN i % 4 = 3 THEN 1 + i % 100 ELSE 1001 + i % 300 END,
       'Game', )sql" + std::to_string(kNow) + R"sql( - i * 950, )sql" + std::to_string(kNow) +
                     R"sql( - i * 950 + 900, )sql" + std::to_string(kNow) + R"sql( - i * 950 + 900, 900, 'completed',
       CASE WHEN i % 4 = 3 THEN 'estimated' ELSE 'live' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)
INSERT INTO app_sessions (app_id, started_at, ended_at, last_seen_at, duration_seconds, status)
SELECT 1 + i % 8, )sql" + std::to_string(kNow) + R"sql( - i * 1900, )sql" + std::to_string(kNow) +
                     R"sql( - i * 1900 + 600, )sql" + std::to_string(kNow) + R"sql( - i * 1900 + 600, 600, 'completed' FROM n;
COMMIT;
ANALYZE;)sql"));
    return BenchDatabase{dir, std::move(d)};
  }();
  return bench.db;
}

void BM_TimelineFirstPage(benchmark::State& state) {
  Database& db = bench_db();
  for (auto _ : state) {
    auto page = query_timeline(db, kNow, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    if (!page || page->sessions.size() != 60) state.SkipWithError("timeline failed");
    benchmark::DoNotOptimize(serialize_timeline_page(*page).dump());
  }
}
BENCHMARK(BM_TimelineFirstPage)->Unit(benchmark::kMicrosecond);

void BM_TimelineDeepPage(benchmark::State& state) {
  Database& db = bench_db();
  const TimelineCursor middle{kNow - 50'000 * 950, 50'001};
  for (auto _ : state) {
    auto page = query_timeline(db, kNow, std::nullopt, std::nullopt, middle, 200);
    if (!page || page->sessions.size() != 200) state.SkipWithError("timeline failed");
    benchmark::DoNotOptimize(serialize_timeline_page(*page).dump());
  }
}
BENCHMARK(BM_TimelineDeepPage)->Unit(benchmark::kMicrosecond);

void BM_TimelineFiltered(benchmark::State& state) {
  Database& db = bench_db();
  for (auto _ : state) {
    auto page = query_timeline(db, kNow, std::string("psn"), std::string("last30"), std::nullopt, std::nullopt);
    if (!page || page->sessions.empty()) state.SkipWithError("timeline failed");
    benchmark::DoNotOptimize(serialize_timeline_page(*page).dump());
  }
}
BENCHMARK(BM_TimelineFiltered)->Unit(benchmark::kMicrosecond);

// A page whose filter matches nothing in the recent rows walks the whole index.
void BM_TimelineFilteredOld(benchmark::State& state) {
  Database& db = bench_db();
  const TimelineCursor old{kNow - 99'000 * 950, 99'001};
  for (auto _ : state) {
    auto page = query_timeline(db, kNow, std::string("psn"), std::string("last7"), old, std::nullopt);
    if (!page) state.SkipWithError("timeline failed");
    benchmark::DoNotOptimize(page->sessions.size());
  }
}
BENCHMARK(BM_TimelineFilteredOld)->Unit(benchmark::kMicrosecond);

void BM_TimelineWalkAll(benchmark::State& state) {
  Database& db = bench_db();
  for (auto _ : state) {
    std::optional<TimelineCursor> cursor;
    size_t rows = 0;
    do {
      auto page = query_timeline(db, kNow, std::nullopt, std::nullopt, cursor, 200);
      if (!page) {
        state.SkipWithError("timeline failed");
        break;
      }
      rows += page->sessions.size();
      cursor = page->next;
    } while (cursor);
    if (rows != 100'000) state.SkipWithError("walk missed rows");
  }
}
BENCHMARK(BM_TimelineWalkAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AppsOverview(benchmark::State& state) {
  Database& db = bench_db();
  std::atomic<bool> tracking{true}, paused{false};
  const AppsOverviewDays days = apps_overview_days([](int n) { return kNow - kNow % kDay - n * kDay; });
  for (auto _ : state) {
    auto overview = load_apps_overview(db, days, tracking, paused);
    if (!overview) state.SkipWithError("overview failed");
    benchmark::DoNotOptimize(serialize_apps_overview(*overview).dump());
  }
}
BENCHMARK(BM_AppsOverview)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// The same page size at the top and deep down: keyset paging costs the same at any depth.
void BM_TimelinePageAtDepth(benchmark::State& state) {
  Database& db = bench_db();
  const int64_t depth = state.range(0);
  std::optional<TimelineCursor> cursor;
  if (depth > 0) cursor = TimelineCursor{kNow - depth * 950, depth + 1};
  for (auto _ : state) {
    auto page = query_timeline(db, kNow, std::nullopt, std::nullopt, cursor, 200);
    if (!page || page->sessions.size() != 200) state.SkipWithError("timeline failed");
    benchmark::DoNotOptimize(page->sessions.data());
  }
}
BENCHMARK(BM_TimelinePageAtDepth)->Arg(0)->Arg(50'000)->Arg(99'000)->Unit(benchmark::kMicrosecond);
}  // namespace
