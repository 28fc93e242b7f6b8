// The tracker against the real /proc: a copy of a small program inside a fixture game folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "db/database.h"
#include "db/migrations.h"
#include "library/epic_locator.h"
#include "library/steam_locator.h"
#include "library/steam_scan.h"
#include "platform/proc_process_lister.h"
#include "support/session_rows.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"
#include "sessions/restore.h"
#include "tracker/tracker.h"

// The parent's environment is copied into each child, since the envp given to posix_spawn replaces
// the environment entirely.
extern char** environ;

namespace {

constexpr uint32_t kGameId = 4242;

// A running child process, killed (SIGKILL) and reaped when the guard ends.
class Child {
 public:
  // args is taken by value so the char pointers into it stay valid until posix_spawn has run.
  Child(const std::string& program, std::vector<std::string> args, std::vector<std::string> env = {}) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    for (auto& e : env) env_text.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn does no PATH search, so program must be a path; a failed spawn leaves pid -1,
    // which the tests' ASSERT_GT catches.
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Child() { kill(); }
  pid_t pid() const { return pid_; }
  // waitpid reaps the child so no zombie stays in /proc, and pid_ is reset so the destructor does
  // not signal the same pid again.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

struct GameFolder {
  TempDir dir;
  // A Steam-like layout under the temp folder, so the process's exe path lies inside the install
  // folder.
  std::filesystem::path install = dir / "steamapps" / "common" / "Tiny Game";
  std::filesystem::path binary = install / "tiny_game";
  GameFolder() {
    std::filesystem::create_directories(install);
    // A copy of sleep, so the running process's exe link names a file inside the game folder;
    // owner_all makes it executable.
    std::filesystem::copy_file("/bin/sleep", binary);
    std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
  }
  std::vector<LibraryGame> games() const {
    LibraryGame g;
    g.app_id = kGameId;
    g.name = "Tiny Game";
    g.install_path = install.string();
    return {g};
  }
};

// The exe index gets no name map, so matching rests on the install folder alone; the steam path
// names nothing on disk.
void install_library(AppState& st, const std::vector<LibraryGame>& games) {
  SteamScan scan;
  scan.steam_path = "/nonexistent-steam";
  scan.games = games;
  st.library.steam_exe_index.set(index_game_executables(games, {}));
  st.library.steam_scan.set(scan);
}

TEST(RealProcesses, SessionStartsHeartbeatsAndEndsAfterTheProcessDies) {
  GameFolder folder;
  TrackerFixture f;
  // The lister reads the real /proc, with the temp folder passed as its home.
  f.state->platform.processes = std::make_shared<ProcProcessLister>("/proc", folder.dir.path());
  install_library(*f.state, folder.games());
  AppState& st = *f.state;
  const int64_t t0 = 1'700'000'000;

  Child game(folder.binary.string(), {"60"});
  ASSERT_GT(game.pid(), 0);
  // Before exec finishes, /proc/<pid>/exe still points at the spawning program rather than the
  // copied binary.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let exec finish

  // Eleven ticks three seconds apart on the fake clock: the session starts at t0 and is last seen
  // at t0 + 30.
  for (int64_t t = t0; t <= t0 + 30; t += 3) {
    f.clock->now = t;
    tracker_tick(st, f.events);
  }
  auto status = st.current_tracking_status();
  ASSERT_EQ(status.active_games.size(), 1u);
  EXPECT_EQ(status.active_games[0].name, "Tiny Game");
  EXPECT_EQ(status.active_games[0].process_count, 1u);
  {
    MutexLock lock(st.db_mutex);
    auto rows = all_sessions(st.db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "active");
    EXPECT_EQ(rows[0].last_seen_at, t0 + 30);
  }

  game.kill();
  // Two polls without the process, at t0 + 33 and t0 + 36, end the session at its last sighting,
  // t0 + 30.
  for (int64_t t = t0 + 33; t <= t0 + 36; t += 3) {
    f.clock->now = t;
    tracker_tick(st, f.events);
  }
  EXPECT_EQ(st.current_tracking_status().state, TrackingState::Idle);
  MutexLock lock(st.db_mutex);
  auto rows = all_sessions(st.db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "completed");
  EXPECT_EQ(rows[0].started_at, t0);
  EXPECT_EQ(rows[0].ended_at, t0 + 30);
}

// Records that name "/" or "/usr" as a game's folder, and a program running outside every real
// game: the scan skips the records, so the program is nobody's game and nothing is recorded.
TEST(RealProcesses, BrokenLibraryRecordsNothing) {
  namespace fs = std::filesystem;
  TempDir t;
  const fs::path home = t / "home";
  const fs::path steam = home / ".local/share/Steam";
  write_file(steam / "steamapps/libraryfolders.vdf",
             "\"libraryfolders\" { \"0\" { \"path\" \"" + steam.string() + "\" } }");
  // The "../" chain climbs out of the library to "/", and manifest 8 names "/usr" outright;
  // legendary's record names "/".
  write_file(steam / "steamapps/appmanifest_7.acf",
             "\"AppState\" { \"appid\" \"7\" \"name\" \"Up\" \"installdir\" \"../../../../../../../../..\" }");
  write_file(steam / "steamapps/appmanifest_8.acf",
             "\"AppState\" { \"appid\" \"8\" \"name\" \"Usr\" \"installdir\" \"/usr\" }");
  write_file(home / ".config/legendary/installed.json",
             R"({"root": {"app_name": "root", "title": "Root", "install_path": "/"}})");
  // The program lives outside every folder the records name, so only a folder holding all
  // processes could claim it.
  const fs::path program = t / "elsewhere/tiny_program";
  fs::create_directories(program.parent_path());
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all);

  TrackerFixture f;
  AppState& st = *f.state;
  st.platform.processes = std::make_shared<ProcProcessLister>("/proc", home);
  LinuxSteamLocator steam_locator(UserDirs::for_home(home));
  LinuxEpicLocator epic_locator(UserDirs::for_home(home));
  LibraryContext ctx{st.library, st.db_mutex, st.db, *st.platform.clock, steam_locator, epic_locator};
  // Zero games means the scan dropped all three records, Steam and Epic alike.
  RescanReport report = scan_steam_library(ctx);
  EXPECT_EQ(report.game_count, 0u);
  EXPECT_EQ(st.library.epic_scan.get().games.size(), 0u);

  Child running(program.string(), {"60"});
  ASSERT_GT(running.pid(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let exec finish
  for (int64_t t0 = 1'700'000'000, now = t0; now <= t0 + 30; now += 3) {
    f.clock->now = now;
    tracker_tick(st, f.events);
  }
  EXPECT_TRUE(st.current_tracking_status().active_games.empty());
  MutexLock lock(st.db_mutex);
  EXPECT_TRUE(all_sessions(st.db).empty());
}

// Throws so the caller gets a ready Database; migrations run so the schema exists before any
// reader or the child tracker opens the file.
Database open_file(const std::filesystem::path& file) {
  auto opened = open_database(DatabaseLocation{file});
  if (!opened) throw std::runtime_error(opened.error().display());
  if (auto r = run_migrations(opened->db); !r) throw std::runtime_error(r.error().text);
  return std::move(opened->db);
}

// Real wall time in fractional seconds, to compare with heartbeats the child tracker writes on the
// system clock.
double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Started by CrashRecovery below as a separate process: runs the real tracker thread on the
// database until it is killed.
TEST(CrashChild, RunTrackerUntilKilled) {
  const char* db_path = std::getenv("ORRELIN_CRASH_DB");
  const char* game_dir = std::getenv("ORRELIN_CRASH_GAME");
  // Both variables are set only by CrashRecovery, so in a normal run this test is skipped.
  if (!db_path || !game_dir) GTEST_SKIP() << "only as the child of CrashRecovery";
  AppStateOptions options;
  options.database_path = db_path;
  options.platform.processes = std::make_shared<ProcProcessLister>("/proc", "/nonexistent");
  auto state = build_app_state(open_file(db_path), std::move(options));
  LibraryGame g;
  g.app_id = kGameId;
  g.name = "Tiny Game";
  g.install_path = game_dir;
  install_library(*state, {g});
  ASSERT_TRUE(restore_tracked_sessions(*state));
  // tracker_loop keeps running until the parent kills this process; the test never returns on its
  // own.
  tracker_loop(state, std::make_shared<NullTrackerEvents>());
}

TEST(CrashRecovery, KilledTrackerLosesAtMostOnePollInterval) {
  GameFolder folder;
  const auto db_file = folder.dir / "orrelin.db";
  { open_file(db_file); }
  Child game(folder.binary.string(), {"120"});
  ASSERT_GT(game.pid(), 0);
  // Starts this same test binary, filtered to the child test, passing the database and game folder
  // through the environment.
  Child tracker("/proc/self/exe", {"--gtest_filter=CrashChild.RunTrackerUntilKilled"},
                {"ORRELIN_CRASH_DB=" + db_file.string(), "ORRELIN_CRASH_GAME=" + folder.install.string()});
  ASSERT_GT(tracker.pid(), 0);

  // Wait for a session longer than the 10 s minimum, then kill at an arbitrary moment.
  Database db = open_file(db_file);
  // Up to 250 × 100 ms = 25 s for a row last seen at least 12 s after its start, past the 10 s
  // minimum, so the later interruption keeps it.
  bool heartbeating = false;
  for (int i = 0; i < 250 && !heartbeating; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto rows = all_sessions(db);
    heartbeating = rows.size() == 1 && rows[0].last_seen_at >= rows[0].started_at + 12;
  }
  ASSERT_TRUE(heartbeating) << "the tracker process never recorded the game";
  // 1.7 s more, so the kill falls somewhere between two heartbeats rather than just after one.
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  const double killed_at = wall_seconds();
  tracker.kill();

  // Next start, two minutes later with the game still running.
  TrackerFixture next(open_file(db_file));
  install_library(*next.state, folder.games());
  next.state->platform.processes = std::make_shared<ProcProcessLister>("/proc", folder.dir.path());
  ASSERT_TRUE(restore_tracked_sessions(*next.state));
  // 120 s after the kill is past the gap limit, so the restored session is interrupted and a
  // second row starts for the still-running game.
  next.clock->now = static_cast<int64_t>(killed_at) + 120;
  tracker_tick(*next.state, next.events);

  MutexLock lock(next.state->db_mutex);
  auto rows = all_sessions(next.state->db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, "interrupted");
  ASSERT_TRUE(rows[0].ended_at);
  // Heartbeats are whole seconds taken 3 s (plus the poll itself) apart.
  const double lost = killed_at - static_cast<double>(*rows[0].ended_at);
  EXPECT_GE(lost, 0.0);
  // One 3 s interval, 0.2 s for the poll itself and 1 s for truncation to whole seconds.
  EXPECT_LT(lost, 3.0 + 0.2 + 1.0) << "lost " << lost << " s";
  // Adds the measured loss to gtest's XML report.
  RecordProperty("lost_seconds", std::to_string(lost));
  EXPECT_EQ(rows[1].status, "active");
}

}  // namespace
