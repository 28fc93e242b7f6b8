// The timeline, the applications overview and the library list on a database with 100,000
// sessions (400 games on three platforms over three years) and 50,000 application sessions, as
// queries and as whole commands through the dispatcher.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/app_state.h"
#include "apps/apps_overview.h"
#include "commands/apps_json.h"
#include "commands/dispatcher.h"
#include "commands/session_json.h"
#include "commands/timeline.h"
#include "db/database.h"
#include "db/migrations.h"

namespace {

// A fixed now that the seeded data and the clock both use, so the time ranges match the seeded
// rows on every run.
constexpr int64_t kNow = 1'714'600'000;
constexpr int64_t kDay = 86'400;

// Turns a failed result into an exception carrying the error's text; during set-up this stops the
// benchmark binary.
void must(const AppResult<void>& r) {
  if (!r) throw std::runtime_error(r.error().display());
}

// Gives the app state the seeded now and a monotonic time that never moves, so commands compute
// the same ranges each iteration.
class FixedClock final : public Clock {
 public:
  int64_t now_unix() const override { return kNow; }
  int64_t monotonic_ms() const override { return 0; }
};

// The database file lives in a temporary folder removed at exit; the state owns the connection.
struct BenchDatabase {
  std::filesystem::path dir;
  std::shared_ptr<AppState> state;
  ~BenchDatabase() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

AppState& bench_state() {
  // Built once and kept until exit. One transaction seeds 400 titles; 300 games (every third one
  // epic, the rest steam, app ids 1001 to 1300, title i); 100 psn titles for titles 301 to 400;
  // 100,000 sessions; and 50,000 application sessions. Session i starts at kNow − i·950 and lasts
  // 900 s. Each fourth session (i % 4 == 3) is psn with app id 1 + i % 100 and is estimated. The
  // rest are epic when i % 3 == 0, otherwise steam, with app id 1001 + i % 300. For example, i = 6
  // is epic with app 1007. Application sessions cycle over apps 1 to 8, 1900 s apart and 600 s
  // long.
  static BenchDatabase bench = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "orrelin-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
    auto opened = open_database(DatabaseLocation{std::filesystem::path(dir) / "orrelin.db"});
    if (!opened) throw std::runtime_error(opened.error().display());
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
       'Game', )sql" +
                std::to_string(kNow) + R"sql( - i * 950, )sql" + std::to_string(kNow) + R"sql( - i * 950 + 900, )sql" +
                std::to_string(kNow) + R"sql( - i * 950 + 900, 900, 'completed',
       CASE WHEN i % 4 = 3 THEN 'estimated' ELSE 'live' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)
INSERT INTO app_sessions (app_id, started_at, ended_at, last_seen_at, duration_seconds, status)
SELECT 1 + i % 8, )sql" +
                std::to_string(kNow) + R"sql( - i * 1900, )sql" + std::to_string(kNow) +
                R"sql( - i * 1900 + 600, )sql" + std::to_string(kNow) +
                R"sql( - i * 1900 + 600, 600, 'completed' FROM n;
COMMIT;)sql"));
    // Static, so the pointer given to the options stays valid for as long as the state lives.
    static FixedClock clock;
    AppStateOptions options;
    options.data_dir = dir;
    options.database_path = (std::filesystem::path(dir) / "orrelin.db").string();
    options.platform.clock = &clock;
    // The state takes the connection; the folder is kept so the destructor can remove it.
    return BenchDatabase{dir, build_app_state(std::move(d), std::move(options))};
  }();
  return *bench.state;
}

Database& bench_db() { return bench_state().db; }

void BM_TimelineFirstPage(benchmark::State& state) {
  Database& db = bench_db();
  for (auto _ : state) {
    // No filters and no cursor: the newest page, which is checked to hold 60 rows.
    auto page = query_timeline(db, kNow, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    if (!page || page->sessions.size() != 60) state.SkipWithError("timeline failed");
    benchmark::DoNotOptimize(serialize_timeline_page(*page).dump());
  }
}
BENCHMARK(BM_TimelineFirstPage)->Unit(benchmark::kMicrosecond);

void BM_TimelineDeepPage(benchmark::State& state) {
  Database& db = bench_db();
  // The start time and id of session i = 50,000. Ids count from 1 in insert order on the fresh
  // table, so that is id 50,001. The page of 200 starts from the middle of the history.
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
    // psn rows are every fourth session, so the last 30 days hold many of them and an empty page
    // counts as failure.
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
    // The row count is not checked, since every row older than this cursor lies years before the
    // last seven days and the page can be empty.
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
      // Pages of 200 follow `next` until it is empty: 100,000 rows take 500 pages, and the total
      // must come to exactly 100,000.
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
// Three iterations, since each one reads the whole history.
BENCHMARK(BM_TimelineWalkAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AppsOverview(benchmark::State& state) {
  Database& db = bench_db();
  std::atomic<bool> tracking{true}, paused{false};
  // Day n starts at UTC midnight of kNow's day minus n days; kNow % kDay is 78,400, so day 0
  // starts at 1,714,521,600.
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
  // Depth 0 reads the newest page without a cursor. Any other depth uses session i = depth, with
  // id depth + 1, as the starting point.
  if (depth > 0) cursor = TimelineCursor{kNow - depth * 950, depth + 1};
  for (auto _ : state) {
    auto page = query_timeline(db, kNow, std::nullopt, std::nullopt, cursor, 200);
    if (!page || page->sessions.size() != 200) state.SkipWithError("timeline failed");
    benchmark::DoNotOptimize(page->sessions.data());
  }
}
// The top, the middle and near the end of the 100,000 sessions.
BENCHMARK(BM_TimelinePageAtDepth)->Arg(0)->Arg(50'000)->Arg(99'000)->Unit(benchmark::kMicrosecond);
}  // namespace

namespace {
// The application around the dispatcher: only the managed states are used by these commands.
class BenchApp final : public AppHandle {
 public:
  ManagedStates& states() override { return states_; }
  std::shared_ptr<AppWindow> get_window(std::string_view) override { return nullptr; }
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
  void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}
  void exit(int) override {}
  // Tasks the commands spawn run before the spawn call returns, so the reply is written by the
  // time dispatch_command returns.
  void spawn_task(std::function<void()> task) override { task(); }
  void spawn_blocking(std::function<void()> task) override { task(); }
  AppResult<void> build_tray(const TraySpec&) override { return {}; }
  std::shared_ptr<TrayIcon> find_tray_icon(std::string_view) override { return nullptr; }

 private:
  ManagedStates states_;
};

// Keeps the reply text as the host would send it.
class TextReply final : public CommandReply {
 public:
  explicit TextReply(std::string& out) : out_(out) {}
  void ok(nlohmann::ordered_json value) override { out_ = value.dump(); }
  void fail(std::string text) override { out_ = "!" + text; }

 private:
  // Refers to run_command's string, which outlives every request made in its loop.
  std::string& out_;
};

// The app wraps the shared bench state with a deleter that does nothing, since the static
// BenchDatabase owns it. Each iteration builds a new request, because the reply object is moved
// into it. The iteration fails on a false dispatch, an empty reply or a "!" reply, and reply_bytes
// reports the size of the last reply.
void run_command(benchmark::State& state, const char* name, const nlohmann::json& args) {
  AppState& app_state = bench_state();
  BenchApp app;
  app.states().manage(std::shared_ptr<AppState>(&app_state, [](AppState*) {}));
  std::string reply;
  for (auto _ : state) {
    CommandRequest req;
    req.name = name;
    req.payload = args;
    req.app = &app;
    req.reply = std::make_unique<TextReply>(reply);
    if (!dispatch_command(req) || reply.empty() || reply[0] == '!') state.SkipWithError(reply.c_str());
    benchmark::DoNotOptimize(reply.data());
  }
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
}

// With no arguments, the library list of all 300 seeded games.
void BM_CommandGetGames(benchmark::State& state) { run_command(state, "get_games", nlohmann::json::object()); }
BENCHMARK(BM_CommandGetGames)->Unit(benchmark::kMillisecond);

// With no arguments, the first timeline page, timed through the dispatcher and JSON text against
// the direct query above.
void BM_CommandGetTimeline(benchmark::State& state) { run_command(state, "get_timeline", nlohmann::json::object()); }
BENCHMARK(BM_CommandGetTimeline)->Unit(benchmark::kMicrosecond);

void BM_CommandGetAppsOverview(benchmark::State& state) {
  // The same overview as BM_AppsOverview, but the command builds its own days and flags.
  run_command(state, "get_apps_overview", nlohmann::json::object());
}
BENCHMARK(BM_CommandGetAppsOverview)->Unit(benchmark::kMicrosecond);
}  // namespace
