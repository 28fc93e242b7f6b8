#pragma once
// The start-up status: the shared `Startup` object, the `StartupStatus` record that
// "get_startup_status" answers and "startup-progress" carries (its JSON is written in
// commands/startup_json), and the step reports of the start-up thread.
#include <array>
#include <atomic>
#include <chrono>
#include <expected>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "base/mutex.h"

struct StartupPlanEntry {
  std::string_view id;
  std::string_view label;
  std::string_view phase;
  std::uint32_t pause_ms;  // only used in test mode; never written to JSON
};

extern const std::array<StartupPlanEntry, 12> kStartupPlan;
extern const std::array<StartupPlanEntry, 3> kBackgroundPlan;

struct StartupStep {
  std::string id;
  std::string label;
  std::string status;  // "running", "done", "failed", "warning", "skipped"
  std::optional<std::string> detail;
  std::uint64_t duration_ms = 0;
  std::uint64_t started_ms = 0;
};

// Where the start-up stands: idle until the first run, running during a run, then ready or
// failed; complete once the pages drew the dashboard.
enum class StartupState { Idle, Running, Ready, Failed, Complete };
// The state's word in the JSON: "idle", "running", "ready", "failed", "complete".
std::string_view startup_state_word(StartupState state);

struct StartupStatus {
  StartupState state = StartupState::Idle;
  std::vector<StartupStep> steps;
  std::vector<StartupStep> background;
  std::optional<std::string> error;
  std::uint32_t attempt = 0;
  bool in_memory = false;
  std::uint32_t step_count = 12;
  std::vector<StartupPlanEntry> plan{kStartupPlan.begin(), kStartupPlan.end()};
  std::vector<StartupPlanEntry> background_plan{kBackgroundPlan.begin(), kBackgroundPlan.end()};
  std::string version;
  bool test_mode = false;
};

using StartupClock = std::function<std::chrono::steady_clock::time_point()>;

// The body of one start-up run: the failure of the first failed step (its German text), if any.
class Startup;
using StartupSequence =
    std::function<AppResult<void>(AppHandle&, Startup&, bool in_memory, std::optional<std::uint64_t> ui_ready_ms)>;

// Creates a thread; tests replace it to make the start fail.
using ThreadStarter = std::function<AppResult<void>(std::string name, std::function<void()>)>;

class Startup {
 public:
  Startup();

  // Attempt start and status have separate locks; nothing holds both. A run is begun only by
  // turning the status's state to running under `status_mutex`, so two starters never both
  // begin one.
  mutable SharedMutex attempt_mutex;
  std::optional<std::chrono::steady_clock::time_point> attempt_start GUARDED_BY(attempt_mutex);
  mutable SharedMutex status_mutex;
  StartupStatus status GUARDED_BY(status_mutex);

  std::atomic<bool> show_window{true};
  std::atomic<bool> window_shown{false};

  // Fixed at creation, before the object is shared.
  StartupClock now;
  StartupSequence sequence;
  ThreadStarter start_thread;
};

std::uint64_t attempt_elapsed_ms(const Startup& startup);

std::size_t begin_startup_step(AppHandle& app, Startup& startup, std::string_view id, bool background);
void finish_startup_step(AppHandle& app, Startup& startup, std::size_t index, bool background, std::string_view status,
                         std::optional<std::string> detail);

// A copy of the status, taken under its lock.
StartupStatus current_startup_status(const Startup& startup);
// Where the start-up status goes (the pages' "startup-progress"). Registered as managed state by
// the host; none: nowhere. A failed send is the implementation's to ignore.
class StartupEvents {
 public:
  virtual ~StartupEvents() = default;
  virtual void progress(const StartupStatus& status) = 0;
};

// Sends a copy of the status to the registered StartupEvents.
void emit_startup_progress(AppHandle& app, Startup& startup);

// Label of a step id from the plan, then the background plan, else "Startschritt".
std::string_view startup_step_label(std::string_view id);
