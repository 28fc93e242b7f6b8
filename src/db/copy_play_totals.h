#pragma once
// Play totals per game copy (platform, app id) at a limit time, from the table the database's
// triggers keep (copy_play_totals) instead of a walk over every session. The kept figures count
// finished sessions with their recorded times; running sessions and recorded ends at or after
// the limit are read through their indexes and cut at the limit as the session history cuts them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"

struct CopyPlayTotal {
  std::string platform;
  int64_t app_id = 0;
  int64_t seconds = 0;            // effective lengths at the limit
  int64_t manual_seconds = 0;     // of them, sessions entered by hand ("manual")
  int64_t estimated_seconds = 0;  // and sessions estimated from an account ("estimated")
  int64_t sessions = 0;
  std::optional<int64_t> latest_start;
  bool operator==(const CopyPlayTotal&) const = default;
};

// Every copy with at least one session that counts at `limit`, in (platform, app id) order. Read
// inside one read transaction when the caller needs it to agree with other reads.
AppResult<std::vector<CopyPlayTotal>> load_copy_play_totals(Database& db, int64_t limit);

// One session that counts at `limit`, read through the game index.
struct CopySession {
  int64_t id = 0;
  int64_t start = 0;
  int64_t end = 0;  // effective end
  bool manual = false;
  bool estimated = false;
};
// The counting sessions of one copy whose start is at or after `from`, oldest start first
// (equal starts by id).
AppResult<std::vector<CopySession>> load_copy_sessions(Database& db, const std::string& platform, int64_t app_id,
                                                       int64_t from, int64_t limit);

// Sums the kept totals of every copy from the sessions into the empty copy_play_totals, for the
// schema ladder inside its transaction: one walk over the table in its own order, grouped in
// memory (a GROUP BY would sort every session). A row whose values are not the plain text and
// integers the program writes is summed by SQLite's own GROUP BY instead, which the walk
// matches on every plain row.
AppResult<void> fill_copy_play_totals(Database& db);
// That GROUP BY: the kept totals as a plain sum over the sessions, one row per copy in
// (platform, app id) order with the table's columns.
inline constexpr const char* PLAIN_COPY_PLAY_TOTALS_SQL =
    "SELECT platform, app_id, SUM(COALESCE(ended_at, last_seen_at) - started_at) AS seconds,"
    " SUM(CASE WHEN source = 'manual' THEN COALESCE(ended_at, last_seen_at) - started_at ELSE 0 END) AS"
    " manual_seconds,"
    " SUM(CASE WHEN source = 'estimated' THEN COALESCE(ended_at, last_seen_at) - started_at ELSE 0 END) AS"
    " estimated_seconds,"
    " COUNT(*) AS sessions, MAX(started_at) AS latest_start"
    " FROM sessions NOT INDEXED"
    " WHERE status <> 'active' AND started_at > 0 AND COALESCE(ended_at, last_seen_at) > started_at"
    " GROUP BY platform, app_id";

struct CountedPlay {
  int64_t sessions = 0;
  int64_t seconds = 0;
};
// The sessions that count at `limit` and their seconds, from the kept totals.
AppResult<CountedPlay> count_counted_play(Database& db, int64_t limit);
