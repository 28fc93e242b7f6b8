#pragma once
// The start-up run: twelve steps from "ui" to "release" plus the background tasks, each reported
// through the start-up status. The first failing step ends the run with its German text.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "base/app_error.h"
#include "base/clock.h"
#include "db/early_integrity_check.h"
#include "app/library_sources.h"
#include "discord/presence_thread.h"
#include "startup/status.h"
#include "tracker/tracker.h"

struct PsnClient;

// What the "psn" task reads of the PlayStation status.
struct PsnStatusCopy {
  bool connected = false;
  std::optional<int64_t> last_sync_at;
  std::optional<std::string> last_sync_status;
};

// A feature thread started by a background task: gets the shared state and the application.
using FeatureThreadBody = std::function<void(std::shared_ptr<AppState>, AppHandle&)>;

// What the run needs from outside the program's own logic. The host fills in the real operating
// system; tests put fakes here.
struct StartupEnvironment {
  const Clock* clock = &SystemClock::instance();
  // Processes, windows and idle time for the tracker; called once, when AppState is built.
  std::function<TrackerPlatform()> tracker_platform;
  LibrarySources library;
  // Where the tracker reports (page events and the tray's title); unset: nowhere.
  std::function<std::shared_ptr<TrackerEvents>(AppHandle&)> tracker_events;
  // Creates the tracker, PlayStation and Discord presence threads (detached).
  ThreadSpawner spawn = spawn_detached_thread;
  // The product's Discord application id (discord_application_id() in the program) and what
  // the presence thread runs on.
  std::string discord_application_id;
  std::function<PresenceEnvironment(AppState&, const DiscordPresence&)> presence_environment =
      real_presence_environment;
  // Bodies of feature threads; unset while the feature is not built.
  FeatureThreadBody psn_loop;
  // Creates the PlayStation client (a managed state) in step "restore"; unset: none.
  std::function<std::shared_ptr<PsnClient>(AppState&)> make_psn_client;
  std::function<PsnStatusCopy(AppState&)> psn_status;
  // Restores the crosshair, then loads the clip settings and starts the replay-buffer thread.
  std::function<void(AppHandle&)> start_crosshair_restore;
  // The quick check begun as the process started; unset: the step "integrity" checks alone.
  std::shared_ptr<EarlyIntegrityCheck> early_check;
};

StartupSequence default_startup_sequence(StartupEnvironment env = {});

// Step texts.
std::string ui_step_detail(std::optional<std::uint64_t> ui_ready_ms);
std::string backend_step_detail(AppHandle& app);
// Step "sessions" on the connection: its detail, or its failure text (the bare error when the
// rows cannot be counted, "Die Sessions konnten nicht gelesen werden: {}" when the counted play
// cannot be read).
AppResult<std::string> sessions_step_outcome(Database& db, int64_t now);
