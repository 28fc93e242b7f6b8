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

namespace {

constexpr int kTitles = 2'000;
constexpr int kSessions = 100'000;
constexpr int64_t kNow = 1'750'000'000;
constexpr int64_t kTenYears = 10 * 365 * 86'400;

void must(const AppResult<void>& r) {
  if (!r) throw std::runtime_error(r.error().display());
}

struct Copy {
  const char* platform;
  int64_t app_id;
};

// 1,400 Steam titles, 300 Epic, 200 on both, 100 PlayStation titles with imported time.
void fill(Database& db) {
  std::mt19937_64 rng(42);
  must(db.exec("BEGIN"));
  auto title = db.prepare("INSERT INTO game_titles (name, name_key, created_at) VALUES (?1, ?2, 1)");
  auto game = db.prepare(
      "INSERT INTO games (platform, app_id, name, install_path, library_path, state_flags, installed, size_on_disk,"
      " first_seen_at, updated_at, title_id, external_id) VALUES (?1, ?2, ?3, '/games/x', '/games', 4, ?4, 1000, 1, 1,"
      " ?5, ?6)");
  auto meta = db.prepare(
      "INSERT INTO game_metadata (platform, app_id, store_name, developers, publishers, release_date,"
      " short_description, status, fetched_at) VALUES ('steam', ?1, ?2, 'Dev', 'Pub', '1. Jan. 2020', 'Text', 'ok', 1)");
  auto psn = db.prepare(
      "INSERT INTO psn_titles (np_title_id, title_id, name, category, play_duration_seconds, imported_at,"
      " first_played_at, last_played_at, updated_at) VALUES (?1, ?2, ?3, 'ps5_native_game', ?4, ?5, ?6, ?7, 1)");
  if (!title || !game || !meta || !psn) throw std::runtime_error("prepare");

  std::vector<Copy> copies;
  for (int i = 0; i < kTitles; ++i) {
    std::string name = "Game " + std::to_string(i);
    title->reset();
    title->bind(1, name).bind(2, name);
    must(title->run());
    int64_t tid = db.last_insert_rowid();
    auto add_game = [&](const char* platform, int64_t app_id) {
      game->reset();
      game->bind(1, platform).bind(2, app_id).bind(3, name).bind(4, int64_t{i % 3 != 0}).bind(5, tid);
      if (std::string(platform) == "epic") game->bind(6, "epic-" + std::to_string(app_id));
      else game->bind_null(6);
      must(game->run());
      copies.push_back({platform, app_id});
    };
    if (i < 1'400) {
      add_game("steam", 10'000 + i);
    } else if (i < 1'700) {
      add_game("epic", 50'000 + i);
    } else if (i < 1'900) {
      add_game("steam", 10'000 + i);
      add_game("epic", 50'000 + i);
    } else {
      psn->reset();
      psn->bind(1, "PPSA" + std::to_string(i)).bind(2, tid).bind(3, name).bind(4, int64_t{36'000});
      psn->bind(5, kNow - 365 * 86'400).bind(6, kNow - kTenYears).bind(7, kNow - 86'400);
      must(psn->run());
      copies.push_back({"psn", db.last_insert_rowid()});
    }
    if (i < 1'400 || (i >= 1'700 && i < 1'900)) {
      meta->reset();
      meta->bind(1, int64_t{10'000 + i}).bind(2, name + " (Store)");
      must(meta->run());
    }
  }

  auto session = db.prepare(
      "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds,"
      " status, source, device) VALUES (?1, ?2, 'recorded', ?3, ?4, ?4, ?5, 'completed', ?6, ?7)");
  if (!session) throw std::runtime_error("prepare sessions");
  std::uniform_int_distribution<size_t> pick(0, copies.size() - 1);
  std::uniform_int_distribution<int64_t> when(kNow - kTenYears, kNow - 3'600);
  std::uniform_int_distribution<int64_t> length(300, 4 * 3'600);
  // Recorded sessions arrive in time order; 1% are entered by hand later, anywhere in the past.
  std::vector<int64_t> starts(kSessions);
  for (auto& start : starts) start = when(rng);
  const int manual = kSessions / 100;
  std::sort(starts.begin(), starts.end() - manual);
  for (int i = 0; i < kSessions; ++i) {
    const Copy& c = copies[pick(rng)];
    int64_t start = starts[static_cast<size_t>(i)], len = length(rng);
    bool console = std::string(c.platform) == "psn";
    session->reset();
    session->bind(1, c.platform).bind(2, c.app_id).bind(3, start).bind(4, start + len).bind(5, len);
    session->bind(6, i >= kSessions - manual ? "manual" : console ? "estimated" : "live");
    if (console) session->bind(7, "PS5");
    else session->bind_null(7);
    must(session->run());
  }
  must(db.exec("COMMIT"));
  must(db.exec("ANALYZE"));
  must(db.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// One database per run, in its own temporary folder that goes away at exit.
struct BenchDatabase {
  std::filesystem::path dir;
  Database db;
  BenchDatabase() {
    dir = std::filesystem::temp_directory_path() / ("orrelin-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto opened = open_database(DatabaseLocation{dir / "orrelin.db"});
    if (!opened) throw std::runtime_error(opened.error());
    db = std::move(opened->db);
    if (auto r = run_migrations(db); !r) throw std::runtime_error(r.error().display());
    fill(db);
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
