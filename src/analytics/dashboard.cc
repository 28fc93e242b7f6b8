#include "analytics/dashboard.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "analytics/calendar.h"
#include "db/imported_play_time.h"

int64_t dashboard_today_start(int64_t now) {
  CalendarDate today = local_date_from_unix(now);
  if (auto midnight = local_to_unix(LocalDateTime{today, 0})) return *midnight;
  return now - 86'400;
}

AppResult<DashboardSummary> build_dashboard(Database& db, const std::vector<SessionHistoryRow>& rows, int64_t now,
                                            int64_t today_start) {
  DashboardSummary s;
  std::unordered_set<int64_t> titles;
  for (const auto& row : rows) {
    s.total_seconds += row.end - row.start;
    titles.insert(row.title_key);
    s.today_seconds += std::max<int64_t>(0, std::min(row.end, now) - std::max(row.start, today_start));
  }
  s.session_count = static_cast<int64_t>(rows.size());
  s.games_played = static_cast<int64_t>(titles.size());

  auto ranking = rank_top_games(rows, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                                s.total_seconds);
  for (size_t i = 0; i < ranking.size() && i < kDashboardTopGames; ++i) {
    TopGame& g = ranking[i];
    s.top_games.push_back(DashboardTopGame{g.title_id, std::move(g.name), std::move(g.art), g.seconds, g.sessions});
  }

  auto imports = load_psn_imported_totals(db);
  if (!imports) return std::unexpected(imports.error());
  for (const auto& t : *imports) s.imported_seconds += t.seconds;

  auto recent = list_sessions_page(db, kDashboardRecentSessions, 0);
  if (!recent) return std::unexpected(recent.error());
  s.recent_sessions = std::move(*recent);
  return s;
}

AppResult<DashboardSummary> load_dashboard(Database& db, const Clock& clock) {
  int64_t now = clock.now_unix();
  auto history = load_session_history(db, now);
  if (!history) return std::unexpected(history.error());
  refresh_local_time_zone();
  return build_dashboard(db, *history, now, dashboard_today_start(now));
}
