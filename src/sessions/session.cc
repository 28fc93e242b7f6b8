#include "sessions/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "base/log.h"

namespace {

struct ActiveRow {
  int64_t id = 0;
  int64_t started_at = 0;
  int64_t last_seen_at = 0;
};

AppResult<std::optional<ActiveRow>> find_active_row(Database& db, std::string_view platform, int64_t app_id) {
  auto stmt = db.prepare_cached(
      "SELECT id, started_at, last_seen_at FROM sessions WHERE platform = ?1 AND app_id = ?2 AND status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, platform).bind(2, app_id);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<ActiveRow>();
  return std::optional<ActiveRow>(ActiveRow{stmt->int64(0), stmt->int64(1), stmt->int64(2)});
}

// Moves the session's start behind every stored row of the same game that began before it and
// reaches past it. Rows that begin later exist only when the clock was set back; they do not hold
// a new session back, or it would count nothing until the clock caught up with them.
AppResult<void> start_after_stored_rows(Database& db, std::string_view platform, int64_t app_id, OpenSession& s) {
  auto stmt = db.prepare_cached(
      "SELECT MAX(COALESCE(ended_at, last_seen_at)) FROM sessions "
      "WHERE platform = ?1 AND app_id = ?2 AND status <> 'active' AND started_at <= ?3 "
      "AND COALESCE(ended_at, last_seen_at) > ?3");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, platform).bind(2, app_id).bind(3, s.started_at);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (*row && !stmt->is_null(0)) {
    s.started_at = stmt->int64(0);
    s.last_seen_at = std::max(s.last_seen_at, s.started_at);
  }
  return {};
}

bool close_is_pending(const PlatformSessions& record, int64_t session_id) {
  return std::ranges::any_of(record.pending_closes,
                             [&](const PendingClose& c) { return c.session.session_id == session_id; });
}

AppResult<void> insert_active(Database& db, const PlatformTrackingConfig& config, int64_t app_id, OpenSession& s) {
  if (auto r = start_after_stored_rows(db, config.platform, app_id, s); !r) return r;
  auto stmt = db.prepare_cached(
      "INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, duration_seconds, status, "
      "source, device) VALUES (?1, ?2, ?3, ?4, ?5, MAX(0, ?5 - ?4), 'active', ?6, ?7)");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, config.platform).bind(2, app_id).bind(3, s.game_name).bind(4, s.started_at).bind(5, s.last_seen_at);
  stmt->bind(6, config.source).bind(7, s.device);
  if (auto r = stmt->run(); !r) return r;
  s.session_id = db.last_insert_rowid();
  return {};
}

// Writes the row of a session that has none yet. An 'active' row of the game that memory does not
// know (the insert hits the one-active-row index) is taken up when recent, or ended
// 'interrupted' when stale, instead of failing every poll; one whose end is still waiting to be
// written is left alone until it is.
AppResult<void> insert_open_session(const PlatformSessions& record, Database& db, int64_t app_id, OpenSession& s) {
  const PlatformTrackingConfig& config = record.config;
  auto inserted = insert_active(db, config, app_id, s);
  if (inserted) return {};
  auto existing = find_active_row(db, config.platform, app_id);
  if (!existing || !*existing) return inserted;
  const ActiveRow row = **existing;
  if (close_is_pending(record, row.id)) return inserted;
  if (s.last_seen_at - row.last_seen_at > config.poll_gap_limit) {
    if (auto r =
            close_session_row(db, config.min_session_seconds, row.id, row.started_at, row.last_seen_at, "interrupted");
        !r)
      return r;
    return insert_active(db, config, app_id, s);
  }
  auto beat = heartbeat_session(db, row.id, s.last_seen_at);
  if (!beat) return std::unexpected(beat.error());
  s.session_id = row.id;
  s.started_at = row.started_at;
  // A row seen last at a later clock reading is moved back by the next operation.
  s.last_seen_at = std::max(s.last_seen_at, row.last_seen_at);
  return {};
}

// Whether an 'active' row took the new span; false when the row was deleted or ended meanwhile.
AppResult<bool> move_session_row(Database& db, int64_t session_id, int64_t started_at, int64_t last_seen_at) {
  auto stmt = db.prepare_cached(
      "UPDATE sessions SET started_at = ?2, last_seen_at = ?3, duration_seconds = MAX(0, ?3 - ?2) "
      "WHERE id = ?1 AND status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, session_id).bind(2, started_at).bind(3, last_seen_at);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  return db.changes() > 0;
}

// Writes the session's latest sighting. A row that is no longer active (deleted or ended outside
// the recorder) is not tracked into: the session goes on in a new row, from its own start but
// behind whatever is stored now.
AppResult<void> write_open_session(const PlatformSessions& record, Database& db, int64_t app_id, OpenSession& s) {
  if (s.session_id == 0) return insert_open_session(record, db, app_id, s);
  auto beat = heartbeat_session(db, s.session_id, s.last_seen_at);
  if (!beat) return std::unexpected(beat.error());
  if (*beat) return {};
  log_error(fmt::format("Session {} ({} {}) ist in der Datenbank nicht mehr aktiv – sie geht in einer neuen weiter",
                        s.session_id, record.config.platform, app_id));
  s.session_id = 0;
  return insert_open_session(record, db, app_id, s);
}

// Writes the end of a session taken out of the record.
AppResult<void> write_close(const PlatformSessions& record, Database& db, const PendingClose& c) {
  const PlatformTrackingConfig& config = record.config;
  const OpenSession& s = c.session;
  if (s.session_id != 0) {
    if (auto r = close_session_row(db, config.min_session_seconds, s.session_id, s.started_at, c.end, c.status,
                                   c.end_reason);
        !r)
      return r;
    if (c.end - s.started_at < config.min_session_seconds || db.changes() > 0) return {};
    log_error(fmt::format("Session {} ({} {}) fehlte beim Beenden in der Datenbank – sie wird neu geschrieben",
                          s.session_id, config.platform, c.app_id));
  }
  // No row (never written, or gone): store the whole session as ended.
  OpenSession placed = s;
  if (auto r = start_after_stored_rows(db, config.platform, c.app_id, placed); !r) return r;
  if (c.end - placed.started_at < config.min_session_seconds) return {};
  auto stmt = db.prepare_cached(
      "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, "
      "status, source, device, end_reason) VALUES (?1, ?2, ?3, ?4, ?5, ?5, MAX(0, ?5 - ?4), ?6, ?7, ?8, ?9)");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, config.platform).bind(2, c.app_id).bind(3, placed.game_name).bind(4, placed.started_at);
  stmt->bind(5, c.end).bind(6, c.status).bind(7, config.source).bind(8, placed.device).bind(9, c.end_reason);
  return stmt->run();
}

AppResult<void> retry_pending_closes(PlatformSessions& record, Database& db) {
  AppResult<void> first{};
  std::erase_if(record.pending_closes, [&](const PendingClose& c) {
    auto r = write_close(record, db, c);
    if (!r && first) first = r;
    return r.has_value();
  });
  return first;
}

class FirstError {
 public:
  void note(const AppResult<void>& r) {
    if (!r && !error_) error_ = r.error();
  }
  void note(const std::optional<AppError>& e) {
    if (e && !error_) error_ = e;
  }
  const std::optional<AppError>& get() const { return error_; }

 private:
  std::optional<AppError> error_;
};

std::vector<int64_t> open_ids(const PlatformSessions& record) {
  std::vector<int64_t> ids;
  for (const auto& [app_id, s] : record.open_sessions) ids.push_back(app_id);
  return ids;
}

}  // namespace

PlatformTrackingConfig steam_tracking_config() { return {"steam", "live", 90, 10, 2}; }
PlatformTrackingConfig epic_tracking_config() { return {"epic", "live", 90, 10, 2}; }
PlatformTrackingConfig psn_tracking_config() { return {"psn", "estimated", 1800, 60, 2}; }

SessionChanges reconcile_sessions(PlatformSessions& record, Database& db, int64_t now, const GameMatches& matches) {
  SessionChanges result;
  FirstError error;
  const PlatformTrackingConfig& config = record.config;
  auto& open = record.open_sessions;

  error.note(retry_pending_closes(record, db));

  // A stalled loop (sleep, suspend, a clock set ahead) ends everything at its last sighting.
  if (record.last_poll_at && now - *record.last_poll_at > config.poll_gap_limit) {
    for (int64_t app_id : open_ids(record)) {
      const OpenSession& s = open.at(app_id);
      error.note(end_open_session(record, db, app_id, s.last_seen_at, s.saved_at_exit ? "completed" : "interrupted"));
      result.ended.push_back(app_id);
    }
  }

  SessionChanges back = follow_clock_back(record, db, now);
  result.ended.insert(result.ended.end(), back.ended.begin(), back.ended.end());
  result.moved = std::move(back.moved);
  error.note(back.write_error);

  for (const auto& [app_id, match] : matches) {
    auto found = open.find(app_id);
    if (found == open.end()) {
      found =
          open.emplace(app_id, OpenSession{match.name, match.device, 0, now, now, match.process_count, 0, false}).first;
    } else {
      OpenSession& s = found->second;
      // Never back. Ahead of `now` only while it waits behind a stored row, or when moving it back
      // with the clock could not be written.
      s.last_seen_at = std::max(now, s.last_seen_at);
      s.missed_polls = 0;
      s.process_count = match.process_count;
      s.device = match.device;
      s.saved_at_exit = false;
    }
    // A session counts as started once its row exists: a failed insert is tried again by the
    // next poll, and only the poll that writes the row reports the start.
    const bool unwritten = found->second.session_id == 0;
    error.note(write_open_session(record, db, app_id, found->second));
    if (unwritten && found->second.session_id != 0) result.started.push_back(app_id);
  }

  for (int64_t app_id : open_ids(record)) {
    if (matches.contains(app_id)) continue;
    OpenSession& s = open.at(app_id);
    s.missed_polls += 1;
    s.process_count = 0;
    if (s.missed_polls < config.missed_poll_limit) continue;
    error.note(end_open_session(record, db, app_id, s.last_seen_at, "completed"));
    result.ended.push_back(app_id);
  }

  record.last_poll_at = now;
  result.write_error = error.get();
  return result;
}

SessionChanges follow_clock_back(PlatformSessions& record, Database& db, int64_t now) {
  SessionChanges out;
  FirstError error;
  const PlatformTrackingConfig& config = record.config;
  const bool clock_set_back = record.last_poll_at && now < *record.last_poll_at;
  for (int64_t app_id : open_ids(record)) {
    OpenSession& s = record.open_sessions.at(app_id);
    if (s.last_seen_at <= now) continue;
    int64_t back = 0;
    if (clock_set_back)
      back = *record.last_poll_at - now;
    else if (s.last_seen_at > s.started_at)
      back = s.last_seen_at - now;  // its move could not be written when the clock went back
    else
      continue;  // placed behind a stored row ahead of the clock: it waits for the clock
    int64_t start = 0;
    // A start at or before 1970 would count in no total.
    if (__builtin_sub_overflow(s.started_at, back, &start) || start <= 0) {
      log_info(fmt::format("Uhr um {} s zurückgestellt – Session {} ({} {}) endet bei ihrer letzten Sichtung", back,
                           s.session_id, config.platform, app_id));
      error.note(end_open_session(record, db, app_id, s.last_seen_at, s.saved_at_exit ? "completed" : "interrupted"));
      out.ended.push_back(app_id);
      continue;
    }
    if (s.session_id != 0) {
      // A row gone meanwhile is written anew by the next write of the session.
      if (auto moved = move_session_row(db, s.session_id, start, s.last_seen_at - back); !moved) {
        error.note(std::unexpected(moved.error()));
        continue;
      }
    }
    log_info(fmt::format("Uhr um {} s zurückgestellt – Session {} ({} {}) wird mit ihr zurückverschoben", back,
                         s.session_id, config.platform, app_id));
    s.started_at = start;
    s.last_seen_at -= back;
    out.moved.push_back(app_id);
  }
  out.write_error = error.get();
  return out;
}

AppResult<bool> heartbeat_session(Database& db, int64_t session_id, int64_t now) {
  auto stmt = db.prepare_cached(
      "UPDATE sessions SET last_seen_at = MAX(last_seen_at, ?2), "
      "duration_seconds = MAX(0, MAX(last_seen_at, ?2) - started_at) WHERE id = ?1 AND status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, session_id).bind(2, now);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  return db.changes() > 0;
}

AppResult<void> close_session_row(Database& db, int64_t min_seconds, int64_t session_id, int64_t started_at,
                                  int64_t end, std::string_view status, std::optional<std::string_view> end_reason) {
  if (end - started_at < min_seconds) return delete_session_row(db, session_id);
  auto stmt = db.prepare_cached(
      "UPDATE sessions SET ended_at = MAX(?2, started_at), last_seen_at = MAX(?2, started_at), "
      "duration_seconds = MAX(0, ?2 - started_at), status = ?3, end_reason = COALESCE(?4, end_reason) WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, session_id).bind(2, end).bind(3, status).bind(4, end_reason);
  return stmt->run();
}

AppResult<void> delete_session_row(Database& db, int64_t session_id) {
  auto stmt = db.prepare_cached("DELETE FROM sessions WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, session_id);
  return stmt->run();
}

AppResult<void> end_open_session(PlatformSessions& record, Database& db, int64_t app_id, int64_t end,
                                 std::string_view status, std::optional<std::string_view> end_reason) {
  auto found = record.open_sessions.find(app_id);
  if (found == record.open_sessions.end()) return {};
  PendingClose close{app_id, std::move(found->second), end, std::string(status),
                     end_reason ? std::optional<std::string>(*end_reason) : std::nullopt};
  record.open_sessions.erase(found);
  auto r = write_close(record, db, close);
  if (!r) record.pending_closes.push_back(std::move(close));
  return r;
}

AppResult<void> close_tracked_session(PlatformSessions& record, Database& db) {
  FirstError error;
  error.note(retry_pending_closes(record, db));
  for (int64_t app_id : open_ids(record))
    error.note(end_open_session(record, db, app_id, record.open_sessions.at(app_id).last_seen_at, "completed"));
  if (error.get()) return std::unexpected(*error.get());
  return {};
}

AppResult<bool> finalize_open_sessions(PlatformSessions& record, Database& db, int64_t now) {
  FirstError error;
  error.note(retry_pending_closes(record, db));
  for (int64_t app_id : open_ids(record)) {
    const OpenSession& s = record.open_sessions.at(app_id);
    if (s.missed_polls != 0) error.note(end_open_session(record, db, app_id, s.last_seen_at, "completed"));
  }
  error.note(follow_clock_back(record, db, now).write_error);
  for (auto& [app_id, s] : record.open_sessions) {
    s.last_seen_at = std::max(now, s.last_seen_at);
    s.saved_at_exit = true;
    error.note(write_open_session(record, db, app_id, s));
  }
  record.last_poll_at = now;
  if (error.get()) return std::unexpected(*error.get());
  return !record.open_sessions.empty();
}

AppResult<void> delete_orphan_titles(Database& db) {
  return db.exec(
      "DELETE FROM game_titles WHERE id NOT IN (SELECT title_id FROM games WHERE title_id IS NOT NULL) "
      "AND id NOT IN (SELECT title_id FROM psn_titles)");
}

std::optional<std::string> parse_console_device(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string upper = *text;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (upper == "PS4" || upper == "PS5") return upper;
  return std::nullopt;
}
