#pragma once
// The pages' JSON of the library: titles with their platform copies, one title's page, the
// rescan report and the platform overview.
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/library_commands.h"
#include "db/title_catalogue.h"
#include "db/title_detail.h"
#include "library/epic_platform_info.h"
#include "library/scan_types.h"

nlohmann::ordered_json serialize_platform_entry(const PlatformEntry& entry);
nlohmann::ordered_json serialize_game_entry(const GameEntry& entry);
nlohmann::ordered_json serialize_game_list(const std::vector<GameEntry>& entries);
// {"game", "sessions", "averageSeconds", "longestSeconds", "firstPlayedAt"}.
nlohmann::ordered_json serialize_title_detail(const TitleDetail& detail);

// {"steamPath", "libraryCount", "gameCount", "warnings"}.
nlohmann::ordered_json serialize_rescan_report(const RescanReport& report);
// The Epic record: {"detected", "dataDir", "launcherRunning", "gameCount", "installedCount",
// "games", "lastScanAt", "scanWarnings"}.
nlohmann::ordered_json serialize_platform_info(const PlatformInfo& info);
// {"steam", "epic", "psn"}.
nlohmann::ordered_json serialize_platforms_overview(const PlatformsOverview& overview);
