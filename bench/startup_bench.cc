// The start-up run from step "database" to "ready" on a data folder whose database holds 100,000
// sessions over 2,000 titles and ten years (no web view; the daily copy is already fresh, as on
// every start after the first of the day). The real /proc is polled; Steam and Epic are absent.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "commands/page_events.h"
#include "db/database.h"
#include "db/migrations.h"
#include "platform/proc_process_lister.h"
#include "startup/sequence.h"

namespace {

namespace fs = std::filesystem;
using SteadyTime = std::chrono::steady_clock::time_point;

// Sets the size of the start-up data set.
constexpr int kTitles = 2'000;
constexpr int kSessions = 100'000;
// Leap days are ignored: 10 × 365 × 86,400 = 315,360,000 seconds.
constexpr int64_t kTenYears = 10 * 365 * 86'400;

// Any failed insert or statement ends the setup with an exception.
void must(const AppResult<void>& r) {
  if (!r) throw std::runtime_error(r.error().display());
}

// 1,600 Steam titles, 300 Epic, 100 PlayStation titles with imported time; sessions in time
// order, 1% entered by hand later.
void fill(Database& db, int64_t now) {
  // The fixed seed gives the same titles and sessions on every run. All inserts share one
  // transaction, so 100,000 rows commit once.
  std::mt19937_64 rng(42);
  must(db.exec("BEGIN"));
  auto title = db.prepare("INSERT INTO game_titles (name, name_key, created_at) VALUES (?1, ?2, 1)");
  auto game = db.prepare(
      "INSERT INTO games (platform, app_id, name, install_path, library_path, state_flags, installed, size_on_disk,"
      " first_seen_at, updated_at, title_id, external_id) VALUES (?1, ?2, ?3, '/games/x', '/games', 4, 1, 1000, 1, 1,"
      " ?4, ?5)");
  auto psn = db.prepare(
      "INSERT INTO psn_titles (np_title_id, title_id, name, category, play_duration_seconds, imported_at,"
      " first_played_at, last_played_at, updated_at) VALUES (?1, ?2, ?3, 'ps5_native_game', 36000, ?4, ?5, ?4, 1)");
  if (!title || !game || !psn) throw std::runtime_error("prepare");
  // The copy a session points at. For PlayStation titles the id is the psn_titles rowid, not a
  // store app id.
  struct Copy {
    const char* platform;
    int64_t app_id;
  };
  std::vector<Copy> copies;
  for (int i = 0; i < kTitles; ++i) {
    const std::string name = "Game " + std::to_string(i);
    title->reset();
    title->bind(1, name).bind(2, name);
    must(title->run());
    const int64_t tid = db.last_insert_rowid();
    // i below 1,600 becomes Steam with app id 10,000 + i and no external id. i from 1,600 to 1,899
    // becomes Epic with app id 50,000 + i. For example, i = 1,650 gives 51,650 with external id
    // "epic-51650". The last 100 titles go to psn_titles.
    if (i < 1'900) {
      const char* platform = i < 1'600 ? "steam" : "epic";
      const int64_t app_id = (i < 1'600 ? 10'000 : 50'000) + i;
      game->reset();
      game->bind(1, platform).bind(2, app_id).bind(3, name).bind(4, tid);
      if (i < 1'600)
        game->bind_null(5);
      else
        game->bind(5, "epic-" + std::to_string(app_id));
      must(game->run());
      copies.push_back({platform, app_id});
    } else {
      psn->reset();
      // imported_at and last_played_at are both one day ago, and first_played_at is ten years ago.
      psn->bind(1, "PPSA" + std::to_string(i))
          .bind(2, tid)
          .bind(3, name)
          .bind(4, now - 86'400)
          .bind(5, now - kTenYears);
      must(psn->run());
      copies.push_back({"psn", db.last_insert_rowid()});
    }
  }
  auto session = db.prepare(
      "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds,"
      " status, source, device) VALUES (?1, ?2, 'recorded', ?3, ?4, ?4, ?5, 'completed', ?6, ?7)");
  if (!session) throw std::runtime_error("prepare sessions");
  // Starts fall between ten years ago and one hour ago. Lengths run from 5 minutes to 4 hours.
  std::uniform_int_distribution<size_t> pick(0, copies.size() - 1);
  std::uniform_int_distribution<int64_t> when(now - kTenYears, now - 3'600);
  std::uniform_int_distribution<int64_t> length(300, 4 * 3'600);
  std::vector<int64_t> starts(kSessions);
  for (auto& start : starts) start = when(rng);
  // manual is 1,000. Only the first 99,000 starts are sorted, so recorded sessions arrive in time
  // order while the last 1,000 stay in random order.
  const int manual = kSessions / 100;
  std::sort(starts.begin(), starts.end() - manual);
  for (int i = 0; i < kSessions; ++i) {
    const Copy& c = copies[pick(rng)];
    const int64_t start = starts[static_cast<size_t>(i)], len = length(rng);
    const bool console = std::string(c.platform) == "psn";
    session->reset();
    session->bind(1, c.platform).bind(2, c.app_id).bind(3, start).bind(4, start + len).bind(5, len);
    // The last 1% are "manual" whatever their platform. Otherwise PlayStation sessions are
    // "estimated" and store sessions are "live". The device is set only for PlayStation.
    session->bind(6, i >= kSessions - manual ? "manual" : console ? "estimated" : "live");
    if (console)
      session->bind(7, "PS5");
    else
      session->bind_null(7);
    must(session->run());
  }
  must(db.exec("COMMIT"));
  // Truncating the WAL leaves every row in the main file before start-up opens it.
  must(db.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// These locators find nothing, so the library step has no launcher to read.
class NoSteam final : public SteamLocator {
 public:
  std::vector<fs::path> candidate_roots() const override { return {}; }
  std::optional<std::string> registry_value(std::string_view) const override { return std::nullopt; }
};
class NoEpic final : public EpicLocator {
 public:
  std::vector<EpicDataCandidate> data_folder_candidates() const override { return {}; }
  std::vector<fs::path> legendary_dirs() const override { return {}; }
  fs::path home() const override { return {}; }
};

// An application without windows; notes when step "database" begins.
class BenchApp final : public AppHandle {
 public:
  SteadyTime database_began{};
  ManagedStates& states() override { return states_; }
  std::shared_ptr<AppWindow> get_window(std::string_view) override { return nullptr; }
  // Notes the time of each progress event whose last step is "database" with status "running".
  // That is the start of the measured interval.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    // The poll of step "processes" emits "tracking-status" too, which has no steps.
    if (event != "startup-progress") return;
    const auto& steps = payload.at("steps");
    if (!steps.empty() && steps.back()["id"] == "database" && steps.back()["status"] == "running")
      database_began = std::chrono::steady_clock::now();
  }
  void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}
  void exit(int) override {}
  // Both spawn methods run the job inline, so work the sequence hands off finishes before
  // sequence() returns and is counted.
  void spawn_task(std::function<void()> task) override { task(); }
  void spawn_blocking(std::function<void()> task) override { task(); }
  AppResult<void> build_tray(const TraySpec&) override { return message_error("none"); }
  std::shared_ptr<TrayIcon> find_tray_icon(std::string_view) override { return nullptr; }

 private:
  ManagedStates states_;
};

// Points HOME and the XDG folders at a per-process temporary folder before the sequence reads
// them. Start-up then finds this database, under the data folder, and nothing of the user's. The
// fill uses the real clock because start-up does too.
struct BenchHome {
  fs::path dir;
  BenchHome() {
    dir = fs::temp_directory_path() / ("orrelin-startup-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "home");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    auto opened = open_database(DatabaseLocation{dir / "data/app.orrelin.tracker/orrelin.db"});
    if (!opened) throw std::runtime_error(opened.error().display());
    if (auto r = run_migrations(opened->db); !r) throw std::runtime_error(r.error().display());
    fill(opened->db, SystemClock::instance().now_unix());
  }
  ~BenchHome() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

void BM_StartupDatabaseToReady(benchmark::State& state) {
  // Static, so the data folder is built once, outside every timing, and removed at exit.
  static BenchHome home;
  StartupEnvironment env;
  env.library = {std::make_shared<NoSteam>(), std::make_shared<NoEpic>()};
  env.tracker_platform = [] {
    TrackerPlatform p;
    // The tracker polls the real /proc, with the home taken from the overridden HOME.
    p.processes = std::make_shared<ProcProcessLister>("/proc", UserDirs::from_environment().home);
    p.own_pid = static_cast<uint32_t>(::getpid());
    return p;
  };
  // Reports success without starting anything.
  env.spawn = [](std::string, std::function<void()>) { return true; };
  StartupSequence sequence = default_startup_sequence(env);

  std::vector<StartupStep> steps;
  // Each run gets a fresh app and Startup, with attempt_start set under its writer lock. The run
  // returns seconds from the start of "database" to the sequence's return. It keeps a copy of the
  // step list, taken under the reader lock.
  auto one_run = [&]() -> double {
    BenchApp app;
    manage_page_events(app);
    Startup startup;
    {
      WriterLock lock(startup.attempt_mutex);
      startup.attempt_start = std::chrono::steady_clock::now();
    }
    auto ran = sequence(app, startup, false, std::nullopt);
    const auto end = std::chrono::steady_clock::now();
    if (!ran) throw std::runtime_error(ran.error().display());
    {
      ReaderLock lock(startup.status_mutex);
      steps = startup.status.steps;
    }
    return std::chrono::duration<double>(end - app.database_began).count();
  };
  // This run is not measured. Every timed run after it finds the daily copy already written.
  one_run();  // the first start of the day writes the daily copy
  // Each iteration reports its own interval, not the loop's wall time. Counters come from the last
  // run only, without the steps that precede "database".
  for (auto _ : state) state.SetIterationTime(one_run());
  // Where the time of the last run went, per step (milliseconds).
  for (const auto& step : steps)
    if (step.id != "ui" && step.id != "backend" && step.id != "config" && step.id != "release")
      state.counters[step.id] = static_cast<double>(step.duration_ms);
}
// UseManualTime makes the reported time the SetIterationTime values. MinTime(3) keeps repeating
// runs for at least three seconds.
BENCHMARK(BM_StartupDatabaseToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
