/*
 * Registers the crosshair state and the Updater, then starts the updater thread on the registered
 * instance unless the setup turns it off.
 */
#include "startup/feature_setup.h"

#include "crosshair/crosshair_state.h"
#include "update/auto_check.h"
#include "update/updater.h"

void setup_features(AppHandle& app, FeatureSetup setup) {
  setup_crosshair_state(app);
  app.states().manage(std::make_shared<Updater>(std::move(setup.updater)));
  auto updater = app.states().get<Updater>();
  if (setup.start_updater_thread) start_updater_thread(app, updater);
}
