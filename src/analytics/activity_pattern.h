#pragma once
// The weekday-by-hour pattern: seconds played in each local clock hour of each weekday
// (Monday first) over a window, as "get_activity_pattern" answers it.
#include <array>
#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "db/session_history.h"
#include "db/sqlite.h"

using HourMatrix = std::array<std::array<int64_t, 24>, 7>;

struct ActivityPattern {
  int64_t days = 0;
  HourMatrix matrix{};
  int64_t total_seconds = 0;
  int64_t max_seconds = 0;
};

inline constexpr int64_t kPatternMinDays = 7;
inline constexpr int64_t kPatternMaxDays = 3'660;

// Each row's part inside [window_start, window_end), cut at full local hours. On a day the
// clocks go back the repeated hour collects both passes; a skipped hour gets nothing.
HourMatrix compute_activity_pattern(const std::vector<SessionHistoryRow>& rows, int64_t window_start,
                                    int64_t window_end);

// Adds [from, to) to the cells, one local clock hour at a time through the zone rules; the rest of
// the span is dropped at an instant the rules cannot read.
void add_span_to_pattern(HourMatrix& cells, int64_t from, int64_t to);

int64_t clamp_pattern_days(int64_t days);

// The pattern of these cells: their sum and largest cell added.
ActivityPattern make_activity_pattern(int64_t days, const HourMatrix& cells);

// The pattern of the last `days` local days (clamped) up to `now`; `rows` is the history
// loaded with `now` as limit.
ActivityPattern build_activity_pattern(const std::vector<SessionHistoryRow>& rows, int64_t days, int64_t now);

// The body of "get_activity_pattern": the same pattern from the sessions that reach into the
// window only. The caller holds
// the database lock while it runs.
AppResult<ActivityPattern> load_activity_pattern(Database& db, const Clock& clock, int64_t days);
