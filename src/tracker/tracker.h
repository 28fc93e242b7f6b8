#pragma once
// The tracker: one poll (`tracker_tick`) turns the process snapshot into game and application
// sessions and publishes a TrackingStatus; `tracker_loop` runs a poll 3 s after the end of the
// previous one and rescans the libraries every 10 minutes, until `closing` is set.
#include <functional>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "tracker/tracker_events.h"

inline constexpr int64_t kWaitSliceMs = 200;
inline constexpr int64_t kRescanIntervalMs = 600'000;
inline constexpr uint64_t kFocusIdleLimitSeconds = 300;
inline constexpr int64_t kAppGraceSeconds = 60;
inline constexpr int64_t kMaxAppCreditSeconds = 6;
inline constexpr const char* kTrackerThreadName = "orrelin-tracker";

void tracker_tick(AppState& state, TrackerEvents& events);
void tracker_loop(std::shared_ptr<AppState> state, std::shared_ptr<TrackerEvents> events);

// Starts a detached named thread with the default stack; false when it could not be created.
using ThreadSpawner = std::function<bool(std::string name, std::function<void()> body)>;
bool spawn_detached_thread(std::string name, std::function<void()> body);

// Starts the tracker thread once per process (the first caller wins). Returns whether this call
// started it.
bool start_tracker(std::shared_ptr<AppState> state, std::shared_ptr<TrackerEvents> events,
                   const ThreadSpawner& spawn = spawn_detached_thread);
