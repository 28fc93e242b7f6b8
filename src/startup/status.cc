/*
 * Holds the plan tables and the step bookkeeping. Each step is appended to the main or background
 * list with its time since the attempt began, finished later by its index and logged, and a copy
 * of the whole status is sent to the registered StartupEvents after each change. Times come from
 * the Startup's injectable clock under the attempt lock, while the lists change under the status
 * lock. The two locks are never held at once.
 */
#include "startup/status.h"

#include "base/log.h"
#include "base/named_thread.h"

// The order is the order in which StartupRun reports its main steps; pause_ms is slept by
// begin_step only in test mode.
const std::array<StartupPlanEntry, 12> kStartupPlan = {{
    {"ui", "Oberfläche initialisieren", "A", 0},
    {"backend", "Verbindung zum Backend prüfen", "A", 700},
    {"config", "Konfiguration laden", "A", 500},
    {"database", "Datenbank öffnen", "B", 700},
    {"integrity", "Datenbankintegrität prüfen", "B", 600},
    {"games", "Spieldaten laden", "B", 600},
    {"sessions", "Gespeicherte Spielesitzungen laden", "B", 600},
    {"restore", "Vorherigen Trackingzustand wiederherstellen", "C", 500},
    {"processes", "Aktive Prozesse prüfen", "C", 500},
    {"tracking", "Tracking bereitstellen", "C", 400},
    {"dashboard", "Daten für das Dashboard vorbereiten", "D", 900},
    {"release", "Dashboard für die Anzeige freigeben", "D", 0},
}};

// All three pauses are zero; these ids are begun with background set to true.
const std::array<StartupPlanEntry, 3> kBackgroundPlan = {{
    {"psn", "PlayStation", "BG", 0},
    {"discord", "Discord Rich Presence", "BG", 0},
    {"metadata", "Cover und Spieldaten online", "BG", 0},
}};

// The return after the switch covers a value outside the five states, which is reported as
// "failed".
std::string_view startup_state_word(StartupState state) {
  switch (state) {
    case StartupState::Idle:
      return "idle";
    case StartupState::Running:
      return "running";
    case StartupState::Ready:
      return "ready";
    case StartupState::Failed:
      return "failed";
    case StartupState::Complete:
      return "complete";
  }
  return "failed";
}

// Defaults are the real steady clock and named threads; tests replace them before the object is
// shared.
Startup::Startup()
    : now([] { return std::chrono::steady_clock::now(); }),
      start_thread([](std::string name, std::function<void()> body) {
        return spawn_named_thread(std::move(name), std::move(body));
      }) {}

// Returns 0 before any attempt started and when the clock reads earlier than the start, so step
// times never wrap. Milliseconds are truncated: 1.2499 s gives 1249.
std::uint64_t attempt_elapsed_ms(const Startup& startup) {
  ReaderLock lock(startup.attempt_mutex);
  if (!startup.attempt_start) return 0;
  auto elapsed = startup.now() - *startup.attempt_start;
  if (elapsed.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::string_view startup_step_label(std::string_view id) {
  for (const auto& row : kStartupPlan)
    if (row.id == id) return row.label;
  for (const auto& row : kBackgroundPlan)
    if (row.id == id) return row.label;
  return "Startschritt";
}

// The returned index is a position in the chosen list; finish_startup_step needs the same
// background flag to find it. Only main steps are logged when they begin.
std::size_t begin_startup_step(AppHandle& app, Startup& startup, std::string_view id, bool background) {
  const std::uint64_t t = attempt_elapsed_ms(startup);
  std::size_t index;
  std::string label;
  {
    WriterLock lock(startup.status_mutex);
    label = std::string(startup_step_label(id));
    auto& list = background ? startup.status.background : startup.status.steps;
    list.push_back({std::string(id), label, "running", std::nullopt, 0, t});
    index = list.size() - 1;
  }
  if (!background) log_info("Start ▶ " + label + " (t+" + std::to_string(t) + " ms)");
  emit_startup_progress(app, startup);
  return index;
}

void finish_startup_step(AppHandle& app, Startup& startup, std::size_t index, bool background, std::string_view status,
                         std::optional<std::string> detail) {
  const std::uint64_t t = attempt_elapsed_ms(startup);
  {
    WriterLock lock(startup.status_mutex);
    auto& list = background ? startup.status.background : startup.status.steps;
    if (index >= list.size()) return;  // not from begin_startup_step: nothing to finish
    StartupStep& step = list[index];
    // If the clock reads earlier than the start, the duration is 0. For example, started at 1200
    // and now 1850 gives 650 ms.
    step.duration_ms = t >= step.started_ms ? t - step.started_ms : 0;
    step.status = std::string(status);
    step.detail = std::move(detail);
    const bool failed = status == "failed";
    std::string line = std::string("Start ") + (failed ? "✗" : "✓") + " " + step.label + " – " +
                       step.detail.value_or("ok") + " (" + std::to_string(step.duration_ms) + " ms, t+" +
                       std::to_string(t) + " ms)";
    // "failed" logs ERROR, "warning" logs WARN, and every other status logs INFO; a missing detail
    // prints "ok".
    log_line(failed ? "ERROR" : status == "warning" ? "WARN" : "INFO", line);
  }
  // Sent after the lock is released, because emitting takes the status lock again for its copy.
  emit_startup_progress(app, startup);
}

StartupStatus current_startup_status(const Startup& startup) {
  ReaderLock lock(startup.status_mutex);
  return startup.status;
}

// Without a registered sink nothing is sent. The sink gets a copy, so it never runs under the
// status lock.
void emit_startup_progress(AppHandle& app, Startup& startup) {
  auto events = app.states().get<StartupEvents>();
  if (!events) return;
  events->progress(current_startup_status(startup));
}
