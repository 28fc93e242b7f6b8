/*
 * Runs the tracker's polls: each poll reads the library scan summaries, takes a process snapshot,
 * matches processes to Steam and Epic games, and then writes game and application sessions while
 * holding the session and database locks. It finishes by publishing a TrackingStatus through
 * TrackerEvents. The poll reads the ignored ids and tracked apps under db_mutex alone, before
 * write_poll takes the Steam session mutex and then the database mutex, with the Epic and app
 * session mutexes nested inside. The loop waits for each poll's deadline or for `closing`. About
 * every ten minutes it hands a library rescan to a spawned thread, and a shared busy flag keeps
 * those rescans one at a time.
 */
#include "tracker/tracker.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <fmt/format.h>

#include "apps/app_sessions.h"
#include "apps/tracked_apps.h"
#include "base/log.h"
#include "base/named_thread.h"
#include "library/epic_platform_info.h"
#include "library/exe_index.h"
#include "tracker/idle.h"
#include "tracker/matcher.h"

namespace {

// Pushed when no Steam path was found and the Epic scan holds no games, so Epic games alone are
// enough to suppress it.
constexpr const char* kWarnSteamMissing =
    "Steam wurde nicht gefunden. Installiere Steam oder lies die Bibliotheken in den Einstellungen neu ein.";
// Pushed only when Steam was found but neither Steam nor Epic has any installed game.
constexpr const char* kWarnNoSteamGames = "Keine installierten Spiele von Steam gefunden.";

// Added to the warnings on every poll once the database is marked lost, naming the path so the
// user can see which file went missing.
std::string database_gone_warning(const AppState& st) {
  return fmt::format(
      "Die Datenbank {} wurde gelöscht oder ersetzt, während Quellarc lief. Sessions werden nicht mehr "
      "gespeichert – starte Quellarc neu.",
      st.database_path);
}

// What the locked part of a poll hands on to the status.
struct PollOutcome {
  // write_poll sets only these four states; run_poll later turns its result into Playing or
  // Unavailable where that applies.
  TrackingState state = TrackingState::Idle;  // Idle, Afk, Paused or Error
  bool sessions_changed = false;
  bool apps_changed = false;
  // When set, run_poll returns without publishing anything.
  bool aborted = false;  // shutdown began while the poll waited for its locks
};

// What a poll reads from the database before it takes the session locks.
struct PollReads {
  IgnoredIds steam_ignored;
  IgnoredIds epic_ignored;
  // Starts as a successful empty list, so a poll with app tracking off or with skipped reads
  // carries no error here.
  AppResult<std::vector<TrackedApp>> tracked_apps{std::vector<TrackedApp>{}};
};

// The Linux client is "<steam root>/ubuntu12_32/steam"; a Windows client under Wine is steam.exe.
bool steam_client_runs(const std::vector<ProcessInfo>& processes, const std::optional<std::string>& client_path) {
  // Any process named steam.exe counts whatever its path; otherwise the image path must equal the
  // scanned client path exactly, and with no client path known the answer is false.
  if (names_contain_ignore_case(processes, "steam.exe")) return true;
  if (!client_path) return false;
  for (const ProcessInfo& p : processes)
    if (p.image_path && *p.image_path == *client_path) return true;
  return false;
}

// Steam's per-game launcher processes name the app they started: a game whose processes were
// not recognised (an unusual install layout) still counts while Steam runs it.
void add_launcher_hints(const GameExecutableIndex& index, const std::vector<ProcessInfo>& processes,
                        const IgnoredIds& ignored, GameMatches& matches) {
  for (const ProcessInfo& p : processes) {
    // Processes without a launcher id, or with id 0, give no hint.
    if (!p.steam_launch_app_id || *p.steam_launch_app_id == 0) continue;
    const uint32_t id = *p.steam_launch_app_id;
    // A game already matched keeps its richer match, and ignored ids stay out even when Steam
    // launched them.
    if (matches.contains(id) || ignored.contains(id)) continue;
    auto name = index.names.find(id);
    // The hint needs a display name, so ids missing from the index are dropped.
    if (name == index.names.end()) continue;
    // The hint carries only the index's name; the other two fields stay empty and zero.
    matches.emplace(id, MatchedGame{name->second, std::nullopt, 0});
  }
}

std::string game_log_name(const GameMatches& matches, const GameExecutableIndex& index, int64_t app_id,
                          std::string_view fallback_prefix) {
  // Prefers the matched name, then the index name, then the prefix plus id, for example "App 730"
  // when Steam id 730 is in neither.
  if (auto m = matches.find(app_id); m != matches.end()) return m->second.name;
  // A negative id would wrap in the cast (−1 becomes 4294967295), so the app_id >= 0 test discards
  // any hit it might produce and falls back to the prefix.
  if (auto n = index.names.find(static_cast<uint32_t>(app_id)); app_id >= 0 && n != index.names.end()) return n->second;
  return fmt::format("{}{}", fallback_prefix, app_id);
}

void log_reconcile(const SessionChanges& result, const GameMatches& matches, const GameExecutableIndex& index,
                   std::string_view platform_label, std::string_view fallback_prefix) {
  // Logs starts before ends, each with the platform label and the raw id.
  for (int64_t id : result.started)
    log_info(fmt::format("Session gestartet: {} ({} {})", game_log_name(matches, index, id, fallback_prefix),
                         platform_label, id));
  for (int64_t id : result.ended)
    log_info(fmt::format("Session beendet: {} ({} {})", game_log_name(matches, index, id, fallback_prefix),
                         platform_label, id));
}

// A database file deleted or replaced while the program runs is noticed here, once: from then on
// the connection refuses writes, so nothing is "saved" into a file nobody will open again. The
// caller holds the database lock.
bool database_gone(AppState& st) REQUIRES(st.db_mutex) {
  // The lost flag is sticky: once it is set, the file is never checked again and every later poll
  // reports it.
  if (st.database_lost) return true;
  if (!st.db.file_has_moved()) return false;
  st.database_lost = true;
  // A failure to block writes is only logged; the connection is still treated as lost.
  if (auto r = st.db.stop_writing(); !r)
    log_error(fmt::format("Schreibsperre für die verlorene Datenbank fehlgeschlagen: {}", r.error().display()));
  log_error(fmt::format("Datenbankdatei {} wurde gelöscht oder ersetzt – ab jetzt wird nichts mehr gespeichert",
                        st.database_path));
  return true;
}

PollReads read_poll_inputs(AppState& st, bool app_tracking) REQUIRES(st.db_mutex) {
  PollReads reads;
  // A failed load counts as "nothing ignored", so an ignored game can be matched in that poll.
  reads.steam_ignored = load_ignored_app_ids(st.db, "steam").value_or(IgnoredIds{});
  reads.epic_ignored = load_ignored_app_ids(st.db, "epic").value_or(IgnoredIds{});
  // An error loading tracked apps is kept and later reported as the app-time write failure.
  if (app_tracking) reads.tracked_apps = load_tracked_apps(st.db);
  return reads;
}

void end_idle(PlatformSessions& record, Database& db, int64_t now, int64_t cutoff, uint32_t afk, std::string_view label,
              PollOutcome& out, std::vector<std::string>& warnings) {
  // Sessions are ended at `cutoff`, the moment input stopped, instead of at `now`.
  SessionChanges ended = end_idle_sessions(db, record, now, cutoff);
  for (int64_t id : ended.ended)
    log_info(fmt::format("Session wegen Inaktivität beendet ({} {}, {} Min. ohne Eingabe)", label, id, afk));
  // ORed so that an earlier change by the Steam call is not lost when the Epic call changes
  // nothing.
  out.sessions_changed = out.sessions_changed || !ended.ended.empty();
  // An idle-ending write failure only adds a warning; unlike a failed reconcile, it does not set
  // the Error state.
  if (ended.write_error)
    warnings.push_back(fmt::format("Session konnte nicht beendet werden: {}", ended.write_error->display()));
}

// The writing part of a poll: idle ending, game sessions and application sessions, under the
// Steam record and the database lock. Everything it needs was read before.
PollOutcome write_poll(AppState& st, int64_t now, GameMatches steam_matches, GameMatches epic_matches,
                       std::optional<uint64_t> idle, bool app_tracking, const AppResult<std::set<int64_t>>& active_apps,
                       std::vector<std::string>& warnings) {
  PollOutcome out;
  // Lock order is the Steam record first, then the database; the Epic and app locks are only taken
  // while both are held.
  MutexLock steam_lock(st.steam_sessions_mutex);
  MutexLock db_lock(st.db_mutex);
  // A poll that began before the shutdown or a pause must not write after it: the shutdown saved
  // the sessions for continuation, the pause ended them.
  if (st.closing) {
    out.aborted = true;
    return out;
  }
  // A pause writes nothing, including app sessions, and reports Paused.
  if (st.tracking_paused) {
    out.state = TrackingState::Paused;
    return out;
  }
  Database& db = st.db;

  const uint32_t afk = st.afk_minutes;
  // Example: afk_minutes 5 and idle 400 s gives 400 ≥ 300, so sessions end at now − 400. An afk
  // setting of 0 disables this, and so does a missing idle time.
  if (afk != 0 && idle && *idle >= static_cast<uint64_t>(afk) * 60) {
    const int64_t cutoff = now - static_cast<int64_t>(*idle);
    end_idle(st.steam_sessions, db, now, cutoff, afk, "Steam", out, warnings);
    {
      MutexLock epic_lock(st.epic_sessions_mutex);
      end_idle(st.epic_sessions, db, now, cutoff, afk, "Epic", out, warnings);
    }
    // Afk only when some game was running at the moment input stopped; otherwise the user is
    // simply idle.
    out.state = (!steam_matches.empty() || !epic_matches.empty()) ? TrackingState::Afk : TrackingState::Idle;
    // With the matches cleared, the reconciles below see no running game, so no session reopens
    // during the absence.
    steam_matches.clear();
    epic_matches.clear();
  }

  // Runs on every poll, idle or not; it is what starts and ends sessions from the current matches.
  SessionChanges steam = reconcile_sessions(st.steam_sessions, db, now, steam_matches);
  out.sessions_changed = out.sessions_changed || steam.any();
  st.library.steam_exe_index.read(
      [&](const GameExecutableIndex& index) { log_reconcile(steam, steam_matches, index, "Steam", "App "); });
  if (steam.write_error) {
    warnings.push_back(fmt::format("Session konnte nicht gespeichert werden: {}", steam.write_error->display()));
    // A write failure overrides Afk or Idle, so the status shows the error.
    out.state = TrackingState::Error;
  }

  {
    MutexLock epic_lock(st.epic_sessions_mutex);
    // The Epic reconcile runs even after a Steam write error; each platform stands alone.
    SessionChanges epic = reconcile_sessions(st.epic_sessions, db, now, epic_matches);
    out.sessions_changed = out.sessions_changed || epic.any();
    st.library.epic_exe_index.read(
        [&](const GameExecutableIndex& index) { log_reconcile(epic, epic_matches, index, "Epic", "Epic "); });
    if (epic.write_error) {
      warnings.push_back(
          fmt::format("Session von Epic konnte nicht gespeichert werden: {}", epic.write_error->display()));
      out.state = TrackingState::Error;
    }
  }

  {
    MutexLock apps_lock(st.app_sessions_mutex);
    // App tracking off closes any open app sessions. A failed tracked-app load or window query
    // passes its error on. Otherwise the poll's active apps are recorded.
    AppResult<bool> r = !app_tracking  ? close_app_sessions(st.app_sessions, db)
                        : !active_apps ? AppResult<bool>(std::unexpected(active_apps.error()))
                                       : record_app_poll(st.app_sessions, db, *active_apps, now);
    if (r) {
      out.apps_changed = *r;
    } else {
      warnings.push_back(fmt::format("App-Zeit konnte nicht gespeichert werden: {}", r.error().display()));
      // On a failure no app change is announced, but the game state is kept.
      out.apps_changed = false;
    }
  }
  return out;
}

void add_active_games(const PlatformSessions& record, std::vector<ActiveGame>& games, bool skip_missed) {
  for (const auto& [app_id, s] : record.open_sessions) {
    // Only the PSN record uses this: a session that missed a poll is left out of the list.
    if (skip_missed && s.missed_polls != 0) continue;
    const bool psn = record.config.platform == "psn";
    games.push_back(ActiveGame{
        .session_id = s.session_id,
        .app_id = app_id,
        .title_id = std::nullopt,
        .name = s.game_name,
        .platform = record.config.platform,
        .device = s.device ? s.device : (psn ? std::nullopt : std::optional<std::string>("PC")),
        .estimated = psn,
        .art = std::nullopt,
        .started_at = s.started_at,
        .process_count = s.process_count,
    });
  }
}

std::vector<ActiveGame> collect_active_games(AppState& st) {
  std::vector<ActiveGame> games;
  {
    // Each record is locked on its own and released before the next, so the three lists are not
    // one atomic snapshot.
    MutexLock lock(st.steam_sessions_mutex);
    add_active_games(st.steam_sessions, games, false);
  }
  {
    MutexLock lock(st.epic_sessions_mutex);
    add_active_games(st.epic_sessions, games, false);
  }
  {
    MutexLock lock(st.psn_sessions_mutex);
    add_active_games(st.psn_sessions, games, true);
  }
  // The database lock is taken only when there are titles to fill.
  if (!games.empty()) {
    MutexLock lock(st.db_mutex);
    for (ActiveGame& g : games) fill_active_game_title(st.db, g);
  }
  // The sort is stable, so games started at the same second keep the Steam, Epic, PSN order.
  std::stable_sort(games.begin(), games.end(),
                   [](const ActiveGame& a, const ActiveGame& b) { return a.started_at < b.started_at; });
  return games;
}

std::string join_warnings(const std::vector<std::string>& warnings) {
  std::string out;
  for (size_t i = 0; i < warnings.size(); ++i) {
    // Example: {"a","b"} gives "a | b"; an empty list gives an empty string.
    if (i) out += " | ";
    out += warnings[i];
  }
  return out;
}

void publish(AppState& st, TrackerEvents& events, const TrackingStatus& status, bool sessions_changed,
             bool apps_changed) {
  {
    WriterLock lock(st.tracking_status_mutex);
    // A line is logged only when the state or the warnings change, not on every poll.
    if (status.state != st.tracking_status.state || status.warnings != st.tracking_status.warnings) {
      const std::string line =
          fmt::format("Tracking-Status: {}{}", tracking_state_word(status.state),
                      status.warnings.empty() ? std::string() : " – " + join_warnings(status.warnings));
      log_line(status.state == TrackingState::Error ? "ERROR" : "INFO", line);
    }
    // The events below fire after the writer lock is released.
    st.tracking_status = status;
  }
  events.status_published(status);
  // The tooltip is refreshed on every publish; the change events fire only when something changed.
  st.tooltip.update(status, events);
  if (sessions_changed) events.sessions_changed();
  if (apps_changed) events.apps_changed();
}

void run_poll(AppState& st, TrackerEvents& events, int64_t now) {
  std::vector<std::string> warnings;
  // The storage note warning is added on every poll while it is set.
  if (st.storage_note)
    warnings.push_back(
        fmt::format("Datenbank nicht verfügbar. Sessions werden nur temporär gespeichert ({}).", *st.storage_note));

  bool steam_found = false;
  std::optional<std::string> steam_client;
  uint64_t steam_games = 0;
  // The scan values are copied out so the scan is not held during the rest of the poll.
  st.library.steam_scan.read([&](const SteamScan& scan) {
    steam_found = scan.steam_path.has_value();
    steam_client = scan.client_path;
    steam_games = scan.games.size();
  });
  const uint64_t epic_games = st.library.epic_scan.read([](const EpicScan& scan) { return scan.games.size(); });
  // Decides Idle versus Unavailable later: either a Steam install or any Epic game counts as a
  // known library.
  const bool library_known = steam_found || epic_games > 0;
  if (!steam_found && epic_games == 0) warnings.push_back(kWarnSteamMissing);
  if (steam_found && steam_games == 0 && epic_games == 0) warnings.push_back(kWarnNoSteamGames);

  const bool paused = st.tracking_paused;
  const bool app_tracking = st.app_tracking;
  // A platform without a process source is treated like a failed listing.
  auto snapshot = st.platform.processes
                      ? st.platform.processes->list_processes()
                      : AppResult<std::vector<ProcessInfo>>(std::unexpected(AppError::message(kProcessListError)));
  // The database reads are only needed when write_poll will actually run.
  const bool will_write = snapshot && !paused;

  bool lost = false;
  PollReads reads;
  {
    MutexLock lock(st.db_mutex);
    lost = database_gone(st);
    // Reading before write_poll keeps these reads out of the session-locked section.
    if (will_write && !lost) reads = read_poll_inputs(st, app_tracking);
  }
  if (lost) warnings.push_back(database_gone_warning(st));

  bool steam_running = false;
  TrackingState state_text = TrackingState::Idle;
  bool sessions_changed = false, apps_changed = false;
  // A lost database hides the active games, because their sessions are no longer saved.
  bool list_games = !lost;
  if (!snapshot) {
    warnings.push_back(fmt::format("Prozesse konnten nicht ausgelesen werden: {}", snapshot.error().display()));
    state_text = TrackingState::Error;
    // A failed snapshot writes nothing, but still lists the sessions that are open, unless
    // tracking is paused.
    list_games = list_games && !paused;
  } else {
    steam_running = steam_client_runs(*snapshot, steam_client);
    // Updated on every successful snapshot, even while paused or with a lost database.
    st.library.epic_launcher_running = epic_launcher_running(*snapshot);
    if (lost) {
      state_text = TrackingState::Error;
    } else if (paused) {
      state_text = TrackingState::Paused;
      list_games = false;
    } else {
      GameMatches steam_matches = st.library.steam_exe_index.read([&](const GameExecutableIndex& index) {
        GameMatches m = match_processes_to_games(index, *snapshot, reads.steam_ignored);
        // Launcher hints count only while the Steam client itself runs.
        if (steam_running) add_launcher_hints(index, *snapshot, reads.steam_ignored, m);
        return m;
      });
      GameMatches epic_matches = st.library.epic_exe_index.read([&](const GameExecutableIndex& index) {
        return match_processes_to_games(index, *snapshot, reads.epic_ignored);
      });

      // The desktop is asked here, before any session lock: the idle time at most once, and only
      // when something needs it.
      std::optional<std::optional<uint64_t>> idle_cache;
      auto idle = [&]() -> std::optional<uint64_t> {
        if (!idle_cache) idle_cache = st.platform.idle ? idle_seconds(*st.platform.idle) : std::nullopt;
        return *idle_cache;
      };
      AppResult<std::set<int64_t>> active_apps{std::set<int64_t>{}};
      if (app_tracking) {
        if (reads.tracked_apps)
          active_apps =
              active_tracked_apps(*reads.tracked_apps, *snapshot, st.platform.windows.get(), st.platform.own_pid, idle);
        else
          active_apps = std::unexpected(reads.tracked_apps.error());
      }
      // The idle time is asked for only when the afk limit is enabled.
      const std::optional<uint64_t> afk_idle = st.afk_minutes != 0 ? idle() : std::nullopt;

      PollOutcome out = write_poll(st, now, std::move(steam_matches), std::move(epic_matches), afk_idle, app_tracking,
                                   active_apps, warnings);
      // Nothing is published: the shutdown has already saved the sessions for continuation.
      if (out.aborted) return;
      state_text = out.state;
      sessions_changed = out.sessions_changed;
      apps_changed = out.apps_changed;
      // A pause that arrived while write_poll waited for the locks also hides the game list.
      if (state_text == TrackingState::Paused) list_games = false;
    }
  }

  std::vector<ActiveGame> active = list_games ? collect_active_games(st) : std::vector<ActiveGame>{};

  TrackingState state;
  // Precedence: Error and Paused first, then Playing, Afk, Idle and Unavailable. Example: an Afk
  // poll with a PSN session still open becomes Playing.
  if (state_text == TrackingState::Error || state_text == TrackingState::Paused)
    state = state_text;
  else if (!active.empty())
    state = TrackingState::Playing;
  else if (state_text == TrackingState::Afk)
    state = TrackingState::Afk;
  else if (library_known)
    state = TrackingState::Idle;
  else
    state = TrackingState::Unavailable;

  TrackingStatus status{
      .state = state,
      .active_games = std::move(active),
      .steam_installed = steam_found,
      .steam_running = steam_running,
      .installed_game_count = steam_games,
      .last_poll_at = now,
      .poll_interval_seconds = kPollIntervalSeconds,
      .warnings = std::move(warnings),
  };
  // The published status carries the warnings from every step of the poll.
  publish(st, events, status, sessions_changed, apps_changed);
}

// A poll that threw: the last status stays, marked as failed, so the pages and the tray say that
// tracking is not working instead of showing the last good poll.
void publish_failed_poll(AppState& st, TrackerEvents& events, int64_t now, std::string_view reason) {
  try {
    // Starts from the last published status, so its games and counts stay while the state says
    // Error.
    TrackingStatus status = st.current_tracking_status();
    status.state = TrackingState::Error;
    status.last_poll_at = now;
    status.warnings = {fmt::format("Tracking-Abfrage fehlgeschlagen: {}", reason)};
    publish(st, events, status, false, false);
  } catch (...) {
    log_error(fmt::format("Tracking-Abfrage fehlgeschlagen: {}", reason));
  }
}

void run_rescan(const std::shared_ptr<AppState>& state, const std::shared_ptr<TrackerEvents>& events) {
  try {
    // A failed scan is only logged; the library event below is still sent.
    state->platform.rescan_libraries(*state);
  } catch (const std::exception& e) {
    log_error(fmt::format("Bibliotheks-Scan fehlgeschlagen: {}", e.what()));
  } catch (...) {
    log_error("Bibliotheks-Scan fehlgeschlagen");
  }
  try {
    // Thrown from a detached thread, this would end the process, so any exception is dropped.
    events->library_changed();
  } catch (...) {
  }
}

// The periodic rescan runs on its own thread: a scan slower than the 90 s poll-gap limit would
// otherwise stall the polls and split every running session.
void hand_off_rescan(const std::shared_ptr<AppState>& state, const std::shared_ptr<TrackerEvents>& events,
                     const ThreadSpawner& spawn, const std::shared_ptr<std::atomic<bool>>& busy) {
  // Without a rescan function, listeners are still told that a rescan came due.
  if (!state->platform.rescan_libraries) {
    events->library_changed();
    return;
  }
  // exchange returns the previous value: true means a rescan is still running, so this one is
  // skipped.
  if (busy->exchange(true)) {
    log_info("Bibliotheks-Scan läuft noch – dieser Durchgang entfällt");
    return;
  }
  // The lambda holds shared pointers, so the state and events outlive the loop while the rescan
  // runs.
  const bool started = spawn(kRescanThreadName, [state, events, busy] {
    run_rescan(state, events);
    // Cleared only after the scan and its notification, so the next rescan cannot overlap either.
    busy->store(false);
  });
  if (!started) {
    // Reset so that the next interval can try again.
    busy->store(false);
    log_error("Bibliotheks-Scan konnte nicht gestartet werden");
  }
}

}  // namespace

void tracker_tick(AppState& st, TrackerEvents& events) {
  // Read before the try block, so a failed poll reports the same time it started with.
  const int64_t now = st.platform.clock->now_unix();
  try {
    run_poll(st, events, now);
  } catch (const std::exception& e) {
    publish_failed_poll(st, events, now, e.what());
  } catch (...) {
    publish_failed_poll(st, events, now, "unbekannter Fehler");
  }
}

void tracker_loop(std::shared_ptr<AppState> state, std::shared_ptr<TrackerEvents> events, ThreadSpawner spawn) {
  const Clock& clock = *state->platform.clock;
  // Shared with every rescan thread, which clears it when it is done.
  auto rescan_busy = std::make_shared<std::atomic<bool>>(false);
  // Starting from the loop's start, the first rescan comes after kRescanIntervalMs, not at once.
  int64_t last_rescan = clock.monotonic_ms();
  while (true) {
    // One sleep per poll: the shutdown wakes it by setting `closing`.
    const int64_t deadline = clock.monotonic_ms() + static_cast<int64_t>(kPollIntervalSeconds) * 1000;
    // A true result means `closing` was set, and the loop returns without another poll.
    if (clock.wait_until(deadline, state->closing)) return;
    try {
      tracker_tick(*state, *events);
      if (clock.monotonic_ms() - last_rescan >= kRescanIntervalMs) {
        // The clock is read again, so a long tick does not shift the next rescan earlier.
        last_rescan = clock.monotonic_ms();
        hand_off_rescan(state, events, spawn, rescan_busy);
      }
    } catch (const std::exception& e) {
      log_error(fmt::format("Tracking-Schleife: {}", e.what()));
    } catch (...) {
      log_error("Tracking-Schleife: unbekannter Fehler");
    }
  }
}

bool spawn_detached_thread(std::string name, std::function<void()> body) {
  // Success means only that the thread was created; the body's outcome is not reported.
  return spawn_named_thread(std::move(name), std::move(body)).has_value();
}

bool start_tracker(std::shared_ptr<AppState> state, std::shared_ptr<TrackerEvents> events, const ThreadSpawner& spawn) {
  // exchange makes only the first caller start the thread; later calls return false.
  if (state->tracker_started.exchange(true)) return false;
  // The spawner is captured so that the loop's rescans use the same one.
  return spawn(kTrackerThreadName, [state, events, spawn] { tracker_loop(state, events, spawn); });
}
