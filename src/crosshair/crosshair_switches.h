#pragma once
// The work of the crosshair commands: switching the overlay on and off, showing and hiding it,
// choosing its monitor and changing its look. Each changes the state, stores the setting, brings
// the windows in line and announces the new state.
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "crosshair/crosshair_config.h"

// Registers the stored popup hotkey and records a refusal in `hotkey_error`.
void register_crosshair_hotkey(AppHandle& app);
void apply_crosshair_enabled(AppHandle& app, bool enabled);
void apply_crosshair_visible(AppHandle& app, bool visible);
void apply_crosshair_monitor(AppHandle& app, std::optional<std::string> monitor);
// Repairs and applies a new look at once, stores it 400 ms after the last change; returns the
// repaired configuration.
CrosshairConfig apply_crosshair_config(AppHandle& app, CrosshairConfig config);
