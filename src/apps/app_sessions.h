#pragma once
// Time spent in tracked applications, as rows of `app_sessions`: which applications count in a
// poll, and the open sessions the tracker credits, opens and closes. Every writer holds the
// database lock and the lock of the `AppSessionState` it passes.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/tracked_apps.h"
#include "base/app_error.h"
#include "db/sqlite.h"
#include "platform/process_info.h"
#include "platform/process_lister.h"

inline constexpr int64_t kMinAppSessionSeconds = 10;
inline constexpr uint64_t kFocusIdleLimitSeconds = 300;
inline constexpr int64_t kAppGraceSeconds = 60;
inline constexpr int64_t kMaxAppCreditSeconds = 6;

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

// The ids of the enabled applications that count in this poll: "running" while a process of the
// exe runs, "media" while one of its windows shows a playing title, "focus" while it is in front
// and the user is not idle. Asks the window system for the foreground window (when a "focus"
// application is enabled) and for window titles (only while an enabled "media" application
// runs), and `idle` only while a "focus" application is in front. Holds no lock: the caller runs
// it before taking the session and database locks. `windows` may be null (no display).
std::set<int64_t> active_tracked_apps(const std::vector<TrackedApp>& apps, const std::vector<ProcessInfo>& snapshot,
                                      WindowLister* windows, uint32_t own_pid,
                                      const std::function<std::optional<uint64_t>()>& idle);

// One poll of the open application sessions: active ones are credited (at most 6 s a poll) or
// opened, ones inactive for more than 60 s are closed at their last activity. Sessions seen last
// at a later clock reading (the clock was set back) move back with the clock first, keeping their
// counted seconds; no end lies before its start. A failed write does not stop the others and does
// not hold the count back: the next write carries the whole count. Returns whether a session was
// opened or closed, or the first failed write.
AppResult<bool> record_app_poll(AppSessionState& state, Database& db, const std::set<int64_t>& active_ids, int64_t now);

// Returns true when the row was kept (at least 10 counted seconds), false when deleted.
AppResult<bool> close_app_session_row(Database& db, int64_t session_id, int64_t end, int64_t counted_seconds);
// Closes every open application session; returns whether any was open. An entry whose close
// fails stays open, so the next poll or the shutdown tries again.
AppResult<bool> close_app_sessions(AppSessionState& state, Database& db);
