#pragma once
// The session recorder: turns what each poll saw into rows of `sessions`. The caller holds the
// lock of the record it passes and the database lock for the whole call.
//
// Memory is the truth of a running session; the rows follow it. A write that fails does not hold
// the record back: the poll still counts, an entry not yet written (`session_id` 0) is inserted
// by a later operation with its first sighting as start, and an ended session whose row could
// not be closed waits in `pending_closes` until a later operation on the record writes it. So a
// full disk costs no play time and does not split a running session.
//
// No two rows of one game overlap while the clock runs on: a row written here starts no earlier
// than the end of any stored row of the same game that began before it and reaches past its start
// (a manual session may end up to 60 s in the future).
//
// The wall clock may jump. Forward (sleep, or a clock set ahead): the gap rule ends the sessions
// at their last sighting, and games still running start anew. Back (a correction, a wrong clock
// after another system ran, a manual change; seen as a clock reading earlier than the last poll):
// the sessions seen later than the new time move back with it, start and last sighting by the
// same amount, so the play they hold stays and they go on from the new time (only a start that
// would fall on or before 1970 ends a session at its last sighting instead, like at a gap). A sighting never moves
// `last_seen_at` back, and no end lies before its start. Rows written before the clock was set back keep their times,
// so a moved or new session may share clock time with them: both hold real play, and neither is cut.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/app_sessions.h"  // application sessions are recorded beside the game sessions
#include "base/app_error.h"
#include "db/sqlite.h"

struct PlatformTrackingConfig {
  std::string platform;
  std::string source;
  int64_t poll_gap_limit = 0;
  int64_t min_session_seconds = 0;
  uint32_t missed_poll_limit = 0;
};

PlatformTrackingConfig steam_tracking_config();
PlatformTrackingConfig epic_tracking_config();
PlatformTrackingConfig psn_tracking_config();

// One game found running in one poll.
struct MatchedGame {
  std::string name;
  std::optional<std::string> device;
  uint64_t process_count = 0;
  bool operator==(const MatchedGame&) const = default;
};
// App id -> match. Ordered only so that runs are reproducible.
using GameMatches = std::map<int64_t, MatchedGame>;

struct OpenSession {
  std::string game_name;
  std::optional<std::string> device;
  int64_t session_id = 0;  // 0: no row written yet
  int64_t started_at = 0;
  int64_t last_seen_at = 0;
  uint64_t process_count = 0;
  uint32_t missed_polls = 0;
  bool saved_at_exit = false;
  bool operator==(const OpenSession&) const = default;
};

// An ended session whose row could not be written yet.
struct PendingClose {
  int64_t app_id = 0;
  OpenSession session;
  int64_t end = 0;
  std::string status;
  std::optional<std::string> end_reason;
  bool operator==(const PendingClose&) const = default;
};

struct PlatformSessions {
  std::optional<int64_t> last_poll_at;
  std::map<int64_t, OpenSession> open_sessions;
  PlatformTrackingConfig config;
  std::vector<PendingClose> pending_closes;
};

// What one operation did in memory, and the first write that failed on the way (the write is
// retried by the next operation on the record).
struct SessionChanges {
  std::vector<int64_t> started;  // their row was written by this operation
  std::vector<int64_t> ended;
  std::vector<int64_t> moved;  // moved back with the clock
  std::optional<AppError> write_error;
  bool any() const { return !started.empty() || !ended.empty() || !moved.empty(); }
};

// One poll: writes waiting from earlier polls first, then the gap rule, a clock set back, the
// running games and the missed ones. `last_poll_at` becomes `now` whether or not the writes succeeded.
SessionChanges reconcile_sessions(PlatformSessions& record, Database& db, int64_t now, const GameMatches& matches);
// Moves the open sessions back with a clock set back (see above); `moved` and `ended` list them.
// A move that cannot be written leaves the session as it was, to be moved by a later operation.
// A session placed behind a stored row that ends ahead of the clock is no clock change: it waits.
SessionChanges follow_clock_back(PlatformSessions& record, Database& db, int64_t now);
// Whether an 'active' row took the heartbeat; false when the row was deleted or ended meanwhile.
// The last sighting never moves back.
AppResult<bool> heartbeat_session(Database& db, int64_t session_id, int64_t now);
// Deletes the row instead when it would be shorter than `min_seconds`. End, status and the end
// reason (when given) are written in one statement; the end is never put before the row's start.
AppResult<void> close_session_row(Database& db, int64_t min_seconds, int64_t session_id, int64_t started_at,
                                  int64_t end, std::string_view status,
                                  std::optional<std::string_view> end_reason = std::nullopt);
AppResult<void> delete_session_row(Database& db, int64_t session_id);
// Takes the game's session out of the record and ends it at `end`; a failed write leaves it in
// `pending_closes`. Returns that write's error.
AppResult<void> end_open_session(PlatformSessions& record, Database& db, int64_t app_id, int64_t end,
                                 std::string_view status, std::optional<std::string_view> end_reason = std::nullopt);
// Ends every open session at its last sighting as 'completed'.
AppResult<void> close_tracked_session(PlatformSessions& record, Database& db);
// Orderly shutdown: sessions missed at the last poll end; the others stay 'active' with their
// last sighting at `now`, for continuation. Returns whether any remain saved.
AppResult<bool> finalize_open_sessions(PlatformSessions& record, Database& db, int64_t now);

AppResult<void> delete_orphan_titles(Database& db);
// "PS4" or "PS5" (any case) in upper case; anything else is absent.
std::optional<std::string> parse_console_device(const std::optional<std::string>& text);
