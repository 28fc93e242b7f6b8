// The weekday-by-hour pattern over 100,000 sessions spread across ten years, for the
// dashboard's 84 days and for the widest window of 3,660 days.
#include <benchmark/benchmark.h>

#include <vector>

#include "analytics/activity_pattern.h"

namespace {

constexpr int64_t kNow = 1'714'600'000;
constexpr int64_t kDay = 86'400;

const std::vector<SessionHistoryRow>& rows() {
  static const std::vector<SessionHistoryRow> all = [] {
    std::vector<SessionHistoryRow> out;
    out.reserve(100'000);
    const int64_t first = kNow - 3'650 * kDay;
    for (int64_t i = 0; i < 100'000; ++i) {
      SessionHistoryRow r;
      r.session_id = i + 1;
      r.title_key = i % 400;
      r.start = first + i * (3'650 * kDay / 100'000) + (i * 7'919) % 3'600;
      r.end = r.start + 600 + (i * 104'729) % (4 * 3'600);
      out.push_back(r);
    }
    return out;
  }();
  return all;
}

void BM_ActivityPattern(benchmark::State& state) {
  const auto& history = rows();
  for (auto _ : state) benchmark::DoNotOptimize(build_activity_pattern(history, state.range(0), kNow));
}
BENCHMARK(BM_ActivityPattern)->Arg(84)->Arg(3'660)->Unit(benchmark::kMillisecond);

}  // namespace
