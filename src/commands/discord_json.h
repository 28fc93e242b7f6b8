#pragma once
// The Discord presence's JSON for the pages: its status ("get_discord_status", event
// "discord-status") with the preview of the profile, and its options ("get_discord_presence_config"),
// keys in fixed order.
#include <nlohmann/json.hpp>

#include "discord/presence_state.h"

// {"details", "state", "startedAt", "largeImage", "largeText", "smallImage", "smallText",
//  "buttons": [{"label", "url"}]}
nlohmann::ordered_json serialize_discord_preview(const DiscordPreview& preview);
// {"configured", "enabled", "state", "message", "preview", "communityConfigured"}
nlohmann::ordered_json serialize_discord_status(const DiscordStatus& status);
// {"buttons", "stats", "apps", "websiteUrl", "inviteUrl"}
nlohmann::ordered_json serialize_discord_presence_config(const DiscordPresenceConfig& config);
