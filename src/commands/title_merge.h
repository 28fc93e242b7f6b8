#pragma once
// Regrouping of titles by the user: "merge_titles" moves every platform entry of one title to
// another and deletes the emptied one; "split_title_entry" moves one entry into a title of its
// own. Each runs in one transaction that is rolled back on every failure. The caller holds the
// database lock. Database failures answer the database's message alone (no "Datenbankfehler: ").
#include <cstdint>
#include <string>

#include "base/app_error.h"
#include "db/sqlite.h"

AppResult<void> merge_titles(Database& db, int64_t source, int64_t target);
// The id of the title that now holds the entry.
AppResult<int64_t> split_title_entry(Database& db, const std::string& platform, int64_t local_id, int64_t now);
