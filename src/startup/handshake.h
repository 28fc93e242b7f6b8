#pragma once
// The start-up handshake between the main page and the program, and the watchdog that stands in
// for a silent page: the window is shown once, and one start-up run is started at a time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/app_error.h"
#include "app/app_handle.h"
#include "startup/status.h"

// Shows the main window the first time it is allowed; later calls do nothing.
void show_main_window_once(AppHandle& app, std::optional<std::uint64_t> page_ms);

// Starts one run of the start-up sequence on the thread "orrelin-startup" unless one is under way
// or one succeeded. True when this call started it. When the thread cannot be created the status
// becomes "failed", so a retry works. "startup_begin" and the watchdog start only the very first
// run; a retry only follows a failed one. Deciding and claiming are one step, so of two starters
// at the same moment (a fast-failing first run and the watchdog) exactly one begins a run.
bool start_startup_sequence(AppHandle& app, bool in_memory, std::optional<std::uint64_t> ui_ms);

// Bodies of the handshake commands.
void window_ready(AppHandle& app, std::optional<std::uint64_t> page_ms);
bool startup_begin(AppHandle& app, std::optional<std::uint64_t> ui_ms);
void startup_ui_ready(AppHandle& app, bool timed_out);
AppResult<void> startup_retry(AppHandle& app, Startup& startup, bool in_memory);

// The watchdog body; `sleep` is injectable so tests run it without waiting.
using WatchdogSleep = std::function<void(std::chrono::nanoseconds)>;
void run_startup_watchdog(AppHandle& app, Startup& startup, bool show, const WatchdogSleep& sleep);
// Starts the watchdog thread "orrelin-startup-fallback".
AppResult<void> start_startup_watchdog(AppHandle& app, std::shared_ptr<Startup> startup, bool show);
