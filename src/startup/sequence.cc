/*
 * Runs one start-up attempt as a fixed chain of reported steps and builds the shared AppState
 * along the way. default_startup_sequence fills in missing library sources, freezes the
 * environment in a shared const object and returns a callable that makes a fresh StartupRun for
 * each call. StartupRun::run reports "ui" and "backend", then runs config, database, integrity,
 * games, sessions and restore, any of which ends the run on failure. The connection lives in db_
 * until restore moves it into a new AppState or drops it. The later steps then work on a
 * StepContext built around that state.
 */
#include "startup/sequence.h"

#include <fmt/format.h>

#include <filesystem>

#include "app/app_info.h"
#include "startup/app_shell.h"
#include "platform/autostart.h"
#include "app/data_dir.h"
#include "db/copy_play_totals.h"
#include "db/daily_backup.h"
#include "db/database.h"
#include "db/session_records.h"
#include "db/title_catalogue.h"
#include "psn/psn_client.h"
#include "base/log.h"
#include "base/process_start.h"
#include "metadata/metadata_refresh.h"
#include "startup/steps.h"

namespace fs = std::filesystem;

// With a page time such as 420, the detail names "nach 420 ms"; without one, the text says the run
// began with no report from the page.
std::string ui_step_detail(std::optional<std::uint64_t> ui_ready_ms) {
  if (ui_ready_ms) return "Startbildschirm aktiv · React nach " + std::to_string(*ui_ready_ms) + " ms bereit";
  return "Ohne Rückmeldung der Oberfläche gestartet";
}

// The window's visibility is read at the moment of the step, so the detail tells a start with the
// window apart from a start in the tray area.
std::string backend_step_detail(AppHandle& app) {
  auto window = app.get_window(kMainWindowLabel);
  const bool visible = window && window->is_visible();
  return "Version " + std::string(kAppVersion) + " · " + (visible ? "Fenster sichtbar" : "Start im Infobereich") +
         " · " + std::to_string(ms_since_process_start()) + " ms seit Prozessstart";
}

// Two reads with two failure texts: an error from counting the rows is passed on unchanged, while
// an error from reading the counted play up to now gets the German prefix.
AppResult<std::string> sessions_step_outcome(Database& db, int64_t now) {
  auto rows = count_sessions(db);
  if (!rows) return std::unexpected(rows.error());
  auto counted = count_counted_play(db, now);
  if (!counted)
    return message_error(fmt::format("Die Sessions konnten nicht gelesen werden: {}", counted.error().display()));
  return sessions_step_detail(*rows, counted->sessions, counted->seconds);
}

namespace {

// An in-memory AppState is recognized only by its database path being exactly ":memory:";
// config_step uses this to learn what an earlier run chose.
bool state_in_memory(const AppState& state) { return state.database_path == ":memory:"; }

// One run of the sequence; owns the connection until step "restore" hands it over.
class StartupRun {
 public:
  // env_ refers to the object held by the sequence's shared pointer, so it outlives every run made
  // from that sequence.
  StartupRun(AppHandle& app, Startup& startup, const StartupEnvironment& env, bool in_memory,
             std::optional<std::uint64_t> ui_ready_ms)
      : app_(app), startup_(startup), env_(env), in_memory_(in_memory), ui_ready_ms_(ui_ready_ms) {}

  // "ui" and "backend" always finish "done". From "config" on, a failing step has already marked
  // itself failed, and run only returns its error.
  AppResult<void> run() {
    auto ui = begin_startup_step(app_, startup_, "ui", false);
    finish_startup_step(app_, startup_, ui, false, "done", ui_step_detail(ui_ready_ms_));

    auto backend = begin_step(app_, startup_, "backend");
    finish_startup_step(app_, startup_, backend, false, "done", backend_step_detail(app_));

    // The order matters: database needs data_dir_ and database_file_ from config; integrity, games
    // and sessions read db_; restore either moves db_ into the state or drops it.
    if (auto r = config_step(); !r) return r;
    if (auto r = database_step(); !r) return r;
    if (auto r = integrity_step(); !r) return r;
    if (auto r = games_step(); !r) return r;
    if (auto r = sessions_step(); !r) return r;
    if (auto r = restore_step(); !r) return r;

    // The events are built only after restore has set state_. The fallback NullTrackerEvents makes
    // sure the tracker always has a sink.
    std::shared_ptr<TrackerEvents> events =
        env_.tracker_events ? env_.tracker_events(app_) : std::make_shared<NullTrackerEvents>();
    StepContext ctx{app_, startup_, state_, env_, std::move(events)};
    // Processes, tracking and the three background tasks report their own outcome and never end
    // the run; only the dashboard step can still fail it.
    check_processes_step(ctx);
    start_tracker_thread(ctx);
    start_psn_thread(ctx);
    start_discord_thread(ctx);
    // The crosshair restore is no step of the plan; without the feature there is nothing to do.
    if (env_.start_crosshair_restore) env_.start_crosshair_restore(app_);
    start_metadata_thread(ctx);
    if (auto r = prepare_dashboard_step(ctx); !r) return r;

    // "release" is only begun here and its index is discarded; nothing in this run finishes it.
    begin_startup_step(app_, startup_, "release", false);
    return {};
  }

 private:
  // The step is marked failed with the same text that becomes the run's error, so the status list
  // and the returned failure agree.
  std::unexpected<AppError> fail(std::size_t index, std::string text) {
    finish_startup_step(app_, startup_, index, false, "failed", text);
    return message_error(std::move(text));
  }

  AppResult<void> config_step() {
    auto index = begin_step(app_, startup_, "config");
    // An earlier run fixed the storage for the life of the process: a retry with the other
    // choice would otherwise claim a storage it does not use.
    if (auto existing = app_.states().get<AppState>()) {
      // For example, the first run used ":memory:" and a retry asks for the file. actual is true,
      // so the note says storage is impossible, and in_memory_ becomes true, also in the public
      // status under its lock.
      const bool actual = state_in_memory(*existing);
      if (actual != in_memory_) {
        storage_note_ = actual ? "Speicherung nicht möglich: läuft weiter ohne Speicherung (bis zum Neustart)"
                               : "Start ohne Speicherung nicht möglich: Sessions werden weiter in " +
                                     existing->database_path + " gespeichert";
        in_memory_ = actual;
        WriterLock lock(startup_.status_mutex);
        startup_.status.in_memory = actual;
      }
    }
    // Only an in-memory run survives an unresolved data folder: it falls back to a folder under
    // the system temp directory, because location() never points into it.
    auto dir = resolve_data_dir();
    if (!dir) {
      if (!in_memory_) return fail(index, dir.error().display());
      std::error_code ec;
      dir = fs::temp_directory_path(ec) / "Orrelin";
    }
    data_dir_ = *dir;
    // Each entry becomes one part of the detail, joined with " · ". test_mode is read under the
    // status lock because other threads share the status.
    std::vector<std::string> lines{"Datenordner " + data_dir_.string()};
    lines.emplace_back(discord_id_valid(env_.discord_application_id) ? "Discord eingerichtet"
                                                                     : "Discord nicht eingerichtet");
    if (read_autostart_entry().enabled) lines.emplace_back("Autostart an");
    {
      ReaderLock lock(startup_.status_mutex);
      if (startup_.status.test_mode) lines.emplace_back("Testmodus (nur Entwicklung)");
    }
    // Set even for in-memory runs; location() uses it only when in_memory_ is false.
    database_file_ = data_dir_ / kDatabaseFileName;
    finish_startup_step(app_, startup_, index, false, "done", join_detail_lines(lines));
    return {};
  }

  // The empty location is the one used for in-memory runs; otherwise it is the file chosen in
  // config.
  DatabaseLocation location() const { return in_memory_ ? DatabaseLocation{} : DatabaseLocation{database_file_}; }

  AppResult<void> database_step() {
    auto index = begin_step(app_, startup_, "database");
    // The early check's connection is closed before the file may be restored from the daily copy.
    if (env_.early_check) env_.early_check->wait();
    // The early check has finished before this open. On failure nothing is kept; on success db_
    // owns the connection until restore.
    auto opened = open_database(location());
    if (!opened) return fail(index, opened.error().display());
    db_ = std::move(opened->db);
    std::string detail = opened->detail;
    // The storage note set in config on a mismatch shows up here, next to the database's own
    // detail.
    if (storage_note_) detail += " · " + *storage_note_;
    finish_startup_step(app_, startup_, index, false, "done", detail);
    return {};
  }

  AppResult<void> integrity_step() {
    auto index = begin_step(app_, startup_, "integrity");
    // One daily copy for the process: a retry while it runs does not start another.
    app_.states().manage(std::make_shared<DailyBackup>());
    // The early check counts only for a file database with an early check that reports a pass for
    // this exact database_file_; in every other case the integrity step gets false and does its
    // own checking.
    const bool checked_early = !in_memory_ && env_.early_check && env_.early_check->take_passed(database_file_);
    auto detail =
        run_integrity_step(*db_, location(), env_.clock->now_unix(), *app_.states().get<DailyBackup>(), checked_early);
    if (!detail) {
      // The connection is closed before the failure is reported, so a failed run keeps no open
      // database.
      db_.reset();
      return fail(index, detail.error().display());
    }
    finish_startup_step(app_, startup_, index, false, "done", *detail);
    return {};
  }

  AppResult<void> games_step() {
    auto index = begin_step(app_, startup_, "games");
    // The current clock time is passed along with the connection; a failure also drops db_.
    auto games = list_games(*db_, env_.clock->now_unix());
    if (!games) {
      db_.reset();
      return fail(index, fmt::format("Die Spieldaten konnten nicht gelesen werden: {}", games.error().display()));
    }
    finish_startup_step(app_, startup_, index, false, "done", games_step_detail(*games));
    return {};
  }

  AppResult<void> sessions_step() {
    auto index = begin_step(app_, startup_, "sessions");
    auto outcome = sessions_step_outcome(*db_, env_.clock->now_unix());
    if (!outcome) {
      db_.reset();
      return fail(index, outcome.error().display());
    }
    finish_startup_step(app_, startup_, index, false, "done", *outcome);
    return {};
  }

  // Moves db_ into a new AppState and registers it together with its close-to-tray rule and
  // library sources.
  std::shared_ptr<AppState> build_state() {
    AppStateOptions options;
    options.data_dir = data_dir_;
    options.database_path = database_file_.string();
    options.in_memory = in_memory_;
    // tray_available is true only if the tray icon exists at this moment.
    options.tray_available = app_.find_tray_icon(kTrayId) != nullptr;
    if (env_.tracker_platform) options.platform = env_.tracker_platform();
    options.platform.clock = env_.clock;
    // One set of sources for the start-up scan, the tracker's rescans and the commands.
    auto sources = std::make_shared<LibrarySources>(env_.library);
    // A rescan supplied by the host platform is kept. Otherwise the rescan scans the shared
    // sources and starts a metadata refresh only while s is still the managed AppState.
    if (!options.platform.rescan_libraries) {
      AppHandle* app = &app_;
      options.platform.rescan_libraries = [sources, app](AppState& s) {
        scan_libraries(s, *sources);
        if (auto state = app->states().get<AppState>(); state.get() == &s) start_metadata_refresh(*app, state, false);
      };
    }
    auto state = build_app_state(std::move(*db_), std::move(options));
    db_.reset();
    // When an AppState is already registered, manage refuses. The new state and its connection are
    // dropped, the registered one is returned, and the rule and sources are not registered again.
    if (!app_.states().manage(state)) return app_.states().get<AppState>();  // ours is dropped
    // A weak pointer, so the rule does not keep the state alive; once the state is gone the rule
    // answers false.
    std::weak_ptr<AppState> weak = state;
    app_.states().manage(std::make_shared<CloseToTrayRule>(CloseToTrayRule{[weak] {
      auto s = weak.lock();
      return s && s->close_to_tray && s->tray_available;
    }}));
    app_.states().manage(std::move(sources));
    return state;
  }

  AppResult<void> restore_step() {
    auto index = begin_step(app_, startup_, "restore");
    // A state from an earlier run is reused as is; only a restore that finds no state builds one.
    state_ = app_.states().get<AppState>();
    const bool reused = state_ != nullptr;
    if (!reused) state_ = build_state();
    AppState& state = *state_;

    std::optional<std::string> failure;
    // While the tracker runs, its maps are the live truth: a retry only reports them.
    if (!state.tracker_started) {
      // The failure is remembered rather than returned at once, so the counts, the PlayStation
      // client and the closing of db_ still happen.
      if (auto restored = restore_tracked_sessions(state); !restored) failure = restored.error().display();
    }

    // Steam and Epic open sessions are summed into one count. Each map is read under its own
    // mutex, one after another, and no two locks are held together.
    std::size_t open_games, open_psn;
    {
      MutexLock steam(state.steam_sessions_mutex);
      open_games = state.steam_sessions.open_sessions.size();
    }
    {
      MutexLock epic(state.epic_sessions_mutex);
      open_games += state.epic_sessions.open_sessions.size();
    }
    {
      MutexLock psn(state.psn_sessions_mutex);
      open_psn = state.psn_sessions.open_sessions.size();
    }
    // One PlayStation client per process, made once the state exists.
    if (env_.make_psn_client && !app_.states().get<PsnClient>())
      if (auto client = env_.make_psn_client(state)) app_.states().manage(client);
    // A reused state keeps its own connection; the one of this run is not needed.
    db_.reset();
    if (failure) return fail(index, *failure);
    finish_startup_step(app_, startup_, index, false, "done",
                        restore_step_detail(open_games, open_psn, state.tracking_paused));
    return {};
  }

  AppHandle& app_;
  Startup& startup_;
  const StartupEnvironment& env_;
  // May be changed by config_step to match the storage of an earlier run.
  bool in_memory_;
  std::optional<std::uint64_t> ui_ready_ms_;
  // Set only on that mismatch, and appended to the database step's detail.
  std::optional<std::string> storage_note_;
  fs::path data_dir_;
  fs::path database_file_;
  // Holds the connection from database to restore, and is reset on every failure after opening.
  std::optional<Database> db_;
  // Read by step "games", counted by step "sessions", dropped then.
  std::shared_ptr<AppState> state_;
};

}  // namespace

// Only a missing Steam or Epic source is taken from the real environment, so a test can fake one
// and keep the other. The callable captures the shared const environment, so copies of the
// sequence share it.
StartupSequence default_startup_sequence(StartupEnvironment env) {
  if (!env.library.steam || !env.library.epic) {
    LibrarySources real = LibrarySources::from_environment();
    if (!env.library.steam) env.library.steam = real.steam;
    if (!env.library.epic) env.library.epic = real.epic;
  }
  auto shared = std::make_shared<const StartupEnvironment>(std::move(env));
  return [shared](AppHandle& app, Startup& startup, bool in_memory,
                  std::optional<std::uint64_t> ui_ready_ms) -> AppResult<void> {
    // Each call makes a fresh run, so a retry starts with empty fields and learns the earlier
    // storage and state from the managed states.
    return StartupRun(app, startup, *shared, in_memory, ui_ready_ms).run();
  };
}
