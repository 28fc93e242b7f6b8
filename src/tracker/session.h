#pragma once
// The session recorder: turns what each poll saw into rows of `sessions` (games) and
// `app_sessions` (tracked applications). The caller holds the lock of the record it passes and
// the database lock for the whole call. Every operation stops at the first database error.
//
// An open entry leaves memory only after its row was closed: when closing fails the entry stays,
// so the next poll (or the shutdown) tries again instead of losing the game until restart.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
  int64_t session_id = 0;
  int64_t started_at = 0;
  int64_t last_seen_at = 0;
  uint64_t process_count = 0;
  uint32_t missed_polls = 0;
  bool saved_at_exit = false;
  bool operator==(const OpenSession&) const = default;
};

struct PlatformSessions {
  std::optional<int64_t> last_poll_at;
  std::map<int64_t, OpenSession> open_sessions;
  PlatformTrackingConfig config;
};

struct ReconcileResult {
  std::vector<int64_t> started;
  std::vector<int64_t> ended;
};

AppResult<ReconcileResult> reconcile_sessions(PlatformSessions& record, Database& db, int64_t now,
                                              const GameMatches& matches);
AppResult<void> heartbeat_session(Database& db, int64_t session_id, int64_t now);
// Deletes the row instead when it would be shorter than `min_seconds`.
AppResult<void> close_session_row(Database& db, int64_t min_seconds, int64_t session_id, int64_t started_at,
                                  int64_t end, std::string_view status);
AppResult<void> delete_session_row(Database& db, int64_t session_id);
// Ends every open session at its last sighting as 'completed'.
AppResult<void> close_tracked_session(PlatformSessions& record, Database& db);
// Orderly shutdown: sessions missed at the last poll end; the others stay 'active' with their
// last sighting at `now`, for continuation. Returns whether any remain saved.
AppResult<bool> finalize_open_sessions(PlatformSessions& record, Database& db, int64_t now);

inline constexpr int64_t kMinAppSessionSeconds = 10;

struct OpenAppSession {
  int64_t session_id = 0;
  int64_t last_seen_at = 0;
  int64_t counted_seconds = 0;
  bool operator==(const OpenAppSession&) const = default;
};

struct AppSessionState {
  std::map<int64_t, OpenAppSession> open;  // tracked-app id -> session
  std::set<int64_t> active_apps;
};

// Returns true when the row was kept (at least 10 counted seconds), false when deleted.
AppResult<bool> close_app_session_row(Database& db, int64_t session_id, int64_t end, int64_t counted_seconds);
// Returns whether any application session was open.
AppResult<bool> close_app_sessions(AppSessionState& state, Database& db);

AppResult<void> delete_orphan_titles(Database& db);
// "PS4" or "PS5" (any case) in upper case; anything else is absent.
std::optional<std::string> parse_console_device(const std::optional<std::string>& text);
