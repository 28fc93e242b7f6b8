#pragma once
// Bodies of the library maintenance commands ("rescan_games", "refresh_game_data",
// "epic_rescan") and of the platform overview ("get_platforms"). The rescans block (files,
// database) and take the library's scan lock, one rescan at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/library_sources.h"
#include "base/app_error.h"
#include "db/sqlite.h"
#include "library/epic_platform_info.h"
#include "library/scan_types.h"
#include "library/vdf.h"
#include "psn/psn_client.h"

// The statement that copies the library's current names into the recorded sessions.
inline constexpr const char* kRefreshSessionNamesSql =
    "UPDATE sessions SET game_name = (SELECT g.name FROM games g\n"
    "WHERE g.platform = sessions.platform AND g.app_id = sessions.app_id)\n"
    "WHERE EXISTS (SELECT 1 FROM games g WHERE g.platform = sessions.platform\n"
    "AND g.app_id = sessions.app_id AND g.name <> sessions.game_name)";

// The Steam scan (which runs the Epic scan).
RescanReport rescan_games(AppState& state, const LibrarySources& sources);
// The scan, then the name copy; answers the number of sessions whose name changed.
AppResult<uint64_t> refresh_game_data(AppState& state, const LibrarySources& sources);
PlatformInfo epic_rescan(AppState& state, const LibrarySources& sources);

struct SteamAccount {
  std::string steam_id;
  std::optional<std::string> persona_name;
  bool operator==(const SteamAccount&) const = default;
};
// The account of "loginusers.vdf" marked most recent, else the newest by time stamp; among equal
// ones the first in the file. Only keys of exactly 17 ASCII digits count.
std::optional<SteamAccount> choose_steam_account(const VdfNode& root);

struct SteamOverview {
  std::optional<std::string> path;  // none: Steam not installed
  bool running = false;
  uint64_t game_count = 0;
  uint64_t library_count = 0;
  std::optional<SteamAccount> account;
  std::optional<int64_t> last_scan_at;
  std::vector<std::string> scan_warnings;
};

struct PlatformsOverview {
  SteamOverview steam;
  PlatformInfo epic;
  PsnStatus psn;
};
// Never fails: what cannot be read is null or 0. Without a PlayStation client the record is the
// stored one, "disconnected".
PlatformsOverview platforms_overview(AppState& state, const PsnClient* psn);
