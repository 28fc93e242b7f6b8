#pragma once
// What the crosshair asks of the hotkey service: the popup hotkey (registered, released or
// probed), Escape while the popup is open, and the label shown for a pair. Requests block until
// the service answers; the error is the service's German text.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "crosshair/crosshair_state.h"

std::string crosshair_hotkey_label(std::uint32_t mods, std::uint32_t vk);
void ensure_hotkeys(AppHandle& app);
// With a pair: registers it as the crosshair hotkey (replacing the earlier one); without: releases it.
AppResult<void> request_crosshair_hotkey(AppHandle& app, std::optional<HotkeyPair> pair);
// Escape as a system-wide hotkey while the popup is open; dropped when the service is not running.
void send_escape_hotkey(AppHandle& app, bool on);

// A stored hotkey text "{mods}:{vk}" (blanks around either number allowed); nothing when it is
// not two unsigned 32-bit decimals or the pair is not allowed.
std::optional<HotkeyPair> parse_hotkey_setting(std::string_view text);
