// One full tracker poll over a realistic snapshot: 500 processes (system, desktop, Wine and two
// running games) against 2,000 installed Steam games, with application tracking on.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "app/app_state.h"
#include "db/database.h"
#include "db/migrations.h"
#include "tracker/tracker.h"

namespace {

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

  SteamScan scan;
  scan.steam_path = "/home/player/.local/share/Steam";
  ExeGameMap exes;
  for (uint32_t id = 1; id <= 2000; ++id) {
    LibraryGame g;
    g.app_id = id;
    g.name = fmt::format("Game {}", id);
    g.install_path = lib + g.name;
    scan.games.push_back(g);
    add_to_exe_map(exes, {fmt::format("game{}.exe", id), "unitycrashhandler64.exe"}, id);
  }
  state->library.steam_exe_index.set(index_game_executables(scan.games, std::move(exes)));
  state->library.steam_scan.set(std::move(scan));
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

}  // namespace
