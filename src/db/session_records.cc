/*
 * Builds the SQL that session and title queries share, and maps its rows back. The name, platform
 * and app-id fragments over a game_titles row `t` are spliced into two places: the session select
 * list and the title summary select. SESSION_JOIN_SQL supplies the aliases that the fragments and
 * the select list refer to. select_sessions_sql appends a caller's tail to the fixed select and
 * joins, and map_session_row reads the sixteen columns back by position. Column positions in
 * session_columns_sql and the reads in map_session_row must change together.
 */
#include "db/session_records.h"

#include <limits>

#include "db/column_read.h"

// ORDER BY g2.platform <> 'steam' sorts false (0) before true, so a Steam copy comes first, then
// the lowest app id. Example: a title with Epic copy 5 and Steam copy 900 takes the Steam copy's
// store name, or that copy's launcher name when it has no metadata row.
const std::string_view TITLE_NAME_SQL =
    "COALESCE("
    "(SELECT COALESCE(m2.store_name, g2.name) FROM games g2"
    " LEFT JOIN game_metadata m2 ON m2.platform = g2.platform AND m2.app_id = g2.app_id"
    " WHERE g2.title_id = t.id ORDER BY g2.platform <> 'steam', g2.app_id LIMIT 1),"
    "(SELECT p2.name FROM psn_titles p2 WHERE p2.title_id = t.id ORDER BY p2.id LIMIT 1),"
    "t.name)";

// Yields NULL when the title has neither a Steam or Epic game nor a PlayStation entry, so the art
// platform column is then NULL.
const std::string_view TITLE_PLATFORM_SQL =
    "CASE"
    " WHEN EXISTS (SELECT 1 FROM games g3 WHERE g3.title_id = t.id AND g3.platform = 'steam') THEN 'steam'"
    " WHEN EXISTS (SELECT 1 FROM games g3 WHERE g3.title_id = t.id AND g3.platform = 'epic') THEN 'epic'"
    " WHEN EXISTS (SELECT 1 FROM psn_titles p3 WHERE p3.title_id = t.id) THEN 'psn'"
    " END";

// Uses the same platform order as TITLE_PLATFORM_SQL, so the id belongs to the copy that the
// platform column names: the lowest Steam app id, else the lowest Epic app id, else the lowest
// psn_titles id.
const std::string_view TITLE_APP_ID_SQL =
    "COALESCE("
    "(SELECT MIN(g4.app_id) FROM games g4 WHERE g4.title_id = t.id AND g4.platform = 'steam'),"
    "(SELECT MIN(g4.app_id) FROM games g4 WHERE g4.title_id = t.id AND g4.platform = 'epic'),"
    "(SELECT MIN(p4.id) FROM psn_titles p4 WHERE p4.title_id = t.id))";

// The psn_titles join is restricted to PlayStation sessions, because only there does s.app_id hold
// a psn_titles id. The title comes from the game row first, then the PlayStation row, and t is
// NULL when neither links one.
const std::string_view SESSION_JOIN_SQL =
    "sessions s"
    " LEFT JOIN games g ON g.platform = s.platform AND g.app_id = s.app_id"
    " LEFT JOIN game_metadata m ON m.platform = s.platform AND m.app_id = s.app_id"
    " LEFT JOIN psn_titles p ON s.platform = 'psn' AND p.id = s.app_id"
    " LEFT JOIN game_titles t ON t.id = COALESCE(g.title_id, p.title_id)";

const std::string& session_columns_sql() {
  // Built once on the first call in a function-local static, which the language initializes
  // thread-safely, and returned by reference afterwards.
  static const std::string columns = [] {
    std::string s = "s.id, s.app_id, COALESCE(";
    s += TITLE_NAME_SQL;
    // The name falls through in order: the title's name when t matched, else store name, launcher
    // name, PlayStation name, and finally the session's own game_name. Since TITLE_NAME_SQL ends
    // in t.name, a matched title never reaches the later fallbacks.
    s += ", m.store_name, g.name, p.name, s.game_name), s.platform, s.started_at, s.ended_at,"
         " s.last_seen_at, s.duration_seconds, s.status, t.id, s.source, s.device, ";
    s += TITLE_PLATFORM_SQL;
    s += ", ";
    s += TITLE_APP_ID_SQL;
    s += ", s.edited_at, s.end_reason";
    return s;
  }();
  return columns;
}

// A non-empty extra_columns must begin with a comma, because it is appended straight after the
// app-id fragment.
std::string title_summary_sql(std::string_view extra_columns) {
  std::string sql = "SELECT t.id, ";
  sql += TITLE_NAME_SQL;
  sql += ", ";
  sql += TITLE_PLATFORM_SQL;
  sql += ", ";
  sql += TITLE_APP_ID_SQL;
  sql += extra_columns;
  sql += " FROM game_titles t";
  return sql;
}

AppResult<TitleSummary> read_title_summary(const Statement& stmt) {
  TitleSummary title;
  std::optional<std::string> platform;
  std::optional<int64_t> art_id;
  READ_OR_RETURN(title.id, read_int64(stmt, 0));
  READ_OR_RETURN(title.name, read_text(stmt, 1));
  READ_OR_RETURN(platform, read_opt_text(stmt, 2));
  READ_OR_RETURN(art_id, read_opt_int64(stmt, 3));
  title.art = make_art_ref(std::move(platform), art_id);
  return title;
}

std::string select_sessions_sql(std::string_view tail) {
  std::string sql = "SELECT ";
  sql += session_columns_sql();
  sql += " FROM ";
  sql += SESSION_JOIN_SQL;
  sql += tail;
  return sql;
}

// Positions follow session_columns_sql: 2 is the resolved name, 9 the title id, and 12 and 13 the
// art platform and id computed by the title fragments.
AppResult<SessionRecord> map_session_row(const Statement& stmt) {
  SessionRecord r;
  READ_OR_RETURN(r.id, read_int64(stmt, 0));
  READ_OR_RETURN(r.app_id, read_int64(stmt, 1));
  READ_OR_RETURN(r.game_name, read_text(stmt, 2));
  READ_OR_RETURN(r.platform, read_text(stmt, 3));
  READ_OR_RETURN(r.started_at, read_int64(stmt, 4));
  READ_OR_RETURN(r.ended_at, read_opt_int64(stmt, 5));
  READ_OR_RETURN(r.last_seen_at, read_int64(stmt, 6));
  READ_OR_RETURN(r.duration_seconds, read_int64(stmt, 7));
  READ_OR_RETURN(r.status, read_text(stmt, 8));
  READ_OR_RETURN(r.title_id, read_opt_int64(stmt, 9));
  READ_OR_RETURN(r.source, read_text(stmt, 10));
  READ_OR_RETURN(r.device, read_opt_text(stmt, 11));
  std::optional<std::string> art_platform;
  std::optional<int64_t> art_id;
  READ_OR_RETURN(art_platform, read_opt_text(stmt, 12));
  READ_OR_RETURN(art_id, read_opt_int64(stmt, 13));
  r.art = make_art_ref(std::move(art_platform), art_id);
  READ_OR_RETURN(r.edited_at, read_opt_int64(stmt, 14));
  READ_OR_RETURN(r.end_reason, read_opt_text(stmt, 15));
  return r;
}

// A mapping error is returned from the callback; when the walk fails, the rows collected so far
// are discarded and only the error comes back.
AppResult<std::vector<SessionRecord>> collect_session_records(Statement& stmt) {
  std::vector<SessionRecord> out;
  auto walked = for_each_row(stmt, [&]() -> AppResult<void> {
    auto record = map_session_row(stmt);
    if (!record) return std::unexpected(record.error());
    out.push_back(std::move(*record));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return out;
}

AppResult<std::vector<SessionRecord>> list_sessions_page(Database& db, int64_t limit, int64_t offset) {
  // The id tie-break gives one fixed order, so LIMIT/OFFSET pages neither repeat nor skip sessions
  // that share a start time.
  auto stmt = db.prepare(select_sessions_sql(" ORDER BY s.started_at DESC, s.id DESC LIMIT ?1 OFFSET ?2"));
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, limit).bind(2, offset);
  return collect_session_records(*stmt);
}

AppResult<int64_t> count_sessions(Database& db) {
  auto stmt = db.prepare("SELECT count(*) FROM sessions");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // An aggregate without GROUP BY yields one row, so an empty result is turned into a database
  // error instead of reading a finished statement.
  if (!*row) return db_error("count(*) lieferte keine Zeile");
  return read_int64(*stmt, 0);
}

AppResult<std::optional<SessionRecord>> load_session_by_id(Database& db, int64_t id) {
  auto stmt = db.prepare(select_sessions_sql(" WHERE s.id = ?1"));
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, id);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<SessionRecord>{};
  auto record = map_session_row(*stmt);
  if (!record) return std::unexpected(record.error());
  return std::optional<SessionRecord>{std::move(*record)};
}
