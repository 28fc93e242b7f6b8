#pragma once
// The feature states the set-up hook registers before any page runs, in order, and the feature
// threads it starts: `Updater` and the thread "updater" (whose start failure is ignored).
#include "app/app_handle.h"
#include "update/updater_config.h"

struct FeatureSetup {
  UpdaterConfig updater;
  bool start_updater_thread = true;
};

void setup_features(AppHandle& app, FeatureSetup setup);
