// The title page's commands for a title played 25,000 times, beside a play history of 100,000
// other sessions: "get_title_detail" as it answers now (the newest page of sessions, the count
// and the figures), one older page ("get_title_sessions"), and the reply that carried every
// session before (`EverySession`), each as read, built and dumped to the reply's text. Beside
// them a bare scan of the title's sessions in the same run. Databases as the program leaves them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "analytics/calendar.h"
#include "commands/library_json.h"
#include "commands/session_json.h"
#include "db/title_detail.h"
#include "support/bench_database.h"
#include "support/play_history.h"

namespace {

constexpr int64_t kNow = 1'750'000'000;  // a Sunday afternoon in June 2025
constexpr int kTitleSessions = 25'000;

struct LongPlayed {
  std::unique_ptr<PlayHistoryDatabase> history;
  int64_t title_id = 0;
};

LongPlayed& bench_db() {
  static LongPlayed db;
  if (!db.history) {
    setenv("TZ", "Europe/Berlin", 1);
    refresh_local_time_zone();
    db.history = std::make_unique<PlayHistoryDatabase>(100'000, kNow);
    db.title_id = add_long_played_title(db.history->db(), kTitleSessions, kNow);
  }
  return db;
}

void BM_TitleSessionsBareScan(benchmark::State& state) {
  Database& db = bench_db().history->db();
  for (auto _ : state) {
    auto stmt = db.prepare("SELECT * FROM sessions WHERE platform IN ('steam', 'epic') AND app_id IN (90000, 90001)");
    int64_t rows = 0, sum = 0;
    while (*stmt->step()) {
      for (int c = 0; c < sqlite3_column_count(stmt->handle()); ++c) sum += sqlite3_column_int64(stmt->handle(), c);
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = static_cast<double>(rows);
  }
}

void BM_GetTitleDetail(benchmark::State& state) {
  LongPlayed& db = bench_db();
  for (auto _ : state) {
    auto detail = load_title_detail(db.history->db(), db.title_id, kNow);
    if (!detail || !*detail) {
      state.SkipWithError("no detail");
      break;
    }
    const std::string reply = serialize_title_detail(**detail).dump();
    state.counters["sessions"] = static_cast<double>((*detail)->session_total);
    state.counters["replyKB"] = static_cast<double>(reply.size()) / 1e3;
  }
}

// The last page, the one whose rows lie deepest in the title's history.
void BM_GetTitleSessionsLastPage(benchmark::State& state) {
  LongPlayed& db = bench_db();
  for (auto _ : state) {
    auto page =
        load_title_sessions(db.history->db(), db.title_id, kTitleSessions - kTitleSessionPage, kTitleSessionPage);
    if (!page || page->size() != static_cast<size_t>(kTitleSessionPage)) {
      state.SkipWithError("no page");
      break;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& r : *page) list.push_back(serialize_session_record(r));
    benchmark::DoNotOptimize(list.dump());
  }
}

// The reply as it was: the detail with every session of the title.
void BM_GetTitleDetailEverySession(benchmark::State& state) {
  LongPlayed& db = bench_db();
  for (auto _ : state) {
    auto detail = load_title_detail(db.history->db(), db.title_id, kNow);
    auto every = load_title_sessions(db.history->db(), db.title_id, 0, INT64_MAX);
    if (!detail || !*detail || !every) {
      state.SkipWithError("no detail");
      break;
    }
    (*detail)->sessions = std::move(*every);
    const std::string reply = serialize_title_detail(**detail).dump();
    state.counters["sessions"] = static_cast<double>((*detail)->sessions.size());
    state.counters["replyKB"] = static_cast<double>(reply.size()) / 1e3;
  }
}

BENCHMARK(BM_TitleSessionsBareScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTitleDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTitleSessionsLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTitleDetailEverySession)->Unit(benchmark::kMillisecond);

}  // namespace
