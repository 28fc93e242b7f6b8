/*
 * Keeps the overlay windows in line with the enabled, visible and popup_open switches, and keeps
 * one watch thread running while the crosshair is on. Both sync and the watcher read the switches
 * in one locked snapshot and then make their window calls without the lock. The atomic
 * watch_running flag is the handoff between them: sync starts a thread only when it flips the flag
 * from false to true, and the watcher clears the flag when it stops and checks the switches again.
 * The interval is read when a thread is started, so a changed interval applies only to later
 * threads.
 */
#include "crosshair/overlay_sync.h"

#include <atomic>
#include <thread>

#include "base/named_thread.h"
#include "crosshair/crosshair_popup.h"
#include "crosshair/crosshair_state.h"
#include "crosshair/overlay_windows.h"

namespace {

// Atomic so tests can change it from any thread; each new watcher copies it once.
std::atomic<std::int64_t> g_watch_interval_ms{kCrosshairWatchInterval.count()};

struct Switches {
  bool enabled = false;
  bool visible = false;
  bool popup_open = false;
};

// One locked read keeps the three flags consistent with each other; callers act on the copy after
// the lock is released.
Switches read_switches(Crosshair& crosshair) {
  MutexLock lock(crosshair.mutex);
  return {crosshair.data.enabled, crosshair.data.visible, crosshair.data.popup_open};
}

// The unforced placement moves the overlay only when the monitor's geometry changed. An open popup
// is re-raised, and a closed one that is still shown gets hidden, with an unknown visibility
// treated as hidden.
void watch_cycle(AppHandle& app, OverlayPlatform* platform, const Switches& s) {
  if (s.visible) {
    place_crosshair_overlay(app, false);
    if (platform && platform->window_exists(kCrosshairWindow)) raise_window_topmost(app, kCrosshairWindow);
  }
  if (!platform || !platform->window_exists(kCrosshairPopupWindow)) return;
  if (s.popup_open) {
    raise_window_topmost(app, kCrosshairPopupWindow);
  } else if (platform->is_visible(kCrosshairPopupWindow).value_or(false)) {
    platform->hide(kCrosshairPopupWindow);
  }
}

}  // namespace

void set_crosshair_watch_interval(std::chrono::milliseconds interval) { g_watch_interval_ms = interval.count(); }

void sync_crosshair_windows(AppHandle& app) {
  auto crosshair = crosshair_state(app);
  const Switches s = read_switches(*crosshair);
  auto platform = overlay_platform(app);
  // Creates whichever window is missing and places the overlay by force, so a switch-on always
  // re-centres it.
  if (s.enabled) {
    ensure_crosshair_windows(app);
    place_crosshair_overlay(app, true);
  }
  if (platform && platform->window_exists(kCrosshairWindow)) {
    if (s.enabled && s.visible) {
      platform->set_click_through(kCrosshairWindow);
      platform->show_no_activate(kCrosshairWindow);
      raise_window_topmost(app, kCrosshairWindow);
    } else {
      platform->hide(kCrosshairWindow);
    }
  }
  // The watcher is not stopped here; it sees the off switch at its next reading. Clearing
  // last_placement makes the next unforced placement compare against nothing.
  if (!s.enabled) {
    close_crosshair_popup(app, false);
    if (platform) {
      platform->destroy_window(kCrosshairWindow);
      platform->destroy_window(kCrosshairPopupWindow);
    }
    MutexLock lock(crosshair->mutex);
    crosshair->data.last_placement.reset();
    return;
  }
  // exchange returns the old value, so of several concurrent syncs only the one that finds false
  // starts a thread.
  if (crosshair->watch_running.exchange(true)) return;
  const std::chrono::milliseconds interval{g_watch_interval_ms.load()};
  // The thread holds app by reference, so the AppHandle must outlive it.
  auto started = spawn_named_thread("orrelin-crosshair", [&app, interval] { watch_crosshair_windows(app, interval); });
  // A failed start must not keep every later sync from trying again.
  if (!started) crosshair->watch_running.store(false);
}

void watch_crosshair_windows(AppHandle& app, std::chrono::milliseconds interval) {
  auto crosshair = crosshair_state(app);
  auto platform = overlay_platform(app);
  for (;;) {
    for (;;) {
      std::this_thread::sleep_for(interval);
      const Switches s = read_switches(*crosshair);
      if (!s.enabled) break;
      watch_cycle(app, platform.get(), s);
    }
    // Cleared before the check below, so a sync that runs from here on sees false and may start
    // its own watcher.
    crosshair->watch_running.store(false);
    // A switch-on that came after the last reading found the flag still set and started no
    // watcher: this one carries on unless a newer one took over.
    if (!read_switches(*crosshair).enabled) return;
    // If another sync has set the flag meanwhile, a newer watcher owns the job and this one ends.
    if (crosshair->watch_running.exchange(true)) return;
  }
}
