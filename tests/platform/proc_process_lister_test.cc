#include "platform/proc_process_lister.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fmt/format.h>

#include "platform/wine_paths.h"
#include "support/sandboxed_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

void PrintTo(const ProcessInfo& p, std::ostream* os) {
  *os << p.pid << " " << p.exe_name << " " << p.image_path.value_or("(none)") << " "
      << (p.steam_launch_app_id ? std::to_string(*p.steam_launch_app_id) : "-");
}

namespace {

std::string nul_join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) out += p + '\0';
  return out;
}

std::string windows(const fs::path& p) {
  std::string s = p.string();
  std::ranges::replace(s, '/', '\\');
  return s;
}

class ProcListerTest : public ::testing::Test {
 protected:
  TempDir t;
  fs::path proc = t / "proc";
  fs::path home = t / "home";
  fs::path game_dir = t / "lib/steamapps/common/My Game/bin";

  void SetUp() override {
    write_file(game_dir / "Game.exe", "");
    write_file(t / "bin/native", "");
    write_file(t / "wine/wine64", "");
    write_file(t / "steam/ubuntu12_32/reaper", "");
    fs::create_directories(home);
    // Prefixes mapping S: to the library's steamapps folder, as Proton's game drive does.
    for (fs::path pfx : {t / "pfx", t / "compat/pfx", home / ".wine"}) {
      fs::create_directories(pfx / "dosdevices");
      fs::create_directory_symlink(t / "lib/steamapps", pfx / "dosdevices/s:");
    }
    fs::create_directory_symlink("../../../lib/steamapps/common", home / ".wine/dosdevices/d:");
  }

  void process(uint32_t pid, const std::string& cmdline, std::optional<std::string> exe,
               const std::string& environ = "", const std::string& comm = "") {
    fs::path dir = proc / std::to_string(pid);
    fs::create_directories(dir);
    write_file(dir / "cmdline", cmdline);
    write_file(dir / "environ", environ);
    write_file(dir / "comm", comm + "\n");
    if (exe) fs::create_symlink(*exe, dir / "exe");
  }

  // /proc/PID/stat with the flags (field 9) and the start time in clock ticks since boot (22).
  void stat(uint32_t pid, uint64_t start_ticks, uint64_t flags = 0) {
    write_file(
        proc / std::to_string(pid) / "stat",
        fmt::format("{} (a (b) c) S 1 1 1 0 -1 {} 0 0 0 0 0 0 0 0 20 0 1 0 {} 1000 200\n", pid, flags, start_ticks));
  }

  // What a process that execs shows afterwards: another command line and executable.
  void exec(uint32_t pid, const std::string& program) {
    fs::path dir = proc / std::to_string(pid);
    write_file(dir / "cmdline", nul_join({program}));
    fs::remove(dir / "exe");
    fs::create_symlink(program, dir / "exe");
  }

  static uint64_t ticks_now() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const auto hz = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
    return static_cast<uint64_t>(ts.tv_sec) * hz;
  }

  static std::optional<ProcessInfo> find(const ProcProcessLister& lister, uint32_t pid) {
    auto r = lister.list_processes();
    EXPECT_TRUE(r);
    if (!r) return std::nullopt;
    auto it = std::ranges::find(*r, pid, &ProcessInfo::pid);
    return it == r->end() ? std::nullopt : std::optional<ProcessInfo>(*it);
  }

  std::vector<ProcessInfo> list() {
    auto r = ProcProcessLister(proc, home).list_processes();
    EXPECT_TRUE(r.has_value());
    std::vector<ProcessInfo> v = r.value_or(std::vector<ProcessInfo>{});
    std::ranges::sort(v, {}, &ProcessInfo::pid);
    return v;
  }
};

TEST_F(ProcListerTest, NativeWineAndProtonProcesses) {
  std::string game = (game_dir / "Game.exe").string();
  process(100, nul_join({"/usr/games/native", "--flag"}), (t / "bin/native").string());
  process(200, nul_join({"Z:" + windows(game_dir / "Game.exe"), "-windowed"}), "/opt/proton/bin/wine64-preloader");
  process(300, nul_join({"S:\\common\\My Game\\bin\\Game.exe"}), "/opt/proton/bin/wine64-preloader",
          nul_join({"A=1", "WINEPREFIX=" + (t / "pfx").string()}));
  process(301, nul_join({"s:/common/My Game/bin/Game.exe"}), "/opt/proton/bin/wine-preloader",
          nul_join({"STEAM_COMPAT_DATA_PATH=" + (t / "compat").string()}));
  process(302, nul_join({"D:\\My Game\\bin\\Game.exe"}), "/usr/lib/wine/wine64");
  process(303, nul_join({"Q:\\nowhere\\Other.exe"}), "/usr/lib/wine/wine64");
  process(400, nul_join({game}), "/usr/lib/wine/wine64");
  process(401, nul_join({"relative/Game.exe"}), (t / "wine/wine64").string());
  process(500, "", std::nullopt, "", "kworker/0:1");
  const std::string reaper = (t / "steam/ubuntu12_32/reaper").string();
  process(600, nul_join({reaper, "SteamLaunch", "AppId=730", "--", "/x/proton"}), reaper);
  process(601, nul_join({reaper, "SteamLaunch", "--", "AppId=5"}), reaper);
  process(700, nul_join({"/tmp/old"}), "/tmp/VeryLongGameExecutable-Win64-Shipping (deleted)", "", "VeryLongGameExe");
  fs::create_directories(proc / "self");
  fs::create_directories(proc / "+12");

  std::vector<ProcessInfo> got = list();
  std::vector<ProcessInfo> want = {
      {"native", (t / "bin/native").string(), 100, {}},
      {"Game.exe", game, 200, {}},
      {"Game.exe", game, 300, {}},
      {"Game.exe", game, 301, {}},
      {"Game.exe", game, 302, {}},
      {"Other.exe", std::nullopt, 303, {}},
      {"Game.exe", game, 400, {}},
      {"wine64", (t / "wine/wine64").string(), 401, {}},
      {"kworker/0:1", std::nullopt, 500, {}},
      {"reaper", reaper, 600, 730},
      {"reaper", reaper, 601, {}},
      {"VeryLongGameExecutable-Win64-Shipping", "/tmp/VeryLongGameExecutable-Win64-Shipping", 700, {}},
  };
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "pid " << want[i].pid;
}

// A Flatpak game sees its private home at the user's home path, so its paths name nothing on
// this system; without its mount table (the fixture has none) there is no image path, and the
// executable's name comes from the path it shows.
TEST_F(ProcListerTest, SandboxPathsThatDoNotExistHereGiveOnlyTheName) {
  const fs::path seen = home / ".local/share/Steam/steamapps/common/Tiny Game";
  const std::string pfx = (home / ".local/share/Steam/steamapps/compatdata/9/pfx").string();
  const std::string wine = (seen / "../Proton 9.0/files/bin/wine64-preloader").string();
  process(10, nul_join({"./tiny_game"}), (seen / "bin/tiny_game").string());
  process(11, nul_join({"Z:" + windows(seen / "Tiny.exe")}), wine);
  process(12, nul_join({"S:\\common\\Tiny Game\\Tiny.exe"}), wine, nul_join({"WINEPREFIX=" + pfx}));
  process(13, nul_join({(seen / "Tiny.exe").string()}), wine);
  process(14, nul_join({"/usr/bin/steam-runtime-check"}), "/no/such/usr/bin/steam-runtime-check");
  EXPECT_EQ(list(), (std::vector<ProcessInfo>{{"tiny_game", std::nullopt, 10, {}},
                                              {"Tiny.exe", std::nullopt, 11, {}},
                                              {"Tiny.exe", std::nullopt, 12, {}},
                                              {"Tiny.exe", std::nullopt, 13, {}},
                                              {"steam-runtime-check", std::nullopt, 14, {}}}));
}

// The real /proc with a real sandbox: the program's own path does not exist on the host, or
// names another file there (a native install at the same place). Its mount table tells where
// the file lies here.
TEST(ProcListerSandboxTest, RealSandboxedProgramsGetTheirPathHere) {
  struct Case {
    const char* name;
    bool host_has_other_file;
    const char* loader;  // run as Wine is, with the game's path as argv0 in this form
  };
  const Case cases[] = {
      {"native, nothing at that path here", false, nullptr},
      {"native, another file at that path here", true, nullptr},
      {"Wine with a Unix path", false, "unix"},
      {"Proton with a Z: path", true, "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const fs::path home = t / "home";
    const fs::path private_home = home / ".var/app/com.valvesoftware.Steam";
    const fs::path game = ".local/share/Steam/steamapps/common/Tiny Game";
    const std::string name = c.loader ? "Tiny.exe" : "tiny_game_" + std::to_string(getpid());
    const std::string program = c.loader ? "wine64" : name;
    fs::create_directories(private_home / game);
    fs::copy_file("/bin/sleep", private_home / game / program);
    if (c.loader) write_file(private_home / game / name, "MZ");
    if (c.host_has_other_file) write_file(home / game / name, "another file");

    std::optional<std::string> argv0;
    if (c.loader)
      argv0 = std::string(c.loader) == "z" ? "Z:" + windows(home / game / name) : (home / game / name).string();
    SandboxedProcess running(private_home, home, home / game / program, {"30"}, argv0);
    if (!running.running()) GTEST_SKIP() << running.error();

    auto r = ProcProcessLister("/proc", home).list_processes();
    ASSERT_TRUE(r);
    auto found = std::ranges::find(*r, static_cast<uint32_t>(running.pid()), &ProcessInfo::pid);
    ASSERT_NE(found, r->end());
    EXPECT_EQ(found->exe_name, name);
    EXPECT_EQ(found->image_path, fs::canonical(private_home / game / name).string());
  }
}

// An old process is read once; it is read again when its pid is taken by another process (a new
// folder with another start time), not when only the folder is new (its entry was evicted).
TEST_F(ProcListerTest, PidIsReadAgainWhenAnotherProcessTookIt) {
  struct Case {
    const char* what;
    uint64_t new_start;
    const char* expected_name;
  } cases[] = {{"another start time", 2000, "after"}, {"same start time, new folder", 1000, "before"}};
  for (const auto& c : cases) {
    fs::remove_all(proc);
    const uint32_t pid = 105;  // its round of re-reading comes at the 5th call
    process(pid, nul_join({"/bin/before"}), "/bin/before");
    stat(pid, 1000);
    ProcProcessLister lister(proc, home);
    ASSERT_EQ(find(lister, pid)->exe_name, "before") << c.what;

    // Built beside it and swapped in, so the folder is surely a new one.
    const fs::path next = proc / "next";
    fs::create_directories(next);
    write_file(next / "cmdline", nul_join({"/bin/after"}));
    fs::create_symlink("/bin/after", next / "exe");
    fs::rename(proc / std::to_string(pid), t / "old");
    fs::rename(next, proc / std::to_string(pid));
    stat(pid, c.new_start);
    EXPECT_EQ(find(lister, pid)->exe_name, c.expected_name) << c.what;
    fs::remove_all(t / "old");
  }
}

TEST_F(ProcListerTest, GonePidIsForgotten) {
  process(104, nul_join({"/bin/before"}), "/bin/before");
  stat(104, 1000);
  ProcProcessLister lister(proc, home);
  ASSERT_EQ(find(lister, 104)->exe_name, "before");
  fs::rename(proc / "104", t / "parked");
  EXPECT_EQ(find(lister, 104), std::nullopt);
  // Back with the same folder and start time: only a forgotten entry makes it read anew.
  fs::rename(t / "parked", proc / "104");
  exec(104, "/bin/after");
  EXPECT_EQ(find(lister, 104)->exe_name, "after");
}

TEST_F(ProcListerTest, UnreadableExeLinkIsTriedAgain) {
  process(102, nul_join({"/opt/tool/tool", "--serve"}), std::nullopt);
  stat(102, 1000);
  ProcProcessLister lister(proc, home);
  auto first = find(lister, 102);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->exe_name, "tool");
  EXPECT_EQ(first->image_path, std::nullopt);
  // The path must name the running file here to be reported.
  write_file(t / "opt/tool/tool-bin", "");
  fs::create_symlink(t / "opt/tool/tool-bin", proc / "102/exe");
  EXPECT_EQ(find(lister, 102)->image_path, (t / "opt/tool/tool-bin").string());
}

// Exec keeps pid and start time. A young process is read at every call; an old one is kept as
// read, until its turn in the round of re-reads comes.
TEST_F(ProcListerTest, ExecIsSeenAtOnceWhenYoungAndWithinARoundWhenOld) {
  process(100, nul_join({"/bin/sh", "launch.sh"}), "/bin/dash");
  stat(100, 1000);  // old; its turn comes at the 10th call
  process(101, nul_join({"/bin/sh", "launch.sh"}), "/bin/dash");
  stat(101, ticks_now());
  ProcProcessLister lister(proc, home);
  ASSERT_EQ(find(lister, 100)->exe_name, "dash");
  // Paths are reported only where they name the running file here.
  const std::string game_x = (t / "games/x/game").string(), game_y = (t / "games/y/game").string();
  write_file(game_x, "");
  write_file(game_y, "");
  exec(100, game_x);
  exec(101, game_y);
  auto listed = lister.list_processes();
  ASSERT_TRUE(listed);
  std::ranges::sort(*listed, {}, &ProcessInfo::pid);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].image_path, "/bin/dash");  // kept
  EXPECT_EQ((*listed)[1].image_path, game_y);       // young: read again
  uint64_t calls = 2;
  while (find(lister, 100)->image_path != game_x && calls <= kProcessRecheckCalls) ++calls;
  EXPECT_LE(calls, kProcessRecheckCalls);
}

TEST_F(ProcListerTest, KernelThreadsAreListedByName) {
  process(2, "", std::nullopt, "", "kthreadd");
  stat(2, 0, 0x00200000);
  ProcProcessLister lister(proc, home);
  for (int call = 0; call < 3; ++call) {
    auto k = find(lister, 2);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->exe_name, "kthreadd");
    EXPECT_EQ(k->image_path, std::nullopt);
  }
}

TEST_F(ProcListerTest, UnreadableProcIsTheListError) {
  auto r = ProcProcessLister(t / "missing", home).list_processes();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Prozessliste konnte nicht abgerufen werden");
}

TEST_F(ProcListerTest, RealProcListsThisProcess) {
  auto r = ProcProcessLister("/proc", home).list_processes();
  ASSERT_TRUE(r);
  auto self = std::ranges::find(*r, static_cast<uint32_t>(getpid()), &ProcessInfo::pid);
  ASSERT_NE(self, r->end());
  EXPECT_EQ(self->image_path, fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(self->exe_name, fs::canonical("/proc/self/exe").filename().string());
}

TEST(ProcessInfoTest, NamesContainIgnoreCase) {
  std::vector<ProcessInfo> ps = {{"STEAM.EXE", {}, 1, {}}, {"steam.exe.bak", {}, 2, {}}, {"Ärger.exe", {}, 3, {}}};
  EXPECT_TRUE(names_contain_ignore_case(ps, "steam.exe"));
  EXPECT_FALSE(names_contain_ignore_case({ps[1]}, "steam.exe"));
  EXPECT_TRUE(names_contain_ignore_case(ps, "ärger.EXE") == false);  // only ASCII folds
  EXPECT_TRUE(names_contain_ignore_case(ps, "Ärger.EXE"));
}

TEST(WinePathsTest, DriveMappingAndRegistry) {
  EXPECT_EQ(map_windows_path(std::nullopt, "Z:\\home\\u\\Game.exe"), fs::path("/home/u/Game.exe"));
  EXPECT_EQ(map_windows_path(std::nullopt, "z:/a//b"), fs::path("/a/b"));
  EXPECT_EQ(map_windows_path(std::nullopt, "C:\\x"), std::nullopt);  // no prefix for C:
  EXPECT_EQ(map_windows_path(fs::path("/p"), "C:\\Program Files\\X"), fs::path("/p/drive_c/Program Files/X"));
  EXPECT_EQ(map_windows_path(fs::path("/p"), "\\\\server\\share"), std::nullopt);
  EXPECT_FALSE(is_windows_drive_path("C:relative"));

  const std::string reg =
      "WINE REGISTRY Version 2\n[Software\\\\Other] 1\n\"AppDataPath\"=\"wrong\"\n\n"
      "[Software\\\\Wow6432Node\\\\Epic Games\\\\EpicGamesLauncher] 1797224432\n#time=1dd8b880c26fc74\n"
      "\"appdatapath\"=str(2):\"C:\\\\Program\\\\Data \\\"q\\\"\\x00e4\\\\\"\n";
  EXPECT_EQ(read_wine_reg_string(reg, "Software\\WOW6432Node\\epic games\\EpicGamesLauncher", "AppDataPath"),
            "C:\\Program\\Data \"q\"ä\\");
  EXPECT_EQ(read_wine_reg_string(reg, "Software\\Missing", "AppDataPath"), std::nullopt);
}

}  // namespace
