#pragma once
// The steps of the start-up run after the shared state exists ("processes", "tracking",
// "dashboard") and the background tasks ("psn", "discord", "metadata"), with the texts their
// details are made of. Background tasks end "done", "skipped" or "warning", never "failed".
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "db/session_history.h"
#include "db/title_catalogue.h"
#include "discord/application_id.h"
#include "library/scan_types.h"
#include "startup/sequence.h"
#include "startup/status.h"
#include "tracker/tracker_events.h"

// Detail lines joined by " · ".
std::string join_detail_lines(const std::vector<std::string>& lines);
// "{} Min." below an hour, else "{} Std. {} Min.".
std::string format_hours_minutes(int64_t seconds);

// begin_startup_step for a step, then its pause when the status is in test mode.
std::size_t begin_step(AppHandle& app, Startup& startup, std::string_view id);

// Detail texts.
std::string games_step_detail(const std::vector<GameEntry>& games);
std::string sessions_step_detail(int64_t row_count, const std::vector<SessionHistoryRow>& history);
// The same from the number of sessions that count and their seconds.
std::string sessions_step_detail(int64_t row_count, int64_t counted_rows, int64_t seconds);
std::string restore_step_detail(std::size_t steam_epic_open, std::size_t psn_open, bool tracking_paused);
std::string processes_step_detail(const RescanReport& report, std::size_t epic_games, const TrackingStatus& status);
std::string tracking_step_detail(bool tracking_paused, uint32_t afk_minutes);

struct TodayPlay {
  int64_t seconds = 0;
  int64_t titles = 0;
};
// Seconds played inside [day_start, now) and the titles with any of them.
TodayPlay today_play(const std::vector<SessionHistoryRow>& history, int64_t day_start, int64_t now);
std::string dashboard_step_detail(const TodayPlay& today);

struct TaskOutcome {
  std::string status;  // "done", "skipped", "warning"
  std::string detail;
  bool operator==(const TaskOutcome&) const = default;
};
// No status (the client does not exist) counts as not connected.
TaskOutcome psn_task_outcome(const std::optional<PsnStatusCopy>& status);
// "%d.%m.%Y, %H:%M" in local time; empty when out of range.
std::string format_sync_time(int64_t unix_seconds);

// What the steps share within one run.
struct StepContext {
  AppHandle& app;
  Startup& startup;
  std::shared_ptr<AppState> state;
  const StartupEnvironment& env;
  std::shared_ptr<TrackerEvents> events;
};

void check_processes_step(StepContext& ctx);
void start_tracker_thread(StepContext& ctx);
// Fails (with the German text that ends the run) when the dashboard cannot be computed.
AppResult<void> prepare_dashboard_step(StepContext& ctx);
void start_psn_thread(StepContext& ctx);
void start_discord_thread(StepContext& ctx);
void start_metadata_thread(StepContext& ctx);

// Feature threads started at most once per process (per application), across start-up runs.
struct StartedFeatureThreads {
  std::atomic<bool> psn{false};
};
