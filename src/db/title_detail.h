#pragma once
// One title for its page: its catalogue entry, the newest page of its sessions with how many
// there are, and three figures over its history rows (cut at the same limit as the catalogue).
// Older sessions are read a page at a time, so a title played for years costs what one page does.
#include <cstdint>
#include <optional>
#include <vector>

#include "db/session_records.h"
#include "db/sqlite.h"
#include "db/title_catalogue.h"

// Sessions in the detail's first page.
inline constexpr int64_t kTitleSessionPage = 50;

struct TitleDetail {
  GameEntry game;
  std::vector<SessionRecord> sessions;  // the newest kTitleSessionPage
  int64_t session_total = 0;            // every session of the title
  int64_t average_seconds = 0;
  int64_t longest_seconds = 0;
  std::optional<int64_t> first_played_at;
};

// None when the catalogue does not list the title (unknown id, or no copy that counts).
AppResult<std::optional<TitleDetail>> load_title_detail(Database& db, int64_t title_id, int64_t limit);

// The title's sessions on all platforms, newest start first (equal starts by descending id),
// `count` of them from position `offset`; empty for an unknown title or past the end.
AppResult<std::vector<SessionRecord>> load_title_sessions(Database& db, int64_t title_id, int64_t offset,
                                                          int64_t count);
