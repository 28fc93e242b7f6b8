/*
 * Carries out the later start-up steps on the shared AppState and builds the German texts that all
 * steps report. Each step begins with begin_step or begin_startup_step, does its work, and
 * finishes at the returned index with a status and a detail from the formatting helpers. Of the
 * steps here, only prepare_dashboard_step can return an error. The PlayStation loop and the
 * Discord presence start at most once per process through markers in the managed states, so a
 * retried start-up reports them again without starting a second one.
 */
#include "startup/steps.h"

#include "psn/psn_client.h"

#include <fmt/format.h>

#include <ctime>
#include <set>
#include <thread>

#include "analytics/dashboard.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "base/log.h"
#include "metadata/metadata_refresh.h"
#include "tracker/tracker.h"

namespace {

// n of 1 gives "1 Spiel"; 0 or 2 gives the plural form.
std::string counted(int64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

bool in_test_mode(Startup& startup) {
  ReaderLock lock(startup.status_mutex);
  return startup.status.test_mode;
}

}  // namespace

// Parts are separated by " · ", and a single line stays bare: {"a","b"} gives "a · b".
std::string join_detail_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += " · ";
    out += line;
  }
  return out;
}

// Minutes are truncated: 3725 s gives "1 Std. 2 Min.", and 3599 s gives "59 Min." with no hours.
std::string format_hours_minutes(int64_t seconds) {
  const int64_t h = seconds / 3600;
  const int64_t m = (seconds % 3600) / 60;
  if (seconds < 3600) return fmt::format("{} Min.", m);
  return fmt::format("{} Std. {} Min.", h, m);
}

// In test mode the step sleeps its plan pause after it has been reported running, so the pages see
// it running. Ids not in the plan sleep nothing.
std::size_t begin_step(AppHandle& app, Startup& startup, std::string_view id) {
  const std::size_t index = begin_startup_step(app, startup, id, false);
  if (in_test_mode(startup)) {
    for (const auto& row : kStartupPlan)
      if (row.id == id) std::this_thread::sleep_for(std::chrono::milliseconds(row.pause_ms));
  }
  return index;
}

// A game counts once per platform even if listed there twice, and a game on several platforms
// counts for each, so the three counts can add up to more than the total.
std::string games_step_detail(const std::vector<GameEntry>& games) {
  auto on = [&](std::string_view platform) {
    int64_t n = 0;
    for (const auto& g : games) {
      for (const auto& p : g.platforms) {
        if (p.platform == platform) {
          ++n;
          break;
        }
      }
    }
    return n;
  };
  return fmt::format("{} · {} Steam · {} Epic · {} PlayStation",
                     counted(static_cast<int64_t>(games.size()), "Spiel", "Spiele"), on("steam"), on("epic"),
                     on("psn"));
}

// Every history row is treated as counted, and its length is end minus start.
std::string sessions_step_detail(int64_t row_count, const std::vector<SessionHistoryRow>& history) {
  int64_t seconds = 0;
  for (const auto& row : history) seconds += row.end - row.start;
  return sessions_step_detail(row_count, static_cast<int64_t>(history.size()), seconds);
}

// Rows beyond the counted ones are named as incomplete. For example, 10 rows with 8 counted adds "
// · 2 unvollständig".
std::string sessions_step_detail(int64_t row_count, int64_t counted_rows, int64_t seconds) {
  std::string detail =
      fmt::format("{} · {} erfasst", counted(row_count, "Session", "Sessions"), format_hours_minutes(seconds));
  if (row_count > counted_rows)
    detail += fmt::format(" · {} unvollständig (werden nicht gezählt)", row_count - counted_rows);
  return detail;
}

// When both counts are nonzero, the combined text always uses plural words; when only one is,
// counted() picks singular or plural.
std::string restore_step_detail(std::size_t s, std::size_t p, bool tracking_paused) {
  std::string detail;
  if (s > 0 && p > 0) {
    detail = fmt::format("{} Sessions von Steam und {} von PlayStation offen", s, p);
  } else if (s > 0) {
    detail = counted(static_cast<int64_t>(s), "Steam-Session", "Steam-Sessions") + " offen";
  } else if (p > 0) {
    detail = counted(static_cast<int64_t>(p), "PlayStation-Session", "PlayStation-Sessions") + " offen";
  } else {
    detail = "Keine offenen Sessions";
  }
  if (tracking_paused) detail += " · Tracking ist pausiert";
  return detail;
}

// Without a Steam path the library counts are left out, and the running part names only the first
// active game.
std::string processes_step_detail(const RescanReport& report, std::size_t epic_games, const TrackingStatus& status) {
  std::string detail;
  if (!report.steam_path) {
    detail = "Steam nicht gefunden";
  } else {
    detail = counted(static_cast<int64_t>(report.game_count), "Steam-Spiel", "Steam-Spiele") + " in " +
             counted(static_cast<int64_t>(report.library_count), "Bibliothek", "Bibliotheken");
  }
  if (epic_games > 0) detail += " · " + counted(static_cast<int64_t>(epic_games), "Epic-Spiel", "Epic-Spiele");
  if (!status.active_games.empty()) {
    detail += fmt::format(" · {} läuft", status.active_games.front().name);
  } else if (status.steam_running) {
    detail += " · kein Spiel aktiv";
  } else {
    detail += " · Steam geschlossen";
  }
  return detail;
}

// An afk_minutes of 0 adds no AFK part.
std::string tracking_step_detail(bool tracking_paused, uint32_t afk_minutes) {
  std::vector<std::string> lines{fmt::format("Prüfung alle {} s", kPollIntervalSeconds)};
  if (tracking_paused) lines.emplace_back("pausiert");
  if (afk_minutes != 0) lines.push_back(fmt::format("AFK nach {} Min.", afk_minutes));
  return join_detail_lines(lines);
}

// Each row is clipped to the span from day_start to now. A row from 23:30 to 00:45, with day_start
// at midnight, adds 45 minutes. Rows wholly outside add nothing, and titles counts the distinct
// title_key values of rows that did add time.
TodayPlay today_play(const std::vector<SessionHistoryRow>& history, int64_t day_start, int64_t now) {
  TodayPlay today;
  std::set<int64_t> titles;
  for (const auto& row : history) {
    const int64_t seconds = std::min(row.end, now) - std::max(row.start, day_start);
    if (seconds <= 0) continue;
    today.seconds += seconds;
    titles.insert(row.title_key);
  }
  today.titles = static_cast<int64_t>(titles.size());
  return today;
}

std::string dashboard_step_detail(const TodayPlay& today) {
  return fmt::format("Heute {} · {} gespielt", format_hours_minutes(today.seconds),
                     counted(today.titles, "Spiel", "Spiele"));
}

// Returns empty when the value does not fit time_t or cannot be turned into local time;
// localtime_r writes into a local buffer, so concurrent calls do not share one.
std::string format_sync_time(int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  if (static_cast<int64_t>(t) != unix_seconds || !localtime_r(&t, &local)) return {};
  char buf[64];
  if (std::strftime(buf, sizeof buf, "%d.%m.%Y, %H:%M", &local) == 0) return {};
  return buf;
}

// An expired login wins even over connected. No status at all, or a status that is not connected,
// is reported as skipped.
TaskOutcome psn_task_outcome(const std::optional<PsnStatusCopy>& status) {
  if (status && status->last_sync_status == "auth_expired")
    return {"warning", "Anmeldung abgelaufen, unter Konten neu verbinden"};
  if (status && status->connected) {
    if (status->last_sync_at)
      return {"done", "Verbunden · Abgleich im Hintergrund · zuletzt " + format_sync_time(*status->last_sync_at)};
    return {"done", "Verbunden · Abgleich im Hintergrund"};
  }
  return {"skipped", "Nicht verbunden"};
}

// The libraries are scanned and the tracker ticks once right here, so the detail can name a
// running game before the tracker thread exists.
void check_processes_step(StepContext& ctx) {
  const std::size_t index = begin_step(ctx.app, ctx.startup, "processes");
  AppState& state = *ctx.state;
  const RescanReport report = scan_libraries(state, ctx.env.library);
  tracker_tick(state, *ctx.events);
  const TrackingStatus status = state.current_tracking_status();
  const std::size_t epic_games = state.library.epic_scan.read([](const EpicScan& s) { return s.games.size(); });
  finish_startup_step(ctx.app, ctx.startup, index, false, "done", processes_step_detail(report, epic_games, status));
}

void start_tracker_thread(StepContext& ctx) {
  const std::size_t index = begin_step(ctx.app, ctx.startup, "tracking");
  AppState& state = *ctx.state;
  // start_tracker swaps tracker_started, so a later run never starts a second tracker.
  if (!state.tracker_started.load()) {
    // On failure the flag is reset and the step ends with "warning" instead of failing the run.
    if (!start_tracker(ctx.state, ctx.events, ctx.env.spawn)) {
      // The poll of step "processes" already ran; without the thread nothing polls again, so the
      // next run may try once more.
      state.tracker_started = false;
      log_error("Tracking-Thread konnte nicht gestartet werden");
      finish_startup_step(
          ctx.app, ctx.startup, index, false, "warning",
          tracking_step_detail(state.tracking_paused, state.afk_minutes) + " · Tracking-Thread nicht gestartet");
      return;
    }
  }
  finish_startup_step(ctx.app, ctx.startup, index, false, "done",
                      tracking_step_detail(state.tracking_paused, state.afk_minutes));
}

// Both reads run under db_mutex with one value of now. The dashboard load must succeed for the
// step to pass, while the detail is computed from today's history alone.
AppResult<void> prepare_dashboard_step(StepContext& ctx) {
  const std::size_t index = begin_step(ctx.app, ctx.startup, "dashboard");
  AppState& state = *ctx.state;
  std::string failure;
  TodayPlay today;
  {
    MutexLock lock(state.db_mutex);
    const int64_t now = ctx.env.clock->now_unix();
    const int64_t day_start = dashboard_today_start(now);
    // Today's sessions only, through the start index.
    auto history = load_session_history_between(state.db, now, day_start, now);
    if (!history) {
      failure = fmt::format("Die Spielzeiten konnten nicht gelesen werden: {}", history.error().display());
    } else {
      auto summary = load_dashboard_at(state.db, now);
      if (!summary)
        failure = fmt::format("Das Dashboard konnte nicht berechnet werden: {}", summary.error().display());
      else
        today = today_play(*history, day_start, now);
    }
  }
  if (!failure.empty()) {
    finish_startup_step(ctx.app, ctx.startup, index, false, "failed", failure);
    return message_error(std::move(failure));
  }
  finish_startup_step(ctx.app, ctx.startup, index, false, "done", dashboard_step_detail(today));
  return {};
}

// The status comes from the environment's psn_status if set, else from a managed PsnClient, else
// it stays empty and the task is reported skipped.
void start_psn_thread(StepContext& ctx) {
  const std::size_t index = begin_startup_step(ctx.app, ctx.startup, "psn", true);
  std::optional<PsnStatusCopy> status;
  if (ctx.env.psn_status) {
    status = ctx.env.psn_status(*ctx.state);
  } else if (auto client = ctx.app.states().get<PsnClient>()) {
    const PsnStatus s = client->status_copy();
    status = PsnStatusCopy{client->connected, s.last_sync_at, s.last_sync_status};
  }
  if (ctx.env.psn_loop) {
    // One PlayStation loop per process: a retry of the start-up must not add a second one.
    ctx.app.states().manage(std::make_shared<StartedFeatureThreads>());
    auto started = ctx.app.states().get<StartedFeatureThreads>();
    // exchange claims the single loop; if the spawn fails, the claim is released so a later run
    // may try again.
    if (!started->psn.exchange(true)) {
      AppHandle* app = &ctx.app;
      auto state = ctx.state;
      auto body = ctx.env.psn_loop;
      if (!ctx.env.spawn("orrelin-psn", [body, state, app] { body(state, *app); })) started->psn = false;
    }
  }
  const TaskOutcome outcome = psn_task_outcome(status);
  finish_startup_step(ctx.app, ctx.startup, index, true, outcome.status, outcome.detail);
}

void start_discord_thread(StepContext& ctx) {
  const std::size_t index = begin_startup_step(ctx.app, ctx.startup, "discord", true);
  AppState& state = *ctx.state;
  bool enabled = with_db(state, [](Database& db) { return discord_rpc_enabled(db); });
  const std::string& id = ctx.env.discord_application_id;
  // The outcome depends only on the id's validity and the setting, whether or not this run created
  // the presence.
  const bool valid = discord_id_valid(id);
  // One presence per process: a retry of the start-up finds it and starts nothing.
  if (!ctx.app.states().get<DiscordPresence>()) {
    enabled = with_db(state, [](Database& db) { return discord_rpc_enabled(db); });
    const DiscordPresenceConfig config = with_db(state, [](Database& db) { return load_presence_config(db); });
    auto presence = std::make_shared<DiscordPresence>(id, enabled, config);
    presence->reset_status(initial_discord_status(valid, enabled, config));
    // manage returning false means a presence was registered first; this one is then dropped and
    // no thread starts.
    if (ctx.app.states().manage(presence)) {
      bool started = false;
      if (valid) {
        AppHandle* app = &ctx.app;
        auto shared = ctx.state;
        auto make_env = ctx.env.presence_environment;
        started = ctx.env.spawn(kDiscordThreadName, [app, presence, shared, id, make_env] {
          discord_thread_entry(*app, presence, shared, id, make_env(*shared, *presence));
        });
      }
      // Without a thread the shutdown has nothing to wait for.
      if (!started) mark_presence_ended(*presence);
    }
  }
  // An invalid id is reported as "Nicht eingerichtet" whatever the setting says.
  TaskOutcome outcome{"skipped", "Nicht eingerichtet"};
  if (valid)
    outcome = enabled ? TaskOutcome{"done", "Verbindet im Hintergrund"} : TaskOutcome{"skipped", "Ausgeschaltet"};
  finish_startup_step(ctx.app, ctx.startup, index, true, outcome.status, outcome.detail);
}

void start_metadata_thread(StepContext& ctx) {
  const std::size_t index = begin_startup_step(ctx.app, ctx.startup, "metadata", true);
  // Also offline: the pass copies the Steam client's own images and stores its time.
  start_metadata_refresh(ctx.app, ctx.state, false);
  // The outcome depends only on the online setting; the refresh is started in both cases.
  if (ctx.state->online_metadata)
    finish_startup_step(ctx.app, ctx.startup, index, true, "done", "Fehlende Cover werden im Hintergrund geladen");
  else
    finish_startup_step(ctx.app, ctx.startup, index, true, "skipped", "Onlineergänzung ausgeschaltet");
}
