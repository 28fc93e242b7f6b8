#pragma once
// Bodies of the tracking, settings and maintenance commands: pausing, the setting switches, the
// AFK time, play status, autostart, the reset of recorded time, the data folder and page errors
// forwarded into the log. Bodies that take a Database are run under its lock by the caller.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "db/sqlite.h"
#include "platform/autostart.h"
#include "platform/desktop.h"
#include "sessions/status.h"
#include "tracker/tracker_events.h"

struct AppState;

inline constexpr const char* kNoDataFolderText = "Kein Datenordner (Start ohne Speicherung).";
inline constexpr const char* kNoWebsiteText = "Es ist keine Website eingerichtet.";
inline constexpr size_t kFrontendErrorMaxChars = 2000;

// Stores the switch, ends every open session when pausing (taking the session records and the
// database lock in the tracker's order), runs one tracker tick through `events` (which emits
// "tracking-status" and the tick's own events) and answers the status. A failure to end a
// session answers its error: no tick.
AppResult<TrackingStatus> set_tracking_paused(AppState& state, bool paused, TrackerEvents& events);

// Stores a boolean setting under `key`, then sets `flag`; a failed store leaves the flag.
AppResult<void> store_switch(Database& db, std::string_view key, std::atomic<bool>& flag, bool on);
// 0 (off), 10, 15, 30 or 60; "Ungültige Zeit für AFK: {} Minuten" otherwise.
AppResult<void> set_afk_minutes(Database& db, std::atomic<uint32_t>& afk_minutes, uint32_t minutes);
// "playing", "completed", "dropped" or none (clears).
AppResult<void> set_play_status(Database& db, int64_t title_id, const std::optional<std::string>& status);

// Removes every session and application session that is not running; answers the rows removed.
AppResult<uint64_t> reset_tracking_data(Database& db);

AppResult<AutostartState> set_autostart(bool enabled);

// The folder of the database, shown in the file manager.
AppResult<void> open_data_folder(const std::string& database_path, Desktop* desktop);
AppResult<void> open_website(Desktop* desktop);

// The log line's text for a page error: "Oberfläche: " and the first 2,000 characters (never
// cutting a character, "…" where cut), LF written as \n so one error stays one line (the log
// writer escapes every other control character).
std::string frontend_error_line(std::string_view message);
