#include "tracker/tracker.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "apps/tracked_apps.h"
#include "library/epic_platform_info.h"
#include "library/exe_index.h"
#include "base/log.h"
#include "base/named_thread.h"
#include "tracker/idle.h"
#include "tracker/matcher.h"

namespace {

constexpr const char* kWarnSteamMissing =
    "Steam wurde nicht gefunden. Installiere Steam oder lies die Bibliotheken in den Einstellungen neu ein.";
constexpr const char* kWarnNoSteamGames = "Keine installierten Spiele von Steam gefunden.";

// What the locked part of a poll hands on to the status.
struct PollOutcome {
  std::string state_text;
  bool sessions_changed = false;
  bool apps_changed = false;
  bool aborted = false;  // shutdown began while the poll waited for its locks
};

// The Linux client is "<steam root>/ubuntu12_32/steam"; a Windows client under Wine is steam.exe.
bool steam_client_runs(const std::vector<ProcessInfo>& processes, const std::optional<std::string>& client_path) {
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
    if (!p.steam_launch_app_id || *p.steam_launch_app_id == 0) continue;
    const uint32_t id = *p.steam_launch_app_id;
    if (matches.contains(id) || ignored.contains(id)) continue;
    auto name = index.names.find(id);
    if (name == index.names.end()) continue;
    matches.emplace(id, MatchedGame{name->second, std::nullopt, 0});
  }
}

std::string game_log_name(const GameMatches& matches, const GameExecutableIndex& index, int64_t app_id,
                          std::string_view fallback_prefix) {
  if (auto m = matches.find(app_id); m != matches.end()) return m->second.name;
  if (auto n = index.names.find(static_cast<uint32_t>(app_id)); app_id >= 0 && n != index.names.end())
    return n->second;
  return fmt::format("{}{}", fallback_prefix, app_id);
}

void log_reconcile(const ReconcileResult& result, const GameMatches& matches, const GameExecutableIndex& index,
                   std::string_view platform_label, std::string_view fallback_prefix) {
  for (int64_t id : result.started)
    log_info(fmt::format("Session gestartet: {} ({} {})", game_log_name(matches, index, id, fallback_prefix),
                         platform_label, id));
  for (int64_t id : result.ended)
    log_info(fmt::format("Session beendet: {} ({} {})", game_log_name(matches, index, id, fallback_prefix),
                         platform_label, id));
}

bool title_shows_media(std::string_view title) {
  return title.find(" - ") != std::string_view::npos || title.find(" \u2013 ") != std::string_view::npos;
}

struct AppSessionRow {
  int64_t id = 0;
  int64_t last_seen_at = 0;
  int64_t duration_seconds = 0;
};

AppResult<std::optional<AppSessionRow>> find_active_app_row(Database& db, int64_t app_id) {
  auto stmt = db.prepare(
      "SELECT id, last_seen_at, duration_seconds FROM app_sessions WHERE app_id = ?1 AND status = 'active'");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, app_id);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<AppSessionRow>();
  return std::optional<AppSessionRow>(AppSessionRow{stmt->int64(0), stmt->int64(1), stmt->int64(2)});
}

AppResult<int64_t> insert_app_session(Database& db, int64_t app_id, int64_t now) {
  auto stmt = db.prepare(
      "INSERT INTO app_sessions (app_id, started_at, last_seen_at, duration_seconds, status) "
      "VALUES (?1, ?2, ?2, 0, 'active')");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, app_id).bind(2, now);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  return db.last_insert_rowid();
}

AppResult<void> update_app_session(Database& db, const OpenAppSession& s) {
  auto stmt = db.prepare("UPDATE app_sessions SET last_seen_at = ?2, duration_seconds = ?3 WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, s.session_id).bind(2, s.last_seen_at).bind(3, s.counted_seconds);
  return stmt->run();
}

// Opens the application's session. An 'active' row that memory does not know (its insert hits
// the one-active-row index) is taken up when recent, or closed when stale, instead of failing
// every poll.
AppResult<OpenAppSession> open_app_session(Database& db, int64_t app_id, int64_t now) {
  auto inserted = insert_app_session(db, app_id, now);
  if (inserted) return OpenAppSession{*inserted, now, 0};
  auto existing = find_active_app_row(db, app_id);
  if (!existing || !*existing) return std::unexpected(inserted.error());
  const AppSessionRow row = **existing;
  if (now - row.last_seen_at > kAppGraceSeconds) {
    if (auto r = close_app_session_row(db, row.id, row.last_seen_at, row.duration_seconds); !r)
      return std::unexpected(r.error());
    inserted = insert_app_session(db, app_id, now);
    if (!inserted) return std::unexpected(inserted.error());
    return OpenAppSession{*inserted, now, 0};
  }
  OpenAppSession adopted{row.id, now, row.duration_seconds};
  if (auto r = update_app_session(db, adopted); !r) return std::unexpected(r.error());
  return adopted;
}

// Step "applications" of the poll; the caller holds db and app_sessions.
AppResult<bool> track_applications(AppState& st, Database& db, AppSessionState& apps,
                                   const std::vector<ProcessInfo>& snapshot, int64_t now,
                                   const std::function<std::optional<uint64_t>()>& idle) {
  if (!st.app_tracking) return close_app_sessions(apps, db);

  auto tracked = load_tracked_apps(db);
  if (!tracked) return std::unexpected(tracked.error());

  std::unordered_set<std::string> running_exes;
  running_exes.reserve(snapshot.size());
  for (const ProcessInfo& p : snapshot) running_exes.insert(exe_name_key(p.exe_name));

  std::optional<std::string> foreground_exe;
  if (st.platform.windows) {
    if (auto pid = st.platform.windows->foreground_pid(); pid && *pid != 0 && *pid != st.platform.own_pid) {
      for (const ProcessInfo& p : snapshot)
        if (p.pid == *pid) {
          foreground_exe = exe_name_key(p.exe_name);
          break;
        }
    }
  }

  std::set<std::string> media_candidates;
  for (const TrackedApp& app : *tracked)
    if (app.enabled && app.mode == "media" && running_exes.contains(app.exe_name)) media_candidates.insert(app.exe_name);
  std::set<std::string> media_active;
  if (!media_candidates.empty() && st.platform.windows) {
    std::unordered_map<uint32_t, std::string> candidate_pids;
    for (const ProcessInfo& p : snapshot)
      if (std::string key = exe_name_key(p.exe_name); media_candidates.contains(key)) candidate_pids[p.pid] = key;
    for (const WindowInfo& w : st.platform.windows->list_windows())
      if (auto owner = candidate_pids.find(w.pid); owner != candidate_pids.end() && title_shows_media(w.title))
        media_active.insert(owner->second);
  }

  bool focus_blocked = false;
  bool focus_wanted = false;
  for (const TrackedApp& app : *tracked)
    if (app.enabled && app.mode == "focus" && foreground_exe && app.exe_name == *foreground_exe) focus_wanted = true;
  if (focus_wanted) {
    auto s = idle();
    focus_blocked = s && *s >= kFocusIdleLimitSeconds;
  }

  std::vector<int64_t> active_ids;
  for (const TrackedApp& app : *tracked) {
    if (!app.enabled) continue;
    const bool active = (app.mode == "running" && running_exes.contains(app.exe_name)) ||
                        (app.mode == "media" && media_active.contains(app.exe_name)) ||
                        (app.mode == "focus" && !focus_blocked && foreground_exe && app.exe_name == *foreground_exe);
    if (active) active_ids.push_back(app.id);
  }
  apps.active_apps = std::set<int64_t>(active_ids.begin(), active_ids.end());

  bool changed = false;
  for (int64_t id : active_ids) {
    auto found = apps.open.find(id);
    if (found != apps.open.end()) {
      OpenAppSession& s = found->second;
      const int64_t credit = std::clamp<int64_t>(now - s.last_seen_at, 0, kMaxAppCreditSeconds);
      OpenAppSession next{s.session_id, now, s.counted_seconds + credit};
      if (auto r = update_app_session(db, next); !r) return std::unexpected(r.error());
      s = next;
    } else {
      auto opened = open_app_session(db, id, now);
      if (!opened) return std::unexpected(opened.error());
      apps.open.emplace(id, *opened);
      changed = true;
    }
  }
  for (auto it = apps.open.begin(); it != apps.open.end();) {
    if (apps.active_apps.contains(it->first) || now - it->second.last_seen_at <= kAppGraceSeconds) {
      ++it;
      continue;
    }
    const OpenAppSession& s = it->second;
    if (auto r = close_app_session_row(db, s.session_id, s.last_seen_at, s.counted_seconds); !r)
      return std::unexpected(r.error());
    it = apps.open.erase(it);
    changed = true;
  }
  return changed;
}

// Steps 5 to 11 of a poll: matching, idle ending, game sessions and application sessions, all
// under the Steam record and the database lock.
PollOutcome poll_sessions(AppState& st, const std::vector<ProcessInfo>& snapshot, int64_t now, bool steam_running,
                          std::vector<std::string>& warnings) {
  PollOutcome out;
  std::lock_guard steam_lock(st.steam_sessions_mutex);
  std::lock_guard db_lock(st.db_mutex);
  // A poll that began before the shutdown or a pause must not write after it: the shutdown saved
  // the sessions for continuation, the pause ended them.
  if (st.closing) {
    out.aborted = true;
    return out;
  }
  if (st.tracking_paused) {
    out.state_text = "paused";
    return out;
  }
  Database& db = st.db;

  const IgnoredIds steam_ignored = load_ignored_app_ids(db, "steam").value_or(IgnoredIds{});
  GameMatches steam_matches = st.library.steam_exe_index.read([&](const GameExecutableIndex& index) {
    GameMatches m = match_processes_to_games(index, snapshot, steam_ignored);
    if (steam_running) add_launcher_hints(index, snapshot, steam_ignored, m);
    return m;
  });
  const IgnoredIds epic_ignored = load_ignored_app_ids(db, "epic").value_or(IgnoredIds{});
  GameMatches epic_matches = st.library.epic_exe_index.read(
      [&](const GameExecutableIndex& index) { return match_processes_to_games(index, snapshot, epic_ignored); });

  // Idle time is read at most once per poll and only when something needs it.
  std::optional<std::optional<uint64_t>> idle_cache;
  auto idle = [&]() -> std::optional<uint64_t> {
    if (!idle_cache) idle_cache = st.platform.idle ? idle_seconds(*st.platform.idle) : std::nullopt;
    return *idle_cache;
  };

  out.state_text = "idle";
  const uint32_t afk = st.afk_minutes;
  if (afk != 0) {
    if (auto s = idle(); s && *s >= static_cast<uint64_t>(afk) * 60) {
      const int64_t cutoff = now - static_cast<int64_t>(*s);
      if (auto ended = end_idle_sessions(db, st.steam_sessions, cutoff); ended) {
        for (int64_t id : *ended)
          log_info(fmt::format("Session wegen Inaktivität beendet (Steam {}, {} Min. ohne Eingabe)", id, afk));
        out.sessions_changed = !ended->empty();
      } else {
        warnings.push_back(fmt::format("Session konnte nicht beendet werden: {}", ended.error().display()));
        out.sessions_changed = false;
      }
      {
        std::lock_guard epic_lock(st.epic_sessions_mutex);
        if (auto ended = end_idle_sessions(db, st.epic_sessions, cutoff); ended) {
          for (int64_t id : *ended)
            log_info(fmt::format("Session wegen Inaktivität beendet (Epic {}, {} Min. ohne Eingabe)", id, afk));
          out.sessions_changed = out.sessions_changed || !ended->empty();
        } else {
          warnings.push_back(fmt::format("Session konnte nicht beendet werden: {}", ended.error().display()));
        }
      }
      out.state_text = (!steam_matches.empty() || !epic_matches.empty()) ? "afk" : "idle";
      steam_matches.clear();
      epic_matches.clear();
    }
  }

  if (auto r = reconcile_sessions(st.steam_sessions, db, now, steam_matches); r) {
    out.sessions_changed = out.sessions_changed || !r->started.empty() || !r->ended.empty();
    st.library.steam_exe_index.read(
        [&](const GameExecutableIndex& index) { log_reconcile(*r, steam_matches, index, "Steam", "App "); });
  } else {
    warnings.push_back(fmt::format("Session konnte nicht gespeichert werden: {}", r.error().display()));
    out.state_text = "error";
  }

  {
    std::lock_guard epic_lock(st.epic_sessions_mutex);
    if (auto r = reconcile_sessions(st.epic_sessions, db, now, epic_matches); r) {
      out.sessions_changed = out.sessions_changed || !r->started.empty() || !r->ended.empty();
      st.library.epic_exe_index.read(
          [&](const GameExecutableIndex& index) { log_reconcile(*r, epic_matches, index, "Epic", "Epic "); });
    } else {
      warnings.push_back(fmt::format("Session von Epic konnte nicht gespeichert werden: {}", r.error().display()));
      out.state_text = "error";
    }
  }

  {
    std::lock_guard apps_lock(st.app_sessions_mutex);
    if (auto r = track_applications(st, db, st.app_sessions, snapshot, now, idle); r) {
      out.apps_changed = *r;
    } else {
      warnings.push_back(fmt::format("App-Zeit konnte nicht gespeichert werden: {}", r.error().display()));
      out.apps_changed = false;
    }
  }
  return out;
}

void add_active_games(const PlatformSessions& record, std::vector<ActiveGame>& games, bool skip_missed) {
  for (const auto& [app_id, s] : record.open_sessions) {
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
    std::lock_guard lock(st.steam_sessions_mutex);
    add_active_games(st.steam_sessions, games, false);
  }
  {
    std::lock_guard lock(st.epic_sessions_mutex);
    add_active_games(st.epic_sessions, games, false);
  }
  {
    std::lock_guard lock(st.psn_sessions_mutex);
    add_active_games(st.psn_sessions, games, true);
  }
  if (!games.empty()) {
    std::lock_guard lock(st.db_mutex);
    for (ActiveGame& g : games) fill_active_game_title(st.db, g);
  }
  std::stable_sort(games.begin(), games.end(),
                   [](const ActiveGame& a, const ActiveGame& b) { return a.started_at < b.started_at; });
  return games;
}

std::string join_warnings(const std::vector<std::string>& warnings) {
  std::string out;
  for (size_t i = 0; i < warnings.size(); ++i) {
    if (i) out += " | ";
    out += warnings[i];
  }
  return out;
}

}  // namespace

void tracker_tick(AppState& st, TrackerEvents& events) {
  const int64_t now = st.platform.clock->now_unix();
  std::vector<std::string> warnings;
  if (st.storage_note)
    warnings.push_back(
        fmt::format("Datenbank nicht verfügbar. Sessions werden nur temporär gespeichert ({}).", *st.storage_note));

  std::optional<std::filesystem::path> steam_path;
  uint64_t steam_games = 0;
  st.library.steam_scan.read([&](const SteamScan& scan) {
    steam_path = scan.steam_path;
    steam_games = scan.games.size();
  });
  const uint64_t epic_games = st.library.epic_scan.read([](const EpicScan& scan) { return scan.games.size(); });
  const bool steam_found = steam_path.has_value();
  const bool library_known = steam_found || epic_games > 0;
  if (!steam_found && epic_games == 0) warnings.push_back(kWarnSteamMissing);
  if (steam_found && steam_games == 0 && epic_games == 0) warnings.push_back(kWarnNoSteamGames);
  std::optional<std::string> steam_client;
  if (steam_path) steam_client = real_path_text((*steam_path / "ubuntu12_32" / "steam").string());

  const bool paused = st.tracking_paused;
  auto snapshot = st.platform.processes ? st.platform.processes->list_processes()
                                        : AppResult<std::vector<ProcessInfo>>(std::unexpected(
                                              AppError::message(kProcessListError)));
  bool steam_running = false;
  std::string state_text;
  bool sessions_changed = false, apps_changed = false;
  bool list_games = true;
  if (!snapshot) {
    warnings.push_back(fmt::format("Prozesse konnten nicht ausgelesen werden: {}", snapshot.error().display()));
    state_text = "error";
    list_games = !paused;
  } else {
    steam_running = steam_client_runs(*snapshot, steam_client);
    st.library.epic_launcher_running = epic_launcher_running(*snapshot);
    if (paused) {
      state_text = "paused";
      list_games = false;
    } else {
      PollOutcome out = poll_sessions(st, *snapshot, now, steam_running, warnings);
      if (out.aborted) return;
      state_text = out.state_text;
      sessions_changed = out.sessions_changed;
      apps_changed = out.apps_changed;
      if (state_text == "paused") list_games = false;
    }
  }

  std::vector<ActiveGame> active = list_games ? collect_active_games(st) : std::vector<ActiveGame>{};

  std::string state;
  if (state_text == "error" || state_text == "paused") state = state_text;
  else if (!active.empty()) state = "playing";
  else if (state_text == "afk") state = "afk";
  else if (library_known) state = "idle";
  else state = "unavailable";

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

  {
    std::unique_lock lock(st.tracking_status_mutex);
    if (status.state != st.tracking_status.state || status.warnings != st.tracking_status.warnings) {
      const std::string line =
          fmt::format("Tracking-Status: {}{}", status.state,
                      status.warnings.empty() ? std::string() : " – " + join_warnings(status.warnings));
      log_line(status.state == "error" ? "ERROR" : "INFO", line);
    }
    st.tracking_status = status;
  }
  events.emit("tracking-status", serialize_tracking_status(status));
  st.tooltip.update(status, events);
  if (sessions_changed) events.emit("sessions-changed", nullptr);
  if (apps_changed) events.emit("apps-changed", nullptr);
}

void tracker_loop(std::shared_ptr<AppState> state, std::shared_ptr<TrackerEvents> events) {
  const Clock& clock = *state->platform.clock;
  int64_t last_rescan = clock.monotonic_ms();
  while (true) {
    const int64_t deadline = clock.monotonic_ms() + static_cast<int64_t>(kPollIntervalSeconds) * 1000;
    while (clock.monotonic_ms() < deadline && !state->closing)
      std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
    if (state->closing) return;
    tracker_tick(*state, *events);
    if (clock.monotonic_ms() - last_rescan >= kRescanIntervalMs) {
      if (state->platform.rescan_libraries) state->platform.rescan_libraries(*state);
      last_rescan = clock.monotonic_ms();
      events->emit("library-changed", nullptr);
    }
  }
}

bool spawn_detached_thread(std::string name, std::function<void()> body) {
  return spawn_named_thread(std::move(name), std::move(body)).has_value();
}

bool start_tracker(std::shared_ptr<AppState> state, std::shared_ptr<TrackerEvents> events,
                   const ThreadSpawner& spawn) {
  if (state->tracker_started.exchange(true)) return false;
  return spawn(kTrackerThreadName, [state, events] { tracker_loop(state, events); });
}
