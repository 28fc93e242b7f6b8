#pragma once
// The crosshair's status record as the pages read it ("get_crosshair_state" and the switches'
// replies, event "crosshair-state"); its "config" member is the look's stored form.
#include <nlohmann/json.hpp>

#include "crosshair/crosshair_state.h"

// {"enabled", "visible", "config", "hotkey": {"mods", "vk", "label", "isDefault"}, "hotkeyError",
//  "monitor", "monitors": [{"id", "label", "primary"}], "popupOpen"}
nlohmann::ordered_json crosshair_state_json(const CrosshairState& state);
