/*
 * Builds the fixture's AppState over the given database or a fresh test one, with the fixture's
 * shared fakes wired into the platform and own_pid fixed at 1.
 */
#include "support/tracker_fakes.h"

#include "support/test_db.h"

TrackerFixture::TrackerFixture(std::optional<Database> db) {
  AppStateOptions options;
  options.platform = platform();
  options.database_path = "test.db";
  state = build_app_state(db ? std::move(*db) : open_test_database(), std::move(options));
}

TrackerPlatform TrackerFixture::platform() const {
  TrackerPlatform p;
  p.clock = clock.get();
  p.processes = processes;
  p.windows = windows;
  p.idle = idle;
  p.own_pid = 1;
  return p;
}
