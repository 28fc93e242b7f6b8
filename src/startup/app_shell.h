#pragma once
// The application shell on top of the host: the set-up hook, showing the main window, the tray
// handlers, the second-instance callback and the window-close rules.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "app/main_window.h"
#include "startup/status.h"

inline constexpr std::string_view kTrayId = "orrelin-tray";
inline constexpr std::string_view kAutostartFlag = "--autostart";

struct SetupOptions {
  std::vector<std::string> args;  // the process arguments after the program name
  StartupSequence sequence;       // body of every start-up run
  // Registers the feature states and starts the feature threads of the set-up hook, in order.
  std::function<void(AppHandle&)> setup_features;
  bool start_watchdog = true;
};

// True when an argument equals "--autostart" exactly.
bool launched_by_autostart(const std::vector<std::string>& args);

// Opens "logs/orrelin.log" in the data folder as the log, creating the folder; nothing when the
// data folder is unknown or the file cannot be opened. The run routine opens it before the
// display, so a start that ends there says why in the log as well.
void open_program_log();

// The set-up hook: data folder and log, `Startup`, tray, show decision, watchdog.
void setup_app(AppHandle& app, const SetupOptions& options);

void on_second_instance(AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

void on_tray_menu_event(AppHandle& app, std::string_view item_id);
void on_tray_icon_click(AppHandle& app);

// Close-to-tray as the application state sees it; registered as managed state once it exists.
struct CloseToTrayRule {
  std::function<bool()> hide_on_close;  // close_to_tray setting and tray available
};

enum class CloseDecision { Close, Hide };
// Decides a close request of a window; a Hide decision has already hidden it.
CloseDecision on_window_close_requested(AppHandle& app, std::string_view label);
void on_window_destroyed(AppHandle& app, std::string_view label);
