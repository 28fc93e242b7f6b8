#pragma once
// A crosshair on a fake desktop: FakeApp with the state, a fake overlay platform with one
// 1920 × 1080 monitor and a real AppState on an in-memory database.
#include <chrono>
#include <thread>

#include "crosshair/crosshair_state.h"
#include "crosshair/overlay_sync.h"
#include "db/meta.h"
#include "support/fake_app.h"
#include "support/fake_overlay_platform.h"
#include "support/tracker_fakes.h"

struct CrosshairRig {
  TrackerFixture fixture;
  FakeApp app;
  std::shared_ptr<FakeOverlayPlatform> desktop = std::make_shared<FakeOverlayPlatform>();
  std::shared_ptr<Crosshair> crosshair;

  explicit CrosshairRig(bool with_state = true) {
    set_crosshair_watch_interval(std::chrono::milliseconds(50));
    desktop->set_monitors({test_monitor()}, 0);
    app.states().manage<OverlayPlatform>(desktop);
    if (with_state) app.states().manage(fixture.state);
    crosshair = setup_crosshair_state(app);
  }
  ~CrosshairRig() {
    // No watch thread may outlive the application it uses.
    {
      MutexLock lock(crosshair->mutex);
      crosshair->data.enabled = false;
    }
    for (int i = 0; i < 400 && crosshair->watch_running.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    set_crosshair_watch_interval(kCrosshairWatchInterval);
  }

  CrosshairData data() {
    MutexLock lock(crosshair->mutex);
    return crosshair->data;
  }
  template <class F>
  void change(F f) {
    MutexLock lock(crosshair->mutex);
    f(crosshair->data);
  }
  std::optional<std::string> setting(const char* key) {
    auto v = with_db(*fixture.state, [&](Database& db) { return meta_get(db, key); });
    return v ? *v : std::nullopt;
  }
  int state_events() {
    int n = 0;
    for (const auto& [name, payload] : app.events()) n += name == "crosshair-state";
    return n;
  }
};
