/*
 * Checks tracker_tick, one poll of the tracker, against the fakes of TrackerFixture: a settable
 * wall clock, a process list, idle time, windows, a database and an event sink that records events
 * and tray titles. The Tick fixture fixes the clock at T0 and publishes a known Steam library;
 * each test then changes the process list or clock and calls tick, reading back the status, the
 * events and the session rows under db_mutex. AppTick adds tracked applications on top. Further
 * tests cover wall-clock jumps, desktop queries made before any lock, a database file that
 * disappears, and start_tracker spawning the loop only once.
 */
#include "tracker/tracker.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "db/database.h"
#include "db/meta.h"
#include "db/migrations.h"
#include "base/log.h"
#include "support/guarded_copies.h"
#include "support/session_rows.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace {

// Wall-clock start of every test; polls add whole seconds to it, usually 3 per poll.
constexpr int64_t T0 = 1'700'000'000;
// Steam app id given to Portal 2 in the fake library; the ignore case below writes the same id,
// 620, into SQL directly.
constexpr uint32_t kPortal = 620;

// Builds a process with no Steam app id in its fourth field.
ProcessInfo proc(std::string exe, std::optional<std::string> path, uint32_t pid) {
  return ProcessInfo{std::move(exe), std::move(path), pid, std::nullopt};
}
// The path lies under the install path know_portal gives Portal 2; the default pid can be
// overridden to run two processes of the same game.
ProcessInfo portal(uint32_t pid = 500) { return proc("portal2_linux", "/games/Portal 2/portal2_linux", pid); }
ProcessInfo steam_client() { return proc("steam", "/steam/ubuntu12_32/steam", 20); }
// Unlike the other helpers it carries an app id, which is what the launcher-hint test uses to
// start a game that has no process of its own.
ProcessInfo reaper(uint32_t app_id) { return ProcessInfo{"reaper", "/steam/ubuntu12_32/reaper", 30, app_id}; }

// Steam at /steam with Portal 2 and one other game installed.
void know_portal(AppState& st) {
  // Two games are installed, which is where installed_game_count 2 comes from; the executable
  // index is built from the same game list before the scan is published.
  SteamScan scan;
  scan.steam_path = "/steam";
  scan.client_path = "/steam/ubuntu12_32/steam";
  LibraryGame game;
  game.app_id = kPortal;
  game.name = "Portal 2";
  game.install_path = "/games/Portal 2";
  scan.games = {game};
  LibraryGame other = game;
  other.app_id = 730;
  other.name = "Other";
  other.install_path = "/games/Other";
  scan.games.push_back(other);
  st.library.steam_exe_index.set(index_game_executables(scan.games, {}));
  st.library.steam_scan.set(scan);
}

class Tick : public ::testing::Test {
 protected:
  TrackerFixture f;
  // Members initialise in declaration order, so f must stay declared above this reference into its
  // state.
  AppState& st = *f.state;

  void SetUp() override {
    f.clock->now = T0;
    know_portal(st);
  }

  // Moves the wall clock first so the poll reads the new time, then returns the status that poll
  // left behind.
  TrackingStatus tick(int64_t now) {
    f.clock->now = now;
    tracker_tick(st, f.events);
    return st.current_tracking_status();
  }
  std::vector<StoredSession> rows() {
    // Rows are read under db_mutex, the lock the tracker holds while it writes them.
    MutexLock lock(st.db_mutex);
    return all_sessions(st.db);
  }
  std::vector<StoredAppSession> app_rows() {
    MutexLock lock(st.db_mutex);
    return all_app_sessions(st.db);
  }
};

TEST_F(Tick, GameStartsHeartbeatsAndEnds) {
  // Two processes of one game give a single active game whose process_count is 2.
  f.processes->processes = {steam_client(), portal(500), portal(501)};
  auto s = tick(T0);
  EXPECT_EQ(s.state, TrackingState::Playing);
  EXPECT_TRUE(s.steam_running);
  EXPECT_TRUE(s.steam_installed);
  EXPECT_EQ(s.installed_game_count, 2u);
  EXPECT_EQ(s.last_poll_at, T0);
  ASSERT_EQ(s.active_games.size(), 1u);
  EXPECT_EQ(s.active_games[0].name, "Portal 2");
  EXPECT_EQ(s.active_games[0].device, "PC");
  EXPECT_EQ(s.active_games[0].process_count, 2u);
  EXPECT_EQ(f.events.count("tracking-status"), 1);
  EXPECT_EQ(f.events.count("sessions-changed"), 1);
  EXPECT_EQ(f.events.tray_titles.back(), "Quellarc · Spielt Portal 2");

  // Ten heartbeats, T0+3 to T0+30, move last_seen_at without announcing another sessions-changed.
  for (int64_t t = T0 + 3; t <= T0 + 30; t += 3) tick(t);
  EXPECT_EQ(f.events.count("sessions-changed"), 1);
  EXPECT_EQ(rows().at(0).last_seen_at, T0 + 30);

  f.processes->processes = {steam_client()};
  // With the game gone, one missed poll keeps it playing; the second miss at T0+36 ends it.
  EXPECT_EQ(tick(T0 + 33).state, TrackingState::Playing);  // one missed poll
  s = tick(T0 + 36);
  EXPECT_EQ(s.state, TrackingState::Idle);
  EXPECT_TRUE(s.active_games.empty());
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].status, "completed");
  // The end is the last sighting, T0+30, not the poll that noticed it, so the duration is 30 s.
  EXPECT_EQ(r[0].ended_at, T0 + 30);
  EXPECT_EQ(r[0].duration_seconds, 30);
  EXPECT_EQ(f.events.count("sessions-changed"), 2);
  EXPECT_EQ(f.events.tray_titles.back(), "Quellarc · Wartet auf ein Spiel");
  // 13 status events: 1 at the start, 10 heartbeats, and the polls at T0+33 and T0+36.
  EXPECT_EQ(f.events.count("tracking-status"), 13);
}

TEST_F(Tick, NothingKnownIsUnavailableUnlessPlaying) {
  // An empty scan means Steam is unknown; a running game still overrides this state, as the poll
  // at T0+3 shows.
  st.library.steam_scan.set(SteamScan{});
  auto s = tick(T0);
  EXPECT_EQ(s.state, TrackingState::Unavailable);
  EXPECT_EQ(s.warnings, std::vector<std::string>{"Steam wurde nicht gefunden. Installiere Steam oder lies die "
                                                 "Bibliotheken in den Einstellungen neu ein."});
  EXPECT_EQ(f.events.tray_titles.back(), "Quellarc · Steam nicht gefunden");
  f.processes->processes = {portal()};
  EXPECT_EQ(tick(T0 + 3).state, TrackingState::Playing);
}

TEST_F(Tick, PausedWritesNothing) {
  st.tracking_paused = true;
  f.processes->processes = {steam_client(), portal()};
  auto s = tick(T0);
  EXPECT_EQ(s.state, TrackingState::Paused);
  EXPECT_TRUE(s.active_games.empty());
  EXPECT_TRUE(s.steam_running);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(f.events.tray_titles.back(), "Quellarc · Tracking pausiert");
}

TEST_F(Tick, SnapshotFailureKeepsOpenSessions) {
  f.processes->processes = {portal()};
  tick(T0);
  // A failing process snapshot gives Error and steam_running false, yet keeps the open session and
  // does not count the failure as a missed poll.
  f.processes->fail = true;
  auto s = tick(T0 + 3);
  EXPECT_EQ(s.state, TrackingState::Error);
  EXPECT_FALSE(s.steam_running);
  ASSERT_EQ(s.active_games.size(), 1u);
  EXPECT_EQ(s.warnings.back(), "Prozesse konnten nicht ausgelesen werden: Prozessliste konnte nicht abgerufen werden");
  EXPECT_EQ(f.events.tray_titles.back(), "Quellarc · Spielt Portal 2");
  EXPECT_EQ(rows().at(0).last_seen_at, T0);
  EXPECT_EQ(steam_sessions_copy(st).open_sessions.at(kPortal).missed_polls, 0u);
  // Pausing during the error empties the active games while the state stays Error.
  st.tracking_paused = true;
  s = tick(T0 + 6);
  EXPECT_EQ(s.state, TrackingState::Error);
  EXPECT_TRUE(s.active_games.empty());
}

TEST_F(Tick, IdleEndsSessionsAtTheCutoffAndBlocksNewOnes) {
  // 15 minutes is 900 s of idle time, so 899 s still counts as playing and 900 s ends the session.
  st.afk_minutes = 15;
  f.processes->processes = {portal()};
  for (int64_t t = T0; t <= T0 + 1200; t += 3) tick(t);
  f.idle->set_seconds(899);
  EXPECT_EQ(tick(T0 + 1203).state, TrackingState::Playing);
  f.idle->set_seconds(900);
  auto s = tick(T0 + 1206);
  EXPECT_EQ(s.state, TrackingState::Afk);
  EXPECT_EQ(f.events.tray_titles.back(), "Quellarc · Inaktiv (AFK), Session beendet");
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  // The end is put back to when idleness began: T0+1206 minus 900 gives T0+306.
  EXPECT_EQ(r[0].ended_at, T0 + 1206 - 900);
  EXPECT_EQ(r[0].end_reason, "idle");
  // Still idle with the game running: the state stays Afk and no new row starts.
  f.idle->set_seconds(903);
  EXPECT_EQ(tick(T0 + 1209).state, TrackingState::Afk);
  EXPECT_EQ(rows().size(), 1u);
  f.processes->processes = {};
  EXPECT_EQ(tick(T0 + 1212).state, TrackingState::Idle);
  // Input returns and the game is still running, so a second row starts.
  f.idle->set_seconds(0);
  f.processes->processes = {portal()};
  EXPECT_EQ(tick(T0 + 1215).state, TrackingState::Playing);
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(Tick, IdleTimeUnreadWhenAfkIsOff) {
  f.processes->processes = {portal()};
  // afk_minutes is left as the fixture has it, and the poll must not read the idle source at all,
  // however large its value.
  f.idle->set_seconds(100000);
  tick(T0);
  tick(T0 + 3);
  EXPECT_EQ(f.idle->reads, 0);
  EXPECT_EQ(rows().at(0).status, "active");
}

TEST_F(Tick, LauncherHintOnlyForKnownUnignoredGamesWhileSteamRuns) {
  struct Case {
    const char* what;
    std::vector<ProcessInfo> processes;
    bool ignore;
    bool starts;
  } cases[] = {
      {"hint", {steam_client(), reaper(kPortal)}, false, true},
      {"ignored", {steam_client(), reaper(kPortal)}, true, false},
      {"unknown id", {steam_client(), reaper(999)}, false, false},
      {"steam not running", {reaper(kPortal)}, false, false},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps the ignored-game row of one case out of the others; only the
    // library is copied over.
    TrackerFixture g;
    g.state->library.steam_exe_index.set(st.library.steam_exe_index.get());
    g.state->library.steam_scan.set(st.library.steam_scan.get());
    if (c.ignore) {
      MutexLock lock(g.state->db_mutex);
      ASSERT_TRUE(
          g.state->db.exec("INSERT INTO games (platform, app_id, name, ignored, first_seen_at, updated_at) "
                           "VALUES ('steam', 620, 'Portal 2', 1, 0, 0)"));
    }
    g.processes->processes = c.processes;
    tracker_tick(*g.state, g.events);
    auto s = g.state->current_tracking_status();
    ASSERT_EQ(s.active_games.size(), c.starts ? 1u : 0u) << c.what;
    if (c.starts) {
      // A game started from the launcher hint has no game process of its own, so its count is 0.
      EXPECT_EQ(s.active_games[0].process_count, 0u);
    }
  }
}

TEST_F(Tick, StatusLineLoggedOnlyOnChange) {
  TempDir dir;
  ASSERT_TRUE(log_install(dir / "orrelin.log"));
  st.storage_note = kStorageNoteInMemory;
  st.library.steam_scan.set(SteamScan{});
  tick(T0);
  tick(T0 + 3);
  log_uninstall();
  const std::string log = read_file(dir / "orrelin.log");
  const std::string line =
      "INFO  Tracking-Status: unavailable – Datenbank nicht verfügbar. Sessions werden nur temporär gespeichert "
      "(Start ohne Speicherung gewählt). | Steam wurde nicht gefunden. Installiere Steam oder lies die Bibliotheken "
      "in den Einstellungen neu ein.\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // find equal to rfind means the status line was written exactly once across the two equal polls.
  EXPECT_EQ(log.find(line), log.rfind(line));
}

TEST_F(Tick, EpicLauncherFlag) {
  // Detected by executable name alone; the path is left empty.
  f.processes->processes = {proc("EpicGamesLauncher.exe", std::nullopt, 40)};
  tick(T0);
  EXPECT_TRUE(st.library.epic_launcher_running);
  f.processes->processes = {};
  tick(T0 + 3);
  EXPECT_FALSE(st.library.epic_launcher_running);
}

// A poll that read the process list before the shutdown saved the sessions must not write after
// it (it would move the saved sighting away from the clean-exit time, or start new rows).
TEST_F(Tick, PollBlockedByShutdownWritesNothing) {
  f.processes->processes = {portal()};
  tick(T0);
  const size_t events_before = f.events.events.size();
  // Holding the Steam sessions lock stalls the poll after it has read the process list, so closing
  // can be set before it writes.
  MutexLock hold(st.steam_sessions_mutex);
  f.clock->now = T0 + 3;
  std::thread poll([&] { tracker_tick(st, f.events); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  st.closing = true;  // the shutdown would now wait for the lock and save the sessions
  hold.unlock();
  poll.join();
  // The sighting stays at T0 and no event is emitted by the stalled poll.
  EXPECT_EQ(rows().at(0).last_seen_at, T0);
  EXPECT_EQ(f.events.events.size(), events_before);
}

TEST_F(Tick, PollOvertakenByPauseWritesNothing) {
  // The pause arrives while the poll waits for the lock; the poll must see it and write no row.
  MutexLock hold(st.steam_sessions_mutex);
  f.processes->processes = {portal()};
  std::thread poll([&] { tracker_tick(st, f.events); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  st.tracking_paused = true;
  hold.unlock();
  poll.join();
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(st.current_tracking_status().state, TrackingState::Paused);
}

class AppTick : public Tick {
 protected:
  void SetUp() override {
    Tick::SetUp();
    // Turns application tracking on and enables the tracked application whose exe_name is
    // obs64.exe.
    st.app_tracking = true;
    MutexLock lock(st.db_mutex);
    ASSERT_TRUE(st.db.exec("UPDATE tracked_apps SET enabled = 1 WHERE exe_name = 'obs64.exe'"));
  }
};

TEST_F(AppTick, CreditsAtMostSixSecondsPerPoll) {
  f.processes->processes = {proc("obs64.exe", std::nullopt, 70)};
  tick(T0);
  EXPECT_EQ(f.events.count("apps-changed"), 1);
  tick(T0 + 3);
  tick(T0 + 33);  // a 30 s gap credits 6
  tick(T0 + 30);  // a clock step back credits nothing
  auto r = app_rows();
  ASSERT_EQ(r.size(), 1u);
  // 3 s for T0+3, 6 s for the capped 30 s gap, nothing for the step back: 9 s.
  EXPECT_EQ(r[0].duration_seconds, 9);
  EXPECT_EQ(r[0].status, "active");
  EXPECT_EQ(f.events.count("apps-changed"), 1);
}

TEST_F(AppTick, InactiveForSixtySecondsStaysOpenSixtyOneCloses) {
  // The Linux name without ".exe" still matches the tracked obs64.exe entry.
  f.processes->processes = {proc("obs64", "/usr/bin/obs64", 70)};  // native name in ".exe" form
  for (int64_t t = T0; t <= T0 + 30; t += 3) tick(t);
  f.processes->processes = {};
  // 60 s after the last sighting at T0+30 the session is still open; at 61 s it closes.
  tick(T0 + 90);
  EXPECT_EQ(app_rows().at(0).status, "active");
  tick(T0 + 91);
  auto r = app_rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].status, "completed");
  EXPECT_EQ(r[0].ended_at, T0 + 30);
  // Ten 3 s polls after the first sighting give 30 s, ending at the last sighting.
  EXPECT_EQ(r[0].duration_seconds, 30);
}

TEST_F(AppTick, FocusNeedsForegroundAndInput) {
  f.processes->processes = {proc("code", "/usr/share/code/code", 80)};
  f.windows->foreground = 80;
  // Focus counts only while idle time is below 300 s and the process owns the foreground window.
  f.idle->set_seconds(299);
  tick(T0);
  EXPECT_TRUE(app_sessions_copy(st).active_apps.contains(2));
  f.idle->set_seconds(300);
  tick(T0 + 3);
  EXPECT_FALSE(app_sessions_copy(st).active_apps.contains(2));
  f.idle->set_seconds(0);
  f.windows->foreground = 1;  // our own window never counts
  tick(T0 + 6);
  EXPECT_FALSE(app_sessions_copy(st).active_apps.contains(2));
}

TEST_F(AppTick, MediaNeedsAPlayingTitle) {
  f.processes->processes = {proc("spotify", "/usr/bin/spotify", 90)};
  // A title that names only the player does not count as playing; a title of the form artist–song
  // does.
  f.windows->windows = {{"Spotify Premium", 90, true}};
  tick(T0);
  EXPECT_TRUE(app_sessions_copy(st).active_apps.empty());
  f.windows->windows = {{"Artist \u2013 Song", 90, false}};
  tick(T0 + 3);
  EXPECT_EQ(app_sessions_copy(st).active_apps, std::set<int64_t>{1});
}

TEST_F(AppTick, SwitchingOffClosesAppSessions) {
  f.processes->processes = {proc("obs64.exe", std::nullopt, 70)};
  for (int64_t t = T0; t <= T0 + 30; t += 3) tick(t);
  // Turning application tracking off closes the open application session and announces it a second
  // time.
  st.app_tracking = false;
  tick(T0 + 33);
  EXPECT_EQ(app_rows().at(0).status, "completed");
  EXPECT_EQ(f.events.count("apps-changed"), 2);
}

TEST_F(AppTick, FailedCloseKeepsTheApplicationSession) {
  f.processes->processes = {proc("obs64.exe", std::nullopt, 70)};
  for (int64_t t = T0; t <= T0 + 30; t += 3) tick(t);
  f.processes->processes = {};
  {
    MutexLock lock(st.db_mutex);
    // Closing fails, so the open session must stay in memory and be closed at a later poll.
    inject_failure(st.db, "app_sessions", "close");
  }
  auto s = tick(T0 + 100);
  ASSERT_FALSE(s.warnings.empty());
  EXPECT_EQ(s.warnings.back().rfind("App-Zeit konnte nicht gespeichert werden: Datenbankfehler: ", 0), 0u);
  EXPECT_EQ(app_sessions_copy(st).open.size(), 1u);
  {
    MutexLock lock(st.db_mutex);
    heal(st.db);
  }
  tick(T0 + 103);
  EXPECT_TRUE(app_sessions_copy(st).open.empty());
  // The retried close keeps the duration up to the last sighting, not up to T0+103.
  EXPECT_EQ(app_rows().at(0).duration_seconds, 30);
}

// The wall clock jumps while a game and a tracked application run, polled every 3 s of real
// time. What is recorded stays within one poll of the real play per jump, and no row ends
// before it starts or overlaps another of its game.
TEST(ClockJumps, KeepThePlayOfGamesAndApplications) {
  struct Jump {
    int64_t at;  // real seconds after the start
    int64_t by;
  };
  struct Case {
    const char* what;
    std::vector<Jump> jumps;
    int64_t play;  // real seconds from the first to the last sighting
  } cases[] = {
      {"back 2 h", {{45, -7200}}, 105},
      {"back 30 s", {{45, -30}}, 105},
      {"forward 1 h", {{45, 3600}}, 105},
      {"back 2 h, then forward 3 days", {{45, -7200}, {105, 3 * 86400}}, 165},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrackerFixture f;
    AppState& st = *f.state;
    know_portal(st);
    st.app_tracking = true;
    {
      MutexLock lock(st.db_mutex);
      ASSERT_TRUE(st.db.exec("UPDATE tracked_apps SET enabled = 1 WHERE exe_name = 'obs64.exe'"));
    }
    // Every jump whose time has passed adds its size to the clock: with back 2 h at 45, real 48
    // reads T0+48-7200.
    auto tick_at = [&](int64_t real) {
      int64_t offset = 0;
      for (const Jump& j : c.jumps)
        if (real > j.at) offset += j.by;
      f.clock->now = T0 + real + offset;
      tracker_tick(st, f.events);
    };
    f.processes->processes = {steam_client(), portal(), proc("obs64.exe", std::nullopt, 70)};
    // Sightings every 3 s from 0 to play; the 22 polls after it last long enough for both the game
    // and the 61 s application gap to end.
    for (int64_t real = 0; real <= c.play; real += 3) tick_at(real);
    f.processes->processes = {steam_client()};
    for (int64_t real = c.play + 3; real <= c.play + 66; real += 3) tick_at(real);

    MutexLock lock(st.db_mutex);
    // Each jump may lose up to one 3 s poll of play.
    const int64_t tolerance = 3 * static_cast<int64_t>(c.jumps.size());
    int64_t game = 0;
    auto games = all_sessions(st.db);
    for (size_t i = 0; i < games.size(); ++i) {
      const StoredSession& r = games[i];
      EXPECT_NE(r.status, "active");
      ASSERT_TRUE(r.ended_at);
      EXPECT_LE(r.started_at, *r.ended_at);
      EXPECT_EQ(r.duration_seconds, *r.ended_at - r.started_at);
      game += r.duration_seconds;
      // Every pair of rows of the game must be disjoint in time, whatever the jumps did.
      for (size_t k = 0; k < i; ++k)
        EXPECT_TRUE(*games[k].ended_at <= r.started_at || *r.ended_at <= games[k].started_at) << i << " " << k;
    }
    EXPECT_LE(game, c.play);
    EXPECT_GE(game, c.play - tolerance);
    int64_t app = 0;
    for (const StoredAppSession& r : all_app_sessions(st.db)) {
      EXPECT_EQ(r.status, "completed");
      ASSERT_TRUE(r.ended_at);
      EXPECT_LE(r.started_at, *r.ended_at);
      app += r.duration_seconds;
    }
    // Application time may be off by the tolerance in either direction.
    EXPECT_LE(std::abs(app - c.play), tolerance) << app;
  }
}

// The start is logged and announced by the poll that writes its row, not before.
TEST_F(Tick, FailedSessionWriteIsAnError) {
  TempDir dir;
  ASSERT_TRUE(log_install(dir / "orrelin.log"));
  const std::string started = "INFO  Session gestartet: Portal 2 (Steam 620)";
  f.processes->processes = {portal()};
  {
    MutexLock lock(st.db_mutex);
    // The insert of the session row fails, so the start is neither logged nor announced until
    // writing works again.
    inject_failure(st.db, "sessions", "insert");
  }
  auto s = tick(T0);
  EXPECT_EQ(s.state, TrackingState::Error);
  EXPECT_EQ(s.warnings.back().rfind("Session konnte nicht gespeichert werden: Datenbankfehler: ", 0), 0u);
  // The game is tracked all the same; its row follows once writing works.
  ASSERT_EQ(s.active_games.size(), 1u);
  EXPECT_EQ(f.events.tray_titles.back(), "Quellarc · Spielt Portal 2");
  EXPECT_EQ(tick(T0 + 3).state, TrackingState::Error);
  EXPECT_EQ(f.events.count("sessions-changed"), 0);
  EXPECT_EQ(read_file(dir / "orrelin.log").find(started), std::string::npos);
  {
    MutexLock lock(st.db_mutex);
    heal(st.db);
  }
  // After healing, the row is written with the start of the first sighting, T0, not the time it
  // was finally stored.
  EXPECT_EQ(tick(T0 + 6).state, TrackingState::Playing);
  tick(T0 + 9);
  log_uninstall();
  EXPECT_EQ(f.events.count("sessions-changed"), 1);
  const std::string log = read_file(dir / "orrelin.log");
  EXPECT_NE(log.find(started), std::string::npos) << log;
  EXPECT_EQ(log.find(started), log.rfind(started)) << log;
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].started_at, T0);
  EXPECT_EQ(r[0].last_seen_at, T0 + 9);
}

// One poll that throws does not end tracking: the status says the poll failed (the games last
// known stay listed), the log says why, and the next poll carries on with the same session.
TEST_F(Tick, ThrowingPollSaysSoAndTheNextPollCarriesOn) {
  TempDir dir;
  ASSERT_TRUE(log_install(dir / "orrelin.log"));
  f.processes->processes = {portal()};
  tick(T0);
  auto throwing = std::make_shared<ThrowingLister>();
  throwing->processes = {portal()};
  throwing->throws_left = 1;
  // The throwing lister returns the same game once its single throw is used up, so the next poll
  // sees the session continue.
  st.platform.processes = throwing;
  auto s = tick(T0 + 3);
  log_uninstall();
  EXPECT_EQ(s.state, TrackingState::Error);
  EXPECT_EQ(s.warnings, std::vector<std::string>{"Tracking-Abfrage fehlgeschlagen: Prozessabfrage abgestürzt"});
  // A failed poll still counts as a poll and keeps the games last seen.
  EXPECT_EQ(s.last_poll_at, T0 + 3);
  EXPECT_EQ(s.active_games.size(), 1u);
  EXPECT_EQ(f.events.count("tracking-status"), 2);
  EXPECT_EQ(f.events.events.back().second["state"], "error");
  EXPECT_NE(read_file(dir / "orrelin.log")
                .find("ERROR Tracking-Status: error – Tracking-Abfrage fehlgeschlagen: Prozessabfrage abgestürzt"),
            std::string::npos);

  EXPECT_EQ(tick(T0 + 6).state, TrackingState::Playing);
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].last_seen_at, T0 + 6);
}

// Writes failing for longer than the 90 s gap limit (a full disk) while the game runs: the
// status says so, and afterwards there is one continuous session.
TEST_F(Tick, FullDiskLongerThanTheGapLimitKeepsOneSession) {
  f.processes->processes = {portal()};
  tick(T0);
  {
    MutexLock lock(st.db_mutex);
    // Heartbeats fail for 102 s, beyond the gap limit, while the game is still seen at every poll.
    inject_failure(st.db, "sessions", "heartbeat");
  }
  for (int64_t t = T0 + 3; t <= T0 + 102; t += 3) {
    auto s = tick(t);
    EXPECT_EQ(s.state, TrackingState::Error) << t - T0;
    EXPECT_EQ(s.active_games.size(), 1u) << t - T0;
  }
  {
    MutexLock lock(st.db_mutex);
    heal(st.db);
  }
  EXPECT_EQ(tick(T0 + 105).state, TrackingState::Playing);
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].status, "active");
  EXPECT_EQ(r[0].started_at, T0);
  EXPECT_EQ(r[0].last_seen_at, T0 + 105);
  // After healing, the session is continuous from T0, with no split at the gap limit.
  EXPECT_EQ(r[0].duration_seconds, 105);
}

// Whether `m` is held by some thread, asked from another one (the asking thread may be the holder).
bool held(Mutex& m) {
  // Asked on a separate thread, so the answer holds even when the calling thread is the holder.
  return std::async(std::launch::async,
                    [&m] {
                      if (!m.try_lock()) return true;
                      m.unlock();
                      return false;
                    })
      .get();
}

// Notes every call made while a session or database lock was held.
struct LockProbe {
  AppState* st = nullptr;
  int calls = 0;
  int under_lock = 0;
  // Counts every desktop query, and those made while any of the five session or database locks was
  // held.
  void check() {
    ++calls;
    if (held(st->db_mutex) || held(st->steam_sessions_mutex) || held(st->epic_sessions_mutex) ||
        held(st->psn_sessions_mutex) || held(st->app_sessions_mutex))
      ++under_lock;
  }
};

class ProbingWindows final : public WindowLister {
 public:
  explicit ProbingWindows(LockProbe& probe) : probe_(probe) {}
  std::vector<WindowInfo> list_windows() override {
    probe_.check();
    // One window with a song title and pid 90, and foreground pid 80, so both spotify and code
    // become active.
    return {{"Artist - Song", 90, true}};
  }
  std::optional<uint32_t> foreground_pid() override {
    probe_.check();
    return 80;
  }

 private:
  LockProbe& probe_;
};

class ProbingIdle final : public IdleSource {
 public:
  explicit ProbingIdle(LockProbe& probe) : probe_(probe) {}
  std::optional<uint64_t> idle_milliseconds() override {
    probe_.check();
    // One second of idle time, far below every threshold, so idleness never ends anything here.
    return 1000;
  }

 private:
  LockProbe& probe_;
};

// The window system and the idle time are asked before any session or database lock is taken, so
// a slow X server never holds up commands or the shutdown.
TEST_F(Tick, DesktopIsAskedBeforeAnyLock) {
  LockProbe probe{&st};
  st.platform.windows = std::make_shared<ProbingWindows>(probe);
  st.platform.idle = std::make_shared<ProbingIdle>(probe);
  st.afk_minutes = 10;
  st.app_tracking = true;
  f.processes->processes = {portal(), proc("code", "/usr/share/code/code", 80),
                            proc("spotify", "/usr/bin/spotify", 90)};
  tick(T0);
  tick(T0 + 3);
  EXPECT_GE(probe.calls, 6);  // foreground, windows and idle time at each poll
  EXPECT_EQ(probe.under_lock, 0);
  // Both applications were credited, so the queries did feed the poll.
  EXPECT_EQ(app_sessions_copy(st).active_apps, (std::set<int64_t>{1, 2}));
}

Database open_file(const std::filesystem::path& file) {
  auto opened = open_database(DatabaseLocation{file});
  // Any open or migration failure throws and fails the test at once.
  if (!opened) throw std::runtime_error(opened.error().display());
  if (auto r = run_migrations(opened->db); !r) throw std::runtime_error(r.error().text);
  return std::move(opened->db);
}

// A database file deleted or replaced while the program runs is noticed by the next poll: the
// status says so, and nothing more is written into the file nobody will open again.
TEST(DatabaseGone, NoticedWithinAPollAndNothingWrittenAfter) {
  const char* cases[] = {"deleted", "replaced"};
  for (const std::string how : cases) {
    TempDir dir;
    const std::filesystem::path file = dir / "orrelin.db";
    TrackerFixture f(open_file(file));
    AppState& st = *f.state;
    st.database_path = file.string();
    know_portal(st);
    f.processes->processes = {portal()};
    f.clock->now = T0;
    tracker_tick(st, f.events);
    ASSERT_EQ(st.current_tracking_status().state, TrackingState::Playing) << how;

    if (how == "deleted") {
      std::filesystem::remove(file);
    } else {
      // A second migrated database renamed over the file stands in for a replaced one.
      open_file(dir / "other.db");
      std::filesystem::rename(dir / "other.db", file);
    }
    for (int64_t t : {T0 + 3, T0 + 6}) {
      f.clock->now = t;
      tracker_tick(st, f.events);
      auto s = st.current_tracking_status();
      EXPECT_EQ(s.state, TrackingState::Error) << how;
      // Once the file is gone the games are no longer listed as active.
      EXPECT_TRUE(s.active_games.empty()) << how;
      EXPECT_EQ(s.warnings.back(), "Die Datenbank " + file.string() +
                                       " wurde gelöscht oder ersetzt, während Quellarc lief. Sessions werden "
                                       "nicht mehr gespeichert – starte Quellarc neu.")
          << how;
    }
    EXPECT_EQ(f.events.tray_titles.back(), "Quellarc · Fehler beim Tracking") << how;
    MutexLock lock(st.db_mutex);
    // The sighting stays at T0, so nothing was written after the file went away.
    EXPECT_EQ(all_sessions(st.db).at(0).last_seen_at, T0) << how;
    // The database handle refuses even a direct insert afterwards.
    EXPECT_FALSE(st.db.exec("INSERT INTO meta (key, value) VALUES ('probe', '1')")) << how;
  }
}

}  // namespace

namespace {

TEST(TrackerThread, StartsOnceAndStopsWhenClosing) {
  TrackerFixture f;
  f.state->platform.clock = &SystemClock::instance();
  std::string name;
  std::function<void()> body;
  // The spawn fake keeps the thread name and body instead of starting a thread, so the test runs
  // the body itself.
  auto spawn = [&](std::string n, std::function<void()> b) {
    name = std::move(n);
    body = std::move(b);
    return true;
  };
  auto events = std::make_shared<RecordingEvents>();
  EXPECT_TRUE(start_tracker(f.state, events, spawn));
  // A second start while the first is registered is refused.
  EXPECT_FALSE(start_tracker(f.state, events, spawn));
  EXPECT_EQ(name, "orrelin-tracker");
  std::thread loop(body);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto stop_at = std::chrono::steady_clock::now();
  f.state->closing = true;
  loop.join();
  // Closing must end the wait at once, long before the 3 s first poll.
  EXPECT_LT(std::chrono::steady_clock::now() - stop_at, std::chrono::milliseconds(1000));
  EXPECT_TRUE(events->events.empty());  // the first poll comes 3 s after the start
}

}  // namespace
