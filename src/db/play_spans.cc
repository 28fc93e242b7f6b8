#include "db/play_spans.h"

#include <algorithm>
#include <limits>

#include "db/column_read.h"
#include "db/session_history.h"

AppResult<int64_t> longest_session_bound(Database& db, int64_t limit) {
  int64_t longest = 0;
  {
    // Through ix_sessions_recorded_length: one index step.
    auto stmt = db.prepare("SELECT MAX(COALESCE(ended_at, last_seen_at) - started_at) FROM sessions");
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row && sqlite3_column_type(stmt->handle(), 0) != SQLITE_NULL) {
      // A length past the integer range comes back as a real number; it bounds nothing then.
      if (sqlite3_column_type(stmt->handle(), 0) != SQLITE_INTEGER) return std::numeric_limits<int64_t>::max();
      longest = std::max<int64_t>(longest, stmt->int64(0));
    }
  }
  // Running sessions, through the one-running-per-game index: few rows. Without statistics the
  // planner would rather walk the whole start index.
  auto stmt = db.prepare("SELECT started_at FROM sessions INDEXED BY ux_sessions_one_active WHERE status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    int64_t start = 0;
    READ_OR_RETURN(start, read_int64(*stmt, 0));
    int64_t length = 0;
    if (__builtin_sub_overflow(limit, start, &length)) length = std::numeric_limits<int64_t>::max();
    longest = std::max(longest, length);
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return longest;
}

int64_t overlap_start_bound(int64_t from, int64_t longest) {
  int64_t bound = 0;
  if (__builtin_sub_overflow(from, longest, &bound)) return std::numeric_limits<int64_t>::min();
  return bound;
}

AppResult<std::vector<PlaySpan>> load_play_spans(Database& db, int64_t from, int64_t to, int64_t limit) {
  std::vector<PlaySpan> spans;
  if (from >= to) return spans;
  auto longest = longest_session_bound(db, limit);
  if (!longest) return std::unexpected(longest.error());
  // In the start index's order, from it alone: no sort.
  auto stmt = db.prepare(std::string("SELECT started_at, COALESCE(ended_at, last_seen_at), ") + RUNNING_SESSION_SQL +
                         " FROM sessions WHERE started_at >= ?1 AND started_at < ?2");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, overlap_start_bound(from, *longest)).bind(2, std::min(to, limit));
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    int64_t recorded_end = 0, active = 0;
    StoredSpan stored;
    READ_OR_RETURN(stored.started_at, read_int64(*stmt, 0));
    READ_OR_RETURN(recorded_end, read_int64(*stmt, 1));
    READ_OR_RETURN(active, read_int64(*stmt, 2));
    stored.ended_at = recorded_end;
    stored.last_seen_at = recorded_end;
    stored.active = active != 0;
    auto end = clamp_session_end(stored, limit);
    if (!end || *end <= from) return {};
    spans.push_back(PlaySpan{stored.started_at, *end});
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return spans;
}

namespace {

bool longer(const LongestSpan& a, const LongestSpan& b) {
  const int64_t la = a.end - a.start, lb = b.end - b.start;
  if (la != lb) return la > lb;
  if (a.start != b.start) return a.start < b.start;
  return a.id > b.id;
}

}  // namespace

AppResult<std::optional<LongestSpan>> load_longest_session(Database& db, int64_t limit) {
  std::optional<LongestSpan> best;
  auto consider = [&](Statement& stmt) -> AppResult<void> {
    int64_t id = 0;
    std::string_view status;
    StoredSpan span;
    READ_OR_RETURN(id, read_int64(stmt, 0));
    READ_OR_RETURN(span.started_at, read_int64(stmt, 1));
    READ_OR_RETURN(span.ended_at, read_opt_int64(stmt, 2));
    READ_OR_RETURN(span.last_seen_at, read_int64(stmt, 3));
    READ_OR_RETURN(status, read_text_view(stmt, 4));
    span.active = status == "active";
    auto end = clamp_session_end(span, limit);
    if (!end) return {};
    const LongestSpan candidate{id, span.started_at, *end};
    if (!best || longer(candidate, *best)) best = candidate;
    return {};
  };
  // The sessions the limit cuts, whose length is not their recorded one: running ones (one per
  // game) and recorded ends at or after the limit.
  {
    auto stmt = db.prepare(
        "SELECT id, started_at, ended_at, last_seen_at, status FROM sessions INDEXED BY ux_sessions_one_active"
        " WHERE status = 'active'");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto walked = for_each_row(*stmt, [&] { return consider(*stmt); }); !walked)
      return std::unexpected(walked.error());
  }
  {
    // Such an end lies at most the longest length after its start: a short start range.
    auto bound = longest_session_bound(db, limit);
    if (!bound) return std::unexpected(bound.error());
    auto stmt = db.prepare(
        "SELECT id, started_at, ended_at, last_seen_at, status FROM sessions"
        " WHERE started_at >= ?2 AND COALESCE(ended_at, last_seen_at) >= ?1 AND status <> 'active'");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, limit).bind(2, overlap_start_bound(limit, *bound));
    if (auto walked = for_each_row(*stmt, [&] { return consider(*stmt); }); !walked)
      return std::unexpected(walked.error());
  }
  // Every other session counts with its recorded length: longest first through the length
  // index, until the recorded lengths fall below the longest found.
  auto stmt = db.prepare(
      "SELECT id, started_at, ended_at, last_seen_at, status, COALESCE(ended_at, last_seen_at) - started_at"
      " FROM sessions ORDER BY COALESCE(ended_at, last_seen_at) - started_at DESC");
  if (!stmt) return std::unexpected(stmt.error());
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    // A length past the integer range comes back as a real number: longer than any.
    if (sqlite3_column_type(stmt->handle(), 5) == SQLITE_INTEGER && best && stmt->int64(5) < best->end - best->start)
      break;
    if (auto considered = consider(*stmt); !considered) return std::unexpected(considered.error());
  }
  return best;
}

AppResult<std::optional<int64_t>> earliest_running_start(Database& db) {
  auto stmt =
      db.prepare("SELECT MIN(started_at) FROM sessions INDEXED BY ux_sessions_one_active WHERE status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  auto more = stmt->step();
  if (!more) return std::unexpected(more.error());
  if (!*more || sqlite3_column_type(stmt->handle(), 0) == SQLITE_NULL) return std::optional<int64_t>();
  return std::optional<int64_t>(stmt->int64(0));
}
