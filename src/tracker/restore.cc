/*
 * Rebuilds one platform's in-memory record of open sessions from its 'active' rows, so play can
 * continue after a restart. Each row becomes an entry with no processes and no missed polls. An
 * entry is flagged saved_at_exit when its last sighting equals the stored clean-exit time.
 * last_poll_at becomes the latest sighting among the rows.
 */
#include "tracker/restore.h"

#include <charconv>
#include <fmt/format.h>

#include "db/meta.h"
#include "db/meta_keys.h"
#include "db/session_records.h"

std::optional<int64_t> parse_clean_exit_at(std::string_view text) {
  bool negative = false;
  // One leading sign is allowed; "-" alone or "+12a" then fails the digit check.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // Parse with the sign so that the most negative value still fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(text);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  // Overflow sets an error and the whole text must be used. For example, "9223372036854775808"
  // fails while "-9223372036854775808" parses.
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

AppResult<PlatformSessions> restore_open_sessions(Database& db, const PlatformTrackingConfig& config) {
  PlatformSessions record;
  record.config = config;

  std::optional<int64_t> clean_exit_at;
  // A failed read, a missing key or unparsable text leaves clean_exit_at empty, so no entry is
  // flagged.
  if (auto stored = meta_get(db, meta_key::kCleanExitAt); stored && *stored)
    clean_exit_at = parse_clean_exit_at(**stored);

  const std::string sql =
      fmt::format("SELECT {} FROM {} WHERE s.status = 'active' AND s.platform = ?1", session_columns_sql(),
                  SESSION_JOIN_SQL);
  auto stmt = db.prepare(sql);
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
    // value_or seeds the first row, so the record ends with the largest last_seen_at. With no
    // rows, last_poll_at stays empty.
    record.last_poll_at = std::max(record.last_poll_at.value_or(row.last_seen_at), row.last_seen_at);
  }
  return record;
}
