// A game of Flatpak's Steam: found by the library scan in the sandbox's private home, running
// with paths from inside the sandbox that name nothing on this system, and still recorded: by
// where the sandbox's mounts put the file here, or, where they cannot be read, by its name.
#include <gtest/gtest.h>
#include <unistd.h>

#include "library/steam_locator.h"
#include "library/steam_scan.h"
#include "platform/proc_process_lister.h"
#include "support/sandboxed_process.h"
#include "support/session_rows.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"
#include "tracker/tracker.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kGameId = 4242;

struct FlatpakSteamHome {
  TempDir t;
  fs::path home = t / "home";
  fs::path private_home = home / ".var/app/com.valvesoftware.Steam";
  // The executable's name is unique, so no other test's process can be taken for it.
  std::string exe = "tiny_game_" + std::to_string(getpid());
  // The game's path as the sandbox sees it (home is the private home there) and on this system.
  fs::path seen = home / ".local/share/Steam/steamapps/common/Tiny Game/bin" / exe;
  fs::path real = private_home / ".local/share/Steam/steamapps/common/Tiny Game/bin" / exe;

  FlatpakSteamHome() {
    const fs::path steam = private_home / ".local/share/Steam";
    write_file(steam / "steamapps/libraryfolders.vdf",
               "\"libraryfolders\" { \"0\" { \"path\" \"" + (home / ".local/share/Steam").string() + "\" } }");
    write_file(steam / "steamapps/appmanifest_4242.acf",
               "\"AppState\" { \"appid\" \"4242\" \"name\" \"Tiny Game\" \"installdir\" \"Tiny Game\" }");
    fs::create_directories(real.parent_path());
    fs::copy_file("/bin/sleep", real);
    fs::permissions(real, fs::perms::owner_all);
  }

  // The Steam scan over this home, as the start-up runs it.
  void scan(AppState& st) const {
    LinuxSteamLocator steam(UserDirs::for_home(home));
    LinuxEpicLocator epic(UserDirs::for_home(home));
    LibraryContext ctx{st.library, st.db_mutex, st.db, *st.platform.clock, steam, epic};
    RescanReport report = scan_steam_library(ctx);
    ASSERT_EQ(report.game_count, 1u) << (report.warnings.empty() ? "" : report.warnings[0]);
  }
};

// Ticks for 30 s and expects one active session of the game.
void expect_recorded(TrackerFixture& f) {
  AppState& st = *f.state;
  const int64_t t0 = 1'700'000'000;
  for (int64_t t = t0; t <= t0 + 30; t += 3) {
    f.clock->now = t;
    tracker_tick(st, f.events);
  }
  auto status = st.current_tracking_status();
  ASSERT_EQ(status.active_games.size(), 1u);
  EXPECT_EQ(status.active_games[0].name, "Tiny Game");
  MutexLock lock(st.db_mutex);
  auto rows = all_sessions(st.db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].app_id, kGameId);
  EXPECT_EQ(rows[0].status, "active");
  EXPECT_EQ(rows[0].last_seen_at, t0 + 30);
}

TEST(SandboxedGame, RecordedByNameFromAProcessTreeWithSandboxPaths) {
  FlatpakSteamHome h;
  ASSERT_FALSE(fs::exists(h.seen));
  // A /proc entry as a sandboxed game shows it: the exe link is its path inside the sandbox, and
  // there is no mount table to tell where that is here.
  const fs::path proc = h.t / "proc";
  fs::create_directories(proc / "7000");
  write_file(proc / "7000/cmdline", "./" + h.exe + std::string(1, '\0'));
  write_file(proc / "7000/comm", h.exe.substr(0, 15) + "\n");
  fs::create_symlink(h.seen, proc / "7000/exe");

  TrackerFixture f;
  f.state->platform.processes = std::make_shared<ProcProcessLister>(proc, h.home);
  h.scan(*f.state);
  expect_recorded(f);
}

TEST(SandboxedGame, RecordedWhileRunningInARealSandbox) {
  FlatpakSteamHome h;
  SandboxedProcess game(h.private_home, h.home, h.seen, {"60"});
  if (!game.running()) GTEST_SKIP() << game.error();
  ASSERT_FALSE(fs::exists(h.seen));

  TrackerFixture f;
  f.state->platform.processes = std::make_shared<ProcProcessLister>("/proc", h.home);
  h.scan(*f.state);
  expect_recorded(f);
}

}  // namespace
