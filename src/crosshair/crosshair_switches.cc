/*
 * Carries out the crosshair switches. Each function changes the shared state under the Crosshair
 * mutex and releases the lock before any hotkey, setting or window call, because window calls must
 * never run while that lock is held. It then stores the setting, brings the windows in line and
 * emits the new state. A new look is the exception: it is stored through the saver, not here.
 */
#include "crosshair/crosshair_switches.h"

#include "base/log.h"
#include "crosshair/config_saver.h"
#include "crosshair/crosshair_hotkeys.h"
#include "crosshair/crosshair_settings.h"
#include "crosshair/crosshair_state.h"
#include "crosshair/overlay_sync.h"
#include "crosshair/overlay_windows.h"
#include "db/meta_keys.h"

void register_crosshair_hotkey(AppHandle& app) {
  auto crosshair = crosshair_state(app);
  HotkeyPair pair;
  {
    MutexLock lock(crosshair->mutex);
    pair = crosshair->data.hotkey;
  }
  auto registered = request_crosshair_hotkey(app, pair);
  // A refusal goes to note_crosshair_hotkey_refused with its text, and the function returns there.
  // Only a successful request clears hotkey_error.
  if (!registered) return note_crosshair_hotkey_refused(app, registered.error().text);
  MutexLock lock(crosshair->mutex);
  crosshair->data.hotkey_error.reset();
}

void apply_crosshair_enabled(AppHandle& app, bool enabled) {
  auto crosshair = crosshair_state(app);
  {
    MutexLock lock(crosshair->mutex);
    crosshair->data.enabled = enabled;
    if (enabled) crosshair->data.visible = true;
  }
  save_crosshair_setting(app, meta_key::kCrosshairEnabled, enabled ? "1" : "0");
  // Visible is stored as shown on either switch, so the stored value reads shown whichever way the
  // crosshair was switched.
  save_crosshair_setting(app, meta_key::kCrosshairVisible, "1");
  ensure_hotkeys(app);
  if (enabled) {
    register_crosshair_hotkey(app);
    sync_crosshair_windows(app);
    log_info("Crosshair aktiviert");
  } else {
    (void)request_crosshair_hotkey(app, std::nullopt);
    {
      // Switching off drops the hotkey, ignoring the result, then clears any earlier refusal so an
      // off crosshair reports no hotkey error.
      MutexLock lock(crosshair->mutex);
      crosshair->data.hotkey_error.reset();
    }
    sync_crosshair_windows(app);
    log_info("Crosshair deaktiviert");
  }
  emit_crosshair_state(app);
}

void apply_crosshair_visible(AppHandle& app, bool visible) {
  auto crosshair = crosshair_state(app);
  {
    MutexLock lock(crosshair->mutex);
    crosshair->data.visible = visible;
  }
  save_crosshair_setting(app, meta_key::kCrosshairVisible, visible ? "1" : "0");
  sync_crosshair_windows(app);
  emit_crosshair_state(app);
}

void apply_crosshair_monitor(AppHandle& app, std::optional<std::string> monitor) {
  // An empty id counts as no choice. State and setting then both hold none, and placement falls
  // back to the primary monitor.
  if (monitor && monitor->empty()) monitor.reset();
  auto crosshair = crosshair_state(app);
  {
    MutexLock lock(crosshair->mutex);
    crosshair->data.monitor = monitor;
  }
  save_crosshair_setting(app, meta_key::kCrosshairMonitor, monitor ? *monitor : "");
  // Forced, so the overlay is sized and moved even when the monitor's geometry equals
  // last_placement.
  place_crosshair_overlay(app, true);
  place_crosshair_popup(app);
  emit_crosshair_state(app);
}

CrosshairConfig apply_crosshair_config(AppHandle& app, CrosshairConfig config) {
  const CrosshairConfig repaired = sanitize_crosshair_config(std::move(config));
  auto crosshair = crosshair_state(app);
  {
    MutexLock lock(crosshair->mutex);
    crosshair->data.config = repaired;
  }
  emit_crosshair_state(app);
  // Each applied look advances generation. Writing is left to the saver, and when there is no
  // saver nothing is stored.
  crosshair->generation.fetch_add(1);
  if (crosshair->saver) crosshair->saver->schedule();
  return repaired;
}
