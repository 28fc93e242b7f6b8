#pragma once
// Bodies of the tracking, settings and maintenance commands that act on the shared state:
// pausing, the setting switches, the AFK time, play status, autostart, the reset of recorded
// time, the data folder and page errors forwarded into the log.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/autostart.h"
#include "commands/body_outcome.h"
#include "platform/desktop.h"
#include "tracker/tracker_events.h"

struct AppState;

inline constexpr const char* kNoDataFolderText = "Kein Datenordner (Start ohne Speicherung).";
inline constexpr const char* kNoWebsiteText = "Es ist keine Website eingerichtet.";
inline constexpr const char* kNoOpenerText = "Kein Programm zum Öffnen verfügbar.";
inline constexpr size_t kFrontendErrorMaxChars = 2000;

// Stores the switch, ends every open session when pausing, runs one tracker tick through
// `events` (which emits "tracking-status" and the tick's own events), emits "sessions-changed"
// and answers the status. A failure to end a session answers its error: no tick, no event.
AppResult<nlohmann::ordered_json> set_tracking_paused(AppState& state, bool paused, TrackerEvents& events);

AppResult<void> set_close_to_tray(AppState& state, bool enabled);
// The metadata refresh that switching on would start is not part of this build.
AppResult<void> set_online_metadata(AppState& state, bool enabled);
// 0 (off), 10, 15, 30 or 60; "Ungültige Zeit für AFK: {} Minuten" otherwise.
AppResult<void> set_afk_minutes(AppState& state, uint32_t minutes);
// "playing", "completed", "dropped" or none (clears). Event "library-changed".
BodyResult set_play_status(AppState& state, int64_t title_id, const std::optional<std::string>& status);

// Removes every session and application session that is not running. Reply: rows removed;
// events "sessions-changed", "apps-changed".
BodyResult reset_tracking_data(AppState& state);

AppResult<AutostartState> set_autostart(bool enabled);

// The folder of the database, shown in the file manager.
AppResult<void> open_data_folder(const AppState& state, Desktop* desktop);
AppResult<void> open_website(Desktop* desktop);

// The log line's text for a page error: "Oberfläche: " and the first 2,000 characters (never
// cutting a character), CR and LF written as \r and \n so one error stays one line.
std::string frontend_error_line(std::string_view message);
