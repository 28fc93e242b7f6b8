// Hot paths of library detection: the process list (every tracker poll) and a full Steam scan.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "db/database.h"
#include "db/migrations.h"
#include "library/library_state.h"
#include "library/steam_scan.h"
#include "platform/proc_process_lister.h"

namespace fs = std::filesystem;

namespace {

// Lists the real /proc of the machine running the benchmark, so the count varies from host to
// host. The counter keeps the last iteration's count, or 0 if listing failed.
void BM_ListProcesses(benchmark::State& state) {
  ProcProcessLister lister("/proc", "/nonexistent-home");
  size_t count = 0;
  for (auto _ : state) {
    auto list = lister.list_processes();
    count = list ? list->size() : 0;
    benchmark::DoNotOptimize(list);
  }
  state.counters["processes"] = static_cast<double>(count);
}
BENCHMARK(BM_ListProcesses)->Unit(benchmark::kMillisecond);

class FixedClock final : public Clock {
 public:
  // A fixed time, so every scan sees the same instant.
  int64_t now_unix() const override { return 1'700'000'000; }
  int64_t monotonic_ms() const override { return 0; }
};

// The scan gets its roots only from `roots` and receives no registry value.
class FixedSteam final : public SteamLocator {
 public:
  std::vector<fs::path> roots;
  std::vector<fs::path> candidate_roots() const override { return roots; }
  std::optional<std::string> registry_value(std::string_view) const override { return std::nullopt; }
};

// Every Epic lookup comes back empty, so the scan finds no Epic data.
class NoEpic final : public EpicLocator {
 public:
  std::vector<EpicDataCandidate> data_folder_candidates() const override { return {}; }
  std::vector<fs::path> legendary_dirs() const override { return {}; }
  fs::path home() const override { return {}; }
};

void write(const fs::path& p, const std::string& text) {
  // Creates the parent folders first. An empty text gives an empty file.
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// 500 games in two libraries, each with a few folders and ten files, three of them executables.
fs::path make_library(int games) {
  std::string pattern = (fs::temp_directory_path() / "orrelin-bench-XXXXXX").string();
  fs::path root = mkdtemp(pattern.data());
  fs::path steam = root / "Steam", lib2 = root / "lib2";
  write(steam / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" \"" + steam.string() +
                                                    "\" } \"1\" { \"path\" \"" + lib2.string() + "\" } }");
  for (int i = 0; i < games; ++i) {
    // Games alternate by index: even ones go under Steam and odd ones under lib2. For example, i =
    // 3 gives app id 10003 in lib2, in the folder "Game 10003". libraryfolders.vdf lists both
    // paths, so the scan reaches lib2 through it.
    fs::path lib = i % 2 ? lib2 : steam;
    std::string id = std::to_string(10000 + i), dir = "Game " + id;
    write(lib / "steamapps" / ("appmanifest_" + id + ".acf"),
          "\"AppState\" { \"appid\" \"" + id + "\" \"name\" \"Game " + id + "\" \"installdir\" \"" + dir +
              "\" \"StateFlags\" \"4\" \"SizeOnDisk\" \"123456\" }");
    fs::path g = lib / "steamapps/common" / dir;
    // Four .exe files plus six .pak files make ten files per game.
    write(g / ("game" + id + ".exe"), "");
    write(g / "bin/x64/crashreporter.exe", "");
    write(g / "bin/x64/helper.exe", "");
    write(g / "_CommonRedist/vcredist/vc_redist.x64.exe", "");
    for (int f = 0; f < 6; ++f) write(g / "data" / ("pak" + std::to_string(f) + ".pak"), "");
  }
  return root;
}

void BM_FullSteamScan500(benchmark::State& state) {
  fs::path root = make_library(500);
  auto opened = open_database(DatabaseLocation{});
  // Migrations must run before the scan can use the database.
  if (!opened || !run_migrations(opened->db)) {
    state.SkipWithError("database");
    return;
  }
  Mutex mu;
  FixedClock clock;
  FixedSteam steam;
  steam.roots = {root / "Steam"};
  NoEpic epic;
  LibraryState lib;
  LibraryContext ctx{lib, mu, opened->db, clock, steam, epic};
  uint64_t games = 0;
  // Each iteration scans again with the same state and database. The counter takes the game count
  // from the last scan.
  for (auto _ : state) games = scan_steam_library(ctx).game_count;
  state.counters["games"] = static_cast<double>(games);
  // Removes the temporary library tree once the benchmark ends.
  fs::remove_all(root);
}
BENCHMARK(BM_FullSteamScan500)->Unit(benchmark::kMillisecond);

}  // namespace
