/*
 * Answers one local calendar day's sessions. load_day_sessions parses the date and bounds the day
 * by two local midnights. read_day_session_records fetches every session whose span reaches into
 * that range, newest first. list_day_sessions then cuts each session at now and measures the part
 * that falls on the day. The day total is the sum of those parts, so a session crossing midnight
 * adds only its share.
 */
#include "analytics/day_sessions.h"

#include <algorithm>
#include <fmt/format.h>

#include "analytics/calendar.h"
#include "base/text_util.h"
#include "db/play_spans.h"
#include "db/session_history.h"

std::vector<DaySession> list_day_sessions(const std::vector<SessionRecord>& records, int64_t day_start, int64_t day_end,
                                          int64_t now) {
  std::vector<DaySession> out;
  for (const auto& r : records) {
    // A record whose status is exactly "active" is passed as running, so clamp_session_end can end
    // it at now.
    StoredSpan span{r.started_at, r.ended_at, r.last_seen_at, r.status == "active"};
    auto end = clamp_session_end(span, now);
    if (!end) continue;
    // The part on the day is the overlap of [start, effective end) with [day_start, day_end); e.g.
    // a session from 23:00 to 01:00 the next day gives 3600 seconds on each of the two days.
    int64_t on_day = std::max<int64_t>(0, std::min(*end, day_end) - std::max(r.started_at, day_start));
    if (on_day <= 0) continue;
    out.push_back(DaySession{r, on_day, *end - r.started_at});
  }
  return out;
}

AppResult<std::vector<SessionRecord>> read_day_session_records(Database& db, int64_t day_start, int64_t day_end,
                                                               int64_t now) {
  // The start index bounds the read on both sides: no session is longer than the longest.
  auto longest = longest_session_bound(db, now);
  if (!longest) return std::unexpected(longest.error());
  std::string sql = "SELECT ";
  sql += session_columns_sql();
  sql += " FROM ";
  sql += SESSION_JOIN_SQL;
  sql +=
      "\nWHERE s.started_at < ?2 AND s.started_at >= ?4"
      "\nAND (CASE WHEN s.status = 'active' THEN ?3 ELSE COALESCE(s.ended_at, s.last_seen_at) END) > ?1"
      "\nORDER BY s.started_at DESC, s.id DESC";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, day_start).bind(2, day_end).bind(3, now).bind(4, overlap_start_bound(day_start, *longest));
  return collect_session_records(*stmt);
}

AppResult<DaySessions> load_day_sessions(Database& db, const Clock& clock, std::string_view date) {
  auto parsed = parse_date(date);
  if (!parsed) return message_error(fmt::format("Ungültiges Datum: {}", echo_text(date)));
  refresh_local_time_zone();
  const int64_t day_start = local_midnight(*parsed);
  // The day ends at the next date's local midnight rather than start plus 86400, so a day on which
  // the clocks change keeps its true length.
  const int64_t day_end = local_midnight(next_day(*parsed));
  const int64_t now = clock.now_unix();
  auto records = read_day_session_records(db, day_start, day_end, now);
  if (!records) return std::unexpected(records.error());
  DaySessions day;
  day.date = std::string(date);
  day.sessions = list_day_sessions(*records, day_start, day_end, now);
  for (const auto& d : day.sessions) day.seconds += d.seconds_on_day;
  return day;
}
