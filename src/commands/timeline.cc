/*
 * Parses the paging cursor of the timeline command, checks its filters into a TimelineQuery and
 * runs that query as one key-paged read of sessions. prepare_timeline_query needs no database, so
 * it can run before the lock is taken; run_timeline_query then appends SQL clauses and binds their
 * placeholders in the same order; query_timeline chains the two. Each read asks for one row more
 * than the page size, and that extra row is what produces the cursor for the next page.
 */
#include "commands/timeline.h"

#include <fmt/format.h>

#include <algorithm>

#include "analytics/calendar.h"
#include "base/text_util.h"
#include "commands/args.h"
#include "db/play_spans.h"

namespace {

// Accepts any JSON integer that fits int64: signed values as they are, unsigned ones only up to
// INT64_MAX. Floats, strings and larger unsigned numbers such as 18446744073709551615 give an
// "invalid type" error naming what was found.
AppResult<int64_t> cursor_field(const nlohmann::json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(u);
  }
  return message_error("invalid type: " + args_detail::describe(v) + ", expected i64");
}

}  // namespace

AppResult<TimelineCursor> parse_timeline_cursor(const nlohmann::json& value) {
  TimelineCursor c;
  // Array form: exactly two elements, start time first and id second, e.g. [1000, 42] gives
  // started_at 1000 and id 42.
  if (value.is_array()) {
    if (value.size() != 2)
      return message_error(fmt::format("invalid length {}, expected struct Cursor with 2 elements", value.size()));
    auto started = cursor_field(value[0]);
    if (!started) return std::unexpected(started.error());
    auto id = cursor_field(value[1]);
    if (!id) return std::unexpected(id.error());
    return TimelineCursor{*started, *id};
  }
  if (!value.is_object())
    return message_error("invalid type: " + args_detail::describe(value) + ", expected struct Cursor");
  // Both keys are required and handled in this order, so a missing or bad "startedAt" is reported
  // before anything about "id".
  for (const char* key : {"startedAt", "id"}) {
    auto it = value.find(key);
    if (it == value.end()) return message_error(fmt::format("missing field `{}`", key));
    auto field = cursor_field(*it);
    if (!field) return std::unexpected(field.error());
    (std::string_view(key) == "id" ? c.id : c.started_at) = *field;
  }
  return c;
}

AppResult<TimelineQuery> prepare_timeline_query(int64_t now, const std::optional<std::string>& platform,
                                                const std::optional<std::string>& range,
                                                std::optional<TimelineCursor> before, std::optional<int64_t> limit) {
  TimelineQuery q;
  q.now = now;
  q.before = before;
  // No platform and "all" both mean no filter. Any text other than the three known platforms is
  // refused with that text echoed. The platform is checked before the range, so when both are
  // wrong the platform error wins.
  if (platform && *platform != "all") {
    if (*platform != "steam" && *platform != "epic" && *platform != "psn")
      return message_error(fmt::format("Unbekannte Plattform: {}", echo_text(*platform)));
    q.platform = *platform;
  }
  // days_back counts whole days before today, so "last7" means today plus the six days before it,
  // starting at local midnight of today minus 6. "today" starts at this midnight.
  if (range && *range != "all") {
    int days_back = 0;
    if (*range == "today")
      days_back = 0;
    else if (*range == "last7")
      days_back = 6;
    else if (*range == "last30")
      days_back = 29;
    else
      return message_error(fmt::format("Unbekannter Zeitraum: {}", echo_text(*range)));
    refresh_local_time_zone();
    q.range_start = local_midnight(add_days(local_date_from_unix(now), -days_back));
  }
  // A missing limit gives 60. A given one is clamped to 1..200, so 0 or -5 yields 1 and 500 yields
  // 200.
  q.page_size = limit ? std::clamp<int64_t>(*limit, 1, kTimelineMaxLimit) : kTimelineDefaultLimit;
  return q;
}

AppResult<TimelinePage> run_timeline_query(Database& db, const TimelineQuery& query) {
  // "1 = 1" lets every optional filter below be appended with " AND" whether or not an earlier one
  // is present.
  std::string sql = select_sessions_sql(" WHERE 1 = 1");
  // With a range, the start index bounds the read (no session is longer than the longest) and
  // filters the platform itself: through the copy index every session of the platform would be
  // fetched and sorted. "+" keeps the planner off the copy index.
  if (query.platform) sql += query.range_start ? " AND +s.platform = ?" : " AND s.platform = ?";
  // Kept for the bind step, where it sets the lowest start a session overlapping the range can
  // have.
  std::optional<int64_t> longest;
  if (query.range_start) {
    auto bound = longest_session_bound(db, query.now);
    if (!bound) return std::unexpected(bound.error());
    longest = *bound;
    // Overlap test: an active session counts as ending at now, a closed one at ended_at, or at
    // last_seen_at when ended_at is null. It must end after range_start. The "started_at >= ?"
    // bound is filled from overlap_start_bound.
    sql += " AND (CASE WHEN s.status = 'active' THEN ? ELSE COALESCE(s.ended_at, s.last_seen_at) END) > ?";
    sql += " AND s.started_at >= ?";
  }
  // The redundant "started_at <= ?" gives SQLite an index bound: with the OR alone it scans
  // the start index from the newest row, so every page cost grew with its depth.
  if (query.before) sql += " AND s.started_at <= ? AND (s.started_at < ? OR (s.started_at = ? AND s.id < ?))";
  // The id tie-break makes the order total, so the cursor never skips or repeats rows that share a
  // start time.
  sql += " ORDER BY s.started_at DESC, s.id DESC LIMIT ?";

  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  // Binds run in the order the clauses were appended: platform, then now / range start / start
  // bound, then the cursor four times, then the limit. Changing a clause without its bind
  // misaligns every later placeholder.
  int index = 1;
  if (query.platform) stmt->bind(index++, *query.platform);
  if (query.range_start) {
    stmt->bind(index++, query.now);
    stmt->bind(index++, *query.range_start);
    stmt->bind(index++, overlap_start_bound(*query.range_start, *longest));
  }
  if (query.before) {
    stmt->bind(index++, query.before->started_at);
    stmt->bind(index++, query.before->started_at);
    stmt->bind(index++, query.before->started_at);
    stmt->bind(index++, query.before->id);
  }
  stmt->bind(index, query.page_size + 1);  // page_size is at most 200

  auto rows = collect_session_records(*stmt);
  if (!rows) return std::unexpected(rows.error());
  TimelinePage page;
  page.sessions = std::move(*rows);
  // More rows than page_size means a further page exists. The extra row is dropped and the last
  // kept row becomes the cursor: page_size 60 and 61 rows read give 60 sessions plus next. Exactly
  // 60 rows leaves next empty.
  if (static_cast<int64_t>(page.sessions.size()) > query.page_size) {
    page.sessions.resize(static_cast<size_t>(query.page_size));
    page.next = TimelineCursor{page.sessions.back().started_at, page.sessions.back().id};
  }
  return page;
}

AppResult<TimelinePage> query_timeline(Database& db, int64_t now, const std::optional<std::string>& platform,
                                       const std::optional<std::string>& range, std::optional<TimelineCursor> before,
                                       std::optional<int64_t> limit) {
  // An error from either step is passed on unchanged.
  auto query = prepare_timeline_query(now, platform, range, before, limit);
  if (!query) return std::unexpected(query.error());
  return run_timeline_query(db, *query);
}
