#include "analytics/activity_pattern.h"

#include <algorithm>
#include <ctime>

#include "analytics/calendar.h"

HourMatrix compute_activity_pattern(const std::vector<SessionHistoryRow>& rows, int64_t window_start,
                                    int64_t window_end) {
  HourMatrix cells{};
  for (const auto& row : rows) {
    int64_t cursor = std::max(row.start, window_start);
    const int64_t stop = std::min(row.end, window_end);
    while (cursor < stop) {
      std::time_t t = static_cast<std::time_t>(cursor);
      std::tm tm{};
      if (!localtime_r(&t, &tm)) break;  // unreadable instant: the rest of the row is dropped
      int64_t step = cursor + 3'600 - (tm.tm_min * 60 + tm.tm_sec);
      // A leap second reading (tm_sec 60) must still move forward.
      step = std::min(std::max(step, cursor + 1), stop);
      const int weekday = (tm.tm_wday + 6) % 7;
      cells[weekday][tm.tm_hour] += step - cursor;
      cursor = step;
    }
  }
  return cells;
}

int64_t clamp_pattern_days(int64_t days) { return std::clamp(days, kPatternMinDays, kPatternMaxDays); }

ActivityPattern build_activity_pattern(const std::vector<SessionHistoryRow>& rows, int64_t days, int64_t now) {
  ActivityPattern p;
  p.days = clamp_pattern_days(days);
  const CalendarDate first = add_days(local_date_from_unix(now), -(p.days - 1));
  p.matrix = compute_activity_pattern(rows, local_midnight(first), now);
  for (const auto& weekday : p.matrix) {
    for (int64_t cell : weekday) {
      p.total_seconds += cell;
      p.max_seconds = std::max(p.max_seconds, cell);
    }
  }
  return p;
}

AppResult<ActivityPattern> load_activity_pattern(Database& db, const Clock& clock, int64_t days) {
  const int64_t now = clock.now_unix();
  auto history = load_session_history(db, now);
  if (!history) return std::unexpected(history.error());
  refresh_local_time_zone();
  return build_activity_pattern(*history, days, now);
}
