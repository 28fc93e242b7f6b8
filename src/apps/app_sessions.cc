/*
 * Decides each poll which tracked applications count, and keeps their `app_sessions` rows in step
 * with the tracker's memory. `active_tracked_apps` works only from the process snapshot, the
 * window system and the idle reading, and touches no database. `record_app_poll` takes its result
 * and, through the private helpers, moves sessions back after a clock change, then credits or
 * opens active ones, then closes those past the grace period. `close_app_session_row` is where
 * every closing path ends a row, deleting sessions too short to keep. The `open` map names, per
 * tracked-app id, the row being counted into.
 */
#include "apps/app_sessions.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/log.h"
#include "library/exe_index.h"

namespace {

// A spaced hyphen or en dash counts as a playing title, e.g. "Artist - Song"; a bare "Player" does
// not.
bool title_shows_media(std::string_view title) {
  return title.find(" - ") != std::string_view::npos || title.find(" \u2013 ") != std::string_view::npos;
}

struct AppSessionRow {
  int64_t id = 0;
  int64_t last_seen_at = 0;
  int64_t duration_seconds = 0;
};

// Used only after an insert failed, to find the active row that blocked it.
AppResult<std::optional<AppSessionRow>> find_active_app_row(Database& db, int64_t app_id) {
  auto stmt = db.prepare_cached(
      "SELECT id, last_seen_at, duration_seconds FROM app_sessions WHERE app_id = ?1 AND status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, app_id);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<AppSessionRow>();
  return std::optional<AppSessionRow>(AppSessionRow{stmt->int64(0), stmt->int64(1), stmt->int64(2)});
}

// `?2` fills both `started_at` and `last_seen_at`, so a new row begins with no counted time.
AppResult<int64_t> insert_app_session(Database& db, int64_t app_id, int64_t now) {
  auto stmt = db.prepare_cached(
      "INSERT INTO app_sessions (app_id, started_at, last_seen_at, duration_seconds, status) "
      "VALUES (?1, ?2, ?2, 0, 'active')");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, app_id).bind(2, now);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  return db.last_insert_rowid();
}

// Whether an active row took the update: false when the row was deleted or ended meanwhile. The
// last sighting never moves back.
AppResult<bool> update_app_session(Database& db, const OpenAppSession& s) {
  auto stmt = db.prepare_cached(
      "UPDATE app_sessions SET last_seen_at = MAX(last_seen_at, ?2), duration_seconds = ?3 "
      "WHERE id = ?1 AND status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, s.session_id).bind(2, s.last_seen_at).bind(3, s.counted_seconds);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  // `changes()` counts the rows this UPDATE touched, so 0 means no active row with this id is
  // left.
  return db.changes() > 0;
}

// Opens the application's session. An 'active' row that memory does not know (its insert hits
// the one-active-row index) is taken up when recent, or closed when stale, instead of failing
// every poll.
AppResult<OpenAppSession> open_app_session(Database& db, int64_t app_id, int64_t now) {
  auto inserted = insert_app_session(db, app_id, now);
  if (inserted) return OpenAppSession{*inserted, now, 0};
  auto existing = find_active_app_row(db, app_id);
  // When no active row explains the failure, or the lookup itself failed, the insert's own error
  // is returned.
  if (!existing || !*existing) return std::unexpected(inserted.error());
  const AppSessionRow row = **existing;
  // Example: row last seen at 930, now 1000: 70 > 60, so the stale row is closed at 930 with its
  // stored seconds and a fresh row starts; at now 950 the row would be taken up instead.
  if (now - row.last_seen_at > kAppGraceSeconds) {
    if (auto r = close_app_session_row(db, row.id, row.last_seen_at, row.duration_seconds); !r)
      return std::unexpected(r.error());
    inserted = insert_app_session(db, app_id, now);
    if (!inserted) return std::unexpected(inserted.error());
    return OpenAppSession{*inserted, now, 0};
  }
  // A row seen last at a later clock reading is moved back by the next poll.
  OpenAppSession adopted{row.id, std::max(now, row.last_seen_at), row.duration_seconds};
  if (auto r = update_app_session(db, adopted); !r) return std::unexpected(r.error());
  return adopted;
}

// A clock set back behind the session's last sighting: the row moves back with it, start and
// last sighting by the same amount (its counted seconds stay), so it goes on from the new time
// and its inactivity is measured on the new clock.
AppResult<void> move_app_session_back(Database& db, OpenAppSession& s, int64_t now) {
  auto stmt = db.prepare_cached(
      "UPDATE app_sessions SET started_at = MAX(1, started_at - ?2), last_seen_at = ?3 "
      "WHERE id = ?1 AND status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  // `?2` is how far the clock went back: last sighting 1100 and now 1000 give 100, so a start at
  // 900 becomes 800; `MAX(1, …)` keeps the start positive.
  stmt->bind(1, s.session_id).bind(2, s.last_seen_at - now).bind(3, now);
  // On failure `s` keeps its later sighting, so the next poll finds it ahead of the clock again
  // and retries.
  if (auto r = stmt->run(); !r) return r;
  s.last_seen_at = now;
  return {};
}

}  // namespace

std::set<int64_t> active_tracked_apps(const std::vector<TrackedApp>& apps, const std::vector<ProcessInfo>& snapshot,
                                      WindowLister* windows, uint32_t own_pid,
                                      const std::function<std::optional<uint64_t>()>& idle) {
  std::unordered_set<std::string> running_exes;
  running_exes.reserve(snapshot.size());
  // Normalised with `exe_name_key` so they compare with the stored exe names.
  for (const ProcessInfo& p : snapshot) running_exes.insert(exe_name_key(p.exe_name));

  bool any_focus = false;
  std::set<std::string> media_candidates;
  for (const TrackedApp& app : apps) {
    if (!app.enabled) continue;
    // Only an enabled "focus" application makes the foreground query worth asking.
    any_focus = any_focus || app.mode == "focus";
    if (app.mode == "media" && running_exes.contains(app.exe_name)) media_candidates.insert(app.exe_name);
  }

  std::optional<std::string> foreground_exe;
  if (any_focus && windows) {
    // A pid of 0 or our own pid leaves no foreground exe, so no "focus" application counts this
    // poll.
    if (auto pid = windows->foreground_pid(); pid && *pid != 0 && *pid != own_pid) {
      for (const ProcessInfo& p : snapshot)
        if (p.pid == *pid) {
          foreground_exe = exe_name_key(p.exe_name);
          break;
        }
    }
  }

  std::set<std::string> media_active;
  if (!media_candidates.empty() && windows) {
    std::unordered_map<uint32_t, std::string> candidate_pids;
    for (const ProcessInfo& p : snapshot)
      if (std::string key = exe_name_key(p.exe_name); media_candidates.contains(key)) candidate_pids[p.pid] = key;
    for (const WindowInfo& w : windows->list_windows())
      if (auto owner = candidate_pids.find(w.pid); owner != candidate_pids.end() && title_shows_media(w.title))
        media_active.insert(owner->second);
  }

  bool focus_wanted = false;
  for (const TrackedApp& app : apps)
    if (app.enabled && app.mode == "focus" && foreground_exe && app.exe_name == *foreground_exe) focus_wanted = true;
  bool focus_blocked = false;
  // `idle` is asked only when a "focus" application is actually in front; an empty reading does
  // not block.
  if (focus_wanted) {
    auto s = idle();
    // Example: 300 idle seconds block the focus application, 299 do not.
    focus_blocked = s && *s >= kFocusIdleLimitSeconds;
  }

  std::set<int64_t> active;
  for (const TrackedApp& app : apps) {
    if (!app.enabled) continue;
    // Each application counts only by its own mode; any other mode string never counts.
    const bool counts = (app.mode == "running" && running_exes.contains(app.exe_name)) ||
                        (app.mode == "media" && media_active.contains(app.exe_name)) ||
                        (app.mode == "focus" && !focus_blocked && foreground_exe && app.exe_name == *foreground_exe);
    if (counts) active.insert(app.id);
  }
  return active;
}

AppResult<bool> record_app_poll(AppSessionState& state, Database& db, const std::set<int64_t>& active_ids,
                                int64_t now) {
  // Set first, so the close loop below judges by this poll's active set.
  state.active_apps = active_ids;
  std::optional<AppError> first_error;
  // Keeps only the first error; later writes are still attempted.
  auto note = [&](const AppError& e) {
    if (!first_error) first_error = e;
  };

  // Sessions whose move back with the clock could not be written wait for a later poll.
  std::set<int64_t> behind;
  for (auto& [id, s] : state.open) {
    if (s.last_seen_at <= now) continue;
    if (auto r = move_app_session_back(db, s, now); !r) {
      note(r.error());
      behind.insert(id);
    }
  }

  bool changed = false;
  for (int64_t id : active_ids) {
    // A session whose move back failed is neither credited nor reopened this poll; it stays open
    // for the next try.
    if (behind.contains(id)) continue;
    auto found = state.open.find(id);
    if (found == state.open.end()) {
      auto opened = open_app_session(db, id, now);
      if (!opened) {
        note(opened.error());
        continue;
      }
      state.open.emplace(id, *opened);
      changed = true;
      continue;
    }
    OpenAppSession& s = found->second;
    // Example: last seen 100, now 103 credits 3; now 120 credits only 6; a sighting ahead of now
    // credits 0.
    const int64_t credit = std::clamp<int64_t>(now - s.last_seen_at, 0, kMaxAppCreditSeconds);
    // Memory is updated before the write, so a failed write loses nothing: the next successful
    // write stores the whole count.
    s = OpenAppSession{s.session_id, now, s.counted_seconds + credit};
    auto updated = update_app_session(db, s);
    if (!updated) {
      note(updated.error());
      continue;
    }
    if (*updated) continue;
    // The row was deleted or ended behind the tracker's back: go on in a new row rather than
    // counting into one that is gone.
    log_error(fmt::format("App-Session {} ist in der Datenbank nicht mehr aktiv – es beginnt eine neue", s.session_id));
    auto reopened = open_app_session(db, id, now);
    if (!reopened) {
      note(reopened.error());
      // Dropped from memory, so a later poll opens the application afresh.
      state.open.erase(found);
      continue;
    }
    s = *reopened;
    changed = true;
  }
  for (auto it = state.open.begin(); it != state.open.end();) {
    // Example: last seen 1000, now 1060 stays open; at 1061 it closes.
    if (state.active_apps.contains(it->first) || now - it->second.last_seen_at <= kAppGraceSeconds) {
      ++it;
      continue;
    }
    const OpenAppSession& s = it->second;
    // Closed at its last sighting, not at now, so the grace period is never counted.
    if (auto r = close_app_session_row(db, s.session_id, s.last_seen_at, s.counted_seconds); !r) {
      note(r.error());
      // A failed close leaves the entry in memory for the next poll.
      ++it;
      continue;
    }
    it = state.open.erase(it);
    changed = true;
  }
  if (first_error) return std::unexpected(*first_error);
  return changed;
}

AppResult<bool> close_app_session_row(Database& db, int64_t session_id, int64_t end, int64_t counted_seconds) {
  // Example: 9 counted seconds delete the row, 10 keep it.
  const bool keep = counted_seconds >= kMinAppSessionSeconds;
  auto stmt = keep ? db.prepare_cached(
                         "UPDATE app_sessions SET status = 'completed', ended_at = MAX(?2, started_at), "
                         "last_seen_at = MAX(?2, started_at), duration_seconds = ?3 WHERE id = ?1")
                   : db.prepare_cached("DELETE FROM app_sessions WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, session_id);
  if (keep) stmt->bind(2, end).bind(3, counted_seconds);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  return keep;
}

AppResult<bool> close_app_sessions(AppSessionState& state, Database& db) {
  state.active_apps.clear();
  const bool any = !state.open.empty();
  for (auto it = state.open.begin(); it != state.open.end();) {
    const OpenAppSession& s = it->second;
    if (auto r = close_app_session_row(db, s.session_id, s.last_seen_at, s.counted_seconds); !r)
      return std::unexpected(r.error());
    it = state.open.erase(it);
  }
  return any;
}
