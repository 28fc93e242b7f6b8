#pragma once
// Which installed games of one platform run in a process snapshot. A process belongs to a game
// when its executable lies inside the game's install folder; only without a readable image path
// does its name decide, and then only when exactly one game ships that name. Store clients and
// ignored games never count.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "db/sqlite.h"
#include "library/exe_index.h"
#include "platform/process_info.h"
#include "sessions/session.h"

using IgnoredIds = std::unordered_set<uint32_t>;

// App ids the user marked ignored on the platform ("steam" or "epic").
AppResult<IgnoredIds> load_ignored_app_ids(Database& db, std::string_view platform);

GameMatches match_processes_to_games(const GameExecutableIndex& index, const std::vector<ProcessInfo>& processes,
                                     const IgnoredIds& ignored);

// Lower-case ".exe" names of the Steam and Epic client programs.
bool is_store_client_exe(std::string_view exe_key);
