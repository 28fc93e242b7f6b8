#include "db/session_history.h"

#include <unordered_map>

#include "db/column_read.h"
#include "db/session_records.h"

std::optional<int64_t> clamp_session_end(const StoredSpan& span, int64_t limit) {
  int64_t recorded_end = span.ended_at.value_or(span.last_seen_at);
  if (span.started_at <= 0 || span.started_at >= limit) return std::nullopt;
  int64_t end = (span.active || recorded_end >= limit) ? limit : recorded_end;
  if (span.started_at >= end) return std::nullopt;
  return end;
}

namespace {

struct TitleSummary {
  std::string name;
  ArtRef art;
};

AppResult<std::unordered_map<int64_t, TitleSummary>> load_title_summaries(Database& db) {
  std::string sql = "SELECT t.id, ";
  sql += TITLE_NAME_SQL;
  sql += ", ";
  sql += TITLE_PLATFORM_SQL;
  sql += ", ";
  sql += TITLE_APP_ID_SQL;
  sql += " FROM game_titles t";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  std::unordered_map<int64_t, TitleSummary> titles;
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return titles;
    int64_t id = 0;
    TitleSummary summary;
    std::optional<std::string> platform;
    std::optional<int64_t> art_id;
    READ_OR_RETURN(id, read_int64(*stmt, 0));
    READ_OR_RETURN(summary.name, read_text(*stmt, 1));
    READ_OR_RETURN(platform, read_opt_text(*stmt, 2));
    READ_OR_RETURN(art_id, read_opt_int64(*stmt, 3));
    summary.art = make_art_ref(std::move(platform), art_id);
    titles.insert_or_assign(id, std::move(summary));
  }
}

}  // namespace

AppResult<std::vector<SessionHistoryRow>> load_session_history(Database& db, int64_t limit) {
  auto titles = load_title_summaries(db);
  if (!titles) return std::unexpected(titles.error());

  std::string sql =
      "SELECT s.id, t.id, COALESCE(m.store_name, g.name, p.name, s.game_name), s.platform, s.app_id,"
      " s.source, s.started_at, s.ended_at, s.last_seen_at, s.status FROM ";
  sql += SESSION_JOIN_SQL;
  sql += " ORDER BY s.started_at";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());

  std::vector<SessionHistoryRow> rows;
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    SessionHistoryRow row;
    std::optional<int64_t> title_id;
    std::string own_name;
    std::string status;
    StoredSpan span;
    READ_OR_RETURN(row.session_id, read_int64(*stmt, 0));
    READ_OR_RETURN(title_id, read_opt_int64(*stmt, 1));
    READ_OR_RETURN(own_name, read_text(*stmt, 2));
    READ_OR_RETURN(row.platform, read_text(*stmt, 3));
    READ_OR_RETURN(row.app_id, read_int64(*stmt, 4));
    READ_OR_RETURN(row.source, read_text(*stmt, 5));
    READ_OR_RETURN(span.started_at, read_int64(*stmt, 6));
    READ_OR_RETURN(span.ended_at, read_opt_int64(*stmt, 7));
    READ_OR_RETURN(span.last_seen_at, read_int64(*stmt, 8));
    READ_OR_RETURN(status, read_text(*stmt, 9));
    span.active = status == "active";

    auto end = clamp_session_end(span, limit);
    if (!end) continue;
    row.start = span.started_at;
    row.end = *end;

    if (!title_id) {
      row.title_key = -row.session_id;
      row.display_name = std::move(own_name);
    } else {
      row.title_key = *title_id;
      auto it = titles->find(*title_id);
      if (it != titles->end()) {
        row.display_name = it->second.name;
        row.art = it->second.art;
      } else {
        row.display_name = std::move(own_name);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}
