/*
 * Runs the updater thread: it removes what an earlier update left behind, then waits briefly and
 * loops, checking for updates when the shared state exists and the automatic check is enabled. The
 * sleep is passed in; a false return from it ends the loop.
 */
#include "update/auto_check.h"

#include <fmt/format.h>

#include <thread>

#include "app/app_state.h"
#include "base/log.h"
#include "base/named_thread.h"
#include "update/private_installer.h"
#include "update/update_check.h"

void run_updater_thread(AppHandle& app, Updater& updater, const UpdaterSleep& sleep) {
  // Also in a build without updates: an earlier one may have had them.
  remove_update_leftovers(updater.config.installer_bases);
  if (!updater.config.configured()) return;
  if (!sleep(kUpdaterFirstDelay)) return;
  for (;;) {
    std::chrono::seconds wait = kUpdaterRetryInterval;
    // A missing state or a disabled setting waits the short retry interval before asking again.
    if (app.states().get<AppState>() && update_auto_check_enabled(app)) {
      if (auto checked = run_update_check(app, updater); !checked)
        log_warn(fmt::format("Update-Prüfung fehlgeschlagen: {}", checked.error().text));
      // A failed check still waits the full check interval before the next one.
      wait = kUpdaterCheckInterval;
    }
    if (!sleep(wait)) return;
  }
}

void start_updater_thread(AppHandle& app, std::shared_ptr<Updater> updater) {
  (void)spawn_named_thread("updater", [app = &app, updater] {
    run_updater_thread(*app, *updater, [](std::chrono::seconds d) {
      std::this_thread::sleep_for(d);
      return true;
    });
  });
}
