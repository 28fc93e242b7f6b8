/*
 * Tests shutdown_app on a state built by StartupFixture by checking what it writes to the
 * database, what it logs and how it treats background work. The helpers read the clean_exit_at
 * meta value and the stored game sessions under db_mutex from state(). The tests cover several
 * situations: a running game, no game, open application sessions, a daily copy still being
 * written, failing writes, a call before any state exists, and an active Discord presence.
 */
#include "startup/shutdown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "db/daily_backup.h"
#include "db/meta.h"
#include "base/log.h"
#include "support/guarded_copies.h"
#include "support/play_fixture.h"
#include "support/session_rows.h"
#include "support/fake_discord_server.h"
#include "support/startup_fixture.h"

namespace fs = std::filesystem;

namespace {

class Shutdown : public StartupFixture {
 protected:
  // value() requires the meta read to succeed. A std::nullopt result means the key was never
  // written.
  std::optional<std::string> clean_exit_at() {
    auto st = state();
    MutexLock lock(st->db_mutex);
    return meta_get(st->db, "clean_exit_at").value();
  }
  std::vector<StoredSession> sessions() {
    auto st = state();
    MutexLock lock(st->db_mutex);
    return all_sessions(st->db);
  }
};

// Trace: the game runs from start, and shutdown happens 30 s later. The row stays "active" with
// last_seen_at at the shutdown time, and clean_exit_at is set to that time. A start 20 s later
// continues the same row id, keeping started_at and moving last_seen_at to the new time.
TEST_F(Shutdown, RunningSteamGameIsKeptAndContinuesAtTheNextStart) {
  TempLog log;
  install_steam();
  run_steam(true);
  ASSERT_EQ(start().state, StartupState::Ready);
  const int64_t started = clock.now;

  clock.now += 30;
  shutdown_app(*app);
  EXPECT_TRUE(state()->closing);
  EXPECT_EQ(log.count("INFO  Beendet – 1 laufende Session(s) zur Fortsetzung gesichert"), 1) << log.text();
  auto rows = sessions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "active");
  EXPECT_EQ(rows[0].last_seen_at, clock.now);
  EXPECT_EQ(clean_exit_at(), std::to_string(clock.now));
  const int64_t id = rows[0].id;

  // The next start, 20 s later, with the game still running: the same row goes on.
  clock.now += 20;
  new_process();
  auto s = start();
  ASSERT_EQ(s.state, StartupState::Ready);
  EXPECT_EQ(*s.steps[7].detail, "1 Steam-Session offen");
  EXPECT_EQ(*s.steps[8].detail, "1 Steam-Spiel in 1 Bibliothek · Portal läuft");
  rows = sessions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, id);
  EXPECT_EQ(rows[0].status, "active");
  EXPECT_EQ(rows[0].started_at, started);
  EXPECT_EQ(rows[0].last_seen_at, clock.now);
}

// Steam is running but no game is, so the log gets a bare "INFO  Beendet" line with nothing after
// it and no exit time is written.
TEST_F(Shutdown, NoGameLogsBeendetAndWritesNoExitTime) {
  TempLog log;
  install_steam();
  run_steam(false);
  ASSERT_EQ(start().state, StartupState::Ready);
  shutdown_app(*app);
  EXPECT_NE(log.text().find("INFO  Beendet\n"), std::string::npos) << log.text();
  EXPECT_EQ(log.count("Beendet –"), 0);
  EXPECT_EQ(clean_exit_at(), std::nullopt);
}

// App 1 ran 300 s and is closed as completed, with ended_at at its last sighting of 1300. App 2
// ran 4 s and is deleted. The in-memory open map is emptied as well.
TEST_F(Shutdown, ApplicationSessionsEnd) {
  ASSERT_EQ(start().state, StartupState::Ready);
  auto st = state();
  {
    MutexLock lock(st->db_mutex);
    exec_sql(st->db,
             "INSERT INTO app_sessions (app_id, started_at, last_seen_at, duration_seconds, status) VALUES"
             " (1, 1000, 1300, 300, 'active'), (2, 1000, 1004, 4, 'active')");
    MutexLock apps_lock(st->app_sessions_mutex);
    st->app_sessions.open[1] = {1, 1300, 300};
    st->app_sessions.open[2] = {2, 1004, 4};
  }
  shutdown_app(*app);
  EXPECT_TRUE(app_sessions_copy(*st).open.empty());
  MutexLock lock(st->db_mutex);
  auto rows = all_app_sessions(st->db);
  ASSERT_EQ(rows.size(), 1u) << "shorter than ten counted seconds: removed";
  EXPECT_EQ(rows[0].status, "completed");
  EXPECT_EQ(rows[0].ended_at, 1300);
}

TEST_F(Shutdown, ADailyCopyStillBeingWrittenEndsWithTheProgramAndLeavesNoHalfCopy) {
  TempLog log;
  {
    // Some tens of MiB, so the copy is likely still running when the program ends.
    Database db = open_file_database();
    // 40000 rows of 1000 random bytes, about 40 MB, written through a recursive CTE.
    exec_sql(db,
             "CREATE TABLE filler (v BLOB);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)"
             " INSERT INTO filler SELECT randomblob(1000) FROM n");
  }
  ASSERT_EQ(start().state, StartupState::Ready);
  auto backup = app->states().get<DailyBackup>();
  ASSERT_TRUE(backup);

  const auto asked = std::chrono::steady_clock::now();
  shutdown_app(*app);
  // Shutdown must return within 5 s even if the copy is still running. The copy then gets up to 30
  // s to go idle, and after that it refuses any new start.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5)) << "the copy did not hold up the end";
  ASSERT_TRUE(backup->wait_idle(std::chrono::seconds(30)));
  EXPECT_FALSE(backup->start(db_file)) << "no copy starts once the program ends";

  // Not begun, cut short, or done before the end: never a half-written copy, never a leftover.
  EXPECT_FALSE(fs::exists(data_dir / "orrelin.backup.tmp"));
  // Exactly one of three outcomes: cut short, finished, or never begun. Cut and done together is
  // an error, and so is any WARN line.
  const bool cut = log.count("INFO  Tägliche Sicherung beim Beenden abgebrochen") == 1;
  const bool done = log.count("INFO  Tägliche Sicherung aktualisiert") == 1;
  EXPECT_FALSE(cut && done) << log.text();
  EXPECT_EQ(log.count("WARN"), 0) << log.text();
  if (done) {
    auto copy = Database::open((data_dir / "orrelin.backup.db").string());
    auto rows = copy->prepare("SELECT COUNT(*) FROM filler");
    ASSERT_TRUE(rows && rows->step().value_or(false));
    // A finished copy must be complete, holding all 40000 filler rows.
    EXPECT_EQ(rows->int64(0), 40000);
  } else {
    EXPECT_FALSE(fs::exists(data_dir / "orrelin.backup.db"));
  }
}

// Game sessions, application sessions and PlayStation sessions fail on their own: each failure
// has its own line (the PlayStation one none: its rows are taken up at the next start), and the
// time of the exit is written only when the game sessions were saved.
TEST_F(Shutdown, EachFailureHasItsOwnLine) {
  // Each case sets up open sessions, makes one table operation fail through inject_failure, and
  // lists the exact shutdown lines expected. The exit time is expected only in the first case,
  // where the application-session write fails but the game sessions are still saved.
  struct Case {
    const char* what;
    bool game;
    std::function<void(AppState&)> fail;
    std::vector<std::string> lines;
    bool exit_time;
  } cases[] = {
      {"application sessions",
       true,
       [](AppState& st) {
         MutexLock lock(st.db_mutex);
         exec_sql(st.db,
                  "INSERT INTO app_sessions (id, app_id, started_at, last_seen_at, duration_seconds, status)"
                  " VALUES (1, 1, 1000, 1300, 300, 'active')");
         MutexLock apps_lock(st.app_sessions_mutex);
         st.app_sessions.open[1] = {1, 1300, 300};
         inject_failure(st.db, "app_sessions", "close");
       },
       {"INFO  Beendet – 1 laufende Session(s) zur Fortsetzung gesichert",
        "ERROR App-Sessions konnten beim Beenden nicht gesichert werden: Datenbankfehler: disk I/O error"},
       true},
      {"game sessions",
       true,
       [](AppState& st) {
         MutexLock lock(st.db_mutex);
         inject_failure(st.db, "sessions", "heartbeat");
       },
       {"ERROR Sessions konnten beim Beenden nicht gesichert werden: Datenbankfehler: disk I/O error"},
       false},
      {"PlayStation sessions",
       false,
       [](AppState& st) {
         MutexLock lock(st.db_mutex);
         exec_sql(st.db,
                  "INSERT INTO sessions (id, platform, app_id, game_name, started_at, last_seen_at, status, source)"
                  " VALUES (50, 'psn', 7, 'GT7', 1000, 1600, 'active', 'estimated')");
         MutexLock psn_lock(st.psn_sessions_mutex);
         st.psn_sessions.open_sessions[7] = OpenSession{"GT7", "PS5", 50, 1000, 1600, 0, 0, false};
         inject_failure(st.db, "sessions", "close");
       },
       {"INFO  Beendet"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    new_process();
    fs::remove_all(data_dir);
    install_steam();
    run_steam(c.game);
    ASSERT_EQ(start().state, StartupState::Ready);
    c.fail(*state());
    // TempLog is created after start() so that start-up lines are not captured.
    TempLog log;
    shutdown_app(*app);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    std::string logged;
    const std::string text = log.text();  // the view below must not outlive it
    for (std::string_view rest = text; !rest.empty();) {
      const std::string_view line = rest.substr(0, rest.find('\n') + 1);
      rest.remove_prefix(line.size());
      // Lines of this routine only: after the date, time and thread.
      for (const char* level : {"INFO  Beendet", "ERROR "})
        if (auto at = line.find(level); at != std::string_view::npos) logged += line.substr(at);
    }
    // logged holds each matched line cut at the level text, which drops the timestamp and thread
    // prefix.
    EXPECT_EQ(logged, expected);
    EXPECT_EQ(clean_exit_at().has_value(), c.exit_time);
  }
}

// With no state created by start(), shutdown writes no log output at all.
TEST_F(Shutdown, BeforeTheStateExistsNothingIsLogged) {
  TempLog log;
  shutdown_app(*app);
  EXPECT_EQ(log.text(), "");
}

// A fake IPC server listens on tmp/run/discord-ipc-0. spawn runs the presence body on a real
// thread and only records other names. The presence environment points the client at that folder.
TEST_F(Shutdown, DiscordPresenceIsClearedBeforeTheExit) {
  TempLog log;
  FakeDiscordServer discord(tmp / "run" / "discord-ipc-0");
  discord.start();
  std::thread presence_thread;
  env.discord_application_id = "1234567890123456789";
  env.spawn = [&](std::string name, std::function<void()> body) {
    if (name == "orrelin-discord")
      presence_thread = std::thread(std::move(body));
    else
      spawned.push_back(std::move(name));
    return true;
  };
  env.presence_environment = [&](AppState&, const DiscordPresence&) {
    PresenceEnvironment e;
    e.discord_running = [] { return true; };
    e.ipc.folders = {tmp / "run"};
    e.wait = socket_watching_wait(e.ipc.folders);
    return e;
  };
  new_process();
  ASSERT_EQ(start().state, StartupState::Ready);
  // The shutdown expectations count from these two frames.
  ASSERT_TRUE(discord.wait_for_frames(2));  // handshake and the first activity

  shutdown_app(*app);
  presence_thread.join();
  // Joining first makes sure the presence thread has sent everything. Frame index 2 must clear the
  // activity, and a fourth frame follows it.
  ASSERT_TRUE(discord.wait_for_frames(4));
  const auto frames = discord.frames();
  EXPECT_TRUE(frames[2].payload["args"]["activity"].is_null());
  EXPECT_EQ(frames[3].opcode, 2u);
  EXPECT_EQ(log.count("INFO  Discord Rich Presence: activity cleared"), 1);
  EXPECT_TRUE(state()->closing);
}

}  // namespace
