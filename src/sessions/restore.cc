/*
 * Loads a platform's 'active' rows into a fresh in-memory record, each with zero processes and
 * missed polls, and sets the last poll time to the latest sighting among them.
 */
#include "sessions/restore.h"

#include "db/meta.h"
#include "db/meta_keys.h"
#include "db/session_records.h"

AppResult<PlatformSessions> restore_open_sessions(Database& db, const PlatformTrackingConfig& config) {
  PlatformSessions record;
  record.config = config;

  std::optional<int64_t> clean_exit_at;
  // No stored clean-exit value leaves every restored session unsaved at exit.
  if (auto stored = meta_get(db, meta_key::kCleanExitAt); stored && *stored) clean_exit_at = parse_stored_i64(**stored);

  auto stmt = db.prepare(select_sessions_sql(" WHERE s.status = 'active' AND s.platform = ?1"));
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, config.platform);
  auto rows = collect_session_records(*stmt);
  if (!rows) return std::unexpected(rows.error());

  for (const SessionRecord& row : *rows) {
    record.open_sessions[row.app_id] = OpenSession{
        .game_name = row.game_name,
        .device = row.device,
        .session_id = row.id,
        .started_at = row.started_at,
        .last_seen_at = row.last_seen_at,
        .process_count = 0,
        .missed_polls = 0,
        .saved_at_exit = clean_exit_at && *clean_exit_at == row.last_seen_at,
    };
    // With no rows, last_poll_at stays empty, so the first reconcile_sessions call applies no gap
    // rule.
    record.last_poll_at = std::max(record.last_poll_at.value_or(row.last_seen_at), row.last_seen_at);
  }
  return record;
}
