#include "db/migrations.h"

#include <array>
#include <fmt/format.h>

#include "db/copy_play_totals.h"
#include "db/titles.h"
#include "base/log.h"

namespace {

// Block N brings the schema from version N-1 to N. Each block writes its own version inside its
// transaction, so a ladder that fails part-way resumes at the failed block on the next start.
struct Block {
  const char* sql;
  // A step SQL cannot do well, run after `sql` inside its transaction, then `tail`.
  AppResult<void> (*fill)(Database&) = nullptr;
  const char* tail = nullptr;
  constexpr Block(const char* text) : sql(text) {}  // implicit: most entries are the SQL alone
  constexpr Block(const char* text, AppResult<void> (*step)(Database&), const char* rest)
      : sql(text), fill(step), tail(rest) {}
};

constexpr std::array<Block, CURRENT_SCHEMA_VERSION> kBlocks = {
    // 1
    R"sql(BEGIN;
CREATE TABLE IF NOT EXISTS games (
  platform TEXT NOT NULL DEFAULT 'steam',
  app_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  install_dir TEXT,
  install_path TEXT,
  library_path TEXT,
  state_flags INTEGER NOT NULL DEFAULT 0,
  installed INTEGER NOT NULL DEFAULT 0,
  size_on_disk INTEGER NOT NULL DEFAULT 0,
  ignored INTEGER NOT NULL DEFAULT 0,
  first_seen_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (platform, app_id)
);
CREATE TABLE IF NOT EXISTS sessions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  platform TEXT NOT NULL DEFAULT 'steam',
  app_id INTEGER NOT NULL,
  game_name TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  ended_at INTEGER,
  last_seen_at INTEGER NOT NULL,
  duration_seconds INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL CHECK (status IN ('active','completed','interrupted'))
);
CREATE UNIQUE INDEX IF NOT EXISTS ux_sessions_one_active ON sessions(platform, app_id) WHERE status = 'active';
CREATE INDEX IF NOT EXISTS ix_sessions_started ON sessions(started_at DESC);
CREATE INDEX IF NOT EXISTS ix_sessions_game ON sessions(platform, app_id);
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
PRAGMA user_version = 1;
COMMIT;)sql",
    // 2
    R"sql(BEGIN;
CREATE TABLE IF NOT EXISTS game_metadata (
  platform TEXT NOT NULL DEFAULT 'steam',
  app_id INTEGER NOT NULL,
  store_name TEXT,
  app_type TEXT,
  developers TEXT,
  publishers TEXT,
  release_date TEXT,
  short_description TEXT,
  header_url TEXT,
  background_url TEXT,
  status TEXT NOT NULL,
  error TEXT,
  fetched_at INTEGER NOT NULL,
  PRIMARY KEY (platform, app_id)
);
CREATE TABLE IF NOT EXISTS game_images (
  platform TEXT NOT NULL DEFAULT 'steam',
  app_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  file_name TEXT,
  source TEXT,
  status TEXT NOT NULL,
  checked_at INTEGER NOT NULL,
  PRIMARY KEY (platform, app_id, kind)
);
PRAGMA user_version = 2;
COMMIT;)sql",
    // 3
    R"sql(BEGIN;
CREATE TABLE IF NOT EXISTS game_titles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL
);
ALTER TABLE games ADD COLUMN title_id INTEGER REFERENCES game_titles(id);
CREATE TABLE IF NOT EXISTS psn_titles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  np_title_id TEXT NOT NULL UNIQUE,
  concept_id INTEGER,
  title_id INTEGER NOT NULL REFERENCES game_titles(id),
  name TEXT NOT NULL,
  category TEXT,
  image_url TEXT,
  hero_url TEXT,
  play_count INTEGER,
  play_duration_seconds INTEGER,
  first_played_at INTEGER,
  last_played_at INTEGER,
  imported_at INTEGER,
  np_communication_id TEXT,
  trophy_progress INTEGER,
  trophies_earned INTEGER,
  trophies_defined INTEGER,
  in_game_list INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_psn_titles_title ON psn_titles(title_id);
ALTER TABLE sessions ADD COLUMN source TEXT NOT NULL DEFAULT 'live';
ALTER TABLE sessions ADD COLUMN device TEXT;
CREATE TABLE IF NOT EXISTS platform_accounts (
  platform TEXT PRIMARY KEY,
  online_id TEXT,
  consent_at INTEGER,
  connected_at INTEGER,
  last_sync_at INTEGER,
  last_sync_status TEXT,
  last_error TEXT
);
PRAGMA user_version = 3;
COMMIT;)sql",
    // 4
    R"sql(BEGIN;
ALTER TABLE sessions ADD COLUMN edited_at INTEGER;
ALTER TABLE sessions ADD COLUMN end_reason TEXT;
ALTER TABLE game_titles ADD COLUMN play_status TEXT;
PRAGMA user_version = 4;
COMMIT;)sql",
    // 5
    R"sql(BEGIN;
ALTER TABLE games ADD COLUMN external_id TEXT;
PRAGMA user_version = 5;
COMMIT;)sql",
    // 6: idempotent, no transaction
    R"sql(CREATE INDEX IF NOT EXISTS ix_games_title ON games(title_id);
PRAGMA user_version = 6;)sql",
    // 7
    R"sql(BEGIN;
CREATE TABLE IF NOT EXISTS overlay_profiles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  layout TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
PRAGMA user_version = 7;
COMMIT;)sql",
    // 8
    R"sql(BEGIN;
CREATE TABLE IF NOT EXISTS tracked_apps (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  exe_name TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  mode TEXT NOT NULL CHECK (mode IN ('focus','running','media')),
  enabled INTEGER NOT NULL DEFAULT 1,
  builtin INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS app_sessions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  app_id INTEGER NOT NULL REFERENCES tracked_apps(id) ON DELETE CASCADE,
  started_at INTEGER NOT NULL,
  ended_at INTEGER,
  last_seen_at INTEGER NOT NULL,
  duration_seconds INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL CHECK (status IN ('active','completed'))
);
CREATE UNIQUE INDEX IF NOT EXISTS ux_app_sessions_one_active ON app_sessions(app_id) WHERE status = 'active';
CREATE INDEX IF NOT EXISTS ix_app_sessions_started ON app_sessions(started_at);
CREATE INDEX IF NOT EXISTS ix_app_sessions_app ON app_sessions(app_id);
INSERT OR IGNORE INTO tracked_apps (exe_name, name, mode, enabled, builtin, created_at) VALUES
  ('spotify.exe', 'Spotify', 'media', 1, 1, strftime('%s','now')),
  ('code.exe', 'Visual Studio Code', 'focus', 1, 1, strftime('%s','now')),
  ('discord.exe', 'Discord', 'focus', 1, 1, strftime('%s','now')),
  ('chrome.exe', 'Google Chrome', 'focus', 0, 1, strftime('%s','now')),
  ('firefox.exe', 'Firefox', 'focus', 0, 1, strftime('%s','now')),
  ('msedge.exe', 'Microsoft Edge', 'focus', 0, 1, strftime('%s','now')),
  ('devenv.exe', 'Visual Studio', 'focus', 0, 1, strftime('%s','now')),
  ('obs64.exe', 'OBS Studio', 'running', 0, 1, strftime('%s','now'));
PRAGMA user_version = 8;
COMMIT;)sql",
    // 9
    R"sql(BEGIN;
CREATE TABLE IF NOT EXISTS clips (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_path TEXT NOT NULL UNIQUE,
  thumb_path TEXT,
  game_name TEXT,
  title_id INTEGER,
  platform TEXT,
  app_id INTEGER,
  session_id INTEGER,
  created_at INTEGER NOT NULL,
  duration_seconds REAL NOT NULL DEFAULT 0,
  size_bytes INTEGER NOT NULL DEFAULT 0,
  width INTEGER,
  height INTEGER
);
CREATE INDEX IF NOT EXISTS ix_clips_created ON clips(created_at DESC);
CREATE INDEX IF NOT EXISTS ix_clips_title ON clips(title_id);
PRAGMA user_version = 9;
COMMIT;)sql",
    // 10: play totals per game copy kept by triggers in the writing transaction, so all-time
    // figures need no walk over every session. A session counts into them when it is not running
    // and its recorded end is after its start; running sessions and ends at or after the reader's
    // "now" are corrected by the reader. The sessions' indexes are built by block 12 only. The
    // totals are summed in one walk over the table in its own order (fill_copy_play_totals),
    // between the block's statements and its version: through an index on the copy every row
    // would be fetched apart, and a GROUP BY would sort every session.
    {R"sql(BEGIN;
CREATE INDEX IF NOT EXISTS ix_games_title_copy ON games(title_id, platform, app_id);
CREATE TABLE IF NOT EXISTS copy_play_totals (
  platform TEXT NOT NULL,
  app_id INTEGER NOT NULL,
  seconds INTEGER NOT NULL DEFAULT 0,
  manual_seconds INTEGER NOT NULL DEFAULT 0,
  estimated_seconds INTEGER NOT NULL DEFAULT 0,
  sessions INTEGER NOT NULL DEFAULT 0,
  latest_start INTEGER,
  PRIMARY KEY (platform, app_id)
) WITHOUT ROWID;
DELETE FROM copy_play_totals;
CREATE TRIGGER IF NOT EXISTS tr_copy_totals_insert AFTER INSERT ON sessions
WHEN NEW.status <> 'active' AND NEW.started_at > 0 AND COALESCE(NEW.ended_at, NEW.last_seen_at) > NEW.started_at
BEGIN
  INSERT INTO copy_play_totals (platform, app_id, seconds, manual_seconds, estimated_seconds, sessions, latest_start)
  VALUES (NEW.platform, NEW.app_id, COALESCE(NEW.ended_at, NEW.last_seen_at) - NEW.started_at,
          CASE WHEN NEW.source = 'manual' THEN COALESCE(NEW.ended_at, NEW.last_seen_at) - NEW.started_at ELSE 0 END,
          CASE WHEN NEW.source = 'estimated' THEN COALESCE(NEW.ended_at, NEW.last_seen_at) - NEW.started_at ELSE 0 END,
          1, NEW.started_at)
  ON CONFLICT (platform, app_id) DO UPDATE SET
    seconds = seconds + excluded.seconds,
    manual_seconds = manual_seconds + excluded.manual_seconds,
    estimated_seconds = estimated_seconds + excluded.estimated_seconds,
    sessions = sessions + 1,
    latest_start = MAX(COALESCE(latest_start, excluded.latest_start), excluded.latest_start);
END;
CREATE TRIGGER IF NOT EXISTS tr_copy_totals_delete AFTER DELETE ON sessions
WHEN OLD.status <> 'active' AND OLD.started_at > 0 AND COALESCE(OLD.ended_at, OLD.last_seen_at) > OLD.started_at
BEGIN
  UPDATE copy_play_totals SET
    seconds = seconds - (COALESCE(OLD.ended_at, OLD.last_seen_at) - OLD.started_at),
    manual_seconds = manual_seconds -
      (CASE WHEN OLD.source = 'manual' THEN COALESCE(OLD.ended_at, OLD.last_seen_at) - OLD.started_at ELSE 0 END),
    estimated_seconds = estimated_seconds -
      (CASE WHEN OLD.source = 'estimated' THEN COALESCE(OLD.ended_at, OLD.last_seen_at) - OLD.started_at ELSE 0 END),
    sessions = sessions - 1,
    latest_start = (SELECT s.started_at FROM sessions s WHERE s.platform = OLD.platform AND s.app_id = OLD.app_id
                    AND s.status <> 'active' AND s.started_at > 0 AND COALESCE(s.ended_at, s.last_seen_at) > s.started_at
                    ORDER BY s.started_at DESC LIMIT 1)
  WHERE platform = OLD.platform AND app_id = OLD.app_id;
END;
CREATE TRIGGER IF NOT EXISTS tr_copy_totals_update
AFTER UPDATE OF platform, app_id, started_at, ended_at, last_seen_at, status, source ON sessions
WHEN (OLD.status <> 'active' AND OLD.started_at > 0 AND COALESCE(OLD.ended_at, OLD.last_seen_at) > OLD.started_at)
  OR (NEW.status <> 'active' AND NEW.started_at > 0 AND COALESCE(NEW.ended_at, NEW.last_seen_at) > NEW.started_at)
BEGIN
  UPDATE copy_play_totals SET
    seconds = seconds - (COALESCE(OLD.ended_at, OLD.last_seen_at) - OLD.started_at),
    manual_seconds = manual_seconds -
      (CASE WHEN OLD.source = 'manual' THEN COALESCE(OLD.ended_at, OLD.last_seen_at) - OLD.started_at ELSE 0 END),
    estimated_seconds = estimated_seconds -
      (CASE WHEN OLD.source = 'estimated' THEN COALESCE(OLD.ended_at, OLD.last_seen_at) - OLD.started_at ELSE 0 END),
    sessions = sessions - 1,
    latest_start = (SELECT s.started_at FROM sessions s WHERE s.platform = OLD.platform AND s.app_id = OLD.app_id
                    AND s.status <> 'active' AND s.started_at > 0 AND COALESCE(s.ended_at, s.last_seen_at) > s.started_at
                    ORDER BY s.started_at DESC LIMIT 1)
  WHERE platform = OLD.platform AND app_id = OLD.app_id
    AND OLD.status <> 'active' AND OLD.started_at > 0 AND COALESCE(OLD.ended_at, OLD.last_seen_at) > OLD.started_at;
  INSERT INTO copy_play_totals (platform, app_id, seconds, manual_seconds, estimated_seconds, sessions, latest_start)
  SELECT NEW.platform, NEW.app_id, COALESCE(NEW.ended_at, NEW.last_seen_at) - NEW.started_at,
         CASE WHEN NEW.source = 'manual' THEN COALESCE(NEW.ended_at, NEW.last_seen_at) - NEW.started_at ELSE 0 END,
         CASE WHEN NEW.source = 'estimated' THEN COALESCE(NEW.ended_at, NEW.last_seen_at) - NEW.started_at ELSE 0 END,
         1, NEW.started_at
  WHERE NEW.status <> 'active' AND NEW.started_at > 0 AND COALESCE(NEW.ended_at, NEW.last_seen_at) > NEW.started_at
  ON CONFLICT (platform, app_id) DO UPDATE SET
    seconds = seconds + excluded.seconds,
    manual_seconds = manual_seconds + excluded.manual_seconds,
    estimated_seconds = estimated_seconds + excluded.estimated_seconds,
    sessions = sessions + 1,
    latest_start = MAX(COALESCE(latest_start, excluded.latest_start), excluded.latest_start);
END;)sql",
     fill_copy_play_totals, "PRAGMA user_version = 10;\nCOMMIT;"},
    // 11: play per local day before a horizon day, so the all-time day records read the days
    // after the horizon only. The state row names the horizon (the local midnight that starts
    // it, and its date as days since 1970-01-01), the local zone the days were cut in and
    // whether they still hold. Triggers clear `valid` when a session that starts before the
    // horizon is written, and count every change except a running session's heartbeat in
    // `generation`, so a writer can tell whether the sessions changed since it read them.
    R"sql(BEGIN;
CREATE TABLE IF NOT EXISTS day_play_totals (
  day INTEGER PRIMARY KEY,
  seconds INTEGER NOT NULL,
  pieces INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS day_play_totals_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  horizon INTEGER NOT NULL,
  horizon_day INTEGER NOT NULL,
  zone TEXT NOT NULL,
  valid INTEGER NOT NULL,
  generation INTEGER NOT NULL
);
INSERT OR IGNORE INTO day_play_totals_state (id, horizon, horizon_day, zone, valid, generation)
VALUES (1, 0, 0, '', 0, 0);
CREATE TRIGGER IF NOT EXISTS tr_day_totals_insert AFTER INSERT ON sessions
BEGIN
  UPDATE day_play_totals_state SET generation = generation + 1, valid = valid AND NEW.started_at >= horizon;
END;
CREATE TRIGGER IF NOT EXISTS tr_day_totals_delete AFTER DELETE ON sessions
BEGIN
  UPDATE day_play_totals_state SET generation = generation + 1, valid = valid AND OLD.started_at >= horizon;
END;
CREATE TRIGGER IF NOT EXISTS tr_day_totals_update AFTER UPDATE OF started_at, ended_at, last_seen_at, status ON sessions
WHEN NOT (OLD.status = 'active' AND NEW.status = 'active' AND OLD.started_at = NEW.started_at
          AND NEW.started_at >= (SELECT horizon FROM day_play_totals_state WHERE id = 1))
BEGIN
  UPDATE day_play_totals_state SET generation = generation + 1,
    valid = valid AND OLD.started_at >= horizon AND NEW.started_at >= horizon;
END;
PRAGMA user_version = 11;
COMMIT;)sql",
    // 12: the sessions' indexes, built once here whatever version the ladder starts from; an
    // index that an earlier program built and this one no longer keeps is dropped first.
    //   ux_sessions_one_active (block 1): the running sessions; the running test of the range
    //     reads ("id IN" the running ones), the tracker's open session.
    //   ix_sessions_start_copy: every read by start range (reports, day and week views, spans,
    //     the earliest start, ends at or after "now" bounded by the longest session) without
    //     touching the table; with the id second, the newest-first order of the timeline, the
    //     day's sessions and the dashboard's recent sessions. Status is left out (the running
    //     test above replaces it): ten bytes a session.
    //   ix_sessions_game_start: a copy's sessions (title detail, per-copy lists, the tracker's
    //     and the editor's overlap checks, the latest start kept by the triggers, PlayStation).
    //   ix_sessions_recorded_length: the longest session and so the lower start bound of every
    //     range read.
    // Gone: ix_sessions_started (the start index above serves its order), ix_sessions_game
    // (prefix of the copy index), the covering copy index and the recorded-end index (read
    // through the start index from "now" minus the longest session).
    // The drops commit on their own: the new indexes then take the freed pages as free pages; in
    // one transaction the journal would first keep a copy of each. Stopped in between, the next
    // start runs this block again.
    R"sql(BEGIN;
DROP INDEX IF EXISTS ix_sessions_started;
DROP INDEX IF EXISTS ix_sessions_game;
DROP INDEX IF EXISTS ix_sessions_span;
DROP INDEX IF EXISTS ix_sessions_span_copy;
DROP INDEX IF EXISTS ix_sessions_copy_span;
DROP INDEX IF EXISTS ix_sessions_recorded_end;
COMMIT;
BEGIN;
CREATE INDEX IF NOT EXISTS ix_sessions_game_start ON sessions(platform, app_id, started_at);
CREATE INDEX IF NOT EXISTS ix_sessions_start_copy
  ON sessions(started_at, id, ended_at, last_seen_at, platform, app_id, source);
CREATE INDEX IF NOT EXISTS ix_sessions_recorded_length ON sessions(COALESCE(ended_at, last_seen_at) - started_at);
PRAGMA user_version = 12;
COMMIT;)sql",
    // 13: the PlayStation sessions with what the play after an import reads (db/imported_play_time.h),
    // so that read touches no table row; the running test is the "id IN" of block 12. Partial:
    // a few bytes for each PlayStation session, none for the others. Its read names the
    // platform as the literal of the index's condition.
    R"sql(BEGIN;
CREATE INDEX IF NOT EXISTS ix_sessions_psn
  ON sessions(platform, app_id, started_at, ended_at, last_seen_at, source) WHERE platform = 'psn';
PRAGMA user_version = 13;
COMMIT;)sql",
};

// What the ladder changes of the connection for its run, as it found it.
struct LadderSettings {
  std::string journal_mode;  // empty: left as it was
  std::string synchronous;
  std::string threads;
};

AppResult<std::string> pragma_value(Database& db, const std::string& pragma) {
  auto row = pragma_row(db, pragma);
  if (!row) return std::unexpected(row.error());
  return row->text(0);
}

// Through the write-ahead log every new index page is written twice: into the log, then at the
// checkpoint into the file. A rollback journal writes pages that are new to the file once and
// keeps only the pages it overwrites. The sorter behind CREATE INDEX may sort on worker threads.
// Only where the ladder rebuilds indexes of an existing file, and only as an optimisation: a
// connection that cannot switch (another one is open) runs the ladder through its log.
LadderSettings enter_bulk_ladder(Database& db, bool rebuilds_indexes) {
  LadderSettings kept;
  if (!rebuilds_indexes) return kept;
  if (auto threads = pragma_value(db, "threads"); threads && pragma_value(db, "threads = 4")) kept.threads = *threads;
  auto mode = pragma_value(db, "journal_mode");
  auto sync = pragma_value(db, "synchronous");
  if (!mode || *mode != "wal" || !sync) return kept;
  auto now = pragma_value(db, "journal_mode = DELETE");
  if (!now || *now != "delete") return kept;
  kept.journal_mode = *mode;
  kept.synchronous = *sync;
  // A rollback journal needs the full syncs for a power loss mid-ladder to leave the old file.
  if (!db.exec("PRAGMA synchronous = FULL")) kept.synchronous.clear();
  return kept;
}

void leave_bulk_ladder(Database& db, const LadderSettings& kept) {
  if (!kept.journal_mode.empty()) {
    auto mode = pragma_value(db, "journal_mode = " + kept.journal_mode);
    if (!mode || *mode != kept.journal_mode)
      log_warn(
          fmt::format("Datenbank: Journalmodus {} nach der Aktualisierung nicht wieder gesetzt", kept.journal_mode));
  }
  if (!kept.synchronous.empty()) (void)db.exec("PRAGMA synchronous = " + kept.synchronous);
  if (!kept.threads.empty()) (void)db.exec("PRAGMA threads = " + kept.threads);
}

}  // namespace

AppResult<void> set_schema_version(Database& db) {
  return db.exec(fmt::format("PRAGMA user_version = {}", CURRENT_SCHEMA_VERSION));
}

AppResult<void> run_migration_block(Database& db, int block) {
  if (block < 1 || block > CURRENT_SCHEMA_VERSION) return db_error("unbekannter Migrationsblock");
  const Block& b = kBlocks[block - 1];
  // The blocks delete no recorded play, only indexes and kept sums rebuilt from it: their pages
  // need no overwriting, which would write each of them once more before it is reused.
  auto secure_delete = pragma_value(db, "secure_delete");
  if (!secure_delete) return std::unexpected(secure_delete.error());
  if (auto fast = db.exec("PRAGMA secure_delete = FAST"); !fast) return fast;

  auto done = db.exec(b.sql);
  if (done && b.fill) done = b.fill(db);
  if (done && b.tail) done = db.exec(b.tail);
  if (!done && !sqlite3_get_autocommit(db.handle())) (void)db.exec("ROLLBACK");
  const char* setting = *secure_delete == "0" ? "OFF" : *secure_delete == "2" ? "FAST" : "ON";
  if (auto restored = db.exec(fmt::format("PRAGMA secure_delete = {}", setting)); !restored && done) return restored;
  return done;
}

AppResult<std::string> run_migrations(Database& db) {
  auto start = read_user_version(db);
  if (!start) return std::unexpected(start.error());
  const int32_t s = *start;

  const int first_block = s <= 0 ? 1 : s + 1;
  if (first_block <= CURRENT_SCHEMA_VERSION) {
    // An older file's ladder rebuilds indexes over every session.
    const auto kept = enter_bulk_ladder(db, s >= 1);
    AppResult<void> done;
    for (int block = first_block; block <= CURRENT_SCHEMA_VERSION && done; ++block)
      done = run_migration_block(db, block);
    leave_bulk_ladder(db, kept);
    if (!done) return std::unexpected(done.error());
  }

  if (auto titled = assign_missing_titles(db); !titled) return std::unexpected(titled.error());

  if (s > CURRENT_SCHEMA_VERSION) {
    // Written by a newer program: keep its version so that program finds its own schema.
    log_warn(fmt::format("Datenbank hat Schemaversion {}, dieses Programm kennt {}; Version bleibt unverändert", s,
                         CURRENT_SCHEMA_VERSION));
  } else if (auto set = set_schema_version(db); !set) {
    return std::unexpected(set.error());
  }

  auto final_version = read_user_version(db);
  if (!final_version) return std::unexpected(final_version.error());
  const int32_t f = *final_version;
  if (f == s) return fmt::format("Schemaversion {} ist aktuell", f);
  if (s == 0) return fmt::format("Neue Datenbank mit Schemaversion {} angelegt", f);
  return fmt::format("Schema von Version {} auf {} aktualisiert", s, f);
}
