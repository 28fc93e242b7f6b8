/*
 * Sets up the fixture so a start runs to its end on the calling thread: the startup thread body
 * runs inline, other spawned threads are only recorded by name, and the clock is fixed.
 * new_process replaces the FakeApp and Startup to act like a restart, while files, clock and fakes
 * carry over. It first waits for any daily backup copy, so the old app is not torn down in the
 * middle of a write.
 */
#include "support/startup_fixture.h"

#include "commands/app_tracker_events.h"
#include "db/daily_backup.h"
#include "db/database.h"
#include "db/migrations.h"
#include "startup/handshake.h"

StartupFixture::StartupFixture() {
  std::filesystem::create_directories(tmp / "home");
  // A fixed instant, 1,700,000,000 s after the epoch, so every start sees the same time until a
  // test moves the clock.
  clock.now = 1'700'000'000;
  env.clock = &clock;
  env.library = {steam, epic};
  // Builds a new TrackerPlatform on each call, sharing the fixture's clock and process lister, so
  // later changes to processes->processes are seen.
  env.tracker_platform = [this] {
    TrackerPlatform p;
    p.clock = &clock;
    p.processes = processes;
    return p;
  };
  // The body is dropped and spawning reports success; threads are only counted, through spawned
  // and threads_named.
  env.spawn = [this](std::string name, std::function<void()>) {
    spawned.push_back(std::move(name));
    return true;
  };
  new_process();
}

StartupFixture::~StartupFixture() { wait_for_daily_copy(); }

bool StartupFixture::wait_for_daily_copy() const {
  // No app, or no DailyBackup state, means there is nothing to wait for, so the result is true.
  auto backup = app ? app->states().get<DailyBackup>() : nullptr;
  return !backup || backup->wait_idle(std::chrono::seconds(30));
}

void StartupFixture::new_process() {
  wait_for_daily_copy();
  app = std::make_unique<FakeApp>();
  app->main_window->visible = true;
  startup = std::make_shared<Startup>();
  // Installs the default sink only when a test has not set its own before calling new_process.
  if (!env.tracker_events) env.tracker_events = [](AppHandle& a) { return std::make_shared<AppTrackerEvents>(a); };
  startup->sequence = default_startup_sequence(env);
  // Runs the body on the caller's thread, so start() and retry() return only after the attempt has
  // ended.
  startup->start_thread = [](std::string, std::function<void()> body) -> AppResult<void> {
    body();
    return {};
  };
  app->states().manage(startup);
}

StartupStatus StartupFixture::start(bool in_memory, std::optional<std::uint64_t> ui_ms) {
  EXPECT_TRUE(start_startup_sequence(*app, in_memory, ui_ms));
  return status();
}

StartupStatus StartupFixture::retry(bool in_memory) {
  EXPECT_TRUE(startup_retry(*app, *startup, in_memory));
  return status();
}

StartupStatus StartupFixture::status() const { return current_startup_status(*startup); }

std::shared_ptr<AppState> StartupFixture::state() const { return app->states().get<AppState>(); }

void StartupFixture::install_steam() {
  steam->roots = {steam_root};
  // One library folder at steam_root and a manifest for app 400; the empty hl2_linux gives the
  // game a real executable path for run_steam to report.
  write_file(steam_root / "steamapps/libraryfolders.vdf",
             "\"libraryfolders\"\n{\n \"0\" { \"path\" \"" + steam_root.string() + "\" }\n}\n");
  write_file(steam_root / "steamapps/appmanifest_400.acf",
             "\"AppState\"\n{\n\t\"appid\"\t\"400\"\n\t\"name\"\t\"Portal\"\n\t\"installdir\"\t\"Portal\"\n"
             "\t\"StateFlags\"\t\"4\"\n}\n");
  write_file(portal_dir / "hl2_linux", "");
}

void StartupFixture::run_steam(bool with_game) {
  processes->processes = {{"steam", (steam_root / "ubuntu12_32/steam").string(), 20, std::nullopt}};
  if (with_game) processes->processes.push_back({"hl2_linux", (portal_dir / "hl2_linux").string(), 500, std::nullopt});
}

int StartupFixture::threads_named(const std::string& name) const {
  int n = 0;
  for (const auto& s : spawned) n += s == name;
  return n;
}

Database StartupFixture::open_file_database() {
  auto opened = open_database(DatabaseLocation{db_file});
  if (!opened) throw std::runtime_error(opened.error().display());
  // Migrations bring the file to the current schema, so rows written through it match what a later
  // start() reads.
  if (auto r = run_migrations(opened->db); !r) throw std::runtime_error(r.error().display());
  return std::move(opened->db);
}

std::vector<std::string> step_ids(const std::vector<StartupStep>& steps) {
  std::vector<std::string> ids;
  for (const auto& s : steps) ids.push_back(s.id);
  return ids;
}
