#pragma once
// One session as the pages see it, and the shared projection every session query uses: the
// same sixteen columns, the same joins, the same name and title rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/art_ref.h"
#include "db/sqlite.h"

// Fragments over a game_titles row `t`. The name prefers the first library copy (Steam first,
// then the lowest app id, store name over launcher name), then the first PlayStation copy,
// then the title's own name. Platform and id name the copy whose images the pages show.
extern const std::string_view TITLE_NAME_SQL;
extern const std::string_view TITLE_PLATFORM_SQL;
extern const std::string_view TITLE_APP_ID_SQL;
// "sessions s" joined to games g, game_metadata m, psn_titles p and game_titles t.
extern const std::string_view SESSION_JOIN_SQL;
// The sixteen-column select list read by map_session_row.
const std::string& session_columns_sql();
// "SELECT <session columns> FROM <session joins>" followed by `tail` (WHERE, ORDER BY, ...).
std::string select_sessions_sql(std::string_view tail);

// One title as every listing names it: id, display name and art.
struct TitleSummary {
  int64_t id = 0;
  std::string name;
  ArtRef art;
};
// "SELECT t.id, <name>, <art platform>, <art id>" then `extra_columns` (", ..." or empty)
// "FROM game_titles t".
std::string title_summary_sql(std::string_view extra_columns = {});
// Reads the first four columns of a title_summary_sql row.
AppResult<TitleSummary> read_title_summary(const Statement& stmt);

struct SessionRecord {
  int64_t id = 0;
  int64_t app_id = 0;
  std::string game_name;
  std::string platform;
  int64_t started_at = 0;
  std::optional<int64_t> ended_at;
  int64_t last_seen_at = 0;
  int64_t duration_seconds = 0;
  std::string status;
  std::optional<int64_t> title_id;
  std::string source;
  std::optional<std::string> device;
  ArtRef art;
  std::optional<int64_t> edited_at;
  std::optional<std::string> end_reason;
  bool operator==(const SessionRecord&) const = default;
};

// Reads one row of a query whose select list is session_columns_sql(). Strict types: a
// mistyped value or a NULL in a required column is an error for the whole query.
AppResult<SessionRecord> map_session_row(const Statement& stmt);
// Steps a prepared statement (parameters already bound) to its end.
AppResult<std::vector<SessionRecord>> collect_session_records(Statement& stmt);

// Newest start first, equal starts by descending id.
AppResult<std::vector<SessionRecord>> list_sessions_page(Database& db, int64_t limit, int64_t offset = 0);
AppResult<int64_t> count_sessions(Database& db);
// Not found is no error: the caller words it.
AppResult<std::optional<SessionRecord>> load_session_by_id(Database& db, int64_t id);
