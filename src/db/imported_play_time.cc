#include "db/imported_play_time.h"

#include <string>

#include "db/column_read.h"
#include "db/play_spans.h"

AppResult<std::vector<ImportedTotal>> load_psn_imported_totals(Database& db) {
  auto stmt = db.prepare(
      "SELECT id, play_duration_seconds, imported_at FROM psn_titles"
      " WHERE play_duration_seconds > 0 AND imported_at IS NOT NULL");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<ImportedTotal> out;
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    ImportedTotal t;
    READ_OR_RETURN(t.psn_title_id, read_int64(*stmt, 0));
    READ_OR_RETURN(t.seconds, read_int64(*stmt, 1));
    READ_OR_RETURN(t.imported_at, read_int64(*stmt, 2));
    out.push_back(t);
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return out;
}

AppResult<std::unordered_map<int64_t, PlayAfterImport>> load_play_after_imports(Database& db, int64_t limit) {
  std::unordered_map<int64_t, PlayAfterImport> out;
  auto longest = longest_session_bound(db, limit);
  if (!longest) return std::unexpected(longest.error());
  // A session that starts more than the longest length before its import ends before it: the
  // bound only spares the read. The effective end is clamp_session_end's. Titles first, each
  // entering the PlayStation index at its own bound; the platform is the literal of that
  // partial index's condition (a bound value would not match it) and the running test is by id,
  // so no session row is read.
  // Grouped in the titles' order, so no sort.
  const std::string sql =
      std::string(
          "SELECT id, SUM(CASE WHEN source IN ('manual', 'estimated') THEN 0 ELSE counted END),"
          " SUM(CASE source WHEN 'estimated' THEN counted ELSE 0 END),"
          " SUM(CASE source WHEN 'manual' THEN counted ELSE 0 END)"
          " FROM (SELECT p.id AS id, s.source AS source,"
          "  MAX(0, (CASE WHEN s.") +
      RUNNING_SESSION_SQL +
      " OR COALESCE(s.ended_at, s.last_seen_at) >= ?1 THEN ?1"
      "   ELSE COALESCE(s.ended_at, s.last_seen_at) END) - MAX(s.started_at, p.imported_at)) AS counted"
      "  FROM psn_titles p CROSS JOIN sessions s ON s.platform = 'psn' AND s.app_id = p.id"
      "  WHERE p.play_duration_seconds > 0 AND p.imported_at IS NOT NULL"
      "   AND s.started_at >= ?2 + p.imported_at AND s.started_at > 0 AND s.started_at < ?1)"
      " GROUP BY id";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  // As a negative offset (any length has one): past the integer range the sum is a real number
  // far below every start.
  stmt->bind(1, limit).bind(2, -*longest);
  auto walked = for_each_row(*stmt, [&]() -> AppResult<void> {
    int64_t id = 0;
    PlayAfterImport p;
    READ_OR_RETURN(id, read_int64(*stmt, 0));
    READ_OR_RETURN(p.live_seconds, read_int64(*stmt, 1));
    READ_OR_RETURN(p.estimated_seconds, read_int64(*stmt, 2));
    READ_OR_RETURN(p.manual_seconds, read_int64(*stmt, 3));
    out.insert_or_assign(id, p);
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return out;
}
