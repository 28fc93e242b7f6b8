#include "tracker/idle.h"

#include <algorithm>

std::optional<uint64_t> idle_seconds(IdleSource& source) {
  auto ms = source.idle_milliseconds();
  if (!ms) return std::nullopt;
  return *ms / 1000;
}

AppResult<std::vector<int64_t>> end_idle_sessions(Database& db, PlatformSessions& record, int64_t cutoff) {
  std::vector<int64_t> ended;
  const int64_t min_seconds = record.config.min_session_seconds;
  auto& open = record.open_sessions;
  for (auto it = open.begin(); it != open.end();) {
    const OpenSession& s = it->second;
    const int64_t end =
        cutoff < s.started_at ? s.started_at : std::min(cutoff, std::max(s.started_at, s.last_seen_at));
    if (auto r = close_session_row(db, min_seconds, s.session_id, s.started_at, end, "completed"); !r)
      return std::unexpected(r.error());
    if (end - s.started_at >= min_seconds) {
      auto stmt = db.prepare("UPDATE sessions SET end_reason = ?2 WHERE id = ?1");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, s.session_id).bind(2, "idle");
      if (auto r = stmt->run(); !r) return std::unexpected(r.error());
    }
    ended.push_back(it->first);
    it = open.erase(it);
  }
  return ended;
}
