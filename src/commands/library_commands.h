#pragma once
// Bodies of the library maintenance commands ("rescan_games", "refresh_game_data",
// "epic_rescan") and of the platform overview ("get_platforms").
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/app_error.h"
#include "db/sqlite.h"
#include "library/scan_types.h"
#include "library/vdf.h"
#include "app/library_sources.h"

// The statement that copies the library's current names into the recorded sessions.
inline constexpr const char* kRefreshSessionNamesSql =
    "UPDATE sessions SET game_name = (SELECT g.name FROM games g\n"
    "WHERE g.platform = sessions.platform AND g.app_id = sessions.app_id)\n"
    "WHERE EXISTS (SELECT 1 FROM games g WHERE g.platform = sessions.platform\n"
    "AND g.app_id = sessions.app_id AND g.name <> sessions.game_name)";

// Blocking: run them (and scan_libraries, the body of "rescan_games") on a blocking worker.
// The scan, then the name copy; answers the number of sessions whose name changed.
AppResult<uint64_t> refresh_game_data(AppState& state, const LibrarySources& sources);
nlohmann::ordered_json epic_rescan(AppState& state, const LibrarySources& sources);

// {"steamPath", "libraryCount", "gameCount", "warnings"}.
nlohmann::ordered_json serialize_rescan_report(const RescanReport& report);

struct SteamAccount {
  std::string steam_id;
  std::optional<std::string> persona_name;
  bool operator==(const SteamAccount&) const = default;
};
// The account of "loginusers.vdf" marked most recent, else the newest by time stamp; among equal
// ones the first in the file. Only keys of exactly 17 ASCII digits count.
std::optional<SteamAccount> choose_steam_account(const VdfNode& root);

// The PlayStation record while no account can be connected in this build: "disconnected", with
// the stored account row, title count and imported time (each 0 or null when unreadable). The
// caller holds the database lock.
nlohmann::ordered_json disconnected_psn_status(Database& db);

// {"steam", "epic", "psn"}. Never fails.
nlohmann::ordered_json platforms_overview(AppState& state);
