/*
 * Carries out the settings and maintenance commands. Each one checks its input, writes the setting
 * to the meta table or a table row, and only then updates the in-memory copy, so a failed write
 * leaves the running state unchanged. Pausing also ends the open Steam, Epic, PSN and application
 * sessions and then runs one tracker tick. The other commands are single database, autostart or
 * desktop calls.
 */
#include "commands/settings_commands.h"

#include <fmt/format.h>

#include <system_error>

#include "app/app_links.h"
#include "app/app_state.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "base/log.h"
#include "base/text_util.h"
#include "tracker/tracker.h"

namespace fs = std::filesystem;

namespace {

// Stores the switch; pausing ends every open session (the poll would otherwise keep them).
AppResult<void> store_tracking_paused(AppState& state, bool paused)
    REQUIRES(state.steam_sessions_mutex, state.db_mutex) {
  Database& db = state.db;
  if (auto r = meta_set_bool(db, meta_key::kTrackingPaused, paused); !r) return r;
  state.tracking_paused = paused;
  // Resuming stops once the flag is stored. Sessions are only closed when pausing.
  if (!paused) return {};
  // Locks are taken in this order: Steam, database, Epic, PSN, applications. A close that fails
  // returns at once, which leaves the later kinds open while the flag already says paused.
  if (auto r = close_tracked_session(state.steam_sessions, db); !r) return std::unexpected(r.error());
  {
    MutexLock epic_lock(state.epic_sessions_mutex);
    if (auto r = close_tracked_session(state.epic_sessions, db); !r) return std::unexpected(r.error());
  }
  {
    MutexLock psn_lock(state.psn_sessions_mutex);
    if (auto r = close_tracked_session(state.psn_sessions, db); !r) return std::unexpected(r.error());
  }
  MutexLock apps_lock(state.app_sessions_mutex);
  if (auto r = close_app_sessions(state.app_sessions, db); !r) return std::unexpected(r.error());
  return {};
}

}  // namespace

AppResult<TrackingStatus> set_tracking_paused(AppState& state, bool paused, TrackerEvents& events) {
  {
    // The Steam record is taken before the database, so with_db (whose body cannot be checked
    // against the outer lock) is not used here.
    MutexLock steam_lock(state.steam_sessions_mutex);
    // Both locks are held only within this scope, so neither is held while tracker_tick runs.
    MutexLock db_lock(state.db_mutex);
    if (auto stored = store_tracking_paused(state, paused); !stored) return std::unexpected(stored.error());
  }
  // This runs after a successful store, whether pausing or resuming. A failed store has already
  // returned above, so it skips the tick.
  tracker_tick(state, events);
  return state.current_tracking_status();
}

AppResult<void> store_switch(Database& db, std::string_view key, std::atomic<bool>& flag, bool on) {
  if (auto r = meta_set_bool(db, key, on); !r) return r;
  flag = on;
  return {};
}

AppResult<void> set_afk_minutes(Database& db, std::atomic<uint32_t>& afk_minutes, uint32_t minutes) {
  // Only the five listed values pass. For example, 20 is answered with the error and nothing is
  // stored.
  if (minutes != 0 && minutes != 10 && minutes != 15 && minutes != 30 && minutes != 60)
    return message_error(fmt::format("Ungültige Zeit für AFK: {} Minuten", minutes));
  // The value is stored as decimal text, for example "15". The atomic changes only after the write
  // has succeeded.
  if (auto r = meta_set(db, meta_key::kAfkMinutes, fmt::format("{}", minutes)); !r) return r;
  afk_minutes = minutes;
  log_info(minutes > 0 ? fmt::format("AFK-Erkennung: {} Minuten", minutes) : "AFK-Erkennung ausgeschaltet");
  return {};
}

AppResult<void> set_play_status(Database& db, int64_t title_id, const std::optional<std::string>& status) {
  // An absent status clears the column. Any other word is rejected before the statement is
  // prepared, and it is echoed back through echo_text.
  if (status && *status != "playing" && *status != "completed" && *status != "dropped")
    return message_error(fmt::format("Unbekannter Status: {}", echo_text(*status)));
  auto stmt = db.prepare("UPDATE game_titles SET play_status = ?2 WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, title_id).bind(2, status);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  // The statement succeeded, so no changed row means no title has this id.
  if (db.changes() == 0) return message_error(fmt::format("Das Spiel (ID {}) ist nicht bekannt.", title_id));
  return {};
}

AppResult<uint64_t> reset_tracking_data(Database& db) {
  uint64_t removed = 0;
  for (const char* sql :
       {"DELETE FROM sessions WHERE status <> 'active'", "DELETE FROM app_sessions WHERE status <> 'active'"}) {
    if (auto r = db.exec(sql); !r) return std::unexpected(r.error());
    removed += static_cast<uint64_t>(db.changes());
  }
  (void)db.exec("VACUUM");
  return removed;
}

AppResult<AutostartState> set_autostart(bool enabled) {
  if (auto r = write_autostart_entry(enabled); !r) return std::unexpected(r.error());
  log_info(enabled ? "Autostart eingeschaltet" : "Autostart ausgeschaltet");
  // This answers the entry as read back after writing, not the requested value.
  return read_autostart_entry();
}

AppResult<void> open_data_folder(const std::string& database_path, Desktop* desktop) {
  const fs::path folder = fs::path(database_path).parent_path();
  std::error_code ec;
  // An empty parent (a bare name such as ":memory:") or a path that is not a directory gives the
  // no-data-folder text. A failing check counts as missing.
  if (folder.empty() || !fs::is_directory(folder, ec)) return message_error(kNoDataFolderText);
  // The folder is checked before the opener, so the folder text wins when both are absent.
  if (!desktop) return message_error(kNoOpenerText);
  if (auto r = desktop->open_path(folder); !r) return std::unexpected(r.error());
  return {};
}

AppResult<void> open_website(Desktop* desktop) {
  const auto url = configured_website_url();
  if (!url) return message_error(kNoWebsiteText);
  if (!desktop) return message_error(kNoOpenerText);
  if (auto r = desktop->open_url(*url); !r) return std::unexpected(r.error());
  return {};
}

std::string frontend_error_line(std::string_view message) {
  // The log writer escapes the other control characters.
  std::string line = "Oberfläche: ";
  // Only LF is rewritten, after echo_text has limited the text. For example, "a\nb" becomes
  // "Oberfläche: a" followed by a backslash, "n" and "b".
  for (char c : echo_text(message, kFrontendErrorMaxChars)) {
    if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
}
