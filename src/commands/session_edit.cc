/*
 * Edits the sessions table at the user's request. New times are checked against the
 * end-after-start, future, length, epoch and overlap rules before any write. Insert and update run
 * their write inside a transaction and read the row back before committing. So the caller either
 * gets the stored record or the write is undone. A manual insert first looks up the title's row on
 * the chosen platform to get the app id, name and device it stores.
 */
#include "commands/session_edit.h"

#include <fmt/format.h>

#include <limits>

#include "db/sql_transaction.h"
#include "db/session_records.h"
#include "db/title_catalogue.h"
#include "base/log.h"

namespace {

constexpr const char* kNotFound = "Session nicht gefunden.";
constexpr const char* kNoEntry = "Dieses Spiel hat keinen Eintrag auf der gewählten Plattform.";

// What a manual session is stored against: the platform row's id as app id, its name, and for psn
// a device derived from the category.
struct ManualTarget {
  int64_t app_id = 0;
  std::string name;
  std::optional<std::string> device;
};

// For psn, the title's most recently played row is chosen. For steam and epic, an installed copy
// is preferred. Any other platform, a failed prepare, a step error or no row all give no entry.
std::optional<ManualTarget> find_platform_entry(Database& db, int64_t title_id, const std::string& platform) {
  if (platform == "psn") {
    auto stmt = db.prepare(
        "SELECT id, name, category FROM psn_titles WHERE title_id = ?1 ORDER BY last_played_at DESC LIMIT 1");
    if (!stmt) return std::nullopt;
    stmt->bind(1, title_id);
    auto row = stmt->step();
    if (!row || !*row) return std::nullopt;
    return ManualTarget{stmt->int64(0), stmt->text(1), psn_category_device(stmt->opt_text(2))};
  }
  if (platform == "steam" || platform == "epic") {
    auto stmt = db.prepare(
        "SELECT app_id, name FROM games WHERE platform = ?2 AND title_id = ?1 ORDER BY installed DESC LIMIT 1");
    if (!stmt) return std::nullopt;
    // The placeholders are numbered, so binding title_id to 1 and platform to 2 matches the SQL
    // whatever their order in the text.
    stmt->bind(1, title_id).bind(2, platform);
    auto row = stmt->step();
    if (!row || !*row) return std::nullopt;
    return ManualTarget{stmt->int64(0), stmt->text(1), std::nullopt};
  }
  return std::nullopt;
}

// Reads the written row back inside the write's transaction, so a failed read undoes the write.
AppResult<SessionRecord> read_back(Database& db, int64_t id) {
  auto loaded = load_session_by_id(db, id);
  if (!loaded) return std::unexpected(loaded.error());
  // A null load means the row is not there, which is reported as not found.
  if (!*loaded) return message_error(kNotFound);
  return std::move(**loaded);
}

}  // namespace

AppResult<void> validate_session_times(Database& db, std::string_view platform, int64_t app_id, int64_t start,
                                       int64_t end, int64_t now, std::optional<int64_t> exclude) {
  // Equal start and end are refused as well, so every session lasts at least one second.
  if (end <= start) return message_error("Das Ende muss nach dem Beginn liegen.");
  int64_t latest_end = 0;
  // Saturates instead of wrapping: if now is near the maximum, the limit becomes the maximum.
  // Example: now 1000 gives a limit of 1060, so an end of 1061 is refused.
  if (__builtin_add_overflow(now, kFutureEndSlackSeconds, &latest_end))
    latest_end = std::numeric_limits<int64_t>::max();
  if (end > latest_end) return message_error("Eine Session kann nicht in der Zukunft enden.");
  int64_t length = 0;
  // An overflowing end minus start also counts as too long. Exactly 172800 seconds passes; 172801
  // is refused.
  if (__builtin_sub_overflow(end, start, &length) || length > kMaxSessionSeconds)
    return message_error("Eine Session kann höchstens 48 Stunden dauern.");
  // The totals count only sessions that start after the epoch; the page shows no earlier dates.
  if (start <= 0) return message_error("Eine Session kann nicht vor 1970 beginnen.");

  // A stored span overlaps when it starts before the new end and its effective end lies after the
  // new start. Example: new 1000–2000 against stored 1500–2500 overlaps, but stored 2000–3000 does
  // not. For an active row the effective end is max(now, new end), which is always past the new
  // start, so any running session that starts before the new end conflicts.
  auto stmt = db.prepare(
      "SELECT datetime(started_at, 'unixepoch', 'localtime'), id FROM sessions "
      "WHERE platform = ?1 AND app_id = ?2 AND id <> ?3 "
      "AND started_at < ?5 "
      // A running session goes on past now, so anything after its start overlaps it.
      "AND (CASE WHEN status = 'active' THEN max(?6, ?5) ELSE COALESCE(ended_at, last_seen_at) END) > ?4 "
      "LIMIT 1");
  // An unanswered overlap question must never let a session through.
  if (!stmt) return std::unexpected(stmt.error());
  // Without exclude, -1 is bound for id <> ?3, which keeps every row with a non-negative id in the
  // check.
  stmt->bind(1, platform).bind(2, app_id).bind(3, exclude.value_or(-1)).bind(4, start).bind(5, end).bind(6, now);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // Only the first conflict is reported, with its start in local time taken from the query's first
  // column.
  if (*row)
    return message_error(
        fmt::format("Überschneidet sich mit einer anderen Session dieses Spiels (Beginn {}).", stmt->text(0)));
  return {};
}

// Loads the row first, so a missing id gives a message instead of a delete that touches no row,
// and a running session can be refused.
AppResult<void> delete_session(Database& db, int64_t id) {
  auto loaded = load_session_by_id(db, id);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return message_error(kNotFound);
  if ((*loaded)->status == "active")
    return message_error(
        "Eine laufende Session kann nicht gelöscht werden. Beende das Spiel oder pausiere das Tracking.");
  auto stmt = db.prepare("DELETE FROM sessions WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, id);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  log_info(fmt::format("Session {} gelöscht", id));
  return {};
}

// Validation runs before the transaction, against the platform row's app id rather than the title
// id, so overlaps are found among that platform copy's sessions.
AppResult<SessionRecord> insert_manual_session(Database& db, int64_t title_id, const std::string& platform,
                                               int64_t start, int64_t end, int64_t now) {
  auto entry = find_platform_entry(db, title_id, platform);
  if (!entry) return message_error(kNoEntry);
  if (auto ok = validate_session_times(db, platform, entry->app_id, start, end, now, std::nullopt); !ok)
    return std::unexpected(ok.error());

  // Every return between begin and commit leaves the transaction uncommitted.
  SqlTransaction tx(db);
  if (auto r = tx.begin(); !r) return message_error(r.error().text);
  int64_t id = 0;
  {
    // end - start cannot overflow here: the length rule has passed.
    auto stmt = db.prepare(
        "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, "
        "duration_seconds, status, source, device) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?5 - ?4, ?6, ?7, ?8)");
    if (!stmt) return message_error(stmt.error().text);
    // ended_at and last_seen_at both take the end binding, and the duration is computed in SQL
    // from the same two bindings, so the three values cannot disagree.
    stmt->bind(1, platform)
        .bind(2, entry->app_id)
        .bind(3, entry->name)
        .bind(4, start)
        .bind(5, end)
        .bind(6, "completed")
        .bind(7, "manual")
        .bind(8, entry->device);
    if (auto r = stmt->run(); !r) return message_error(r.error().text);
    // The id is read right after the insert on the same connection, inside the transaction.
    id = db.last_insert_rowid();
  }
  auto record = read_back(db, id);
  if (!record) return std::unexpected(record.error());
  if (auto r = tx.commit(); !r) return message_error(r.error().text);

  log_info(fmt::format("Manuelle Session {} hinzugefügt", id));
  return record;
}

// Unlike insert, the session's own id is excluded from the overlap check, so it does not collide
// with itself. Example: moving 1000–2000 to 1500–2500 passes unless another session of the same
// app intersects the new span.
AppResult<SessionRecord> update_session_times(Database& db, int64_t id, int64_t start, int64_t end, int64_t now) {
  auto loaded = load_session_by_id(db, id);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return message_error(kNotFound);
  const SessionRecord& current = **loaded;
  // Running sessions are refused before any time check.
  if (current.status == "active")
    return message_error("Eine laufende Session kann erst nach ihrem Ende bearbeitet werden.");
  if (auto ok = validate_session_times(db, current.platform, current.app_id, start, end, now, id); !ok)
    return std::unexpected(ok.error());

  SqlTransaction tx(db);
  if (auto r = tx.begin(); !r) return message_error(r.error().text);
  {
    // last_seen_at follows the new end, as in a manual insert, and edited_at records now.
    auto stmt = db.prepare(
        "UPDATE sessions SET started_at = ?2, ended_at = ?3, last_seen_at = ?3, duration_seconds = ?3 - ?2, "
        "edited_at = ?4 WHERE id = ?1");
    if (!stmt) return message_error(stmt.error().text);
    stmt->bind(1, id).bind(2, start).bind(3, end).bind(4, now);
    if (auto r = stmt->run(); !r) return message_error(r.error().text);
  }
  auto record = read_back(db, id);
  if (!record) return std::unexpected(record.error());
  if (auto r = tx.commit(); !r) return message_error(r.error().text);

  log_info(fmt::format("Session {} bearbeitet", id));
  return record;
}
