#include "commands/settings_commands.h"

#include <fmt/format.h>

#include <mutex>
#include <system_error>

#include "app/app_links.h"
#include "app/app_state.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "base/log.h"
#include "tracker/tracker.h"

namespace fs = std::filesystem;

AppResult<nlohmann::ordered_json> set_tracking_paused(AppState& state, bool paused, TrackerEvents& events) {
  {
    std::lock_guard steam_lock(state.steam_sessions_mutex);
    std::lock_guard db_lock(state.db_mutex);
    if (auto r = meta_set_bool(state.db, meta_key::kTrackingPaused, paused); !r) return std::unexpected(r.error());
    state.tracking_paused = paused;
    if (paused) {
      if (auto r = close_tracked_session(state.steam_sessions, state.db); !r) return std::unexpected(r.error());
      {
        std::lock_guard epic_lock(state.epic_sessions_mutex);
        if (auto r = close_tracked_session(state.epic_sessions, state.db); !r) return std::unexpected(r.error());
      }
      {
        std::lock_guard psn_lock(state.psn_sessions_mutex);
        if (auto r = close_tracked_session(state.psn_sessions, state.db); !r) return std::unexpected(r.error());
      }
      {
        std::lock_guard apps_lock(state.app_sessions_mutex);
        if (auto r = close_app_sessions(state.app_sessions, state.db); !r) return std::unexpected(r.error());
      }
    }
  }
  tracker_tick(state, events);
  events.emit(kSessionsChangedEvent, nullptr);
  return serialize_tracking_status(state.current_tracking_status());
}

AppResult<void> set_close_to_tray(AppState& state, bool enabled) {
  std::lock_guard lock(state.db_mutex);
  if (auto r = meta_set_bool(state.db, meta_key::kCloseToTray, enabled); !r) return r;
  state.close_to_tray = enabled;
  return {};
}

AppResult<void> set_online_metadata(AppState& state, bool enabled) {
  {
    std::lock_guard lock(state.db_mutex);
    if (auto r = meta_set_bool(state.db, meta_key::kOnlineMetadata, enabled); !r) return r;
  }
  state.online_metadata = enabled;
  return {};
}

AppResult<void> set_afk_minutes(AppState& state, uint32_t minutes) {
  if (minutes != 0 && minutes != 10 && minutes != 15 && minutes != 30 && minutes != 60)
    return message_error(fmt::format("Ungültige Zeit für AFK: {} Minuten", minutes));
  {
    std::lock_guard lock(state.db_mutex);
    if (auto r = meta_set(state.db, meta_key::kAfkMinutes, fmt::format("{}", minutes)); !r) return r;
  }
  state.afk_minutes = minutes;
  log_info(minutes > 0 ? fmt::format("AFK-Erkennung: {} Minuten", minutes) : "AFK-Erkennung ausgeschaltet");
  return {};
}

BodyResult set_play_status(AppState& state, int64_t title_id, const std::optional<std::string>& status) {
  if (status && *status != "playing" && *status != "completed" && *status != "dropped")
    return message_error(fmt::format("Unbekannter Status: {}", *status));
  std::lock_guard lock(state.db_mutex);
  auto stmt = state.db.prepare("UPDATE game_titles SET play_status = ?2 WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, title_id).bind(2, status);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  if (state.db.changes() == 0) return message_error(fmt::format("Das Spiel (ID {}) ist nicht bekannt.", title_id));
  return BodyOutcome{nullptr, {kLibraryChangedEvent}};
}

BodyResult reset_tracking_data(AppState& state) {
  std::lock_guard lock(state.db_mutex);
  uint64_t removed = 0;
  for (const char* sql : {"DELETE FROM sessions WHERE status <> 'active'",
                          "DELETE FROM app_sessions WHERE status <> 'active'"}) {
    if (auto r = state.db.exec(sql); !r) return std::unexpected(r.error());
    removed += static_cast<uint64_t>(state.db.changes());
  }
  (void)state.db.exec("VACUUM");
  return BodyOutcome{removed, {kSessionsChangedEvent, kAppsChangedEvent}};
}

AppResult<AutostartState> set_autostart(bool enabled) {
  if (auto r = write_autostart_entry(enabled); !r) return std::unexpected(r.error());
  log_info(enabled ? "Autostart eingeschaltet" : "Autostart ausgeschaltet");
  return read_autostart_entry();
}

AppResult<void> open_data_folder(const AppState& state, Desktop* desktop) {
  const fs::path folder = fs::path(state.database_path).parent_path();
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return message_error(kNoDataFolderText);
  if (!desktop) return message_error(kNoOpenerText);
  if (auto r = desktop->open_path(folder); !r) return message_error(r.error());
  return {};
}

AppResult<void> open_website(Desktop* desktop) {
  const auto url = configured_website_url();
  if (!url) return message_error(kNoWebsiteText);
  if (!desktop) return message_error(kNoOpenerText);
  if (auto r = desktop->open_url(*url); !r) return message_error(r.error());
  return {};
}

std::string frontend_error_line(std::string_view message) {
  std::string line = "Oberfläche: ";
  line.reserve(line.size() + std::min(message.size(), kFrontendErrorMaxChars * 4));
  size_t chars = 0;
  for (size_t i = 0; i < message.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    // A lead byte (not 10xxxxxx) starts the next character.
    if ((c & 0xC0) != 0x80 && ++chars > kFrontendErrorMaxChars) break;
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += static_cast<char>(c);
    }
  }
  return line;
}
