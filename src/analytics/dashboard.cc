/*
 * Builds the dashboard summary from kept per-copy play totals instead of walking the whole session
 * history. Totals are grouped by resolved title, and copies without a title are split into one
 * group per session. The groups are ranked to pick the top titles, with ties settled by each
 * group's first counted session. Today's seconds come from the play spans between today's start
 * and now, and the imported PlayStation total and the latest sessions are added last.
 * load_dashboard_at wraps the reads in one snapshot, while build_dashboard computes the same
 * fields from history rows loaded beforehand.
 */
#include "analytics/dashboard.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "analytics/calendar.h"
#include "db/copy_play_totals.h"
#include "db/imported_play_time.h"
#include "db/play_spans.h"
#include "db/sql_transaction.h"

int64_t dashboard_today_start(int64_t now) {
  CalendarDate today = local_date_from_unix(now);
  // When today's midnight falls in a gap, the day instead starts 24 hours before now.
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
    // Only the part of each session between today_start and now counts; a session wholly outside
    // that window adds zero, not a negative amount.
    s.today_seconds += std::max<int64_t>(0, std::min(row.end, now) - std::max(row.start, today_start));
  }
  s.session_count = static_cast<int64_t>(rows.size());
  s.games_played = static_cast<int64_t>(titles.size());

  // The widest possible window ranks every row against the full total.
  auto ranking =
      rank_top_games(rows, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), s.total_seconds);
  for (size_t i = 0; i < ranking.size() && i < kDashboardTopGames; ++i) {
    TopGame& g = ranking[i];
    s.top_games.push_back(DashboardTopGame{g.title_id, std::move(g.name), std::move(g.art), g.seconds, g.sessions});
  }

  auto imports = load_psn_imported_totals(db);
  // A failed read fails the whole summary, here and for the listing below.
  if (!imports) return std::unexpected(imports.error());
  for (const auto& t : *imports) s.imported_seconds += t.seconds;

  auto recent = list_sessions_page(db, kDashboardRecentSessions, 0);
  if (!recent) return std::unexpected(recent.error());
  s.recent_sessions = std::move(*recent);
  return s;
}

namespace {

// One group of the ranking: a title, or a session without title on its own.
struct DashboardGroup {
  int64_t title_id = 0;
  std::string name;
  ArtRef art;
  int64_t seconds = 0;
  int64_t sessions = 0;
  // Filled only for title groups; first_counted_row loads the sessions of each copy listed here.
  std::vector<std::pair<std::string, int64_t>> copies{};   // (platform, app id) of a title's copies
  // Set only for a titleless session's own group, which already knows its row.
  std::optional<std::pair<int64_t, int64_t>> first_row{};  // (start, id) of its first counted session
};

AppResult<std::optional<std::string>> own_session_name(Database& db, int64_t id) {
  auto stmt = db.prepare("SELECT game_name FROM sessions WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, id);
  auto more = stmt->step();
  if (!more) return std::unexpected(more.error());
  // When no row has that id, the result is an empty name rather than an error.
  if (!*more) return std::optional<std::string>();
  return std::optional<std::string>(stmt->text(0));
}

// The history's order of a title among titles of equal seconds and name: its first counted
// session (start, then table order).
AppResult<std::pair<int64_t, int64_t>> first_counted_row(Database& db, const DashboardGroup& g, int64_t now) {
  if (g.first_row) return *g.first_row;
  std::optional<std::pair<int64_t, int64_t>> first;
  for (const auto& [platform, app_id] : g.copies) {
    auto sessions = load_copy_sessions(db, platform, app_id, std::numeric_limits<int64_t>::min(), now);
    if (!sessions) return std::unexpected(sessions.error());
    if (sessions->empty()) continue;
    const std::pair<int64_t, int64_t> row{sessions->front().start, sessions->front().id};
    // Pairs compare by start and then by id, so the earliest session across all copies wins.
    if (!first || row < *first) first = row;
  }
  // A title with no sessions before now sorts by (0, 0).
  return first.value_or(std::pair<int64_t, int64_t>{0, 0});
}

// The record from the kept per-copy totals and today's sessions.
AppResult<DashboardSummary> dashboard_from_kept_totals(Database& db, int64_t now, int64_t today_start) {
  auto totals = load_copy_play_totals(db, now);
  if (!totals) return std::unexpected(totals.error());
  auto resolver = SessionTitleResolver::load(db);
  if (!resolver) return std::unexpected(resolver.error());

  DashboardSummary s;
  std::vector<DashboardGroup> groups;
  std::unordered_map<int64_t, size_t> by_title;
  for (const auto& t : *totals) {
    s.total_seconds += t.seconds;
    s.session_count += t.sessions;
    SessionTitle title = resolver->resolve(t.platform, t.app_id);
    if (title.title_id) {
      // try_emplace finds the title's group or records the next index for a new one, so all copies
      // of one title add into a single group.
      auto [it, fresh] = by_title.try_emplace(*title.title_id, groups.size());
      if (fresh) groups.push_back(DashboardGroup{*title.title_id, std::move(title.name), std::move(title.art)});
      DashboardGroup& g = groups[it->second];
      g.seconds += t.seconds;
      g.sessions += t.sessions;
      g.copies.emplace_back(t.platform, t.app_id);
      continue;
    }
    // Without title every session is a group of its own.
    auto sessions = load_copy_sessions(db, t.platform, t.app_id, std::numeric_limits<int64_t>::min(), now);
    if (!sessions) return std::unexpected(sessions.error());
    for (const auto& row : *sessions) {
      // The negated session id serves as the group's title_id; the group counts one session of
      // that session's length.
      DashboardGroup g{-row.id, title.name, title.art, row.end - row.start, 1};
      // When the resolver marks the name as the session's own, it is read from the row, and is
      // empty when the row is gone.
      if (title.own_name) {
        auto own = own_session_name(db, row.id);
        if (!own) return std::unexpected(own.error());
        g.name = own->value_or("");
      }
      g.first_row = {row.start, row.id};
      groups.push_back(std::move(g));
    }
  }
  // Titles and titleless sessions both count, since each forms a group.
  s.games_played = static_cast<int64_t>(groups.size());

  // Most played first, equal seconds by name; groups equal in both keep the history's order.
  std::vector<size_t> order(groups.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto by_rank = [&](size_t a, size_t b) {
    if (groups[a].seconds != groups[b].seconds) return groups[a].seconds > groups[b].seconds;
    return groups[a].name < groups[b].name;
  };
  // std::sort is not stable, so groups equal in seconds and name have no set order until the loop
  // below settles them.
  std::sort(order.begin(), order.end(), by_rank);
  // Walks runs of ties that start inside the top positions; a run may reach past them and is still
  // settled whole. Example: seconds 90, 60, 60 with equal names put the two 60s in the order of
  // their first counted sessions.
  for (size_t i = 0; i < order.size() && i < kDashboardTopGames;) {
    size_t j = i + 1;
    while (j < order.size() && !by_rank(order[i], order[j])) ++j;
    if (j - i > 1) {
      std::vector<std::pair<std::pair<int64_t, int64_t>, size_t>> tied;
      for (size_t k = i; k < j; ++k) {
        auto first = first_counted_row(db, groups[order[k]], now);
        if (!first) return std::unexpected(first.error());
        tied.emplace_back(*first, order[k]);
      }
      // Pairs sort by (start, id), and the group index only breaks a tie in both.
      std::sort(tied.begin(), tied.end());
      for (size_t k = i; k < j; ++k) order[k] = tied[k - i].second;
    }
    i = j;
  }
  for (size_t i = 0; i < order.size() && i < kDashboardTopGames; ++i) {
    DashboardGroup& g = groups[order[i]];
    s.top_games.push_back(DashboardTopGame{g.title_id, std::move(g.name), std::move(g.art), g.seconds, g.sessions});
  }

  auto today = load_play_spans(db, today_start, now, now);
  if (!today) return std::unexpected(today.error());
  // Each span is clipped to today_start..now, so a part before today's start or after now adds
  // nothing.
  for (const auto& span : *today)
    s.today_seconds += std::max<int64_t>(0, std::min(span.end, now) - std::max(span.start, today_start));

  auto imports = load_psn_imported_totals(db);
  if (!imports) return std::unexpected(imports.error());
  for (const auto& t : *imports) s.imported_seconds += t.seconds;

  auto recent = list_sessions_page(db, kDashboardRecentSessions, 0);
  if (!recent) return std::unexpected(recent.error());
  s.recent_sessions = std::move(*recent);
  return s;
}

}  // namespace

AppResult<DashboardSummary> load_dashboard(Database& db, const Clock& clock) {
  return load_dashboard_at(db, clock.now_unix());
}

AppResult<DashboardSummary> load_dashboard_at(Database& db, int64_t now) {
  // Rereads the zone before today's start is computed.
  refresh_local_time_zone();
  const int64_t today_start = dashboard_today_start(now);
  // One snapshot, so the kept totals, the cut sessions and the listing agree.
  SqlTransaction snapshot(db);
  // sqlite3_get_autocommit is nonzero only outside a transaction. A snapshot is begun in that
  // case; otherwise the caller's open transaction is used.
  if (sqlite3_get_autocommit(db.handle()))
    if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  return dashboard_from_kept_totals(db, now, today_start);
}
