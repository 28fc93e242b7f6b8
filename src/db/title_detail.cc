#include "db/title_detail.h"

#include <algorithm>

#include "db/session_history.h"
#include "db/imported_play_time.h"
#include "db/sql_transaction.h"

AppResult<std::optional<TitleDetail>> load_title_detail(Database& db, int64_t title_id, int64_t limit) {
  // One snapshot for the catalogue and the sessions.
  SqlTransaction snapshot(db);
  if (sqlite3_get_autocommit(db.handle()))
    if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  auto entry = load_title_entry(db, title_id, limit);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return std::optional<TitleDetail>{};

  TitleDetail detail;
  detail.game = std::move(**entry);
  // The session list's columns as every listing reads them (session_columns_sql), with the
  // title's name and art worked out once: every row belongs to this one title. The id list only
  // narrows the scan to the title's copies through their indexes; the title the joins give
  // alone decides which rows belong to it.
  std::string sql = "WITH tt(id, name, art_platform, art_id) AS MATERIALIZED (";
  sql += title_summary_sql();
  sql +=
      " WHERE t.id = ?1)"
      " SELECT s.id, s.app_id, tt.name, s.platform, s.started_at, s.ended_at, s.last_seen_at, s.duration_seconds,"
      " s.status, tt.id, s.source, s.device, tt.art_platform, tt.art_id, s.edited_at, s.end_reason"
      " FROM tt JOIN sessions s ON s.id IN ("
      "SELECT s2.id FROM games g2 JOIN sessions s2 ON s2.platform = g2.platform AND s2.app_id = g2.app_id"
      " WHERE g2.title_id = ?1"
      " UNION ALL SELECT s3.id FROM psn_titles p3 JOIN sessions s3 ON s3.platform = 'psn' AND s3.app_id = p3.id"
      " WHERE p3.title_id = ?1)"
      " LEFT JOIN games g ON g.platform = s.platform AND g.app_id = s.app_id"
      " LEFT JOIN psn_titles p ON s.platform = 'psn' AND p.id = s.app_id"
      " WHERE COALESCE(g.title_id, p.title_id) = tt.id"
      " ORDER BY s.started_at DESC, s.id DESC";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, title_id);
  auto sessions = collect_session_records(*stmt);
  if (!sessions) return std::unexpected(sessions.error());
  detail.sessions = std::move(*sessions);

  // The figures over the title's sessions as the history counts them: cut at the limit.
  int64_t sum = 0, count = 0;
  for (const auto& r : detail.sessions) {
    auto end = clamp_session_end(StoredSpan{r.started_at, r.ended_at, r.last_seen_at, r.status == "active"}, limit);
    if (!end) continue;
    const int64_t length = *end - r.started_at;
    sum += length;
    ++count;
    detail.longest_seconds = std::max(detail.longest_seconds, length);
    if (!detail.first_played_at || r.started_at < *detail.first_played_at) detail.first_played_at = r.started_at;
  }
  detail.average_seconds = count > 0 ? sum / count : 0;
  for (const auto& copy : detail.game.platforms) {
    if (copy.first_played_at && (!detail.first_played_at || *copy.first_played_at < *detail.first_played_at))
      detail.first_played_at = copy.first_played_at;
  }
  return std::optional<TitleDetail>{std::move(detail)};
}
