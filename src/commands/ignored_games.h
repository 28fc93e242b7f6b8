#pragma once
// "set_game_ignored": marks a Steam or Epic library entry as ignored (the tracker then never
// matches it) or clears the mark. The caller holds the database lock.
#include <cstdint>
#include <optional>
#include <string>

#include "base/app_error.h"
#include "db/sqlite.h"

// Absent platform means "steam"; only "steam" and "epic" are accepted. An app id without a row
// is no error.
AppResult<void> update_game_ignored(Database& db, uint32_t app_id, bool ignored,
                                    const std::optional<std::string>& platform);
