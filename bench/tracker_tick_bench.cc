// The tracker poll.
//
// BM_TrackerTick: one poll over a made-up snapshot of 500 processes (system, desktop, Wine and two
// running games) against 2,000 installed Steam games, with application tracking on.
//
// BM_PollRealProc / BM_ListRealProc / BM_BareProcWalk, in the same run over this machine's /proc
// (topped up to ~500 processes with sleeping children, one of them a running game, all left to
// age past the lister's settling time first, as on a desktop that has run for a while): the whole
// poll as the program runs it (file database as the program leaves it, its clock 3 s on per
// poll, so one session stays open), the process list alone, and the baseline, a bare C walk
// that reads each process's cmdline and exe link and nothing else. Compare CPU per iteration.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <thread>

#include "app/app_state.h"
#include "db/database.h"
#include "db/migrations.h"
#include "platform/proc_process_lister.h"
#include "tracker/tracker.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kProcessTarget = 500;
constexpr uint32_t kRunningGameId = 77;

class StaticClock final : public Clock {
 public:
  int64_t now = 1'700'000'000;
  int64_t now_unix() const override { return now; }
  int64_t monotonic_ms() const override { return 0; }
};

class ListedProcesses final : public ProcessLister {
 public:
  std::vector<ProcessInfo> processes;
  AppResult<std::vector<ProcessInfo>> list_processes() const override { return processes; }
};

class NoWindows final : public WindowLister {
 public:
  std::vector<WindowInfo> list_windows() override { return {{"Artist - Song", 300, true}}; }
  std::optional<uint32_t> foreground_pid() override { return 301; }
};

size_t count_proc_entries() {
  size_t n = 0;
  DIR* d = opendir("/proc");
  if (!d) return 0;
  while (dirent* e = readdir(d)) n += e->d_name[0] >= '1' && e->d_name[0] <= '9';
  closedir(d);
  return n;
}

// Sleeping children that end with the benchmark (also when it is killed), plus a fake Steam
// library in a temporary folder whose one game runs as one of them.
class ProcessPopulation {
 public:
  static ProcessPopulation& instance() {
    static ProcessPopulation population;
    return population;
  }
  fs::path root;
  fs::path steam_root() const { return root / "Steam"; }
  fs::path library() const { return steam_root() / "steamapps/common"; }

  ~ProcessPopulation() {
    for (pid_t pid : children_) kill(pid, SIGKILL);
    for (pid_t pid : children_) waitpid(pid, nullptr, 0);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

 private:
  ProcessPopulation() {
    char tmpl[] = "/tmp/orrelin-poll-bench-XXXXXX";
    root = mkdtemp(tmpl);
    const fs::path game = library() / "Game 77/game77_linux";
    fs::create_directories(game.parent_path());
    fs::create_directories(steam_root() / "ubuntu12_32");
    fs::copy_file("/bin/sleep", game);
    spawn(game.string());
    for (size_t have = count_proc_entries(); have < kProcessTarget; ++have) spawn("/bin/sleep");
    // A desktop's processes are mostly old; the lister reads young ones at every call.
    std::this_thread::sleep_for(std::chrono::seconds(kProcessSettleSeconds + 1));
  }

  void spawn(const std::string& exe) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      execl(exe.c_str(), exe.c_str(), "100000", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid > 0) children_.push_back(pid);
  }

  std::vector<pid_t> children_;
};

// 2,000 installed games, Game 77 among them, under `library`.
void install_games(AppState& state, const fs::path& steam_root, const std::string& library) {
  SteamScan scan;
  scan.steam_path = steam_root;
  ExeGameMap exes;
  for (uint32_t id = 1; id <= 2000; ++id) {
    LibraryGame g;
    g.app_id = id;
    g.name = fmt::format("Game {}", id);
    g.install_path = library + g.name;
    scan.games.push_back(g);
    add_to_exe_map(exes, {fmt::format("game{}.exe", id), "unitycrashhandler64.exe"}, id);
  }
  state.library.steam_exe_index.set(index_game_executables(scan.games, std::move(exes)));
  state.library.steam_scan.set(std::move(scan));
}

std::shared_ptr<AppState> make_state(StaticClock& clock) {
  auto opened = open_database(DatabaseLocation{});
  (void)run_migrations(opened->db);
  AppStateOptions options;
  options.platform.clock = &clock;
  auto lister = std::make_shared<ListedProcesses>();
  const std::string lib = "/home/player/.local/share/Steam/steamapps/common/";
  for (uint32_t pid = 1; pid <= 500; ++pid) {
    ProcessInfo p;
    p.pid = pid;
    if (pid % 5 == 0) {
      p.exe_name = fmt::format("kworker_{}", pid);  // kernel threads: no path
    } else if (pid % 7 == 0) {
      p.exe_name = fmt::format("Helper{}.exe", pid);
      p.image_path = fmt::format("/home/player/.wine/drive_c/Program Files/Tool{}/Helper{}.exe", pid, pid);
    } else {
      p.exe_name = fmt::format("daemon{}", pid);
      p.image_path = fmt::format("/usr/lib/x86_64-linux-gnu/pkg{}/daemon{}", pid, pid);
    }
    lister->processes.push_back(std::move(p));
  }
  lister->processes.push_back({"spotify", "/usr/share/spotify/spotify", 300, std::nullopt});
  lister->processes.push_back({"code", "/usr/share/code/code", 301, std::nullopt});
  lister->processes.push_back({"steam", "/home/player/.local/share/Steam/ubuntu12_32/steam", 302, std::nullopt});
  lister->processes.push_back({"Game1234.exe", lib + "Game 1234/bin/Game1234.exe", 303, std::nullopt});
  lister->processes.push_back({"game77_linux", lib + "Game 77/game77_linux", 304, std::nullopt});
  options.platform.processes = lister;
  options.platform.windows = std::make_shared<NoWindows>();
  auto state = build_app_state(std::move(opened->db), std::move(options));
  state->app_tracking = true;
  install_games(*state, "/home/player/.local/share/Steam", lib);
  return state;
}

void BM_TrackerTick(benchmark::State& bench) {
  StaticClock clock;
  auto state = make_state(clock);
  NullTrackerEvents events;
  tracker_tick(*state, events);  // sessions open: later polls are heartbeats
  for (auto _ : bench) {
    clock.now += 3;
    tracker_tick(*state, events);
  }
  bench.counters["active_games"] = static_cast<double>(state->current_tracking_status().active_games.size());
}
BENCHMARK(BM_TrackerTick)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The baseline: list /proc and read each process's cmdline and exe link, nothing more.
size_t bare_proc_walk() {
  static char cmdline[4096];
  char path[300];
  char link[4096];
  size_t seen = 0;
  DIR* d = opendir("/proc");
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    snprintf(path, sizeof path, "/proc/%s/cmdline", e->d_name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      benchmark::DoNotOptimize(read(fd, cmdline, sizeof cmdline));
      close(fd);
    }
    snprintf(path, sizeof path, "/proc/%s/exe", e->d_name);
    benchmark::DoNotOptimize(readlink(path, link, sizeof link));
    ++seen;
  }
  closedir(d);
  return seen;
}

void BM_BareProcWalk(benchmark::State& bench) {
  ProcessPopulation::instance();
  size_t seen = 0;
  for (auto _ : bench) seen = bare_proc_walk();
  bench.counters["processes"] = static_cast<double>(seen);
}
BENCHMARK(BM_BareProcWalk)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ListRealProc(benchmark::State& bench) {
  const ProcessPopulation& population = ProcessPopulation::instance();
  ProcProcessLister lister("/proc", population.root);
  size_t seen = 0;
  for (auto _ : bench) {
    auto list = lister.list_processes();
    seen = list ? list->size() : 0;
  }
  bench.counters["processes"] = static_cast<double>(seen);
}
BENCHMARK(BM_ListRealProc)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PollRealProc(benchmark::State& bench) {
  const ProcessPopulation& population = ProcessPopulation::instance();
  StaticClock clock;
  const fs::path data = population.root / "data";
  auto opened = open_database(DatabaseLocation{data / kDatabaseFileName});
  if (!opened || !run_migrations(opened->db)) {
    bench.SkipWithError("no database");
    return;
  }
  AppStateOptions options;
  options.platform.clock = &clock;
  options.platform.processes = std::make_shared<ProcProcessLister>("/proc", population.root);
  options.platform.windows = std::make_shared<NoWindows>();
  auto state = build_app_state(std::move(opened->db), std::move(options));
  state->app_tracking = true;
  install_games(*state, population.steam_root(), population.library().string() + "/");
  NullTrackerEvents events;
  tracker_tick(*state, events);  // the game's session opens: later polls are heartbeats
  size_t seen = 0;
  for (auto _ : bench) {
    clock.now += 3;
    tracker_tick(*state, events);
  }
  if (auto list = state->platform.processes->list_processes()) seen = list->size();
  bench.counters["processes"] = static_cast<double>(seen);
  bench.counters["active_games"] = static_cast<double>(state->current_tracking_status().active_games.size());
  std::error_code ec;
  fs::remove_all(data, ec);
}
BENCHMARK(BM_PollRealProc)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
