#pragma once
// The pages' JSON of the tracking status ("get_tracking_status", "set_tracking_paused" and the
// event "tracking-status").
#include <nlohmann/json.hpp>

#include "sessions/status.h"

// {"sessionId", "appId", "titleId", "name", "platform", "device", "estimated", "art",
// "startedAt", "processCount"}.
nlohmann::ordered_json serialize_active_game(const ActiveGame& game);
// {"state", "activeGames", "steamInstalled", "steamRunning", "installedGameCount", "lastPollAt",
// "pollIntervalSeconds", "warnings"}.
nlohmann::ordered_json serialize_tracking_status(const TrackingStatus& status);
