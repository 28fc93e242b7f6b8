/*
 * Builds the shared AppState from an opened database and moves the session records between state
 * and database at start and exit. restore_tracked_sessions and save_sessions_at_exit take
 * steam_sessions_mutex, then db_mutex, then epic_sessions_mutex, and save_sessions_at_exit gathers
 * the first error of each kind into an ExitSave.
 */
#include "app/app_state.h"

#include <fmt/format.h>

#include "db/database.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "base/log.h"
#include "sessions/restore.h"

std::shared_ptr<AppState> build_app_state(Database db, AppStateOptions options) {
  auto state = std::make_shared<AppState>();
  state->database_path = options.in_memory ? ":memory:" : options.database_path;
  if (options.in_memory) state->storage_note = kStorageNoteInMemory;
  state->image_dir = options.data_dir / "images";

  // Settings are read from the local db before it is moved into the state; the last argument is
  // the value used when the key is absent.
  const bool close_to_tray = meta_get_bool(db, meta_key::kCloseToTray, true);
  const bool online_metadata = meta_get_bool(db, meta_key::kOnlineMetadata, true);
  const bool tracking_paused = meta_get_bool(db, meta_key::kTrackingPaused, false);
  const uint32_t afk_minutes = meta_decode_afk_minutes(meta_get(db, meta_key::kAfkMinutes));
  const bool app_tracking = meta_get_bool(db, meta_key::kAppTracking, false);

  {
    // Nobody else sees the state yet; the locks only keep the analysis whole.
    MutexLock steam_lock(state->steam_sessions_mutex);
    state->steam_sessions.config = steam_tracking_config();
  }
  {
    MutexLock epic_lock(state->epic_sessions_mutex);
    state->epic_sessions.config = epic_tracking_config();
  }
  {
    // The psn record is restored from the database's open rows before its lock is taken; on
    // failure it starts empty with only its config.
    auto psn = restore_open_sessions(db, psn_tracking_config());
    MutexLock psn_lock(state->psn_sessions_mutex);
    if (psn) {
      state->psn_sessions = std::move(*psn);
    } else {
      state->psn_sessions.config = psn_tracking_config();
    }
  }

  // The reading connection is opened before db is moved away; when this fails, reads fall back to
  // the writing connection, as with_read_db does.
  if (auto reader = state->reads.open_on(db); !reader)
    log_warn(fmt::format("Zweite Datenbankverbindung nicht geöffnet, Lesen teilt die Schreibverbindung: {}",
                         reader.error().display()));
  {
    MutexLock db_lock(state->db_mutex);
    state->db = std::move(db);
  }
  state->close_to_tray = close_to_tray;
  state->online_metadata = online_metadata;
  state->tracking_paused = tracking_paused;
  state->afk_minutes = afk_minutes;
  state->app_tracking = app_tracking;
  state->tray_available = options.tray_available;
  state->platform = std::move(options.platform);
  return state;
}

AppResult<void> restore_tracked_sessions(AppState& state) {
  MutexLock steam_lock(state.steam_sessions_mutex);
  std::optional<AppResult<PlatformSessions>> epic;
  // The lambda runs under db_mutex while steam_sessions_mutex is held, keeping the lock order; the
  // epic result leaves through the captured optional because the lambda returns only the steam
  // one.
  auto steam = with_db(state, [&epic](Database& db) -> AppResult<PlatformSessions> {
    auto steam = restore_open_sessions(db, steam_tracking_config());
    if (!steam) return steam;
    epic = restore_open_sessions(db, epic_tracking_config());
    // A failed epic read still returns the successful steam result, so the app_sessions clean-up
    // below is skipped.
    if (!*epic) return steam;

    // Rows a crash left 'active' end at their last heartbeat; completed rows shorter than
    // kMinAppSessionSeconds are then deleted.
    auto closed =
        db.exec("UPDATE app_sessions SET status = 'completed', ended_at = last_seen_at WHERE status = 'active'");
    if (closed) {
      auto stmt = db.prepare("DELETE FROM app_sessions WHERE status = 'completed' AND duration_seconds < ?1");
      if (stmt) {
        stmt->bind(1, kMinAppSessionSeconds);
        closed = stmt->run();
      } else {
        closed = std::unexpected(stmt.error());
      }
    }
    if (!closed)
      log_warn(fmt::format("Offene App-Sessions konnten nicht abgeschlossen werden: {}", closed.error().display()));
    return steam;
  });
  if (!steam) return std::unexpected(steam.error());
  state.steam_sessions = std::move(*steam);
  // The steam record is already replaced when epic fails; the epic lock is taken only after
  // with_db has released db_mutex.
  if (!*epic) return std::unexpected(epic->error());
  MutexLock epic_lock(state.epic_sessions_mutex);
  state.epic_sessions = std::move(**epic);
  return {};
}

ExitSave save_sessions_at_exit(AppState& state) {
  ExitSave result;
  state.closing = true;
  const int64_t now = state.platform.clock->now_unix();
  // The session records stay locked around the database work, so the database lock is taken here
  // and not through with_db, whose body could not be checked against the outer locks.
  MutexLock steam_lock(state.steam_sessions_mutex);
  MutexLock db_lock(state.db_mutex);
  Database& db = state.db;
  bool any_saved = false;
  if (auto r = finalize_open_sessions(state.steam_sessions, db, now); r) {
    any_saved = *r;
  } else {
    result.sessions_error = r.error().display();
  }
  {
    MutexLock epic_lock(state.epic_sessions_mutex);
    if (auto r = finalize_open_sessions(state.epic_sessions, db, now); r) {
      // any_saved stays true once either record kept a session; only the first error text is kept,
      // the steam one before the epic one.
      any_saved = any_saved || *r;
    } else if (!result.sessions_error) {
      result.sessions_error = r.error().display();
    }
    result.saved = state.steam_sessions.open_sessions.size() + state.epic_sessions.open_sessions.size();
  }
  // Without it the saved rows are still taken up at the next start; only a long break then ends
  // them as 'interrupted' rather than 'completed'.
  if (any_saved && !result.sessions_error) (void)meta_set(db, meta_key::kCleanExitAt, fmt::format("{}", now));
  {
    MutexLock apps_lock(state.app_sessions_mutex);
    if (auto r = close_app_sessions(state.app_sessions, db); !r) result.apps_error = r.error().display();
  }
  MutexLock psn_lock(state.psn_sessions_mutex);
  (void)close_tracked_session(state.psn_sessions, db);
  return result;
}
