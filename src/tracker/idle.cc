#include "tracker/idle.h"

#include <algorithm>

std::optional<uint64_t> idle_seconds(IdleSource& source) {
  auto ms = source.idle_milliseconds();
  if (!ms) return std::nullopt;
  return *ms / 1000;
}

SessionChanges end_idle_sessions(Database& db, PlatformSessions& record, int64_t now, int64_t cutoff) {
  // The cutoff is read on the clock of `now`: sessions seen last at a later reading move back first.
  SessionChanges out = follow_clock_back(record, db, now);
  std::vector<int64_t> ids;
  // One whose move could not be written waits for a later poll rather than ending at its start.
  for (const auto& [app_id, s] : record.open_sessions)
    if (s.last_seen_at <= now) ids.push_back(app_id);
  for (int64_t app_id : ids) {
    const OpenSession& s = record.open_sessions.at(app_id);
    const int64_t end = cutoff < s.started_at ? s.started_at : std::min(cutoff, std::max(s.started_at, s.last_seen_at));
    if (auto r = end_open_session(record, db, app_id, end, "completed", "idle"); !r && !out.write_error)
      out.write_error = r.error();
    out.ended.push_back(app_id);
  }
  return out;
}
