#pragma once
// Writes one platform's scan result into table games in one transaction: every stored game of
// the platform becomes not installed, the found ones are upserted (installed again), nothing is
// deleted. The user's choices (ignored, title_id) and first_seen_at survive; new rows then get
// their titles. The caller holds the database lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "library/library_game.h"

// Steam apps that are stored ignored when first seen (tools that run like games).
inline constexpr uint32_t kDefaultIgnoredSteamApps[] = {431960, 250820};

// `external_ids` is parallel to `games` (entry i belongs to game i); missing entries store NULL.
AppResult<void> upsert_library_games(Database& db, std::string_view platform, const std::vector<LibraryGame>& games,
                                     const std::vector<std::string>* external_ids, int64_t now);
