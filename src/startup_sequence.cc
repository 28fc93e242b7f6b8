/*
 * Builds the start-up run as a lambda that begins and finishes the "ui", "backend" and "config"
 * steps in that order, then begins "release" and returns. The run ends early with an error text;
 * nullopt means it reached "release". Only the data-folder lookup can fail, and in in-memory mode
 * that failure falls back to a folder under the temporary directory.
 */
#include "startup_sequence.h"

#include <filesystem>

#include "app_info.h"
#include "data_dir.h"
#include "process_start.h"

// With a reported time, the detail gives the milliseconds until the page answered.
std::string ui_step_detail(std::optional<std::uint64_t> ui_ready_ms) {
  if (ui_ready_ms)
    return "Startbildschirm aktiv · React nach " + std::to_string(*ui_ready_ms) + " ms bereit";
  return "Ohne Rückmeldung der Oberfläche gestartet";
}

std::string backend_step_detail(AppHandle& app) {
  auto window = app.get_window(kMainWindowLabel);
  // A missing main window counts as not visible, which gives the tray-start text.
  const bool visible = window && window->is_visible();
  return "Version " + std::string(kAppVersion) + " · " +
         (visible ? "Fenster sichtbar" : "Start im Infobereich") + " · " +
         std::to_string(ms_since_process_start()) + " ms seit Prozessstart";
}

StartupSequence default_startup_sequence() {
  return [](AppHandle& app, Startup& startup, bool in_memory,
            std::optional<std::uint64_t> ui_ready_ms) -> std::optional<std::string> {
    auto ui = begin_startup_step(app, startup, "ui", false);
    finish_startup_step(app, startup, ui, false, "done", ui_step_detail(ui_ready_ms));

    auto backend = begin_startup_step(app, startup, "backend", false);
    finish_startup_step(app, startup, backend, false, "done", backend_step_detail(app));

    auto config = begin_startup_step(app, startup, "config", false);
    auto dir = resolve_data_dir();
    if (!dir) {
      // Outside in-memory mode, the lookup error both marks the step failed and ends the run.
      if (!in_memory) {
        finish_startup_step(app, startup, config, false, "failed", dir.error());
        return dir.error();
      }
      // The error_code overload does not throw.
      std::error_code ec;
      dir = std::filesystem::temp_directory_path(ec) / "Orrelin";
    }
    finish_startup_step(app, startup, config, false, "done", "Datenordner " + dir->string());

    // The returned step index is not kept, so "release" stays open.
    begin_startup_step(app, startup, "release", false);
    return std::nullopt;
  };
}
