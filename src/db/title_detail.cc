#include "db/title_detail.h"

#include <algorithm>
#include <string>

#include "db/column_read.h"
#include "db/session_history.h"
#include "db/sql_transaction.h"

namespace {

// The title's copies as the session joins resolve them (COALESCE(g.title_id, p.title_id)): its
// games rows, and its PlayStation titles that no games row with a title stands in for. A
// session belongs to the title exactly when its (platform, app_id) is one of them.
constexpr const char* kCopiesSql =
    "copies(platform, app_id) AS (SELECT platform, app_id FROM games WHERE title_id = ?1"
    " UNION ALL SELECT 'psn', p.id FROM psn_titles p WHERE p.title_id = ?1 AND NOT EXISTS ("
    "SELECT 1 FROM games g WHERE g.platform = 'psn' AND g.app_id = p.id AND g.title_id IS NOT NULL))";

struct TitleFigures {
  int64_t rows = 0;
  int64_t average_seconds = 0;
  int64_t longest_seconds = 0;
  std::optional<int64_t> first_played_at;
};

// Every session of the title counted, and the figures over those that count at the limit, as the
// history counts them; read from the copy index alone.
AppResult<TitleFigures> load_title_figures(Database& db, int64_t title_id, int64_t limit) {
  auto stmt = db.prepare(std::string("WITH ") + kCopiesSql +
                         " SELECT s.started_at, s.ended_at, s.last_seen_at, s.status = 'active' FROM copies c"
                         " JOIN sessions s ON s.platform = c.platform AND s.app_id = c.app_id");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, title_id);
  TitleFigures figures;
  int64_t sum = 0, counted = 0;
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    StoredSpan span;
    READ_OR_RETURN(span.started_at, read_int64(*stmt, 0));
    READ_OR_RETURN(span.ended_at, read_opt_int64(*stmt, 1));
    READ_OR_RETURN(span.last_seen_at, read_int64(*stmt, 2));
    READ_OR_RETURN(span.active, read_bool(*stmt, 3));
    ++figures.rows;
    auto end = clamp_session_end(span, limit);
    if (!end) return {};
    const int64_t length = *end - span.started_at;
    sum += length;
    ++counted;
    figures.longest_seconds = std::max(figures.longest_seconds, length);
    if (!figures.first_played_at || span.started_at < *figures.first_played_at)
      figures.first_played_at = span.started_at;
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  figures.average_seconds = counted > 0 ? sum / counted : 0;
  return figures;
}

}  // namespace

AppResult<std::vector<SessionRecord>> load_title_sessions(Database& db, int64_t title_id, int64_t offset,
                                                          int64_t count) {
  // The page's ids are chosen from the copy index alone; only its rows are then read with the
  // session list's columns (session_columns_sql), the title's name and art worked out once.
  std::string sql = "WITH ";
  sql += kCopiesSql;
  sql +=
      ", page(id, started_at) AS MATERIALIZED (SELECT s.id, s.started_at FROM copies c JOIN sessions s"
      " ON s.platform = c.platform AND s.app_id = c.app_id ORDER BY s.started_at DESC, s.id DESC"
      " LIMIT ?2 OFFSET ?3)"
      ", tt(id, name, art_platform, art_id) AS MATERIALIZED (";
  sql += title_summary_sql();
  sql +=
      " WHERE t.id = ?1)"
      " SELECT s.id, s.app_id, tt.name, s.platform, s.started_at, s.ended_at, s.last_seen_at, s.duration_seconds,"
      " s.status, tt.id, s.source, s.device, tt.art_platform, tt.art_id, s.edited_at, s.end_reason"
      " FROM page JOIN sessions s ON s.id = page.id JOIN tt"
      " ORDER BY page.started_at DESC, page.id DESC";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, title_id).bind(2, std::max<int64_t>(count, 0)).bind(3, std::max<int64_t>(offset, 0));
  return collect_session_records(*stmt);
}

AppResult<std::optional<TitleDetail>> load_title_detail(Database& db, int64_t title_id, int64_t limit) {
  // One snapshot for the catalogue, the figures and the sessions.
  SqlTransaction snapshot(db);
  if (sqlite3_get_autocommit(db.handle()))
    if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  auto entry = load_title_entry(db, title_id, limit);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return std::optional<TitleDetail>{};

  TitleDetail detail;
  detail.game = std::move(**entry);
  auto sessions = load_title_sessions(db, title_id, 0, kTitleSessionPage);
  if (!sessions) return std::unexpected(sessions.error());
  detail.sessions = std::move(*sessions);
  auto figures = load_title_figures(db, title_id, limit);
  if (!figures) return std::unexpected(figures.error());
  detail.session_total = figures->rows;
  detail.average_seconds = figures->average_seconds;
  detail.longest_seconds = figures->longest_seconds;
  detail.first_played_at = figures->first_played_at;
  for (const auto& copy : detail.game.platforms) {
    if (copy.first_played_at && (!detail.first_played_at || *copy.first_played_at < *detail.first_played_at))
      detail.first_played_at = copy.first_played_at;
  }
  return std::optional<TitleDetail>{std::move(detail)};
}
