/*
 * Carries out the user's edits to the tracked_apps table and keeps the tracker's in-memory app
 * sessions in step with them. Each edit checks its input through validate_tracked_app, reads the
 * stored row, writes, and only then tells the AppSessionControl to finish or forget the app's open
 * session, so memory never runs ahead of the database. TrackerAppSessions implements that control
 * over state shared with the tracker, taking the tracker's mutex in each call. Refusals come back
 * as German message errors; database errors from prepare, step and run are returned as they
 * arrive.
 */
#include "apps/tracked_app_edits.h"

#include <fmt/format.h>

#include <optional>

#include "apps/app_sessions.h"
#include "base/log.h"
#include "base/text_util.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "db/sql_transaction.h"

namespace {

constexpr const char* kBadExeName = "Bitte den Namen einer Programmdatei angeben, z. B. spotify.exe.";
constexpr const char* kBadName = "Der Name muss 1 bis 40 Zeichen lang sein.";
constexpr const char* kBadMode = "Unbekannte Art der Messung.";
constexpr const char* kNotFound = "App nicht gefunden.";

// Counts the steps utf8_char_len takes across the string, so the 1..40 limit on display names is
// measured in these steps rather than in bytes.
size_t count_chars(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += utf8_char_len(s, i)) ++n;
  return n;
}

// NUL and the other C0 controls, DEL, and the C1 controls (U+0080..U+009F).
bool has_control_character(std::string_view s) {
  // Works on raw bytes: a C1 control is encoded in UTF-8 as 0xC2 followed by 0x80..0x9F, so that
  // pair is checked, e.g. U+0085 arrives as C2 85.
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

// The mode and switch a row had before an update, compared afterwards to decide whether its open
// session must end.
struct StoredState {
  std::string mode;
  bool enabled = false;
};

}  // namespace

AppResult<ValidatedTrackedApp> validate_tracked_app(std::string_view exe_name, std::string_view name,
                                                    std::string_view mode) {
  // Both inputs are trimmed and the exe name lower-cased before any check, so " Spotify.EXE " is
  // checked and returned as "spotify.exe".
  ValidatedTrackedApp out{utf8_lower(trim_unicode_space(exe_name)), std::string(trim_unicode_space(name))};
  const std::string& exe = out.exe_name;
  // Five bytes is ".exe" plus at least one character; separators, the drive colon, quotes and
  // wildcards are refused so the value stays a bare file name.
  if (exe.size() < 5 || exe.size() > 64 || !exe.ends_with(".exe") ||
      exe.find_first_of("/\\:\"*?<>|") != std::string::npos || has_control_character(exe))
    return message_error(kBadExeName);
  const size_t chars = count_chars(out.name);
  if (chars < 1 || chars > 40) return message_error(kBadName);
  // The mode is checked as given, neither trimmed nor lower-cased, and is not part of the result;
  // callers bind the raw mode argument.
  if (mode != "focus" && mode != "running" && mode != "media") return message_error(kBadMode);
  return out;
}

AppResult<void> set_app_tracking(Database& db, std::atomic<bool>& app_tracking, AppSessionControl& sessions,
                                 bool enabled) {
  // The setting is stored before the flag changes, so a failed write leaves both as they were; if
  // finish_all fails afterwards, setting and flag already say off and the error is still returned.
  if (auto r = meta_set_bool(db, meta_key::kAppTracking, enabled); !r) return std::unexpected(r.error());
  app_tracking.exchange(enabled);
  if (!enabled) {
    if (auto r = sessions.finish_all(db); !r) return std::unexpected(r.error());
  }
  log_info(enabled ? "App-Tracking eingeschaltet" : "App-Tracking ausgeschaltet");
  return {};
}

AppResult<void> insert_tracked_app(Database& db, int64_t now, std::string_view exe_name, std::string_view name,
                                   std::string_view mode) {
  auto valid = validate_tracked_app(exe_name, name, mode);
  if (!valid) return std::unexpected(valid.error());
  {
    // The lookup uses the normalized name, so names that differ only in case or surrounding space
    // count as the same app.
    auto stmt = db.prepare("SELECT id FROM tracked_apps WHERE exe_name = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, valid->exe_name);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row) return message_error(fmt::format("{} ist schon in der Liste.", valid->exe_name));
  }
  // New rows are always enabled and never built-in; created_at is the caller's now.
  auto stmt = db.prepare(
      "INSERT INTO tracked_apps (exe_name, name, mode, enabled, builtin, created_at) "
      "VALUES (?1, ?2, ?3, 1, 0, ?4)");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, valid->exe_name).bind(2, valid->name).bind(3, mode).bind(4, now);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  return {};
}

AppResult<void> update_tracked_app_row(Database& db, AppSessionControl& sessions, int64_t id, std::string_view name,
                                       std::string_view mode, bool enabled) {
  std::optional<StoredState> previous;
  std::string stored_exe;
  {
    auto stmt = db.prepare("SELECT exe_name, mode, enabled FROM tracked_apps WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return message_error(kNotFound);
    stored_exe = stmt->text(0);
    previous = StoredState{stmt->text(1), stmt->int64(2) != 0};
  }
  // The stored exe name is checked again with the new name and mode; it is never rewritten here,
  // only the display name, mode and switch are.
  auto valid = validate_tracked_app(stored_exe, name, mode);
  if (!valid) return std::unexpected(valid.error());
  {
    auto stmt = db.prepare("UPDATE tracked_apps SET name = ?2, mode = ?3, enabled = ?4 WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id).bind(2, valid->name).bind(3, mode).bind(4, enabled ? 1 : 0);
    if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  }
  // A new mode or switch must not let the open app session run on under the old rules.
  if (previous && (previous->enabled != enabled || previous->mode != mode)) {
    // Runs only after the UPDATE succeeded; a rename alone, with the same mode and switch, leaves
    // the session running.
    if (auto r = sessions.finish(db, id); !r) return std::unexpected(r.error());
  }
  return {};
}

AppResult<void> delete_tracked_app(Database& db, AppSessionControl& sessions, int64_t id) {
  {
    auto stmt = db.prepare("SELECT builtin FROM tracked_apps WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return message_error(kNotFound);
    // Built-in rows (builtin != 0) are refused before any write happens.
    if (stmt->int64(0) != 0) return message_error("Vorschläge lassen sich nur ausschalten, nicht entfernen.");
  }
  SqlTransaction tx(db);
  if (auto r = tx.begin("BEGIN DEFERRED"); !r) return std::unexpected(r.error());
  // Both deletes share one transaction: the app's sessions go first, then the row itself.
  for (const char* sql : {"DELETE FROM app_sessions WHERE app_id = ?1", "DELETE FROM tracked_apps WHERE id = ?1"}) {
    auto stmt = db.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id);
    if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  }
  if (auto r = tx.commit(); !r) return std::unexpected(r.error());
  // Memory is cleared only after the commit, and with forget rather than finish, because the
  // session rows no longer exist to be closed.
  sessions.forget(id);
  return {};
}

AppResult<void> TrackerAppSessions::finish(Database& db, int64_t app_id) {
  MutexLock lock(mutex_);
  // The app leaves active_apps even when it has no open session or closing its row fails; the open
  // entry is erased only after the row was closed, so a failure keeps it for the next attempt.
  state_.active_apps.erase(app_id);
  auto it = state_.open.find(app_id);
  if (it == state_.open.end()) return {};
  const OpenAppSession s = it->second;
  if (auto r = close_app_session_row(db, s.session_id, s.last_seen_at, s.counted_seconds); !r)
    return std::unexpected(r.error());
  state_.open.erase(it);
  return {};
}

void TrackerAppSessions::forget(int64_t app_id) {
  MutexLock lock(mutex_);
  state_.open.erase(app_id);
  state_.active_apps.erase(app_id);
}

AppResult<void> TrackerAppSessions::finish_all(Database& db) {
  MutexLock lock(mutex_);
  // Runs under the same mutex as finish and forget, so the open sessions cannot change while they
  // are closed.
  if (auto r = close_app_sessions(state_, db); !r) return std::unexpected(r.error());
  return {};
}
