/*
 * Wraps the session, title, timeline and tracked-application operations so that each holds the
 * database lock for its whole call. The :: calls reach the global functions of the same names, not
 * these wrappers. Bodies that touch running application sessions take the database lock first and
 * then wrap the session list with its mutex. This is the same database-before-applications order
 * that set_tracking_paused uses.
 */
#include "commands/state_bodies.h"

#include <mutex>

#include "app/app_state.h"
#include "apps/tracked_apps.h"
#include "commands/apps_overview.h"
#include "commands/ignored_games.h"
#include "commands/session_edit.h"
#include "commands/title_merge.h"
#include "commands/tracked_app_commands.h"

namespace state_bodies {

namespace {
// Every current time used by these bodies comes from the platform clock.
int64_t now_of(const AppState& state) { return state.platform.clock->now_unix(); }

// Windows are optional (no display): then no window qualifies.
class NoWindows final : public WindowLister {
 public:
  // Answers no windows and no foreground process, so no window-based match can be found.
  std::vector<WindowInfo> list_windows() override { return {}; }
  std::optional<uint32_t> foreground_pid() override { return std::nullopt; }
};
}  // namespace

BodyResult delete_session(AppState& state, int64_t id) {
  std::lock_guard lock(state.db_mutex);
  return ::delete_session(state.db, id);
}

BodyResult add_manual_session(AppState& state, int64_t title_id, const std::string& platform, int64_t started_at,
                              int64_t ended_at) {
  std::lock_guard lock(state.db_mutex);
  // The time is read while the lock is held and passed along with the session's bounds.
  return insert_manual_session(state.db, title_id, platform, started_at, ended_at, now_of(state));
}

BodyResult update_session(AppState& state, int64_t id, int64_t started_at, int64_t ended_at) {
  std::lock_guard lock(state.db_mutex);
  return update_session_times(state.db, id, started_at, ended_at, now_of(state));
}

AppResult<nlohmann::ordered_json> get_timeline(AppState& state, const std::optional<std::string>& platform,
                                               const std::optional<std::string>& range,
                                               std::optional<TimelineCursor> before, std::optional<int64_t> limit) {
  // The query, including its current time, is built and checked before the lock is taken, so bad
  // arguments fail without waiting for the database.
  auto query = prepare_timeline_query(now_of(state), platform, range, before, limit);
  if (!query) return std::unexpected(query.error());
  std::lock_guard lock(state.db_mutex);
  auto page = run_timeline_query(state.db, *query);
  if (!page) return std::unexpected(page.error());
  return serialize_timeline_page(*page);
}

BodyResult merge_titles(AppState& state, int64_t source, int64_t target) {
  std::lock_guard lock(state.db_mutex);
  return ::merge_titles(state.db, source, target);
}

BodyResult split_title_entry(AppState& state, const std::string& platform, int64_t local_id) {
  std::lock_guard lock(state.db_mutex);
  return ::split_title_entry(state.db, platform, local_id, now_of(state));
}

BodyResult set_game_ignored(AppState& state, uint32_t app_id, bool ignored, const std::optional<std::string>& platform) {
  std::lock_guard lock(state.db_mutex);
  return update_game_ignored(state.db, app_id, ignored, platform);
}

BodyResult set_app_tracking(AppState& state, bool enabled) {
  std::lock_guard lock(state.db_mutex);
  // The database lock is already held when the wrapper receives the app sessions and their mutex.
  TrackerAppSessions sessions(state.app_sessions, state.app_sessions_mutex);
  return ::set_app_tracking(state.db, state.app_tracking, sessions, enabled);
}

BodyResult add_tracked_app(AppState& state, const std::string& exe_name, const std::string& name,
                           const std::string& mode) {
  std::lock_guard lock(state.db_mutex);
  return insert_tracked_app(state.db, now_of(state), exe_name, name, mode);
}

BodyResult update_tracked_app(AppState& state, int64_t id, const std::string& name, const std::string& mode,
                              bool enabled) {
  std::lock_guard lock(state.db_mutex);
  TrackerAppSessions sessions(state.app_sessions, state.app_sessions_mutex);
  return update_tracked_app_row(state.db, sessions, id, name, mode, enabled);
}

BodyResult delete_tracked_app(AppState& state, int64_t id) {
  std::lock_guard lock(state.db_mutex);
  TrackerAppSessions sessions(state.app_sessions, state.app_sessions_mutex);
  return ::delete_tracked_app(state.db, sessions, id);
}

AppResult<nlohmann::ordered_json> get_apps_overview(AppState& state) {
  const int64_t now = now_of(state);
  // The day starts are all computed from one reading of the clock, and before locking.
  const AppsOverviewDays days = apps_overview_days([now](int n) { return local_day_start(n, now); });
  std::lock_guard lock(state.db_mutex);
  auto overview = load_apps_overview(state.db, days, state.app_tracking, state.tracking_paused);
  if (!overview) return std::unexpected(overview.error());
  return serialize_apps_overview(*overview);
}

AppResult<nlohmann::ordered_json> get_app_candidates(AppState& state) {
  if (!state.platform.processes) return std::unexpected(AppError::message(kProcessListError));
  NoWindows no_windows;
  // A missing window lister falls back to NoWindows.
  WindowLister& windows = state.platform.windows ? *state.platform.windows : no_windows;
  auto candidates = collect_app_candidates(
      *state.platform.processes, windows,
      [&state]() {
        // The lock is taken only inside this callback, for loading the tracked executable names.
        // It is not held while processes and windows are listed here.
        std::lock_guard lock(state.db_mutex);
        return load_tracked_exe_names(state.db);
      },
      state.platform.own_pid);
  if (!candidates) return std::unexpected(candidates.error());
  return serialize_app_candidates(*candidates);
}

}  // namespace state_bodies
