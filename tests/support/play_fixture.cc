/*
 * Writes rows straight into a migrated test database with prepared INSERT statements. Columns the
 * play-time tests do not set get fixed placeholder values. Any failure in prepare or run becomes a
 * std::runtime_error carrying the error text, which gtest reports as a failed test.
 */
#include "support/play_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "support/test_db.h"

namespace {
// what names the failing step: a writer's label, or the SQL itself for exec_sql.
void check(const AppResult<void>& r, const char* what) {
  if (!r) throw std::runtime_error(std::string(what) + ": " + r.error().display());
}
}  // namespace

Database open_play_database() { return open_test_database(); }

// The statement text is used as the message, so a failing setup line shows which SQL broke.
void exec_sql(Database& db, const std::string& sql) { check(db.exec(sql), sql.c_str()); }

int64_t add_title(Database& db, const std::string& name, const std::string& key,
                  std::optional<std::string> play_status) {
  // created_at is fixed at 1, and the returned id is the rowid of this insert.
  auto stmt = db.prepare("INSERT INTO game_titles (name, name_key, created_at, play_status) VALUES (?1, ?2, 1, ?3)");
  if (!stmt) throw std::runtime_error(stmt.error().display());
  stmt->bind(1, name).bind(2, key).bind(3, play_status);
  check(stmt->run(), "add_title");
  return db.last_insert_rowid();
}

void add_game(Database& db, const GameRow& g) {
  auto stmt = db.prepare(
      "INSERT INTO games (platform, app_id, name, install_dir, install_path, library_path, state_flags, installed,"
      " size_on_disk, ignored, first_seen_at, updated_at, title_id, external_id)"
      " VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6, ?7, ?8, ?9, 1, 1, ?10, ?11)");
  if (!stmt) throw std::runtime_error(stmt.error().display());
  stmt->bind(1, g.platform).bind(2, g.app_id).bind(3, g.name).bind(4, g.install_path).bind(5, g.library_path);
  // The two booleans are bound as the integers 0 or 1. install_dir is always NULL, and
  // first_seen_at and updated_at are always 1.
  stmt->bind(6, g.state_flags).bind(7, int64_t{g.installed}).bind(8, g.size_on_disk).bind(9, int64_t{g.ignored});
  stmt->bind(10, g.title_id).bind(11, g.external_id);
  check(stmt->run(), "add_game");
}

int64_t add_session(Database& db, const SessionRow& s) {
  auto stmt = db.prepare(
      "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds,"
      " status, source, device, edited_at, end_reason) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!stmt) throw std::runtime_error(stmt.error().display());
  // last_seen falls back to ended_at, then to started_at. The duration is last_seen minus
  // started_at, never below 0. Example: started 100, ended 160 and no last_seen gives last_seen
  // 160, duration 60 and status completed. Started 100 with last_seen 90 gives duration 0.
  int64_t last_seen = s.last_seen_at.value_or(s.ended_at.value_or(s.started_at));
  std::string status = s.status.value_or(s.ended_at ? "completed" : "active");
  stmt->bind(1, s.platform).bind(2, s.app_id).bind(3, s.game_name).bind(4, s.started_at).bind(5, s.ended_at);
  stmt->bind(6, last_seen).bind(7, std::max<int64_t>(0, last_seen - s.started_at)).bind(8, status);
  stmt->bind(9, s.source).bind(10, s.device).bind(11, s.edited_at).bind(12, s.end_reason);
  check(stmt->run(), "add_session");
  return db.last_insert_rowid();
}

int64_t add_psn_title(Database& db, const PsnTitleRow& p) {
  auto stmt = db.prepare(
      "INSERT INTO psn_titles (np_title_id, title_id, name, category, play_count, play_duration_seconds,"
      " first_played_at, last_played_at, imported_at, trophy_progress, trophies_earned, trophies_defined, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 1)");
  if (!stmt) throw std::runtime_error(stmt.error().display());
  // updated_at is fixed at 1 in the statement.
  stmt->bind(1, p.np_title_id).bind(2, p.title_id).bind(3, p.name).bind(4, p.category).bind(5, p.play_count);
  stmt->bind(6, p.play_duration_seconds).bind(7, p.first_played_at).bind(8, p.last_played_at).bind(9, p.imported_at);
  stmt->bind(10, p.trophy_progress).bind(11, p.trophies_earned).bind(12, p.trophies_defined);
  check(stmt->run(), "add_psn_title");
  return db.last_insert_rowid();
}

void add_metadata(Database& db, const MetadataRow& m) {
  auto stmt = db.prepare(
      "INSERT INTO game_metadata (platform, app_id, store_name, developers, publishers, release_date,"
      " short_description, status, fetched_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'ok', 1)");
  if (!stmt) throw std::runtime_error(stmt.error().display());
  // status is always 'ok' and fetched_at is always 1.
  stmt->bind(1, m.platform).bind(2, m.app_id).bind(3, m.store_name).bind(4, m.developers).bind(5, m.publishers);
  stmt->bind(6, m.release_date).bind(7, m.short_description);
  check(stmt->run(), "add_metadata");
}
