#pragma once
// The dashboard record (totals, today, latest sessions, five most played titles, imported
// PlayStation time).
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "analytics/title_ranking.h"
#include "base/clock.h"
#include "db/art_ref.h"
#include "db/session_history.h"
#include "db/session_records.h"
#include "db/sqlite.h"

struct DashboardTopGame {
  int64_t title_id = 0;
  std::string name;
  ArtRef art;
  int64_t total_seconds = 0;
  int64_t session_count = 0;
};

struct DashboardSummary {
  int64_t total_seconds = 0;
  int64_t games_played = 0;
  int64_t session_count = 0;
  int64_t today_seconds = 0;
  std::vector<SessionRecord> recent_sessions;
  std::vector<DashboardTopGame> top_games;
  int64_t imported_seconds = 0;
};

inline constexpr int64_t kDashboardRecentSessions = 24;
inline constexpr size_t kDashboardTopGames = 5;

// Local midnight of today (the earlier one when it repeats); when today has no midnight, the
// rolling 24 hours (now - 86,400).
int64_t dashboard_today_start(int64_t now);

// `rows` is the history loaded with `now` as limit. Runs the imported-totals read and the
// 24-session listing on `db`; either failure fails the whole record.
AppResult<DashboardSummary> build_dashboard(Database& db, const std::vector<SessionHistoryRow>& rows, int64_t now,
                                            int64_t today_start);

// The body of "get_dashboard": now from the clock, then load_dashboard_at. The caller
// holds the database lock for the whole call.
AppResult<DashboardSummary> load_dashboard(Database& db, const Clock& clock);
// The same at `now` from the kept per-copy totals and today's sessions: no walk over the history.
AppResult<DashboardSummary> load_dashboard_at(Database& db, int64_t now);
