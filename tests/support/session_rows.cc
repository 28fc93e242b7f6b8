/*
 * Reads the sessions and app_sessions tables back into plain structs ordered by id, and fakes
 * write failures with temporary SQLite triggers that abort the chosen statement. A failed prepare
 * throws, so a test fails loudly instead of comparing against an empty list.
 */
#include "support/session_rows.h"

#include <stdexcept>

std::vector<StoredSession> all_sessions(Database& db) {
  auto stmt = db.prepare(
      "SELECT id, platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, status, source, "
      "device, end_reason FROM sessions ORDER BY id");
  if (!stmt) throw std::runtime_error(stmt.error().text);
  std::vector<StoredSession> rows;
  while (*stmt->step()) {
    // Column indexes follow the SELECT list; ended_at, device and end_reason use the opt_ readers
    // because they may be NULL.
    rows.push_back(StoredSession{stmt->int64(0), stmt->text(1), stmt->int64(2), stmt->text(3), stmt->int64(4),
                                 stmt->opt_int64(5), stmt->int64(6), stmt->int64(7), stmt->text(8), stmt->text(9),
                                 stmt->opt_text(10), stmt->opt_text(11)});
  }
  return rows;
}

// Reads the whole table and filters in memory, so each lookup costs one full read.
std::optional<StoredSession> session_by_id(Database& db, int64_t id) {
  for (auto& r : all_sessions(db))
    if (r.id == id) return r;
  return std::nullopt;
}

std::vector<StoredAppSession> all_app_sessions(Database& db) {
  auto stmt = db.prepare(
      "SELECT id, app_id, started_at, ended_at, last_seen_at, duration_seconds, status FROM app_sessions ORDER BY id");
  if (!stmt) throw std::runtime_error(stmt.error().text);
  std::vector<StoredAppSession> rows;
  while (*stmt->step())
    rows.push_back(StoredAppSession{stmt->int64(0), stmt->int64(1), stmt->int64(2), stmt->opt_int64(3), stmt->int64(4),
                                    stmt->int64(5), stmt->text(6)});
  return rows;
}

void inject_failure(Database& db, const std::string& table, const std::string& kind) {
  std::string when;
  // kind picks the trigger event. close and heartbeat fire only on UPDATEs that name status or
  // last_seen_at in their SET list, so other updates still pass.
  if (kind == "close")
    when = "BEFORE UPDATE OF status ON " + table;
  else if (kind == "delete")
    when = "BEFORE DELETE ON " + table;
  else if (kind == "insert")
    when = "BEFORE INSERT ON " + table;
  else if (kind == "heartbeat")
    when = "BEFORE UPDATE OF last_seen_at ON " + table;
  else
    throw std::invalid_argument(kind);
  // The name fail_<table>_<kind> with IF NOT EXISTS makes a repeated call for the same pair a
  // no-op. TEMP keeps the trigger on this connection. RAISE(ABORT) makes the statement fail with
  // that message.
  auto r = db.exec("CREATE TEMP TRIGGER IF NOT EXISTS fail_" + table + "_" + kind + " " + when +
                   " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
  if (!r) throw std::runtime_error(r.error().text);
}

void heal(Database& db) {
  // Drops every temp trigger, not only those made by inject_failure. Names are collected first so
  // no trigger is dropped while the statement is still stepping, and drop errors are ignored.
  auto stmt = db.prepare("SELECT name FROM sqlite_temp_master WHERE type = 'trigger'");
  std::vector<std::string> names;
  while (*stmt->step()) names.push_back(stmt->text(0));
  for (const auto& n : names) (void)db.exec("DROP TRIGGER " + n);
}
