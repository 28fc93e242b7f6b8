/*
 * Restores the crosshair from its stored settings. `decode_crosshair_settings` turns the five
 * optional texts into a StoredCrosshair, replacing each unusable text with the default value.
 * `restore_crosshair` reads all five keys in one `with_db` call and copies them into the shared
 * data under its lock. It then publishes the hotkey, starts the service and, only when the overlay
 * is enabled, registers the hotkey and syncs the windows. The thread starter wraps this so that
 * failures are logged and the follow-up still runs.
 */
#include "crosshair/crosshair_restore.h"

#include <exception>

#include "app/app_state.h"
#include "base/log.h"
#include "base/named_thread.h"
#include "crosshair/crosshair_hotkeys.h"
#include "crosshair/crosshair_switches.h"
#include "crosshair/overlay_sync.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "hotkey/hotkey_service.h"

StoredCrosshair decode_crosshair_settings(const std::optional<std::string>& enabled,
                                          const std::optional<std::string>& visible,
                                          const std::optional<std::string>& config,
                                          const std::optional<std::string>& hotkey,
                                          const std::optional<std::string>& monitor) {
  StoredCrosshair s;
  // Only the exact text "1" enables the overlay. An absent key or any other text leaves it off.
  s.enabled = enabled && *enabled == "1";
  // Only the exact text "0" hides the overlay. An absent key or any other text leaves it visible.
  s.visible = !(visible && *visible == "0");
  if (config) {
    // A stored configuration that reads correctly is still passed through
    // `sanitize_crosshair_config`. One that does not read keeps the defaults.
    if (auto read = read_crosshair_config_text(*config)) s.config = sanitize_crosshair_config(*read);
  }
  if (hotkey) {
    if (auto pair = parse_hotkey_setting(*hotkey)) s.hotkey = *pair;
  }
  // A stored text that cannot be a monitor id (written by hand, or before ids were checked)
  // chooses the primary monitor.
  if (monitor && is_monitor_id(*monitor)) s.monitor = *monitor;
  return s;
}

void restore_crosshair(AppHandle& app) {
  auto state = app.states().get<AppState>();
  // Without AppState nothing is restored, and no state is announced.
  if (!state) return;
  StoredCrosshair stored = with_db(*state, [](Database& db) {
    auto read = [&db](const char* key) -> std::optional<std::string> {
      auto value = meta_get(db, key);
      // A failed read and a missing key both give no text, so both fall back to the defaults.
      return value ? *value : std::nullopt;
    };
    auto enabled = read(meta_key::kCrosshairEnabled);
    auto visible = read(meta_key::kCrosshairVisible);
    auto config = read(meta_key::kCrosshairConfig);
    auto hotkey = read(meta_key::kCrosshairHotkey);
    auto monitor = read(meta_key::kCrosshairMonitor);
    return decode_crosshair_settings(enabled, visible, config, hotkey, monitor);
  });
  auto crosshair = crosshair_state(app);
  {
    MutexLock lock(crosshair->mutex);
    crosshair->data.enabled = stored.enabled;
    crosshair->data.visible = stored.visible;
    crosshair->data.config = stored.config;
    crosshair->data.hotkey = stored.hotkey;
    crosshair->data.monitor = stored.monitor;
  }
  // The stored pair is published before the service is started and before the hotkey is
  // registered.
  publish_configured_hotkey(HotkeyAction::Crosshair, stored.hotkey);
  ensure_hotkeys(app);
  if (stored.enabled) {
    register_crosshair_hotkey(app);
    sync_crosshair_windows(app);
    log_info(std::string("Crosshair wiederhergestellt (") + (stored.visible ? "sichtbar" : "ausgeblendet") + ")");
  }
  emit_crosshair_state(app);
}

AppResult<void> start_crosshair_restore_thread(std::string name, AppHandle& app, std::function<void(AppHandle&)> then) {
  // `app` is captured by reference, so the application must outlive the thread.
  return spawn_named_thread(std::move(name), [&app, then = std::move(then)] {
    // The clips come back even when the crosshair could not.
    try {
      restore_crosshair(app);
    } catch (const std::exception& e) {
      log_error(std::string("Crosshair nicht wiederhergestellt: ") + e.what());
    } catch (...) {
      log_error("Crosshair nicht wiederhergestellt");
    }
    // `then` runs after the restore whether it finished, threw a standard exception or threw
    // anything else.
    if (then) then(app);
  });
}
