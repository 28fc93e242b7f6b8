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

struct CountedPlay {
  int64_t sessions = 0;
  int64_t seconds = 0;
};
// The sessions that count at `limit` and their seconds, from the kept totals.
AppResult<CountedPlay> count_counted_play(Database& db, int64_t limit);
