#include "app/shutdown.h"

#include <fmt/format.h>

#include <atomic>

#include "app/app_state.h"
#include "base/log.h"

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
  // Clip recorder, hotkeys and Discord presence come first once those features exist.
  auto state = app.states().get<AppState>();
  if (!state) return;  // the start-up never got as far as the shared state

  const ExitSave saved = save_sessions_at_exit(*state);
  if (saved.errors.empty()) {
    if (saved.saved > 0)
      log_info(fmt::format("Beendet – {} laufende Session(s) zur Fortsetzung gesichert", saved.saved));
    else
      log_info("Beendet");
  } else {
    log_error(fmt::format("Sessions konnten beim Beenden nicht gesichert werden: {}", saved.errors.front()));
  }
}
