#pragma once
// Bodies of the Discord commands: the status the settings page shows, the presence switch, the
// two presence options and the community link. They store settings, hand the change to the
// presence state and wake its thread; all Discord traffic stays on that thread.
#include <optional>

#include "app/app_handle.h"
#include "app/app_state.h"
#include "base/app_error.h"
#include "discord/presence_state.h"
#include "platform/desktop.h"

inline constexpr const char* kDiscordIdMissingText =
    "Für Rich Presence fehlt noch die Discord Application ID (siehe README → Discord).";
inline constexpr const char* kNoInviteText = "Es ist noch kein Einladungslink für Discord eingerichtet.";

// From the presence state when it exists (a preview built from the running games when it holds
// none); before the start-up task created it: "not_configured", switched off, options read from
// the settings.
DiscordStatus build_discord_status(AppHandle& app, AppState& state);

// Stores "discord_rpc" and hands the switch to the presence thread. Switching on needs a valid
// application id. Answers the status.
AppResult<DiscordStatus> set_discord_rpc(AppHandle& app, AppState& state, bool enabled);

// Stores "discord_stats" and, when given, "discord_apps" in one transaction, reloads the options
// and hands them to the presence thread. A failure stores nothing and wakes nothing.
AppResult<DiscordPresenceConfig> save_discord_presence_config(AppHandle& app, AppState& state, bool stats,
                                                              std::optional<bool> apps);
DiscordPresenceConfig read_discord_presence_config(AppState& state);

AppResult<void> open_community(AppState& state, Desktop* desktop);
