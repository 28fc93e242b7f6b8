#pragma once
// Brings the overlay windows in line with `enabled` and `visible`: on and visible shows the
// overlay (click-through, topmost), on and hidden hides it, off closes the popup and destroys
// both windows. While the crosshair is on one watch thread "orrelin-crosshair" re-places the
// overlay and re-raises both windows every interval; never two, and never none while it is on.
#include <chrono>

#include "app/app_handle.h"

inline constexpr std::chrono::milliseconds kCrosshairWatchInterval{2000};

void sync_crosshair_windows(AppHandle& app);
// The watch thread's body; returns when the crosshair is off.
void watch_crosshair_windows(AppHandle& app, std::chrono::milliseconds interval = kCrosshairWatchInterval);
// The interval new watch threads use (tests shorten it).
void set_crosshair_watch_interval(std::chrono::milliseconds interval);
