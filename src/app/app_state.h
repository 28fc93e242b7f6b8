#pragma once
// The shared state of the program's own logic, built once by the start-up step "restore" and
// shared by reference from then on: the one database connection, the library scans, the open
// sessions of every platform, the last tracking status, the application sessions and the
// settings the threads read on every poll as atomic switches.
//
// Lock order where several are held: library.scan_mutex, then steam_sessions, then db, then
// epic_sessions; psn_sessions and app_sessions after db or alone; tracking_status and the tooltip
// cache alone; a reading connection alone (never together with db). The order is declared on the members
// (ACQUIRED_BEFORE/AFTER) and checked by scripts/thread-safety. Commands reach the database only
// through with_db / with_read_db.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "base/clock.h"
#include "base/mutex.h"
#include "base/closing_flag.h"
#include "db/read_connections.h"
#include "db/sqlite.h"
#include "library/library_state.h"
#include "platform/idle_source.h"
#include "platform/process_lister.h"
#include "sessions/session.h"
#include "sessions/status.h"

inline constexpr const char* kStorageNoteInMemory = "Start ohne Speicherung gewählt";

struct AppState;

// The operating-system side the tracker reads through; tests put fakes here.
struct TrackerPlatform {
  const Clock* clock = &SystemClock::instance();
  std::shared_ptr<ProcessLister> processes;
  std::shared_ptr<WindowLister> windows;  // may be null: no display
  std::shared_ptr<IdleSource> idle;       // may be null: idle time unknown
  uint32_t own_pid = 0;
  // The library rescan of the tracker loop (Steam scan, which runs the Epic scan, then the
  // metadata refresh); unset means no rescan.
  std::function<void(AppState&)> rescan_libraries;
};

struct AppState {
  // Paths and notes
  std::string database_path;
  std::filesystem::path image_dir;
  std::optional<std::string> storage_note;

  // Database: the one writing connection.
  Mutex db_mutex ACQUIRED_AFTER(library.scan_mutex);
  Database db GUARDED_BY(db_mutex);
  // The commands' reading connections (query only): WAL lets them read while `db` writes, so a
  // long read never holds up the tracker's heartbeat, and each reader gets its own, so it never
  // holds up another read. None in a run without storage (a ":memory:" database cannot be opened
  // twice); reads then use `db`.
  ReadConnections reads;

  // Scans and executable indexes, each behind its own reader/writer lock.
  LibraryState library;
  // (Epic app id, image kind) pairs a metadata pass has tried this run; only grows.
  Mutex epic_image_attempts_mutex;
  std::set<std::pair<uint32_t, std::string>> epic_image_attempts GUARDED_BY(epic_image_attempts_mutex);

  Mutex steam_sessions_mutex ACQUIRED_BEFORE(db_mutex) ACQUIRED_AFTER(library.scan_mutex);
  PlatformSessions steam_sessions GUARDED_BY(steam_sessions_mutex);
  Mutex epic_sessions_mutex ACQUIRED_AFTER(db_mutex);
  PlatformSessions epic_sessions GUARDED_BY(epic_sessions_mutex);
  Mutex psn_sessions_mutex ACQUIRED_AFTER(db_mutex);
  PlatformSessions psn_sessions GUARDED_BY(psn_sessions_mutex);
  Mutex app_sessions_mutex ACQUIRED_AFTER(db_mutex);
  AppSessionState app_sessions GUARDED_BY(app_sessions_mutex);

  mutable SharedMutex tracking_status_mutex;
  TrackingStatus tracking_status GUARDED_BY(tracking_status_mutex);
  TooltipCache tooltip;

  // Switches, read without a lock.
  std::atomic<uint32_t> afk_minutes{0};
  std::atomic<bool> close_to_tray{true};
  std::atomic<bool> tray_available{false};
  ClosingFlag closing;  // setting it wakes the tracker loop
  std::atomic<bool> tracker_started{false};
  std::atomic<bool> tracking_paused{false};
  std::atomic<bool> online_metadata{true};
  std::atomic<bool> metadata_refresh_running{false};
  std::atomic<bool> app_tracking{false};
  // Set by the poll that finds the database file deleted or replaced; the connection refuses
  // writes from then on.
  std::atomic<bool> database_lost{false};

  TrackerPlatform platform;

  TrackingStatus current_tracking_status() const {
    ReaderLock lock(tracking_status_mutex);
    return tracking_status;
  }
};

// Runs fn(Database&) on the writing connection under its lock; returns what fn returns.
template <class Fn>
std::invoke_result_t<Fn&, Database&> with_db(AppState& state, Fn&& fn) {
  MutexLock lock(state.db_mutex);
  return fn(state.db);
}

// Runs a read-only fn(Database&) on a reading connection lent to it alone, or like with_db when
// there is none. fn must not write: the reading connections refuse writes.
template <class Fn>
std::invoke_result_t<Fn&, Database&> with_read_db(AppState& state, Fn&& fn) {
  if (auto lease = state.reads.acquire()) return fn(lease.db());
  return with_db(state, fn);
}

struct AppStateOptions {
  std::filesystem::path data_dir;
  std::string database_path;
  bool in_memory = false;
  bool tray_available = false;
  TrackerPlatform platform;
};

// Reads the settings (a failed read counts as missing), restores the PlayStation sessions (an
// empty record when that fails), starts the Steam and Epic records empty and opens the first
// reading connection on the database's file (none for an in-memory database or when opening
// fails, which is logged).
std::shared_ptr<AppState> build_app_state(Database db, AppStateOptions options);

// Start-up step "restore": fills the Steam and Epic records from their 'active' rows and closes
// the application sessions a crash left open (a failure there is only logged). A failed Steam
// read changes nothing; a failed Epic read keeps the new Steam record and skips the clean-up.
AppResult<void> restore_tracked_sessions(AppState& state);

struct ExitSave {
  size_t saved = 0;                           // game sessions kept 'active' for continuation
  std::optional<std::string> sessions_error;  // the first of saving the Steam and Epic sessions
  std::optional<std::string> apps_error;      // of ending the application sessions
};

// The tracking part of the orderly shutdown: sets `closing`, saves the running Steam and Epic
// sessions for continuation (writing "clean_exit_at" when both saves succeeded and any session
// was kept; a failure to write it is ignored), ends the application sessions, then the
// PlayStation sessions (whose failure is ignored: their rows stay for the next start).
ExitSave save_sessions_at_exit(AppState& state);
