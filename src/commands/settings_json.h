#pragma once
// The pages' JSON of the settings page and the program's links.
#include <nlohmann/json.hpp>

#include "commands/settings_info.h"
#include "platform/autostart.h"

// {"enabled", "pointsElsewhere"}.
nlohmann::ordered_json serialize_autostart_state(const AutostartState& state);
nlohmann::ordered_json serialize_settings_info(const SettingsInfo& info);
// {"websiteUrl", "websiteLabel", "communityUrl"}.
nlohmann::ordered_json serialize_app_links();
