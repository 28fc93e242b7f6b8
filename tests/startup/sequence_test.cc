/*
 * Tests the start-up sequence through StartupFixture by preparing the data folder, environment
 * variables or database and then calling start() or retry(). Each test checks the returned
 * StartupStatus: its state, attempt counter and in_memory flag, the ordered foreground steps with
 * their status and detail text, and a separate list of background tasks. Some tests also inspect
 * the AppState returned by state() or the fixture's spawned threads. Retry tests first force
 * status.state to Failed under status_mutex and then check what retry() reuses. Looping cases call
 * new_process() and often remove data_dir between iterations.
 */
#include "startup/sequence.h"
#include "psn/psn_startup.h"
#include "support/psn_fakes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/autostart.h"
#include "db/daily_backup.h"
#include "db/database.h"
#include "db/meta.h"
#include "base/log.h"
#include "support/guarded_copies.h"
#include "support/play_fixture.h"
#include "support/session_rows.h"
#include "support/startup_fixture.h"

namespace fs = std::filesystem;

namespace {

// Step ids in the order a complete attempt reports them. The indexes used below follow this order:
// 2 config, 3 database, 4 integrity, 5 games, 6 sessions, 7 restore, 8 processes and 9 tracking.
const std::vector<std::string> kAllSteps = {"ui",       "backend", "config",    "database", "integrity", "games",
                                            "sessions", "restore", "processes", "tracking", "dashboard", "release"};

// Pairs each step's status with its detail and writes "<null>" where the detail is absent. A whole
// list then compares in one EXPECT_EQ, and a missing detail stays distinguishable from an empty
// string.
std::vector<std::pair<std::string, std::string>> details(const std::vector<StartupStep>& steps) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& s : steps) out.emplace_back(s.status, s.detail.value_or("<null>"));
  return out;
}

class StartupRun : public StartupFixture {};

// start(false, 950) picks file storage, and the 950 shows up as the UI-ready time in the first
// step's detail. Steam is installed and running, so the processes step sees the game and the
// tracker's first poll opens a session for it.
TEST_F(StartupRun, FullRunReportsEveryStepInOrderAndEndsReady) {
  TempLog log;
  install_steam();
  run_steam(true);
  // The entry is written before start so the config detail can end with "Autostart an".
  ASSERT_TRUE(write_autostart_entry(true, autostart_entry_path(), fs::path("/opt/quellarc/orrelin")));

  StartupStatus s = start(false, 950);

  EXPECT_EQ(s.state, StartupState::Ready);
  EXPECT_EQ(s.error, std::nullopt);
  EXPECT_EQ(s.attempt, 1u);
  EXPECT_FALSE(s.in_memory);
  ASSERT_EQ(step_ids(s.steps), kAllSteps);
  EXPECT_EQ(*s.steps[0].detail, "Startbildschirm aktiv · React nach 950 ms bereit");
  // The backend detail contains measured times, so only its fixed prefix and suffix are compared.
  EXPECT_TRUE(s.steps[1].detail->starts_with("Version 0.1.0 · Fenster sichtbar · ")) << *s.steps[1].detail;
  EXPECT_TRUE(s.steps[1].detail->ends_with(" ms seit Prozessstart"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"done", "Datenordner " + data_dir.string() + " · Discord nicht eingerichtet · Autostart an"},
      {"done", db_file.string()},
      {"done",
       "Integrität in Ordnung · Neue Datenbank mit Schemaversion 13 angelegt · Tägliche Sicherung läuft im "
       "Hintergrund"},
      {"done", "0 Spiele · 0 Steam · 0 Epic · 0 PlayStation"},
      {"done", "0 Sessions · 0 Min. erfasst"},
      {"done", "Keine offenen Sessions"},
      {"done", "1 Steam-Spiel in 1 Bibliothek · Portal läuft"},
      {"done", "Prüfung alle 3 s"},
      {"done", "Heute 0 Min. · 0 Spiele gespielt"},
      {"running", "<null>"},
  };
  // Compares from index 2 on, because the first two details are checked separately above. The last
  // step, release, is still "running" without a detail when start() returns.
  EXPECT_EQ(details({s.steps.begin() + 2, s.steps.end()}), expected);

  // Background tasks are reported apart from kAllSteps, in this fixed order.
  ASSERT_EQ(step_ids(s.background), (std::vector<std::string>{"psn", "discord", "metadata"}));
  const std::vector<std::pair<std::string, std::string>> background = {
      {"skipped", "Nicht verbunden"},
      {"skipped", "Nicht eingerichtet"},
      {"done", "Fehlende Cover werden im Hintergrund geladen"},
  };
  EXPECT_EQ(details(s.background), background);

  EXPECT_EQ(spawned, std::vector<std::string>{"orrelin-tracker"});
  EXPECT_TRUE(fs::exists(db_file));
  // The integrity detail says the daily copy runs in the background, so the test waits for it
  // before checking the backup file and its log line.
  ASSERT_TRUE(wait_for_daily_copy());
  EXPECT_TRUE(fs::exists(data_dir / "orrelin.backup.db"));
  EXPECT_NE(log.text().find("INFO  Tägliche Sicherung aktualisiert"), std::string::npos);
  auto st = state();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->database_path, db_file.string());
  EXPECT_EQ(st->storage_note, std::nullopt);
  EXPECT_TRUE(st->tracker_started);
  // The session was opened by the tracker's first poll, which happens after the steps run.
  EXPECT_EQ(steam_sessions_copy(*st).open_sessions.size(), 1u) << "the first poll started the game's session";

  // The pages saw the run: the last event is the final status.
  auto events = app->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, "startup-progress");
  EXPECT_EQ(events.back().second["state"], "ready");
  const std::string text = log.text();
  EXPECT_NE(text.find("Start ▶ Datenbank öffnen (t+"), std::string::npos);
  EXPECT_NE(text.find("Start ✓ Tracking bereitstellen – Prüfung alle 3 s ("), std::string::npos);
  EXPECT_NE(text.find("Start ✓ PlayStation – Nicht verbunden ("), std::string::npos);
}

// With start(true) and no UI time, the first step says the UI gave no feedback. No Steam is
// installed here, so the processes step reports it as not found. The state's database path is
// ":memory:", and db_file is never created.
TEST_F(StartupRun, InMemoryRunKeepsNothingOnDisk) {
  StartupStatus s = start(true);
  EXPECT_EQ(s.state, StartupState::Ready);
  EXPECT_TRUE(s.in_memory);
  ASSERT_EQ(step_ids(s.steps), kAllSteps);
  EXPECT_EQ(*s.steps[0].detail, "Ohne Rückmeldung der Oberfläche gestartet");
  EXPECT_EQ(*s.steps[3].detail, "Temporär im Arbeitsspeicher. Sessions werden nicht dauerhaft gespeichert");
  EXPECT_EQ(*s.steps[4].detail, "Neue Datenbank mit Schemaversion 13 angelegt");
  EXPECT_EQ(*s.steps[8].detail, "Steam nicht gefunden · Steam geschlossen");
  auto st = state();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->database_path, ":memory:");
  EXPECT_EQ(st->storage_note, "Start ohne Speicherung gewählt");
  EXPECT_FALSE(fs::exists(db_file));
  auto daily = app->states().get<DailyBackup>();
  // get<DailyBackup>() may return null, so the check accepts either no backup object or one that
  // is idle.
  EXPECT_FALSE(daily && daily->running()) << "no copy of an in-memory database";
  EXPECT_FALSE(fs::exists(data_dir / "orrelin.backup.db"));
}

// With HOME and XDG_DATA_HOME unset, config fails and the list stops there. The error text equals
// the failed step's detail, and no AppState exists yet.
TEST_F(StartupRun, UnresolvableDataFolderFailsConfigAndARetryWorks) {
  {
    ScopedEnv no_home("HOME", std::nullopt);
    ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
    StartupStatus s = start();
    EXPECT_EQ(s.state, StartupState::Failed);
    EXPECT_EQ(s.error, "Datenordner nicht ermittelbar: HOME ist nicht gesetzt");
    ASSERT_EQ(step_ids(s.steps), (std::vector<std::string>{"ui", "backend", "config"}));
    EXPECT_EQ(s.steps[2].status, "failed");
    EXPECT_EQ(s.steps[2].detail, s.error);
    EXPECT_FALSE(state()) << "no later step began";
    EXPECT_NE(status().state, StartupState::Running);
  }
  // The inner scope has restored the environment, so the retry succeeds. The attempt counter
  // becomes 2, and the step list is replaced by the 12 steps of the new attempt.
  StartupStatus s = retry();
  EXPECT_EQ(s.state, StartupState::Ready);
  EXPECT_EQ(s.attempt, 2u);
  EXPECT_EQ(s.error, std::nullopt);
  EXPECT_EQ(s.steps.size(), 12u) << "the list holds only the new attempt";
}

// Unlike the file run above, an in-memory run with no HOME still resolves a data folder. Its
// detail starts with an absolute path and contains an Orrelin folder.
TEST_F(StartupRun, InMemoryRunFallsBackToTheTemporaryFolder) {
  ScopedEnv no_home("HOME", std::nullopt);
  ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
  StartupStatus s = start(true);
  EXPECT_EQ(s.state, StartupState::Ready);
  EXPECT_TRUE(s.steps[2].detail->starts_with("Datenordner /")) << *s.steps[2].detail;
  EXPECT_NE(s.steps[2].detail->find("/Orrelin · "), std::string::npos);
}

// Each case damages db_file in a different way and expects the named step to fail with an error
// that starts with the given prefix. The damaged file must stay byte-for-byte unchanged. A
// retry(true) on the same process must then come up in memory.
TEST_F(StartupRun, DamagedDatabaseFailsWithTheStepTextAndAnInMemoryRetryWorks) {
  struct Case {
    std::string name;
    std::function<void()> damage;
    std::string step;
    std::string prefix;
  } cases[] = {
      {"not a database", [&] { write_file(db_file, std::string(8192, 'x')); }, "database",
       "Die Datenbank konnte nicht geöffnet werden: "},
      {"damaged pages",
       [&] {
         {
           // The inner block closes this connection before the raw write below touches the file.
           Database db = open_file_database();
           exec_sql(db, "CREATE TABLE filler (t TEXT)");
           // 200 rows of 400 hex characters make the file long enough to cover the overwritten
           // range.
           for (int i = 0; i < 200; ++i) exec_sql(db, "INSERT INTO filler VALUES (hex(randomblob(200)))");
           // A TRUNCATE checkpoint moves the WAL content into the main file, so the overwrite hits
           // real pages rather than data that still sits only in the WAL.
           exec_sql(db, "PRAGMA wal_checkpoint(TRUNCATE)");
         }
         std::fstream f(db_file, std::ios::in | std::ios::out | std::ios::binary);
         // The write covers bytes 12288 to 28671, which is four 4096-byte pages in the middle of
         // the file. The header stays readable, so opening succeeds and the integrity step is the
         // one that fails.
         f.seekp(4096 * 3);
         const std::string junk(4096 * 4, '\x5a');
         f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
       },
       "integrity", "Die Datenbank "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    new_process();
    fs::remove_all(data_dir);
    c.damage();
    // Snapshot taken before start, so the comparison after the failed start can prove the file was
    // left alone.
    const std::string before = read_file(db_file);

    StartupStatus s = start();
    EXPECT_EQ(s.state, StartupState::Failed);
    ASSERT_FALSE(s.steps.empty());
    EXPECT_EQ(s.steps.back().id, c.step);
    EXPECT_EQ(s.steps.back().status, "failed");
    ASSERT_TRUE(s.error);
    EXPECT_TRUE(s.error->starts_with(c.prefix)) << *s.error;
    EXPECT_EQ(s.steps.back().detail, s.error);
    EXPECT_EQ(read_file(db_file), before) << "the damaged file stays as it was";

    s = retry(true);
    EXPECT_EQ(s.state, StartupState::Ready);
    EXPECT_TRUE(s.in_memory);
    EXPECT_EQ(state()->database_path, ":memory:");
  }
}

// Seeds two titles: the Steam game has a linked PlayStation title and the other is an Epic game.
// It adds four sessions and two meta settings, then checks how each step's detail summarizes them.
TEST_F(StartupRun, StoredDataShowsInTheDetails) {
  {
    Database db = open_file_database();
    const int64_t now = clock.now;
    int64_t title = add_title(db, "Portal", "portal");
    add_game(db, {.platform = "steam", .app_id = 400, .name = "Portal", .title_id = title});
    add_psn_title(db, {.np_title_id = "PPSA1", .title_id = title, .name = "Portal"});
    int64_t other = add_title(db, "Other", "other");
    add_game(db, {.platform = "epic", .app_id = 77, .name = "Other", .title_id = other, .external_id = "other"});
    // 1 h 5 min, plus 100 s for each open row below; a row starting at 0 counts nothing.
    add_session(db, {.app_id = 400, .game_name = "Portal", .started_at = now - 7200, .ended_at = now - 7200 + 3900});
    // A row starting at 0 is the one counted as incomplete. Total: 3900 + 2 × 100 = 4100 s, which
    // is 68 min 20 s, shown as "1 Std. 8 Min."
    add_session(db, {.app_id = 400, .game_name = "Portal", .started_at = 0, .ended_at = 10});
    // Left open by a crash: one Steam and one Epic session.
    add_session(db, {.app_id = 400, .game_name = "Portal", .started_at = now - 100, .last_seen_at = now - 60});
    add_session(
        db,
        {.platform = "epic", .app_id = 77, .game_name = "Other", .started_at = now - 100, .last_seen_at = now - 60});
    // tracking_paused "1" makes both the restore and tracking details say tracking is paused.
    // afk_minutes "15" appears as "AFK nach 15 Min.".
    meta_set(db, "tracking_paused", "1").value();
    meta_set(db, "afk_minutes", "15").value();
  }
  StartupStatus s = start();
  ASSERT_EQ(s.state, StartupState::Ready) << s.error.value_or("");
  EXPECT_EQ(*s.steps[5].detail, "2 Spiele · 1 Steam · 1 Epic · 1 PlayStation");
  EXPECT_EQ(*s.steps[6].detail, "4 Sessions · 1 Std. 8 Min. erfasst · 1 unvollständig (werden nicht gezählt)");
  EXPECT_EQ(*s.steps[7].detail, "2 Steam-Sessions offen · Tracking ist pausiert");
  EXPECT_EQ(*s.steps[9].detail, "Prüfung alle 3 s · pausiert · AFK nach 15 Min.");
}

// Rows that cannot be counted fail the step with the bare error; play that cannot be read with
// the step's own sentence around it.
TEST(StartupSessionsStep, FailureTexts) {
  // Calls the step function directly on a play database at a fixed time. copy_play_totals is
  // renamed first so that counting still works and the wrapped read error can be seen. The
  // sessions table is renamed only afterwards.
  Database db = open_play_database();
  EXPECT_EQ(sessions_step_outcome(db, 1'700'000'000), "0 Sessions · 0 Min. erfasst");

  exec_sql(db, "ALTER TABLE copy_play_totals RENAME TO copy_play_totals_gone");
  auto unread = sessions_step_outcome(db, 1'700'000'000);
  ASSERT_FALSE(unread);
  // rfind(prefix, 0) == 0 is a prefix test: it only looks for a match starting at position 0.
  EXPECT_EQ(unread.error().display().rfind("Die Sessions konnten nicht gelesen werden: Datenbankfehler: ", 0), 0u)
      << unread.error().display();

  exec_sql(db, "ALTER TABLE sessions RENAME TO sessions_gone");
  auto uncounted = sessions_step_outcome(db, 1'700'000'000);
  ASSERT_FALSE(uncounted);
  EXPECT_EQ(uncounted.error().display().rfind("Datenbankfehler: ", 0), 0u) << uncounted.error().display();
}

// Saves a one-hour session into the daily copy and then deletes the database together with its
// -wal and -shm files, so start finds no database at all. The database detail names the copy it
// restored from. The sessions detail shows 3600 s as "1 Std. 0 Min.", proving the row came back.
TEST_F(StartupRun, ALostDatabaseStartsFromTheDailyCopyAndSaysSo) {
  {
    Database db = open_file_database();
    add_session(db,
                {.app_id = 400, .game_name = "Portal", .started_at = clock.now - 7200, .ended_at = clock.now - 3600});
    ASSERT_TRUE(backup_database(db, data_dir / kDailyBackupFileName));
  }
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db_file.string() + suffix);

  StartupStatus s = start();
  ASSERT_EQ(s.state, StartupState::Ready) << s.error.value_or("");
  const std::string& detail = *s.steps[3].detail;
  EXPECT_TRUE(detail.starts_with(db_file.string() + " · Datenbank fehlte – aus der täglichen Sicherung vom "))
      << detail;
  EXPECT_EQ(*s.steps[6].detail, "1 Session · 1 Std. 0 Min. erfasst");
}

// run_at_once stands in for spawn and runs the body on the calling thread, so the early check has
// finished before start() runs. In the unchanged case start() takes the passed result with no
// recheck. A write after the check changes the file, which must cause exactly one recheck log
// line.
TEST_F(StartupRun, TheQuickCheckBegunAtProcessStartIsTakenWhenTheFileIsUnchanged) {
  TempLog log;
  // Creates the database file before any early check is started.
  open_file_database();
  auto run_at_once = [](std::string, std::function<void()> body) {
    body();
    return true;
  };
  struct Case {
    const char* what;
    bool write_after_check;
    int rechecked;
  };
  const Case cases[] = {{"unchanged", false, 0}, {"written after the check", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.early_check = std::make_shared<EarlyIntegrityCheck>(run_at_once);
    env.early_check->start(db_file);
    if (c.write_after_check) {
      Database db = open_file_database();
      add_session(db, {.app_id = 400, .game_name = "Portal", .started_at = 100, .ended_at = 200});
    }
    new_process();
    StartupStatus s = start();
    ASSERT_EQ(s.state, StartupState::Ready) << s.error.value_or("");
    EXPECT_TRUE(s.steps[4].detail->starts_with("Integrität in Ordnung · Schemaversion 13 ist aktuell"))
        << *s.steps[4].detail;
    // take_passed returning false shows that start() already consumed the passed result.
    EXPECT_FALSE(env.early_check->take_passed(db_file)) << "taken by the start-up";
    EXPECT_EQ(log.count("Datenbank seit der frühen Prüfung verändert, wird erneut geprüft"), c.rechecked);
  }
}

// Four rows: app 1 is active at 300 s, app 2 has two completed rows of 9 s and 10 s, and app 3 is
// active at 5 s. After start, app 1's row is completed with ended_at equal to its last_seen_at of
// 1300. App 2's 10-second row stays, and the 9- and 5-second rows are gone, leaving 2 rows.
TEST_F(StartupRun, CrashLeftApplicationSessionsAreClosed) {
  {
    Database db = open_file_database();
    // Builtin tracked applications 1..3; each may have one active row.
    exec_sql(db,
             "INSERT INTO app_sessions (app_id, started_at, last_seen_at, duration_seconds, status) VALUES"
             " (1, 1000, 1300, 300, 'active'),"
             " (2, 1000, 1009, 9, 'completed'),"
             " (2, 2000, 2010, 10, 'completed'),"
             " (3, 1000, 1005, 5, 'active')");
  }
  ASSERT_EQ(start().state, StartupState::Ready);
  auto st = state();
  MutexLock lock(st->db_mutex);
  auto rows = all_app_sessions(st->db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, "completed");
  EXPECT_EQ(rows[0].ended_at, 1300);
  EXPECT_EQ(rows[1].duration_seconds, 10) << "exactly ten seconds stay";
}

// Changes the live state as a running tracker would and then retries. The retry must return the
// same AppState and keep a single tracker thread. It must keep the open Steam session's id, and it
// must not close or remove the active application row the way a first start does.
TEST_F(StartupRun, RetryReusesTheRunningStateWithoutTouchingItsSessions) {
  install_steam();
  run_steam(true);
  ASSERT_EQ(start().state, StartupState::Ready);
  auto st = state();
  const OpenSession live = steam_sessions_copy(*st).open_sessions.at(400);

  // What the running tracker holds now: a newer sighting and an open application session.
  clock.now += 6;
  st->app_tracking = true;
  {
    MutexLock lock(st->steam_sessions_mutex);
    st->steam_sessions.open_sessions.at(400).last_seen_at = clock.now;
  }
  int64_t app_row;
  {
    // Lock order here is db_mutex first, then app_sessions_mutex nested inside it, the same order
    // the shutdown tests use.
    MutexLock lock(st->db_mutex);
    exec_sql(st->db,
             "INSERT INTO app_sessions (app_id, started_at, last_seen_at, duration_seconds, status)"
             " VALUES (1, 1699999000, 1699999990, 990, 'active')");
    app_row = st->db.last_insert_rowid();
    MutexLock apps_lock(st->app_sessions_mutex);
    // The values mirror the inserted row: its rowid, its last_seen_at and its duration_seconds.
    st->app_sessions.open[1] = {app_row, 1'699'999'990, 990};
  }
  {
    WriterLock lock(startup->status_mutex);
    startup->status.state = StartupState::Failed;  // as after a failed "dashboard"
  }
  StartupStatus s = retry();
  ASSERT_EQ(s.state, StartupState::Ready);
  EXPECT_EQ(s.attempt, 2u);
  EXPECT_EQ(*s.steps[7].detail, "1 Steam-Session offen");
  EXPECT_EQ(state(), st);
  EXPECT_EQ(threads_named("orrelin-tracker"), 1);
  const PlatformSessions steam = steam_sessions_copy(*st);
  ASSERT_EQ(steam.open_sessions.count(400), 1u);
  EXPECT_EQ(steam.open_sessions.at(400).session_id, live.session_id);
  EXPECT_EQ(app_sessions_copy(*st).open.count(1), 1u);
  MutexLock lock(st->db_mutex);
  auto rows = all_app_sessions(st->db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "active") << "no clean-up under the running tracker";
}

// The first start fixes the storage, and a retry asking for the other choice keeps it. The
// database detail explains where sessions go, in_memory reports the first choice, and db_file
// exists only when the first start used file storage.
TEST_F(StartupRun, RetryWithTheOtherStorageChoiceSaysWhereTheDataGoes) {
  struct Case {
    bool first, retry;
    std::function<std::string()> detail;
  } cases[] = {
      {false, true,
       [&] {
         return db_file.string() + " · Start ohne Speicherung nicht möglich: Sessions werden weiter in " +
                db_file.string() + " gespeichert";
       }},
      {true, false,
       [] {
         return std::string(
             "Temporär im Arbeitsspeicher. Sessions werden nicht dauerhaft gespeichert · "
             "Speicherung nicht möglich: läuft weiter ohne Speicherung (bis zum Neustart)");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    new_process();
    fs::remove_all(data_dir);
    ASSERT_EQ(start(c.first).state, StartupState::Ready);
    {
      WriterLock lock(startup->status_mutex);
      startup->status.state = StartupState::Failed;
    }
    StartupStatus s = retry(c.retry);
    ASSERT_EQ(s.state, StartupState::Ready);
    EXPECT_EQ(s.in_memory, c.first) << "the status names the storage actually used";
    EXPECT_EQ(*s.steps[3].detail, c.detail());
    EXPECT_EQ(state()->database_path, c.first ? ":memory:" : db_file.string());
    EXPECT_EQ(fs::exists(db_file), !c.first) << "the in-memory state never opened the file";
  }
}

// psn_loop does nothing and psn_status reports a connection, so only the thread count and the
// reported status matter here.
TEST_F(StartupRun, PlayStationLoopStartsOncePerProcess) {
  env.psn_loop = [](std::shared_ptr<AppState>, AppHandle&) {};
  env.psn_status = [](AppState&) { return PsnStatusCopy{true, std::nullopt, std::nullopt}; };
  new_process();
  ASSERT_EQ(start().state, StartupState::Ready);
  {
    WriterLock lock(startup->status_mutex);
    startup->status.state = StartupState::Failed;
  }
  StartupStatus s = retry();
  ASSERT_EQ(s.state, StartupState::Ready);
  EXPECT_EQ(threads_named("orrelin-psn"), 1);
  // Three entries from each attempt; index 3 is the PlayStation entry of the retry.
  ASSERT_EQ(s.background.size(), 6u) << "the background list keeps the earlier attempt";
  EXPECT_EQ(s.background[3].detail, "Verbunden · Abgleich im Hintergrund");
}

// Counts calls to the client factory. Across a start and a retry the factory runs once, and the
// same PsnClient object stays registered.
TEST_F(StartupRun, OnePlayStationClientPerProcess) {
  int made = 0;
  env.make_psn_client = [&made](AppState& state) {
    ++made;
    PsnClientOptions options;
    options.image_folder = state.image_dir;
    options.secret_store = std::make_unique<CredentialStore>(std::make_shared<MemoryEntries>(), "Orrelin", "t");
    return create_psn_client(state, std::move(options));
  };
  new_process();
  ASSERT_EQ(start().state, StartupState::Ready);
  auto client = app->states().get<PsnClient>();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->status_copy().state, "disconnected");
  {
    WriterLock lock(startup->status_mutex);
    startup->status.state = StartupState::Failed;
  }
  StartupStatus s = retry();
  ASSERT_EQ(s.state, StartupState::Ready);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(app->states().get<PsnClient>(), client);
  EXPECT_EQ(s.background[3].status, "skipped");
  EXPECT_EQ(s.background[3].detail, "Nicht verbunden");
}

TEST_F(StartupRun, AutostartEntryUnderHomeRoundTripsAndShowsInConfig) {
  ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
  // The folder name holds quotes, a percent sign, $HOME and backticks, so the entry must escape
  // them for the read-back to return this exact path.
  const fs::path exe = tmp / "Mein \"Spiel\" 100% $HOME `x`" / "orrelin";
  // With XDG_CONFIG_HOME unset, the entry path falls under the fixture's home folder.
  EXPECT_EQ(autostart_entry_path(), tmp / "home/.config/autostart/orrelin.desktop");
  ASSERT_TRUE(write_autostart_entry(true, autostart_entry_path(), exe));
  EXPECT_EQ(read_autostart_entry(autostart_entry_path(), exe), (AutostartState{true, false}));
  // Reading with a different executable keeps the first flag true and sets the second one.
  EXPECT_EQ(read_autostart_entry(autostart_entry_path(), fs::path("/usr/bin/orrelin")), (AutostartState{true, true}));
  StartupStatus s = start(true);
  EXPECT_TRUE(s.steps[2].detail->ends_with(" · Discord nicht eingerichtet · Autostart an")) << *s.steps[2].detail;
}

TEST_F(StartupRun, LibraryCommandsScanWhereTheStartUpScanned) {
  // Before start the sources differ from the fixture's Steam folder. After start they equal the
  // Steam and Epic folders the start-up scanned.
  EXPECT_NE(library_sources(*app)->steam, steam) << "before start-up: the user's own folders";
  start();
  auto sources = library_sources(*app);
  EXPECT_EQ(sources->steam, steam);
  EXPECT_EQ(sources->epic, epic);
}

}  // namespace
