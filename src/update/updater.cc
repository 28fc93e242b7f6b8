/*
 * Assembles status snapshots from the shared Updater, the configuration and the auto-check
 * setting, and forwards status and progress events to the host's UpdateEvents when one is
 * registered.
 */
#include "update/updater.h"

#include <exception>

#include "app/app_state.h"
#include "db/meta.h"
#include "db/meta_keys.h"

bool update_auto_check_enabled(AppHandle& app) {
  auto state = app.states().get<AppState>();
  if (!state) return true;
  auto read = with_read_db(*state, [](Database& db) { return meta_get(db, meta_key::kUpdateAutoCheck); });
  // The raw read result, success or failure, goes to meta_decode_bool, which applies the default
  // true.
  return meta_decode_bool(read, true);
}

UpdateStatus snapshot_update_status(AppHandle& app, Updater& updater) {
  UpdateStatus out;
  {
    MutexLock lock(updater.status_mutex);
    out.fields = updater.status;
  }
  out.current_version = updater.config.current_version;
  out.configured = updater.config.configured();
  out.auto_check = update_auto_check_enabled(app);
  return out;
}

AppResult<void> emit_update_status(AppHandle& app, const UpdateStatus& status) {
  auto events = app.states().get<UpdateEvents>();
  // Without a registered sink the event is dropped and reported as success.
  if (!events) return {};
  return events->status_changed(status);
}

AppResult<void> emit_update_progress(AppHandle& app, const UpdateProgress& progress) {
  auto events = app.states().get<UpdateEvents>();
  if (!events) return {};
  return events->progress(progress);
}
