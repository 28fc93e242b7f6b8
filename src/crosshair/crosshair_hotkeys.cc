/*
 * Connects the crosshair to the hotkey service. Each service call goes to a managed
 * CrosshairHotkeyPort when one is registered, and otherwise to the process-wide service functions.
 * The two commands run one at a time under `hotkey_commands`. Each one reads the shared data under
 * `mutex`, talks to the service with that lock released, then writes the result back and announces
 * the state. The press handlers only read the flags and open or close the popup.
 */
#include "crosshair/crosshair_hotkeys.h"

#include "base/log.h"
#include "crosshair/crosshair_popup.h"
#include "crosshair/crosshair_settings.h"
#include "db/meta_keys.h"
#include "hotkey/hotkey_service.h"

namespace {
std::shared_ptr<CrosshairHotkeyPort> port_of(AppHandle& app) { return app.states().get<CrosshairHotkeyPort>(); }

AppResult<void> probe_pair(AppHandle& app, HotkeyPair pair) {
  // An empty pointer means no port is managed, so the process-wide service answers.
  if (auto port = port_of(app)) return port->probe(pair);
  return probe_hotkey(pair);
}
}  // namespace

void ensure_hotkeys(AppHandle& app) {
  if (auto port = port_of(app)) return port->ensure();
  ensure_hotkey_service();
}

AppResult<void> request_crosshair_hotkey(AppHandle& app, std::optional<HotkeyPair> pair) {
  if (auto port = port_of(app)) return port->request(pair);
  // The qualified call selects the service's one-argument function, not this overload.
  return ::request_crosshair_hotkey(pair);
}

void note_crosshair_hotkey_refused(AppHandle& app, const std::string& refusal) {
  log_warn("Crosshair-Hotkey nicht aktiv: " + refusal);
  // The refusal text stays in the state until a later successful `apply_crosshair_hotkey` clears
  // it.
  auto crosshair = crosshair_state(app);
  MutexLock lock(crosshair->mutex);
  crosshair->data.hotkey_error = refusal;
}

void send_escape_hotkey(AppHandle& app, bool on) {
  if (auto port = port_of(app)) return port->escape(on);
  (void)send_hotkey_escape(on);
}

// Both flags are copied under the lock, but the popup is opened or closed after the lock is
// released. The popup functions check `popup_open` again themselves.
void press_crosshair_hotkey(AppHandle& app) {
  log_info("Crosshair-Hotkey gedrückt");
  auto crosshair = crosshair_state(app);
  bool enabled = false, open = false;
  {
    MutexLock lock(crosshair->mutex);
    enabled = crosshair->data.enabled;
    open = crosshair->data.popup_open;
  }
  if (!enabled) return;
  if (open) {
    close_crosshair_popup(app, true);
  } else {
    open_crosshair_popup(app);
  }
}

void press_crosshair_escape(AppHandle& app) {
  log_info("Escape (Popup) gedrückt");
  close_crosshair_popup(app, true);
}

void install_crosshair_hotkey_handlers(AppHandle& app) {
  set_hotkey_press_handler(HotkeyAction::Crosshair, [&app] { press_crosshair_hotkey(app); });
  set_hotkey_press_handler(HotkeyAction::Escape, [&app] { press_crosshair_escape(app); });
}

AppResult<void> apply_crosshair_hotkey(AppHandle& app, std::uint32_t mods, std::uint32_t vk) {
  // The pair is validated before any lock is taken, so an invalid pair touches neither the service
  // nor the state.
  if (auto valid = validate_hotkey(mods, vk); !valid) return std::unexpected(valid.error());
  auto crosshair = crosshair_state(app);
  // One hotkey command at a time: a capture that ends right after a change registers the new pair.
  MutexLock serial(crosshair->hotkey_commands);
  ensure_hotkeys(app);
  const HotkeyPair pair{mods, vk};
  HotkeyPair old;
  bool enabled = false;
  {
    MutexLock lock(crosshair->mutex);
    old = crosshair->data.hotkey;
    enabled = crosshair->data.enabled;
  }
  if (enabled) {
    // With the overlay on, the new pair must actually register. When it is refused, the old pair
    // is requested again, and the original refusal is returned either way.
    if (auto registered = request_crosshair_hotkey(app, pair); !registered) {
      // The service let the old pair go to try the new one; without it the overlay has no
      // hotkey, and the state must not pretend otherwise.
      if (auto back = request_crosshair_hotkey(app, old); !back) {
        note_crosshair_hotkey_refused(app, back.error().text);
        emit_crosshair_state(app);
      }
      return std::unexpected(registered.error());
    }
  } else if (pair != old) {
    // With the overlay off, nothing is registered. A pair that differs from the stored one is only
    // probed, and the stored pair itself is not checked again.
    if (auto probed = probe_pair(app, pair); !probed) return std::unexpected(probed.error());
  }
  {
    // Reached only when the pair was registered or probed, or when the unchanged pair was
    // re-applied with the overlay off. Any earlier refusal text is cleared here.
    MutexLock lock(crosshair->mutex);
    crosshair->data.hotkey = pair;
    crosshair->data.hotkey_error.reset();
  }
  publish_configured_hotkey(HotkeyAction::Crosshair, pair);
  save_crosshair_setting(app, meta_key::kCrosshairHotkey, format_hotkey_setting(pair));
  log_info("Crosshair-Hotkey: " + hotkey_label(pair));
  emit_crosshair_state(app);
  return {};
}

void apply_crosshair_capture(AppHandle& app, bool capturing) {
  auto crosshair = crosshair_state(app);
  MutexLock serial(crosshair->hotkey_commands);
  bool enabled = false;
  HotkeyPair pair;
  {
    MutexLock lock(crosshair->mutex);
    enabled = crosshair->data.enabled;
    pair = crosshair->data.hotkey;
  }
  // With the overlay off, no hotkey is registered, so there is nothing to release or re-register.
  if (!enabled) return;
  (void)request_crosshair_hotkey(app, capturing ? std::nullopt : std::optional<HotkeyPair>(pair));
}
