#pragma once
// One title for its page: its catalogue entry, all its sessions newest first, and three figures
// over its history rows (cut at the same limit as the catalogue).
#include <cstdint>
#include <optional>
#include <vector>

#include "db/session_records.h"
#include "db/sqlite.h"
#include "db/title_catalogue.h"

struct TitleDetail {
  GameEntry game;
  std::vector<SessionRecord> sessions;
  int64_t average_seconds = 0;
  int64_t longest_seconds = 0;
  std::optional<int64_t> first_played_at;
};

// None when the catalogue does not list the title (unknown id, or no copy that counts).
AppResult<std::optional<TitleDetail>> load_title_detail(Database& db, int64_t title_id, int64_t limit);
