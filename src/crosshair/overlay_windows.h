#pragma once
// The two overlay windows: "crosshair" (256 × 256 physical pixels, centred on the chosen monitor,
// click-through, never active) and "crosshair-popup" (the quick controls, top right of the
// monitor's work area). Created on demand; every call skips a window that does not exist.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "crosshair/overlay_platform.h"

inline constexpr const char* kCrosshairWindow = "crosshair";
inline constexpr const char* kCrosshairPopupWindow = "crosshair-popup";

OverlayWindowSpec crosshair_window_spec();
OverlayWindowSpec crosshair_popup_window_spec();

// Creates whichever window is missing and gives the foreground back if creating took it.
void ensure_crosshair_windows(AppHandle& app);
// The monitor with that id, else the primary one, else the first; nothing without monitors.
std::optional<MonitorInfo> find_monitor_by_id(AppHandle& app, const std::optional<std::string>& id);
// Sizes and centres the overlay; without `force` only when the monitor changed since last time.
void place_crosshair_overlay(AppHandle& app, bool force);
void place_crosshair_popup(AppHandle& app);
void raise_window_topmost(AppHandle& app, std::string_view label);
void restore_foreground_window(AppHandle& app, NativeWindow window);

// Where the overlay's top-left corner goes on a monitor (signed, truncating toward zero).
std::pair<std::int32_t, std::int32_t> overlay_origin(const MonitorInfo& monitor);
struct PopupRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};
PopupRect popup_rect(const MonitorInfo& monitor);
