#include "startup/handshake.h"

#include <thread>

#include "app/app_info.h"
#include "startup/app_shell.h"
#include "base/fatal_error.h"
#include "base/log.h"
#include "base/named_thread.h"
#include "base/process_start.h"

void show_main_window_once(AppHandle& app, std::optional<std::uint64_t> page_ms) {
  auto startup = app.states().get<Startup>();
  if (!startup || !startup->show_window.load()) return;
  if (startup->window_shown.exchange(true)) return;
  show_main_window(app);
  std::string line = "Fenster angezeigt – " + std::to_string(ms_since_process_start()) + " ms nach Prozessstart";
  if (page_ms) line += ", Seite nach " + std::to_string(*page_ms) + " ms gezeichnet";
  log_info(line);
}

namespace {

void run_startup_thread(AppHandle& app, const std::shared_ptr<Startup>& startup, bool in_memory,
                        std::optional<std::uint64_t> ui_ms) {
  AppResult<void> outcome;
  try {
    if (startup->sequence) outcome = startup->sequence(app, *startup, in_memory, ui_ms);
  } catch (const std::exception& e) {
    // A crashed run must still end as "failed", or the run flag would block every retry.
    report_thread_panic(e.what());
    outcome = message_error(std::string("Der Start ist unerwartet abgebrochen: ") + e.what());
  }
  {
    WriterLock lock(startup->status_mutex);
    if (!outcome) {
      startup->status.state = StartupState::Failed;
      startup->status.error = outcome.error().display();
    } else {
      startup->status.state = StartupState::Ready;
    }
  }
  emit_startup_progress(app, *startup);
}

// Which start-up state a start may begin a run from.
enum class StartFrom {
  Nothing,       // no run was ever begun (the page's first call, the watchdog)
  IdleOrFailed,  // no run under way and none succeeded
  Failed,        // the last run failed (a retry)
};

// Checks where the start-up stands and claims the next attempt in one step under the status
// lock: of two starters at the same moment exactly one begins a run.
bool claim_attempt(Startup& startup, StartFrom from, bool in_memory) {
  WriterLock lock(startup.status_mutex);
  StartupStatus& status = startup.status;
  bool allowed = false;
  switch (from) {
    case StartFrom::Nothing:
      allowed = status.state == StartupState::Idle && status.attempt == 0;
      break;
    case StartFrom::IdleOrFailed:
      allowed = status.state == StartupState::Idle || status.state == StartupState::Failed;
      break;
    case StartFrom::Failed:
      allowed = status.state == StartupState::Failed;
      break;
  }
  if (!allowed) return false;
  status.state = StartupState::Running;
  status.steps.clear();
  status.error.reset();
  status.attempt += 1;
  status.in_memory = in_memory;
  status.version = std::string(kAppVersion);
  return true;
}

enum class RunStart { Started, Refused, NoThread };

// Begins a run when `from` allows one; `claimed_note` is logged as a warning once the run is
// claimed. When the thread cannot be created the status becomes "failed".
RunStart start_run(AppHandle& app, StartFrom from, bool in_memory, std::optional<std::uint64_t> ui_ms,
                   std::string_view claimed_note = {}) {
  auto startup = app.states().get<Startup>();
  if (!startup) return RunStart::Refused;
  if (!claim_attempt(*startup, from, in_memory)) return RunStart::Refused;
  if (!claimed_note.empty()) log_warn(claimed_note);
  {
    WriterLock lock(startup->attempt_mutex);
    startup->attempt_start = startup->now();
  }
  AppHandle* app_ptr = &app;
  auto started = startup->start_thread("orrelin-startup", [app_ptr, startup, in_memory, ui_ms] {
    run_startup_thread(*app_ptr, startup, in_memory, ui_ms);
  });
  if (started) return RunStart::Started;

  {
    WriterLock lock(startup->status_mutex);
    startup->status.state = StartupState::Failed;
    startup->status.error = "Der Start konnte nicht begonnen werden: " + started.error().display();
  }
  log_error("Start-Thread konnte nicht gestartet werden: " + started.error().display());
  emit_startup_progress(app, *startup);
  return RunStart::NoThread;
}

}  // namespace

bool start_startup_sequence(AppHandle& app, bool in_memory, std::optional<std::uint64_t> ui_ms) {
  return start_run(app, StartFrom::IdleOrFailed, in_memory, ui_ms) == RunStart::Started;
}

void window_ready(AppHandle& app, std::optional<std::uint64_t> page_ms) { show_main_window_once(app, page_ms); }

bool startup_begin(AppHandle& app, std::optional<std::uint64_t> ui_ms) {
  return start_run(app, StartFrom::Nothing, false, ui_ms) == RunStart::Started;
}

void startup_ui_ready(AppHandle& app, bool timed_out) {
  auto startup = app.states().get<Startup>();
  if (!startup) return;
  const std::uint64_t t = attempt_elapsed_ms(*startup);
  {
    WriterLock lock(startup->status_mutex);
    if (startup->status.state != StartupState::Ready) return;
    for (auto& step : startup->status.steps) {
      if (step.id != "release" || step.status != "running") continue;
      step.duration_ms = t >= step.started_ms ? t - step.started_ms : 0;
      step.status = "done";
      step.detail =
          timed_out ? "Dashboard ohne Rückmeldung der Oberfläche freigegeben" : "Dashboard mit Daten gezeichnet";
      log_info("Start ✓ " + step.label + " – " + *step.detail + " (" + std::to_string(step.duration_ms) + " ms, t+" +
               std::to_string(t) + " ms)");
      break;
    }
    startup->status.state = StartupState::Complete;
  }
  emit_startup_progress(app, *startup);
}

AppResult<void> startup_retry(AppHandle& app, Startup&, bool in_memory) {
  // A thread that cannot be created is reported through the status, as for any failed run.
  if (start_run(app, StartFrom::Failed, in_memory, std::nullopt) == RunStart::Refused)
    return message_error("Der Start läuft bereits oder ist abgeschlossen.");
  return {};
}

void run_startup_watchdog(AppHandle& app, Startup& startup, bool show, const WatchdogSleep& sleep) {
  using namespace std::chrono;
  sleep(seconds(2) + nanoseconds(500'000'000));
  if (show && !startup.window_shown.load()) {
    log_warn("Oberfläche hat sich nicht gemeldet – Fenster wird trotzdem angezeigt");
    show_main_window_once(app, std::nullopt);
  }
  sleep(seconds(3) + nanoseconds(500'000'000));
  start_run(app, StartFrom::Nothing, false, std::nullopt,
            "Startbildschirm hat sich nicht gemeldet – Startsequenz beginnt ohne ihn");
}

AppResult<void> start_startup_watchdog(AppHandle& app, std::shared_ptr<Startup> startup, bool show) {
  AppHandle* app_ptr = &app;
  return spawn_named_thread("orrelin-startup-fallback", [app_ptr, startup, show] {
    run_startup_watchdog(*app_ptr, *startup, show, [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); });
  });
}
