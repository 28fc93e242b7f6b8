// The Wrapped summary ("get_wrapped": report and JSON text) and the tracking-data export (read,
// JSON or CSV content, atomic write) on a play history of 100,000 sessions over ten years,
// beside a bare scan of the sessions table of the same file in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "commands/wrapped_json.h"
#include "export/export_file.h"
#include "export/tracking_export.h"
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

void BM_ExportTrackingData(benchmark::State& state) {
  Database& db = bench_db();
  const ExportFormat format = state.range(0) == 0 ? ExportFormat::Json : ExportFormat::Csv;
  state.SetLabel(format == ExportFormat::Json ? "json" : "csv");
  char folder[] = "/tmp/orrelin-export-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(folder) + "/export";
  for (auto _ : state) {
    auto content = build_tracking_export(db, format, kNow);
    if (!content) {
      state.SkipWithError(content.error().display().c_str());
      break;
    }
    if (auto written = write_export_file(path, *content); !written) {
      state.SkipWithError(written.error().display().c_str());
      break;
    }
    state.counters["bytes"] = static_cast<double>(content->size());
  }
  std::remove(path.c_str());
  rmdir(folder);
}

// The export's parts: reading the sessions, and the JSON text of sessions already read.
void BM_ExportReadSessions(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(load_export_sessions(bench_db()));
}
void BM_ExportJsonText(benchmark::State& state) {
  auto sessions = load_export_sessions(bench_db());
  for (auto _ : state) benchmark::DoNotOptimize(tracking_json(*sessions, {}, kNow));
}

BENCHMARK(BM_BareSessionScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetWrapped)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSessionScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportTrackingData)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportReadSessions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportJsonText)->Unit(benchmark::kMillisecond);

}  // namespace
