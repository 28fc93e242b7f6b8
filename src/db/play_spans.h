#pragma once
// Reads that cost what their range asks. A session that overlaps [from, to) starts before `to`
// and no earlier than `from` minus the longest any session can be, so the start index bounds the
// read on both sides; the longest is found through the length index and the running sessions.
#include <cstdint>
#include <optional>
#include <vector>

#include "db/sqlite.h"

// An upper bound of every session's length at `limit`: the longest recorded length, and for a
// running session limit - start. 0 without sessions.
AppResult<int64_t> longest_session_bound(Database& db, int64_t limit);

// The session with the longest effective length at `limit` among those that count
// (clamp_session_end); of equal lengths the earlier start, of equal starts the higher id. Read
// through the running sessions, the ends at or after the limit and the length index, longest
// first, so only the sessions as long as the longest are read.
struct LongestSpan {
  int64_t id = 0;
  int64_t start = 0;
  int64_t end = 0;  // effective end
};
AppResult<std::optional<LongestSpan>> load_longest_session(Database& db, int64_t limit);

// The earliest start of a running session, none when nothing runs.
AppResult<std::optional<int64_t>> earliest_running_start(Database& db);

// `from` minus `longest`, held at the smallest value instead of wrapping.
int64_t overlap_start_bound(int64_t from, int64_t longest);

// Whether a row of `sessions` (read without alias) is running, for reads through the start index,
// which leaves the status out: its id among the running ones, which the one-running-per-game
// index lists once per statement. The same as status = 'active'.
inline constexpr const char* RUNNING_SESSION_SQL =
    "id IN (SELECT r.id FROM sessions r INDEXED BY ux_sessions_one_active WHERE r.status = 'active')";

struct PlaySpan {
  int64_t start = 0;
  int64_t end = 0;  // effective end at the limit, after start
  bool operator==(const PlaySpan&) const = default;
};

// Every session that counts at `limit` (clamp_session_end) and has a part inside [from, to),
// cut at the limit, oldest start first (equal starts in no set order).
AppResult<std::vector<PlaySpan>> load_play_spans(Database& db, int64_t from, int64_t to, int64_t limit);
