/*
 * Drives the PlayStation thread. run_psn_loop calls psn_tick every 2 s until closing. Each tick
 * respects the back-off, then runs either a full synchronisation or a presence poll. The connected
 * flag is rechecked under the database lock before each status write, so a disconnect during a
 * sync keeps its own status.
 */
#include "psn/psn_thread.h"

#include "base/log.h"
#include "psn/psn_import.h"
#include "psn/psn_presence.h"
#include "psn/psn_status.h"
#include "psn/psn_sync_control.h"

void run_psn_full_sync_step(AppState& state, PsnClient& client, AppHandle& app, int64_t now) {
  {
    MutexLock db(state.db_mutex);
    if (!client.connected) return;
    refresh_psn_status(client, state.db, "syncing", std::nullopt);
  }
  publish_psn_status(app, client);
  auto result = run_full_psn_sync(state, client);
  std::string word = "connected";
  std::optional<std::string> message;
  // Success without text means a disconnect stopped the sync.
  if (result && !*result) return;  // a disconnect stopped it; its own status stands
  if (result) {
    log_info("PlayStation synchronisiert: " + **result);
    message = **result;
  } else {
    const std::string text = describe_psn_error(result.error());
    log_warn("PlayStation-Synchronisierung fehlgeschlagen: " + text);
    if (!client.connected) return;
    {
      MutexLock db(state.db_mutex);
      // Rechecked under the lock before writing, since a disconnect may have removed the row.
      if (client.connected) (void)record_psn_sync_result(state.db, now, "error", text);
    }
    word = handle_psn_sync_error(state, client, result.error());
    message = text;
  }
  {
    MutexLock db(state.db_mutex);
    // After auth_expired the client was just disconnected by handle_psn_sync_error, so that word
    // is still written; any other word from a disconnected client is dropped.
    if (!client.connected && word != "auth_expired") return;
    refresh_psn_status(client, state.db, word, message);
  }
  publish_psn_status(app, client);
  if (auto events = app.states().get<PsnEvents>()) {
    events->library_changed();
    events->sessions_changed();
  }
}

void psn_tick(AppState& state, PsnClient& client, AppHandle& app) {
  if (!client.connected) return;
  const int64_t now = client.now();
  {
    MutexLock schedule(client.schedule_mutex);
    // Nothing runs during a back-off; once it has passed, retry_at is cleared to 0.
    if (now < client.schedule.retry_at) return;
    client.schedule.retry_at = 0;
  }
  AppResult<std::optional<PsnAccountRow>> account = [&] {
    MutexLock db(state.db_mutex);
    return load_psn_account(state.db);
  }();
  const bool requested = client.sync_requested.exchange(false);
  // Due when requested, when the row cannot be read or is absent, when no sync is recorded, or
  // when the last is kPsnFullSyncAge (21,601 s) or more back: a last sync at 100,000 is due from
  // 121,601. The request flag is consumed even when another reason applies.
  const bool due = requested || !account || !*account || !(*account)->last_sync_at ||
                   now - *(*account)->last_sync_at >= kPsnFullSyncAge;
  if (due) {
    run_psn_full_sync_step(state, client, app, now);
    return;
  }
  if (state.tracking_paused) return;
  {
    MutexLock schedule(client.schedule_mutex);
    if (now < client.schedule.next_presence_at) return;
    // The next poll time is set before polling, so the next poll waits kPsnPollIntervalSeconds
    // from now however long this one takes.
    client.schedule.next_presence_at = now + kPsnPollIntervalSeconds;
  }
  poll_psn_presence(state, client, app, now);
}

void run_psn_loop(std::shared_ptr<AppState> state, AppHandle& app) {
  auto client = app.states().get<PsnClient>();
  if (!client) return;
  while (!state->closing) {
    psn_tick(*state, *client, app);
    // A true result from the wait ends the loop without another tick; the while condition also
    // checks closing each round.
    if (state->closing.wait_for(std::chrono::seconds(2))) break;
  }
}
