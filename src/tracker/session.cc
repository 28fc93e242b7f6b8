/*
 * Records play in the database: reconcile_sessions takes each poll's matches, ends everything
 * after a stalled gap, and heartbeats seen games or starts rows for new ones. It then counts
 * misses for unseen games and closes those that reach the limit. Rows close through
 * close_session_row, which deletes rows below the minimum length. An in-memory entry is erased
 * only after its write succeeds. finalize_open_sessions leaves running games 'active' for
 * restore_open_sessions. Application sessions, orphan titles and console names have their own
 * helpers.
 */
#include "tracker/session.h"

#include <algorithm>
#include <cctype>

namespace {

// started_at and last_seen_at share ?4, so a new row starts with zero duration.
constexpr const char* kInsertSession =
    "INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, duration_seconds, status, source, "
    "device) VALUES (?1, ?2, ?3, ?4, ?4, 0, ?5, ?6, ?7)";

struct ActiveRow {
  int64_t id = 0;
  int64_t started_at = 0;
  int64_t last_seen_at = 0;
};

// Only the first matching row is read; no row gives an empty optional, not an error.
AppResult<std::optional<ActiveRow>> find_active_row(Database& db, std::string_view platform, int64_t app_id) {
  auto stmt = db.prepare(
      "SELECT id, started_at, last_seen_at FROM sessions WHERE platform = ?1 AND app_id = ?2 AND status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, platform).bind(2, app_id);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<ActiveRow>();
  return std::optional<ActiveRow>(ActiveRow{stmt->int64(0), stmt->int64(1), stmt->int64(2)});
}

AppResult<int64_t> insert_session(Database& db, const PlatformTrackingConfig& config, int64_t app_id,
                                  const MatchedGame& match, int64_t now) {
  auto stmt = db.prepare(kInsertSession);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, config.platform).bind(2, app_id).bind(3, match.name).bind(4, now).bind(5, "active");
  stmt->bind(6, config.source).bind(7, match.device);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  // The id is read right after the insert, while the caller holds the database lock.
  return db.last_insert_rowid();
}

// Starts the game's session. An insert that fails because the game already has an 'active' row
// (one memory does not know, e.g. left by a failed write elsewhere) takes that row up instead of
// failing every poll: a recent row continues, a stale one ends 'interrupted' and a new one starts.
AppResult<void> start_session(PlatformSessions& record, Database& db, int64_t now, int64_t app_id,
                              const MatchedGame& match) {
  const PlatformTrackingConfig& config = record.config;
  auto inserted = insert_session(db, config, app_id, match, now);
  // session_id is filled in from whichever row ends up owning the session.
  OpenSession entry{match.name, match.device, 0, now, now, match.process_count, 0, false};
  if (!inserted) {
    auto existing = find_active_row(db, config.platform, app_id);
    // When no active row explains the failure, the insert's own error is returned.
    if (!existing || !*existing) return std::unexpected(inserted.error());
    const ActiveRow row = **existing;
    // Example with poll_gap_limit 90: a row last seen 100 s ago closes 'interrupted' at that
    // sighting and a new row starts now. A row seen 30 s ago is heartbeated and keeps its start.
    if (now - row.last_seen_at > config.poll_gap_limit) {
      if (auto r = close_session_row(db, config.min_session_seconds, row.id, row.started_at, row.last_seen_at,
                                     "interrupted");
          !r)
        return r;
      inserted = insert_session(db, config, app_id, match, now);
      if (!inserted) return std::unexpected(inserted.error());
    } else {
      if (auto r = heartbeat_session(db, row.id, now); !r) return r;
      entry.started_at = row.started_at;
      inserted = row.id;
    }
  }
  entry.session_id = *inserted;
  record.open_sessions[app_id] = std::move(entry);
  return {};
}

}  // namespace

// Fields in order: platform, source, poll_gap_limit, min_session_seconds, missed_poll_limit.
PlatformTrackingConfig steam_tracking_config() { return {"steam", "live", 90, 10, 2}; }
PlatformTrackingConfig epic_tracking_config() { return {"epic", "live", 90, 10, 2}; }
PlatformTrackingConfig psn_tracking_config() { return {"psn", "estimated", 1800, 60, 2}; }

AppResult<ReconcileResult> reconcile_sessions(PlatformSessions& record, Database& db, int64_t now,
                                              const GameMatches& matches) {
  ReconcileResult result;
  const PlatformTrackingConfig& config = record.config;
  auto& open = record.open_sessions;

  // A stalled loop (sleep, suspend) ends everything at its last sighting.
  if (record.last_poll_at && now - *record.last_poll_at > config.poll_gap_limit) {
    for (auto it = open.begin(); it != open.end();) {
      const OpenSession& s = it->second;
      if (auto r = close_session_row(db, config.min_session_seconds, s.session_id, s.started_at, s.last_seen_at,
                                     s.saved_at_exit ? "completed" : "interrupted");
          !r)
        return std::unexpected(r.error());
      result.ended.push_back(it->first);
      it = open.erase(it);
    }
  }

  // Games closed by the gap check are no longer open, so if they still run they get new rows here.
  for (const auto& [app_id, match] : matches) {
    auto found = open.find(app_id);
    if (found != open.end()) {
      OpenSession& s = found->second;
      s.last_seen_at = now;
      s.missed_polls = 0;
      s.process_count = match.process_count;
      s.device = match.device;
      // Being seen again clears the flag, so a later gap ends this session 'interrupted'.
      s.saved_at_exit = false;
      if (auto r = heartbeat_session(db, s.session_id, now); !r) return std::unexpected(r.error());
    } else {
      if (auto r = start_session(record, db, now, app_id, match); !r) return std::unexpected(r.error());
      result.started.push_back(app_id);
    }
  }

  // Example with missed_poll_limit 2: the first unseen poll sets missed_polls to 1 and keeps the
  // entry. The second closes the row at last_seen_at, the last poll that saw it.
  for (auto it = open.begin(); it != open.end();) {
    if (matches.contains(it->first)) {
      ++it;
      continue;
    }
    OpenSession& s = it->second;
    s.missed_polls += 1;
    s.process_count = 0;
    if (s.missed_polls < config.missed_poll_limit) {
      ++it;
      continue;
    }
    if (auto r = close_session_row(db, config.min_session_seconds, s.session_id, s.started_at, s.last_seen_at,
                                   "completed");
        !r)
      return std::unexpected(r.error());
    result.ended.push_back(it->first);
    it = open.erase(it);
  }

  // This is set only after every write succeeded.
  record.last_poll_at = now;
  return result;
}

AppResult<void> heartbeat_session(Database& db, int64_t session_id, int64_t now) {
  auto stmt = db.prepare(
      "UPDATE sessions SET last_seen_at = ?2, duration_seconds = MAX(0, ?2 - started_at) "
      "WHERE id = ?1 AND status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, session_id).bind(2, now);
  return stmt->run();
}

AppResult<void> close_session_row(Database& db, int64_t min_seconds, int64_t session_id, int64_t started_at,
                                  int64_t end, std::string_view status) {
  // Example with min_seconds 10: a start of 100 and an end of 108 gives 8 s, so the row is
  // deleted; an end of 110 keeps it. An end before the start also deletes.
  if (end - started_at < min_seconds) return delete_session_row(db, session_id);
  // Both ended_at and last_seen_at take the end, and MAX(0, …) keeps the duration non-negative.
  auto stmt = db.prepare(
      "UPDATE sessions SET ended_at = ?2, last_seen_at = ?2, "
      "duration_seconds = MAX(0, ?2 - started_at), status = ?3 WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, session_id).bind(2, end).bind(3, status);
  return stmt->run();
}

AppResult<void> delete_session_row(Database& db, int64_t session_id) {
  auto stmt = db.prepare("DELETE FROM sessions WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, session_id);
  return stmt->run();
}

AppResult<void> close_tracked_session(PlatformSessions& record, Database& db) {
  auto& open = record.open_sessions;
  // A close error returns with that entry and any later ones still open.
  for (auto it = open.begin(); it != open.end();) {
    const OpenSession& s = it->second;
    if (auto r = close_session_row(db, record.config.min_session_seconds, s.session_id, s.started_at,
                                   s.last_seen_at, "completed");
        !r)
      return r;
    it = open.erase(it);
  }
  return {};
}

AppResult<bool> finalize_open_sessions(PlatformSessions& record, Database& db, int64_t now) {
  auto& open = record.open_sessions;
  for (auto it = open.begin(); it != open.end();) {
    const OpenSession& s = it->second;
    // Entries seen at the final poll stay. Entries already missed once are treated as gone and
    // closed at their last sighting.
    if (s.missed_polls == 0) {
      ++it;
      continue;
    }
    if (auto r = close_session_row(db, record.config.min_session_seconds, s.session_id, s.started_at,
                                   s.last_seen_at, "completed");
        !r)
      return std::unexpected(r.error());
    it = open.erase(it);
  }
  for (auto& [app_id, s] : open) {
    // restore_open_sessions flags an entry saved_at_exit only when this last_seen_at equals the
    // stored clean-exit time.
    s.last_seen_at = now;
    s.saved_at_exit = true;
    if (auto r = heartbeat_session(db, s.session_id, now); !r) return std::unexpected(r.error());
  }
  record.last_poll_at = now;
  // True when any session stays 'active' in the database.
  return !open.empty();
}

AppResult<bool> close_app_session_row(Database& db, int64_t session_id, int64_t end, int64_t counted_seconds) {
  // Example: 9 counted seconds deletes the row, 10 keeps it. The stored duration is
  // counted_seconds, not end minus start.
  const bool keep = counted_seconds >= kMinAppSessionSeconds;
  auto stmt = keep ? db.prepare(
                         "UPDATE app_sessions SET status = 'completed', ended_at = ?2, last_seen_at = ?2, "
                         "duration_seconds = ?3 WHERE id = ?1")
                   : db.prepare("DELETE FROM app_sessions WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, session_id);
  if (keep) stmt->bind(2, end).bind(3, counted_seconds);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  return keep;
}

AppResult<bool> close_app_sessions(AppSessionState& state, Database& db) {
  // This is cleared before any write, so it is empty even when a close fails.
  state.active_apps.clear();
  // This is taken before the loop empties the map.
  const bool any = !state.open.empty();
  for (auto it = state.open.begin(); it != state.open.end();) {
    const OpenAppSession& s = it->second;
    if (auto r = close_app_session_row(db, s.session_id, s.last_seen_at, s.counted_seconds); !r)
      return std::unexpected(r.error());
    it = state.open.erase(it);
  }
  return any;
}

AppResult<void> delete_orphan_titles(Database& db) {
  // A title is kept while any games row with a title_id or any psn_titles row refers to it.
  return db.exec(
      "DELETE FROM game_titles WHERE id NOT IN (SELECT title_id FROM games WHERE title_id IS NOT NULL) "
      "AND id NOT IN (SELECT title_id FROM psn_titles)");
}

std::optional<std::string> parse_console_device(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string upper = *text;
  // Going through unsigned char keeps std::toupper defined for bytes above 127. For example, "ps5"
  // gives "PS5" and "PS5 Pro" gives nothing.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (upper == "PS4" || upper == "PS5") return upper;
  return std::nullopt;
}
