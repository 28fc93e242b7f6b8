#pragma once
// The tracker: one poll (`tracker_tick`) turns the process snapshot into game and application
// sessions and publishes a TrackingStatus; `tracker_loop` runs a poll 3 s after the end of the
// previous one and hands a library rescan to its own thread every 10 minutes, until `closing`
// is set (which wakes its wait at once).
#include <functional>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "tracker/tracker_events.h"

inline constexpr int64_t kRescanIntervalMs = 600'000;
inline constexpr const char* kTrackerThreadName = "orrelin-tracker";
inline constexpr const char* kRescanThreadName = "orrelin-rescan";

// Starts a detached named thread with the default stack; false when it could not be created.
using ThreadSpawner = std::function<bool(std::string name, std::function<void()> body)>;
bool spawn_detached_thread(std::string name, std::function<void()> body);

// One poll. Never throws: a poll that fails on the way publishes the state "error" with the
// reason, and the next poll starts afresh. The window system and the idle time are asked before
// any session or database lock is taken.
void tracker_tick(AppState& state, TrackerEvents& events);
// Rescans run on threads made by `spawn`, one at a time: a rescan that comes due while the last
// one still runs is skipped.
void tracker_loop(std::shared_ptr<AppState> state, std::shared_ptr<TrackerEvents> events,
                  ThreadSpawner spawn = spawn_detached_thread);

// Starts the tracker thread once per process (the first caller wins). Returns whether this call
// started it. The loop's rescan threads come from the same spawner.
bool start_tracker(std::shared_ptr<AppState> state, std::shared_ptr<TrackerEvents> events,
                   const ThreadSpawner& spawn = spawn_detached_thread);
