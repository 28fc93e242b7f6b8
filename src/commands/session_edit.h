#pragma once
// Corrections of recorded time by the user: delete a session, add one the tracker did not see,
// move the start and end of a recorded one. The caller holds the database lock for the whole
// call; `now` is the current Unix time. Each success has written its log line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "db/session_records.h"
#include "db/sqlite.h"

inline constexpr int64_t kMaxSessionSeconds = 172'800;
inline constexpr int64_t kFutureEndSlackSeconds = 60;

// Checks, first broken rule wins: end after start, end at most now + 60, length at most 48 hours,
// start after 1970-01-01 00:00 UTC (Unix time above 0), no overlap with another session of the
// same platform and app id (a running one ends now, one without end at its last sighting;
// touching spans do not overlap). A refusal is a message; a failed overlap query refuses with the
// database error.
AppResult<void> validate_session_times(Database& db, std::string_view platform, int64_t app_id, int64_t start,
                                       int64_t end, int64_t now, std::optional<int64_t> exclude);

// Running sessions are refused.
AppResult<void> delete_session(Database& db, int64_t id);
// The new session as stored.
AppResult<SessionRecord> insert_manual_session(Database& db, int64_t title_id, const std::string& platform,
                                               int64_t start, int64_t end, int64_t now);
// The edited session as stored. Status, source and end reason stay.
AppResult<SessionRecord> update_session_times(Database& db, int64_t id, int64_t start, int64_t end, int64_t now);
