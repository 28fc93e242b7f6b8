/*
 * Maps the tracking state to its JSON word and to the German tray tooltip, looks up a running
 * game's title id and art reference, and caches the last tooltip sent to the tray. tooltip_text
 * depends only on the status, and running games take precedence over the state. The cache compares
 * each new text with the last one the tray accepted, so the tray is written only on a change.
 */
#include "sessions/status.h"

#include <fmt/format.h>

#include "db/session_records.h"

std::string_view tracking_state_word(TrackingState state) {
  switch (state) {
    case TrackingState::Starting:
      return "starting";
    case TrackingState::Idle:
      return "idle";
    case TrackingState::Playing:
      return "playing";
    case TrackingState::Afk:
      return "afk";
    case TrackingState::Paused:
      return "paused";
    case TrackingState::Unavailable:
      return "unavailable";
    case TrackingState::Error:
      return "error";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "error";
}

void fill_active_game_title(Database& db, ActiveGame& game) {
  // Cleared first so a failed or empty lookup never leaves values from an earlier game.
  game.title_id.reset();
  game.art.reset();
  // Built once: the poll asks this for every running game.
  static const std::string sql = fmt::format(
      "SELECT t.id, {}, {} FROM game_titles t WHERE t.id = CASE ?1\n"
      "            WHEN 'psn' THEN (SELECT p.title_id FROM psn_titles p WHERE p.id = ?2)\n"
      "            ELSE (SELECT g.title_id FROM games g WHERE g.platform = ?1 AND g.app_id = ?2) END",
      TITLE_PLATFORM_SQL, TITLE_APP_ID_SQL);
  // The CASE finds the title through psn_titles for 'psn' and through games by platform and app id
  // otherwise; a null result matches no row.
  auto stmt = db.prepare_cached(sql);
  if (!stmt) return;
  stmt->bind(1, game.platform).bind(2, game.app_id);
  auto row = stmt->step();
  if (!row || !*row) return;
  if (sqlite3_column_type(stmt->handle(), 0) != SQLITE_INTEGER) return;
  game.title_id = stmt->int64(0);
  const bool platform_ok = sqlite3_column_type(stmt->handle(), 1) == SQLITE_TEXT;
  const bool id_ok = sqlite3_column_type(stmt->handle(), 2) == SQLITE_INTEGER;
  // Art is set only when both columns have the expected types; title_id stays set either way.
  if (platform_ok && id_ok) game.art = ArtRefValue{stmt->text(1), stmt->int64(2)};
}

std::string tooltip_text(const TrackingStatus& status) {
  const auto& games = status.active_games;
  // Example: three running games give "Spielt <first name> (+2)".
  if (games.size() >= 2) return fmt::format("Quellarc · Spielt {} (+{})", games.front().name, games.size() - 1);
  if (games.size() == 1) return fmt::format("Quellarc · Spielt {}", games.front().name);
  switch (status.state) {
    case TrackingState::Afk:
      return "Quellarc · Inaktiv (AFK), Session beendet";
    case TrackingState::Error:
      return "Quellarc · Fehler beim Tracking";
    case TrackingState::Paused:
      return "Quellarc · Tracking pausiert";
    case TrackingState::Starting:
      return "Quellarc · Startet …";
    case TrackingState::Unavailable:
      return "Quellarc · Steam nicht gefunden";
    case TrackingState::Idle:
    case TrackingState::Playing:
      break;
  }
  return "Quellarc · Wartet auf ein Spiel";
}

void TooltipCache::update(const TrackingStatus& status, TrayTitle& tray) {
  std::string text = tooltip_text(status);
  MutexLock lock(mutex_);
  if (text == text_) return;
  if (tray.set_tray_title(text)) text_ = std::move(text);
}

std::string TooltipCache::current() const {
  MutexLock lock(mutex_);
  return text_;
}
