/*
 * Connects the program to its host: setup_app opens the log, registers Startup and
 * OrderlyShutdown, runs the feature hook, builds the tray and decides whether the window shows at
 * once, then starts the watchdog. The handlers below route tray clicks, second starts and window
 * closes to showing, hiding or ending the program.
 */
#include "startup/app_shell.h"

#include <filesystem>

#include "app/app_info.h"
#include "app/data_dir.h"
#include "app/orderly_shutdown.h"
#include "base/log.h"
#include "crosshair/crosshair_state.h"
#include "startup/handshake.h"
#include "startup/shutdown.h"

bool launched_by_autostart(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == kAutostartFlag) return true;
  return false;
}

void open_program_log() {
  if (auto dir = resolve_data_dir()) {
    std::error_code ec;
    const auto logs = *dir / "logs";
    std::filesystem::create_directories(logs, ec);
    // Without a logs folder no log is installed and the start goes on.
    if (!ec) log_install(logs / "orrelin.log");
  }
}

void setup_app(AppHandle& app, const SetupOptions& options) {
  open_program_log();
  log_info("Quellarc " + std::string(kAppVersion) + " startet");

  auto startup = std::make_shared<Startup>();
  startup->sequence = options.sequence;
  app.states().manage(startup);
  // Read back from the registry, so the fields set below and the watchdog work on the instance the
  // state holds.
  startup = app.states().get<Startup>();
  app.states().manage(std::make_shared<OrderlyShutdown>(OrderlyShutdown{shutdown_app}));

  if (options.setup_features) options.setup_features(app);

  TraySpec tray{
      std::string(kTrayId), "Quellarc · Startet …", {{"open", "Quellarc öffnen"}, {"", ""}, {"quit", "Beenden"}}};
  // Without a tray the window is shown even under autostart, since no tray item could open it.
  bool show = true;
  if (auto built = app.build_tray(tray); !built) {
    log_warn("Tray-Symbol nicht verfügbar: " + built.error().display());
  } else {
    show = !launched_by_autostart(options.args);
    if (!show) log_info("Per Autostart gestartet – Fenster bleibt im Infobereich");
  }
  startup->show_window = show;

  if (options.start_watchdog) (void)start_startup_watchdog(app, startup, show);
}

void on_second_instance(AppHandle& app, const std::vector<std::string>&, const std::string&) { show_main_window(app); }

void on_tray_menu_event(AppHandle& app, std::string_view item_id) {
  if (item_id == "open") {
    show_main_window(app);
  } else if (item_id == "quit") {
    // Any other item id, such as the separator's "", does nothing.
    app.exit(0);
  }
}

void on_tray_icon_click(AppHandle& app) { show_main_window(app); }

CloseDecision on_window_close_requested(AppHandle& app, std::string_view label) {
  // Overlay windows always hide; any other window hides only when a CloseToTrayRule is registered
  // and its hook answers true.
  const bool overlay = label == "crosshair" || label == "clip-toast" || label == "crosshair-popup";
  bool hide = overlay;
  if (!overlay) {
    auto rule = app.states().get<CloseToTrayRule>();
    hide = rule && rule->hide_on_close && rule->hide_on_close();
  }
  if (!hide) return CloseDecision::Close;
  if (auto window = app.get_window(label)) window->hide();
  if (label == "crosshair-popup") {
    // The crosshair popup's owner is told it closed, as it is hidden rather than destroyed.
    if (auto hook = app.states().get<CrosshairPopupClosed>(); hook && hook->notify) hook->notify();
  }
  return CloseDecision::Hide;
}

void on_window_destroyed(AppHandle& app, std::string_view label) {
  // Only the main window's destruction ends the program, with exit code 0.
  if (label == kMainWindowLabel) app.exit(0);
}
