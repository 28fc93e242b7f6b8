#pragma once
// The sessions that touched one local calendar day, each with the seconds that fell on it,
// as "get_day_sessions" answers them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "db/session_records.h"
#include "db/sqlite.h"

struct DaySession {
  SessionRecord record;
  int64_t seconds_on_day = 0;
  int64_t total_seconds = 0;  // effective end - start
};

struct DaySessions {
  std::string date;  // as the caller sent it
  int64_t seconds = 0;
  std::vector<DaySession> sessions;
};

// Cuts each record at `now` as the session history does and keeps those with a part inside
// [day_start, day_end), in the order given.
std::vector<DaySession> list_day_sessions(const std::vector<SessionRecord>& records, int64_t day_start, int64_t day_end,
                                          int64_t now);

// Sessions started before day_end whose end (now while running) lies after day_start, newest
// start first.
AppResult<std::vector<SessionRecord>> read_day_session_records(Database& db, int64_t day_start, int64_t day_end,
                                                               int64_t now);

// The body of "get_day_sessions": "Ungültiges Datum: {}" for a text that is no date. The
// caller holds the database lock while it runs.
AppResult<DaySessions> load_day_sessions(Database& db, const Clock& clock, std::string_view date);
