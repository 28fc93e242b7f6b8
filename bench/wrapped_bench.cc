// The Wrapped summary ("get_wrapped": report and JSON text) on a play history of 100,000 sessions
// over ten years, beside a bare scan of the sessions table of the same file in the same run (the
// export's benchmarks are in export_bench).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "commands/wrapped_json.h"
#include "support/bench_database.h"
#include "wrapped/wrapped_report.h"

namespace {

constexpr int64_t kNow = 1'750'000'000;  // a Sunday afternoon in June 2025
constexpr int kSessions = 100'000;

Database& bench_db() {
  static std::unique_ptr<PlayHistoryDatabase> database;
  if (!database) {
    setenv("TZ", "Europe/Berlin", 1);
    database = std::make_unique<PlayHistoryDatabase>(kSessions, kNow);
  }
  return database->db();
}

void BM_BareSessionScan(benchmark::State& state) { bare_session_scan(state, bench_db()); }

const char* const kPeriods[] = {"this_month", "last_year", "custom"};

void BM_GetWrapped(benchmark::State& state) {
  Database& db = bench_db();
  const std::string key = kPeriods[state.range(0)];
  state.SetLabel(key);
  // The widest custom span: the whole history.
  auto request = check_wrapped_request(key, "2015-01-01", "2025-06-15");
  for (auto _ : state) {
    auto report = load_wrapped(db, *request, kNow);
    if (!report) {
      state.SkipWithError(report.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(serialize_wrapped(*report).dump());
    state.counters["periodSessions"] = static_cast<double>(report->session_count);
  }
}

BENCHMARK(BM_BareSessionScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetWrapped)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
