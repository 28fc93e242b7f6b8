#pragma once
// One game across platforms is one title; its name_key merges the copies.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/sqlite.h"

std::string normalize_title_key(std::string_view name);
AppResult<int64_t> get_or_create_title(Database& db, std::string_view name, int64_t created_at);
// Gives every games row without title_id its title. No transaction of its own.
AppResult<void> assign_missing_titles(Database& db);
