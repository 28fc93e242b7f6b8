#pragma once
// The "hotkey" member of the clip and crosshair status records.
#include <nlohmann/json.hpp>

#include "hotkey/hotkey_rules.h"

// {"mods", "vk", "label", "isDefault"}
nlohmann::ordered_json hotkey_info_json(Hotkey key, bool is_default);
