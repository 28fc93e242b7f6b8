#include "analytics/dashboard.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "analytics/calendar.h"
#include "db/imported_play_time.h"

std::vector<TopGame> rank_top_games(const std::vector<SessionHistoryRow>& rows, int64_t from, int64_t to,
                                    int64_t share_total) {
  struct Acc {
    TopGame game;
    int64_t length_sum = 0;
    std::map<std::string, int64_t> per_platform;
  };
  std::vector<Acc> accs;
  std::unordered_map<int64_t, size_t> index;
  for (const auto& row : rows) {
    int64_t overlap = std::min(row.end, to) - std::max(row.start, from);
    if (overlap < 1) continue;
    auto [it, fresh] = index.try_emplace(row.title_key, accs.size());
    if (fresh) {
      Acc acc;
      acc.game.title_id = row.title_key;
      acc.game.name = row.display_name;
      acc.game.art = row.art;
      accs.push_back(std::move(acc));
    }
    Acc& acc = accs[it->second];
    acc.game.seconds += overlap;
    acc.game.sessions += 1;
    acc.length_sum += row.end - row.start;
    acc.per_platform[row.platform] += overlap;
  }

  std::vector<TopGame> out;
  out.reserve(accs.size());
  for (Acc& acc : accs) {
    TopGame& g = acc.game;
    g.average_session_seconds = acc.length_sum / std::max<int64_t>(g.sessions, 1);
    g.share = share_total < 1
                  ? 0.0
                  : std::round(static_cast<double>(g.seconds) / static_cast<double>(share_total) * 1000.0) / 10.0;
    g.platforms.assign(acc.per_platform.begin(), acc.per_platform.end());
    // The map is ordered by key, so a stable sort by seconds leaves equal seconds by key.
    std::stable_sort(g.platforms.begin(), g.platforms.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    out.push_back(std::move(g));
  }
  std::stable_sort(out.begin(), out.end(), [](const TopGame& a, const TopGame& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return a.name < b.name;
  });
  return out;
}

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
