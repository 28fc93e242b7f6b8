#include "db/title_detail.h"

#include <algorithm>

#include "db/session_history.h"
#include "db/imported_play_time.h"

AppResult<std::optional<TitleDetail>> load_title_detail(Database& db, int64_t title_id, int64_t limit) {
  auto history = load_session_history(db, limit);
  if (!history) return std::unexpected(history.error());
  auto imports = load_psn_imported_totals(db);
  if (!imports) return std::unexpected(imports.error());
  auto catalogue = load_title_catalogue(db, *history, *imports);
  if (!catalogue) return std::unexpected(catalogue.error());

  auto entry = std::find_if(catalogue->begin(), catalogue->end(),
                            [&](const GameEntry& g) { return g.title_id == title_id; });
  if (entry == catalogue->end()) return std::optional<TitleDetail>{};

  TitleDetail detail;
  detail.game = std::move(*entry);

  int64_t sum = 0, count = 0;
  for (const auto& row : *history) {
    if (row.title_key != title_id) continue;
    int64_t length = row.end - row.start;
    sum += length;
    ++count;
    detail.longest_seconds = std::max(detail.longest_seconds, length);
    if (!detail.first_played_at || row.start < *detail.first_played_at) detail.first_played_at = row.start;
  }
  detail.average_seconds = count > 0 ? sum / count : 0;
  for (const auto& copy : detail.game.platforms) {
    if (copy.first_played_at && (!detail.first_played_at || *copy.first_played_at < *detail.first_played_at))
      detail.first_played_at = copy.first_played_at;
  }

  // The id list only narrows the scan to the title's copies through their indexes; t.id = ?1
  // alone decides which rows belong to the title.
  const std::string sql = select_sessions_sql(
      " WHERE t.id = ?1 AND s.id IN ("
      "SELECT s2.id FROM games g2 JOIN sessions s2 ON s2.platform = g2.platform AND s2.app_id = g2.app_id"
      " WHERE g2.title_id = ?1"
      " UNION ALL SELECT s3.id FROM psn_titles p3 JOIN sessions s3 ON s3.platform = 'psn' AND s3.app_id = p3.id"
      " WHERE p3.title_id = ?1)"
      " ORDER BY s.started_at DESC, s.id DESC");
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, title_id);
  auto sessions = collect_session_records(*stmt);
  if (!sessions) return std::unexpected(sessions.error());
  detail.sessions = std::move(*sessions);
  return std::optional<TitleDetail>{std::move(detail)};
}
