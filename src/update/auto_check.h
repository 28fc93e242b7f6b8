#pragma once
// The thread "updater": first it clears what an earlier update left behind; then, 20 s after the
// start and every six hours after each check, it checks for updates while the shared state
// exists and the setting "update_auto_check" allows it; otherwise it asks again every 60 s. It
// never installs. Without updates set up in this build it ends after the clearing.
#include <chrono>
#include <functional>
#include <memory>

#include "update/updater.h"

inline constexpr std::chrono::seconds kUpdaterFirstDelay{20};
inline constexpr std::chrono::seconds kUpdaterCheckInterval{21'600};
inline constexpr std::chrono::seconds kUpdaterRetryInterval{60};

// Sleeps the given time; false ends the loop (only tests stop it).
using UpdaterSleep = std::function<bool(std::chrono::seconds)>;

// The thread's body; with the real sleep it never returns.
void run_updater_thread(AppHandle& app, Updater& updater, const UpdaterSleep& sleep);

// Starts the thread "updater"; a failure to start it is ignored (no automatic checks).
void start_updater_thread(AppHandle& app, std::shared_ptr<Updater> updater);
