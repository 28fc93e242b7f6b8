#include "db/migrations.h"

#include <gtest/gtest.h>

#include "db/copy_play_totals.h"
#include "db/database.h"
#include "base/log.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

// An empty location opens a database in memory, and the connection is moved out of the result.
Database memory_db() {
  auto opened = open_database(DatabaseLocation{});
  EXPECT_TRUE(opened.has_value());
  return std::move(opened->db);
}

// A database as an older program left it: blocks 1..version, with a session and a game.
Database database_at(int version) {
  Database db = memory_db();
  for (int block = 1; block <= version; ++block) EXPECT_TRUE(run_migration_block(db, block)) << block;
  // Version 0 has no tables yet, so only built versions get the seeded game and session.
  if (version >= 1) {
    EXPECT_TRUE(
        db.exec("INSERT INTO games (platform, app_id, name, first_seen_at, updated_at) "
                "VALUES ('steam', 10, 'Counter Strike', 1, 1);"
                "INSERT INTO sessions (app_id, game_name, started_at, ended_at, last_seen_at, "
                "duration_seconds, status) VALUES (10, 'Counter Strike', 100, 200, 200, 100, 'completed');"));
  }
  return db;
}

// Returns column 0 of the first row; a failed prepare or an empty result fails the test.
int64_t count(Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << sql;
  EXPECT_TRUE(stmt->step().value_or(false)) << sql;
  return stmt->int64(0);
}

bool has_object(Database& db, const std::string& name) {
  // True when exactly one schema object of any kind (table, index or trigger) has that name.
  return count(db, "SELECT count(*) FROM sqlite_master WHERE name = '" + name + "'") == 1;
}

TEST(Migrations, NewDatabaseGetsWholeSchemaAndBuiltinApps) {
  Database db = memory_db();
  auto line = run_migrations(db);
  ASSERT_TRUE(line) << line.error().display();
  // A database with no schema gets the "new database" line rather than an upgrade line.
  EXPECT_EQ(*line, "Neue Datenbank mit Schemaversion 13 angelegt");
  EXPECT_EQ(read_user_version(db).value(), 13);
  for (auto name : {"games",
                    "sessions",
                    "meta",
                    "game_metadata",
                    "game_images",
                    "game_titles",
                    "psn_titles",
                    "platform_accounts",
                    "overlay_profiles",
                    "tracked_apps",
                    "app_sessions",
                    "clips",
                    "ux_sessions_one_active",
                    "ix_games_title",
                    "ux_app_sessions_one_active",
                    "ix_clips_title",
                    "ix_games_title_copy",
                    "ix_sessions_game_start",
                    "ix_sessions_start_copy",
                    "ix_sessions_recorded_length",
                    "ix_sessions_psn",
                    "copy_play_totals",
                    "tr_copy_totals_insert",
                    "tr_copy_totals_delete",
                    "tr_copy_totals_update",
                    "day_play_totals",
                    "day_play_totals_state",
                    "tr_day_totals_insert",
                    "tr_day_totals_delete",
                    "tr_day_totals_update"})
    EXPECT_TRUE(has_object(db, name)) << name;
  // Indexes that only older versions built must not exist in a new database.
  for (auto name : {"ix_sessions_started", "ix_sessions_game", "ix_sessions_span", "ix_sessions_span_copy",
                    "ix_sessions_copy_span", "ix_sessions_recorded_end"})
    EXPECT_FALSE(has_object(db, name)) << name;
  auto apps = db.prepare("SELECT exe_name, name, mode, enabled, builtin FROM tracked_apps ORDER BY id");
  std::vector<std::string> rows;
  while (apps->step().value()) {
    // enabled and builtin are joined without a separator, so "11" means enabled and built-in, and
    // "01" built-in but disabled.
    rows.push_back(apps->text(0) + "|" + apps->text(1) + "|" + apps->text(2) + "|" + std::to_string(apps->int64(3)) +
                   std::to_string(apps->int64(4)));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"spotify.exe|Spotify|media|11", "code.exe|Visual Studio Code|focus|11",
                                            "discord.exe|Discord|focus|11", "chrome.exe|Google Chrome|focus|01",
                                            "firefox.exe|Firefox|focus|01", "msedge.exe|Microsoft Edge|focus|01",
                                            "devenv.exe|Visual Studio|focus|01", "obs64.exe|OBS Studio|running|01"}));
}

TEST(Migrations, LadderFromEveryOlderVersion) {
  // Every version from 1 to 12 is upgraded, each in a fresh database.
  for (int version = 1; version < CURRENT_SCHEMA_VERSION; ++version) {
    SCOPED_TRACE(version);
    Database db = database_at(version);
    auto line = run_migrations(db);
    ASSERT_TRUE(line) << line.error().display();
    EXPECT_EQ(*line, "Schema von Version " + std::to_string(version) + " auf 13 aktualisiert");
    EXPECT_EQ(read_user_version(db).value(), 13);
    // The seeded session becomes a 'live' one with no edit time, and the seeded game gets a title
    // whose key is the lower-case name.
    EXPECT_EQ(count(db, "SELECT count(*) FROM sessions WHERE source = 'live' AND edited_at IS NULL"), 1);
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM games g JOIN game_titles t ON t.id = g.title_id "
                    "WHERE t.name_key = 'counter strike'"),
              1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM tracked_apps"), 8);
  }
}

std::vector<std::string> session_indexes(Database& db) {
  auto stmt = db.prepare(
      "SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'sessions'"
      " AND sql IS NOT NULL ORDER BY name");
  std::vector<std::string> out;
  while (stmt->step().value()) out.push_back(stmt->text(0));
  return out;
}

// The sessions' indexes an older program built at versions 10 and 11, which the ladder no longer
// builds on its way.
constexpr const char* kVersion10Indexes =
    "CREATE INDEX ix_sessions_game_start ON sessions(platform, app_id, started_at);"
    "DROP INDEX ix_sessions_game;"
    "CREATE INDEX ix_sessions_span ON sessions(started_at, ended_at, last_seen_at, status);"
    "CREATE INDEX ix_sessions_recorded_end ON sessions(COALESCE(ended_at, last_seen_at));"
    "CREATE INDEX ix_sessions_recorded_length ON sessions(COALESCE(ended_at, last_seen_at) - started_at);";
// At version 11 the older program replaced version 10's span and game-start indexes with wider
// ones; both sets are applied in order below.
constexpr const char* kVersion11Indexes =
    "DROP INDEX ix_sessions_span;"
    "CREATE INDEX ix_sessions_span_copy ON sessions(started_at, ended_at, last_seen_at, status, platform, app_id, "
    "source);"
    "DROP INDEX ix_sessions_game_start;"
    "CREATE INDEX ix_sessions_copy_span ON sessions(platform, app_id, started_at, ended_at, last_seen_at, status, "
    "source);";

TEST(Migrations, EveryStartingVersionEndsWithTheNewDatabasesIndexes) {
  Database fresh = memory_db();
  ASSERT_TRUE(run_migrations(fresh));
  // The sorted index list of a new database is the target for every upgraded one.
  const auto wanted = session_indexes(fresh);
  for (int version = 1; version < CURRENT_SCHEMA_VERSION; ++version) {
    SCOPED_TRACE(version);
    Database db = database_at(version);
    // Version 12 holds block 12's indexes, as released.
    if (version == 10 || version == 11) {
      ASSERT_TRUE(db.exec(kVersion10Indexes));
    }
    if (version == 11) {
      ASSERT_TRUE(db.exec(kVersion11Indexes));
    }
    ASSERT_TRUE(run_migrations(db));
    EXPECT_EQ(session_indexes(db), wanted);
    // Dropping and rebuilding indexes must keep the seeded session row.
    EXPECT_EQ(count(db, "SELECT count(*) FROM sessions WHERE started_at = 100 AND ended_at = 200"), 1);
  }
}

TEST(Migrations, PlayTotalsAreBuiltFromTheSessionsAnOlderProgramLeft) {
  Database db = database_at(9);
  // A running session, a hand entry, one that ends before it starts and one without end.
  ASSERT_TRUE(db.exec(
      "INSERT INTO sessions (app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, status, source)"
      " VALUES (10, 'x', 300, NULL, 350, 50, 'active', 'live'), (10, 'x', 1000, 1600, 1600, 600, 'completed', "
      "'manual'),"
      " (10, 'x', 2000, 1900, 1900, 0, 'completed', 'live'), (11, 'y', 5000, NULL, 5400, 400, 'interrupted', 'live')"));
  ASSERT_TRUE(run_migrations(db));
  auto row = db.prepare(
      "SELECT platform || ' ' || app_id || ' ' || seconds || ' ' || manual_seconds || ' ' || estimated_seconds"
      " || ' ' || sessions"
      " || ' ' || latest_start FROM copy_play_totals ORDER BY app_id");
  std::vector<std::string> rows;
  while (row->step().value()) rows.push_back(row->text(0));
  // For app 10, the seeded 100 s session plus the 600 s manual one give 700 s over 2 sessions,
  // latest start 1000. The active session and the one ending at 1900 before its start at 2000 are
  // left out. For app 11, the interrupted session with no end counts last_seen_at, 5400 − 5000 =
  // 400 s.
  EXPECT_EQ(rows, (std::vector<std::string>{"steam 10 700 600 0 2 1000", "steam 11 400 0 0 1 5000"}));
}

std::vector<std::string> rows_of(Database& db, const std::string& sql) {
  auto stmt = db.prepare(
      "SELECT quote(platform) || ' ' || quote(app_id) || ' ' || quote(seconds) || ' ' ||"
      " quote(manual_seconds) || ' ' || quote(estimated_seconds) || ' ' || quote(sessions) || ' ' ||"
      " quote(latest_start) FROM (" +
      sql + ") ORDER BY platform, app_id");
  EXPECT_TRUE(stmt.has_value()) << sql;
  std::vector<std::string> out;
  while (stmt && stmt->step().value_or(false)) out.push_back(stmt->text(0));
  return out;
}

// The kept totals an upgrade writes are the plain sum over the sessions, also for values the
// program never writes itself.
TEST(Migrations, PlayTotalsAfterAnUpgradeAreThePlainSum) {
  // Interleaved copies of three platforms, every source, running sessions, ends before or at the
  // start, no end, starts at or below 0.
  std::string varied =
      "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, status, source)"
      " VALUES ";
  for (int i = 0; i < 300; ++i) {
    const char* platforms[] = {"'steam'", "'epic'", "'psn'"};
    const char* sources[] = {"'live'", "'manual'", "'estimated'", "'live'"};
    // Every 23rd start is 0 or below (−i); the rest are 1000 + i*97 % 5000. Every 11th end is
    // NULL, and an end can fall before its start: i = 1 gives start + 37 − 50, 13 s early.
    const int start = i % 23 == 0 ? -i : 1'000 + i * 97 % 5'000;
    const std::string end = i % 11 == 0 ? "NULL" : std::to_string(start + (i * 37 % 900) - 50);
    varied += std::string(i ? "," : "") + "(" + platforms[i % 3] + ", " + std::to_string(i % 7) + ", 'x', " +
              std::to_string(start) + ", " + end + ", " + std::to_string(start + i % 13) + ", " +
              (i % 17 == 0 ? "'interrupted'" : "'completed'") + ", " + sources[i % 4] + ")";
  }
  struct Case {
    const char* what;
    std::string sessions;
  };
  const Case cases[] = {
      {"recorded play", varied},
      {"an end stored as text",
       varied + ", ('steam', 3, 'x', 50, 'spät', 60, 'completed', 'live'), ('steam', 3, 'x', 70, 80, 90, 'completed', "
                "'manual')"},
      {"a length that is no integer", varied + ", ('epic', 2, 'x', 50, 80.5, 90, 'completed', 'live')"},
      {"an app id stored as text", varied + ", ('epic', 'zwei', 'x', 50, 80, 90, 'completed', 'estimated')"},
      {"a source that is no text", varied + ", ('psn', 4, 'x', 50, 80, 90, 'completed', x'07')"},
      {"no sessions", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Database db = database_at(9);
    // The seeded session is removed so that only the case's rows are summed.
    ASSERT_TRUE(db.exec("DELETE FROM sessions"));
    if (!c.sessions.empty()) {
      ASSERT_TRUE(db.exec(c.sessions));
    }
    // The plain sum is taken from the same sessions before the ladder builds its kept totals.
    const auto plain = rows_of(db, PLAIN_COPY_PLAY_TOTALS_SQL);
    ASSERT_TRUE(run_migrations(db));
    EXPECT_EQ(rows_of(db, "SELECT * FROM copy_play_totals"), plain);
    // Makes sure every case except "no sessions" yields rows, so the comparison above is not
    // between two empty lists.
    EXPECT_EQ(plain.empty(), c.sessions.empty());
  }
}

// The ladder frees the pages of the indexes it drops without overwriting them, and leaves the
// connection's own setting for every later delete.
TEST(Migrations, LadderLeavesSecureDeleteAsItFoundIt) {
  for (const char* setting : {"0", "1", "2"}) {
    SCOPED_TRACE(setting);
    Database db = database_at(9);
    // "2" is set as FAST, which SQLite reads back as 2, so all three values round-trip through
    // count.
    ASSERT_TRUE(db.exec(std::string("PRAGMA secure_delete = ") + (setting[0] == '2' ? "FAST" : setting)));
    ASSERT_TRUE(run_migrations(db));
    EXPECT_EQ(count(db, "PRAGMA secure_delete"), setting[0] - '0');
  }
}

// The ladder runs through a rollback journal where it can; afterwards the file is back in its
// log, also when a second connection kept it from switching.
TEST(Migrations, LadderOfAFileLeavesItsJournalAsItFoundIt) {
  for (const bool second_connection : {false, true}) {
    SCOPED_TRACE(second_connection);
    TempDir dir;
    auto opened = open_database(DatabaseLocation{dir / "orrelin.db"});
    ASSERT_TRUE(opened);
    Database& db = opened->db;
    for (int block = 1; block <= 9; ++block) ASSERT_TRUE(run_migration_block(db, block));
    ASSERT_TRUE(
        db.exec("INSERT INTO sessions (app_id, game_name, started_at, ended_at, last_seen_at, status) "
                "VALUES (10, 'A', 100, 200, 200, 'completed')"));
    std::optional<Database> reader;
    if (second_connection) {
      // The open reader can keep the file from leaving WAL; the ladder must still end with the
      // file in WAL and the reader able to see the new table.
      reader = open_read_connection(db).value();
      ASSERT_EQ(count(*reader, "SELECT count(*) FROM sessions"), 1);
    }
    ASSERT_TRUE(run_migrations(db));
    EXPECT_EQ(read_user_version(db).value(), 13);
    auto mode = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode->step().value());
    EXPECT_EQ(mode->text(0), "wal");
    EXPECT_EQ(count(db, "PRAGMA synchronous"), 1);
    // The synchronous and threads settings the ladder may change are checked as restored, and no
    // rollback journal file is left behind.
    EXPECT_EQ(count(db, "PRAGMA threads"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "orrelin.db-journal"));
    if (reader) {
      EXPECT_EQ(count(*reader, "SELECT count(*) FROM copy_play_totals"), 1);
    }
  }
}

// At the current version no block runs, but a game inserted without a title still gets one.
TEST(Migrations, CurrentVersionRunsNoBlockButStillAssignsTitles) {
  Database db = open_test_database();
  ASSERT_TRUE(
      db.exec("INSERT INTO games (platform, app_id, name, first_seen_at, updated_at) "
              "VALUES ('epic', 5, 'The Witcher 3 Wild Hunt', 1, 1)"));
  EXPECT_EQ(run_migrations(db).value(), "Schemaversion 13 ist aktuell");
  EXPECT_EQ(count(db, "SELECT count(*) FROM games WHERE title_id IS NULL"), 0);
}

TEST(Migrations, KeepsBuiltinRowsUserChanged) {
  Database db = database_at(7);
  // At version 7 a hand-made tracked_apps table holds a user row for an exe that is also built in;
  // the ladder must keep its name, mode and enabled flag.
  ASSERT_TRUE(
      db.exec("CREATE TABLE tracked_apps (id INTEGER PRIMARY KEY AUTOINCREMENT, exe_name TEXT NOT NULL "
              "UNIQUE, name TEXT NOT NULL, mode TEXT NOT NULL, enabled INTEGER NOT NULL DEFAULT 1, "
              "builtin INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);"
              "INSERT INTO tracked_apps (exe_name, name, mode, enabled, created_at) "
              "VALUES ('spotify.exe', 'Mine', 'running', 0, 5)"));
  ASSERT_TRUE(run_migrations(db));
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM tracked_apps WHERE exe_name = 'spotify.exe' AND name = 'Mine' "
                  "AND mode = 'running' AND enabled = 0"),
            1);
}

TEST(Migrations, NewerDatabaseKeepsItsVersion) {
  TempDir dir;
  // The log is installed so the warning can be read from the file after log_uninstall.
  ASSERT_TRUE(log_install(dir / "orrelin.log"));
  Database db = open_test_database();
  // A version above 13 is left as is, reported as current and logged as a warning.
  ASSERT_TRUE(db.exec("PRAGMA user_version = 14"));
  EXPECT_EQ(run_migrations(db).value(), "Schemaversion 14 ist aktuell");
  EXPECT_EQ(read_user_version(db).value(), 14);
  log_uninstall();
  EXPECT_NE(read_file(dir / "orrelin.log").find("WARN  Datenbank hat Schemaversion 14"), std::string::npos);
}

TEST(Migrations, FailedBlockRollsBackAndNextStartResumesThere) {
  Database db = database_at(4);
  // An index with the table's name makes block 7 fail after blocks 5 and 6 succeeded.
  ASSERT_TRUE(db.exec("CREATE INDEX overlay_profiles ON meta(value)"));
  // Blocks 5 and 6 commit, block 7 fails, and its changes roll back. user_version is left at 6
  // with no transaction open.
  auto failed = run_migrations(db);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, AppError::Kind::Database);
  // sqlite3_get_autocommit returns non-zero only when no transaction is open on the connection.
  EXPECT_TRUE(sqlite3_get_autocommit(db.handle())) << "no transaction may stay open";
  EXPECT_EQ(read_user_version(db).value(), 6);

  ASSERT_TRUE(db.exec("DROP INDEX overlay_profiles"));
  // Once the blocking index is gone, the next run resumes at version 6.
  EXPECT_EQ(run_migrations(db).value(), "Schema von Version 6 auf 13 aktualisiert");
}

TEST(Schema, OneActiveSessionPerGameAndAppSessionsFollowTheirApp) {
  Database db = open_test_database();
  const std::string insert =
      "INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, status) "
      "VALUES ('steam', 1, 'A', 1, 1, 'active')";
  ASSERT_TRUE(db.exec(insert));
  // A second active session for the same platform and app breaks the unique index; the same app on
  // another platform is allowed.
  auto second = db.exec(insert);
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().display().find("UNIQUE constraint failed"), std::string::npos);
  ASSERT_TRUE(
      db.exec("INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, status) "
              "VALUES ('epic', 1, 'A', 1, 1, 'active')"));

  ASSERT_TRUE(
      db.exec("INSERT INTO app_sessions (app_id, started_at, last_seen_at, status) VALUES (1, 1, 1, "
              "'completed'); DELETE FROM tracked_apps WHERE id = 1"));
  // Deleting tracked app 1 also removes its app session, so app sessions are tied to their app by
  // the foreign key.
  EXPECT_EQ(count(db, "SELECT count(*) FROM app_sessions"), 0);
}

}  // namespace
