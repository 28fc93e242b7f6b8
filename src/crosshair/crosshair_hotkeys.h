#pragma once
// The crosshair's side of the hotkey service: its popup hotkey (registered, released, probed),
// Escape while the popup is open, the presses of both, and the two commands that change or
// suspend the hotkey. Requests block until the service answers; errors are its German texts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "crosshair/crosshair_state.h"

// The hotkey service as the crosshair reaches it: the process-wide one, unless this is managed
// (tests put a service of their own here).
struct CrosshairHotkeyPort {
  std::function<void()> ensure;
  std::function<AppResult<void>(std::optional<Hotkey>)> request;
  std::function<AppResult<void>(Hotkey)> probe;
  std::function<void(bool)> escape;
};

void ensure_hotkeys(AppHandle& app);
// With a pair: registers it as the crosshair hotkey (replacing the earlier one); without: releases it.
AppResult<void> request_crosshair_hotkey(AppHandle& app, std::optional<HotkeyPair> pair);
// The crosshair hotkey is not registered: logs why at WARN and keeps the text as `hotkey_error`.
void note_crosshair_hotkey_refused(AppHandle& app, const std::string& refusal);
// Escape as a system-wide hotkey while the popup is open; dropped when the service is not running.
void send_escape_hotkey(AppHandle& app, bool on);

// The popup hotkey toggles the popup while the overlay is on; Escape closes it and gives the
// focus back. Both say in the log that they were pressed.
void press_crosshair_hotkey(AppHandle& app);
void press_crosshair_escape(AppHandle& app);
// The two presses as the hotkey service's handlers; installed once by the program for its application.
void install_crosshair_hotkey_handlers(AppHandle& app);

// "set_crosshair_hotkey": checks the pair, registers it (overlay on; the old pair comes back
// when refused, and should that fail too the state says so and is announced) or probes it
// (overlay off, a new pair), stores and announces it.
AppResult<void> apply_crosshair_hotkey(AppHandle& app, std::uint32_t mods, std::uint32_t vk);
// "crosshair_capture_hotkey": while the overlay is on, true releases the hotkey and false
// registers the pair in force. Never fails.
void apply_crosshair_capture(AppHandle& app, bool capturing);
