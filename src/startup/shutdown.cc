#include "startup/shutdown.h"

#include <fmt/format.h>

#include <atomic>

#include "app/app_state.h"
#include "base/log.h"
#include "crosshair/config_saver.h"
#include "crosshair/crosshair_state.h"
#include "clips/recorder.h"
#include "db/daily_backup.h"
#include "db/database.h"
#include "discord/presence_state.h"
#include "hotkey/hotkey_service.h"
#include "metadata/metadata_refresh.h"

namespace {
constexpr std::chrono::milliseconds kMetadataShutdownWait{3000};
constexpr std::chrono::milliseconds kBackupShutdownWait{1000};
}  // namespace

namespace {
struct ShutdownDone {
  std::atomic<bool> done{false};
};
}  // namespace

void shutdown_app(AppHandle& app) {
  // The updater runs it before the installer starts; the way out of the event loop then finds
  // the work done.
  app.states().manage(std::make_shared<ShutdownDone>());
  if (app.states().get<ShutdownDone>()->done.exchange(true)) return;
  stop_clips_at_shutdown(app);
  release_hotkeys_at_shutdown();
  if (auto presence = app.states().get<DiscordPresence>()) {
    // The thread clears the profile and closes the socket; its wait ends at once, and it gets
    // at most this long so a hung Discord never holds up the exit.
    presence->stop = true;
    wake_discord_presence(*presence);
    wait_presence_ended(*presence, kPresenceStopWaitMs);
  }
  // A look changed just before the end is stored now instead of 400 ms later.
  if (auto crosshair = app.states().get<Crosshair>(); crosshair && crosshair->saver) crosshair->saver->flush();
  // A daily copy still being written is cut short (the old copy stays whole) instead of holding
  // up the end.
  if (auto backup = app.states().get<DailyBackup>()) backup->stop(kBackupShutdownWait);
  auto state = app.states().get<AppState>();
  if (!state) return;  // the start-up never got as far as the shared state

  const ExitSave saved = save_sessions_at_exit(*state);
  // Closing ends the pass's request and pause at once; give it the moment it needs to store
  // what it has and its end time.
  wait_for_metadata_pass(*state, kMetadataShutdownWait);
  with_db(*state, [](Database& db) { optimize_database(db); });
  if (saved.sessions_error)
    log_error(fmt::format("Sessions konnten beim Beenden nicht gesichert werden: {}", *saved.sessions_error));
  else if (saved.saved > 0)
    log_info(fmt::format("Beendet – {} laufende Session(s) zur Fortsetzung gesichert", saved.saved));
  else
    log_info("Beendet");
  if (saved.apps_error)
    log_error(fmt::format("App-Sessions konnten beim Beenden nicht gesichert werden: {}", *saved.apps_error));
}
