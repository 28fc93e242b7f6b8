/*
 * Adds seconds played into a weekday-by-hour matrix, Monday first, over a window ending at now.
 * There are two paths: compute_activity_pattern steps each row through localtime_r one local hour
 * at a time, while load_activity_pattern loads only the spans that reach into the window and cuts
 * them through a DayGrid. Both hand their cells to make_activity_pattern, which adds the total and
 * the largest cell.
 */
#include "analytics/activity_pattern.h"

#include <algorithm>
#include <ctime>

#include "analytics/calendar.h"
#include "analytics/day_grid.h"
#include "db/play_spans.h"

void add_span_to_pattern(HourMatrix& cells, int64_t from, int64_t to) {
  int64_t cursor = from;
  while (cursor < to) {
    std::time_t t = static_cast<std::time_t>(cursor);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return;  // unreadable instant: the rest of the span is dropped
    // Moves to the next full local hour: at 14:25:10 the offset into the hour is 25*60+10 = 1510,
    // so step is cursor+2090, which lands on 15:00:00.
    int64_t step = cursor + 3'600 - (tm.tm_min * 60 + tm.tm_sec);
    // A leap second reading (tm_sec 60) must still move forward.
    step = std::min(std::max(step, cursor + 1), to);
    // tm_wday counts from Sunday as 0, so Sunday maps to 6 and Monday to 0.
    const int weekday = (tm.tm_wday + 6) % 7;
    cells[weekday][tm.tm_hour] += step - cursor;
    cursor = step;
  }
}

HourMatrix compute_activity_pattern(const std::vector<SessionHistoryRow>& rows, int64_t window_start,
                                    int64_t window_end) {
  HourMatrix cells{};
  for (const auto& row : rows)
    add_span_to_pattern(cells, std::max(row.start, window_start), std::min(row.end, window_end));
  return cells;
}

int64_t clamp_pattern_days(int64_t days) { return std::clamp(days, kPatternMinDays, kPatternMaxDays); }

ActivityPattern make_activity_pattern(int64_t days, const HourMatrix& cells) {
  ActivityPattern p;
  p.days = days;
  p.matrix = cells;
  for (const auto& weekday : p.matrix) {
    for (int64_t cell : weekday) {
      p.total_seconds += cell;
      p.max_seconds = std::max(p.max_seconds, cell);
    }
  }
  return p;
}

ActivityPattern build_activity_pattern(const std::vector<SessionHistoryRow>& rows, int64_t days, int64_t now) {
  const int64_t clamped = clamp_pattern_days(days);
  const CalendarDate first = add_days(local_date_from_unix(now), -(clamped - 1));
  return make_activity_pattern(clamped, compute_activity_pattern(rows, local_midnight(first), now));
}

AppResult<ActivityPattern> load_activity_pattern(Database& db, const Clock& clock, int64_t days) {
  const int64_t now = clock.now_unix();
  // The zone is refreshed before any local date or grid is worked out from now.
  refresh_local_time_zone();
  const int64_t clamped = clamp_pattern_days(days);
  const CalendarDate today = local_date_from_unix(now);
  // The window's days worked out once: the zone rules are asked on the days the clocks change only.
  const DayGrid grid(add_days(today, -(clamped - 1)), today);
  const int64_t window_start = grid.start(0);
  // Only the sessions that reach into the window, through the start index.
  auto spans = load_play_spans(db, window_start, now, now);
  if (!spans) return std::unexpected(spans.error());
  HourMatrix cells{};
  for (const auto& span : *spans)
    grid.for_each_piece(std::max(span.start, window_start), std::min(span.end, now),
                        [&](size_t day, int64_t from, int64_t to) { grid.add_hours(cells, day, from, to); });
  return make_activity_pattern(clamped, cells);
}
