#pragma once
// Changes to the tracked applications: switch application tracking on and off, add, change and
// remove tracked applications. The caller holds the database lock for the whole call; the
// tracker's in-memory app sessions are reached through AppSessionControl, whose calls take the
// tracker's own lock (lock order: database first). Refusals are the German messages, database
// failures "Datenbankfehler: {}".
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "base/mutex.h"
#include "db/sqlite.h"

// What these commands need of the tracker's open app sessions.
class AppSessionControl {
 public:
  virtual ~AppSessionControl() = default;
  // Stops measuring one application now: it leaves the set of apps in use, and its open app
  // session (if any) is finished as the tracker finishes them (kept from 10 counted seconds on,
  // else deleted). On failure the entry is gone from memory anyway.
  virtual AppResult<void> finish(Database& db, int64_t app_id) = 0;
  // Forgets one application without writing (its rows were deleted).
  virtual void forget(int64_t app_id) = 0;
  // Finishes every open app session and empties the set of apps in use.
  virtual AppResult<void> finish_all(Database& db) = 0;
};

struct ValidatedTrackedApp {
  std::string exe_name;  // trimmed, lower case
  std::string name;      // trimmed
};

// Pure checks, in this order: file name form (no path or control characters), display name
// length (1..40 characters), mode.
AppResult<ValidatedTrackedApp> validate_tracked_app(std::string_view exe_name, std::string_view name,
                                                    std::string_view mode);

// Stores "app_tracking", sets the flag; switching off finishes all open app sessions.
AppResult<void> set_app_tracking(Database& db, std::atomic<bool>& app_tracking, AppSessionControl& sessions,
                                 bool enabled);
AppResult<void> insert_tracked_app(Database& db, int64_t now, std::string_view exe_name, std::string_view name,
                                   std::string_view mode);
// The file name of a row never changes. A change of mode or switch ends its open app session.
AppResult<void> update_tracked_app_row(Database& db, AppSessionControl& sessions, int64_t id, std::string_view name,
                                       std::string_view mode, bool enabled);
// Removes the row and its whole app-session history; built-in suggestions are refused.
AppResult<void> delete_tracked_app(Database& db, AppSessionControl& sessions, int64_t id);

// The tracker's own app-session state behind its mutex, as the commands reach it.
struct AppSessionState;
class TrackerAppSessions final : public AppSessionControl {
 public:
  TrackerAppSessions(AppSessionState& state, Mutex& mutex) : state_(state), mutex_(mutex) {}
  // Like the tracker, an entry whose row could not be closed stays in memory so that the next
  // attempt closes it instead of leaving the row active.
  AppResult<void> finish(Database& db, int64_t app_id) override;
  void forget(int64_t app_id) override;
  AppResult<void> finish_all(Database& db) override;

 private:
  AppSessionState& state_ GUARDED_BY(mutex_);
  Mutex& mutex_;
};
