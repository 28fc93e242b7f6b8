/*
 * Creates, sizes and places the overlay and popup windows through OverlayPlatform. Each function
 * returns quietly when there is no platform, no monitor or no window. The monitor comes from the
 * id chosen in the shared state, resolved by find_monitor_by_id. The overlay is a fixed square
 * centred on the monitor's full area. The popup is scaled by the monitor's scale and sits at the
 * top right of its work area. The Crosshair mutex is held only to read the chosen id or to read
 * and write last_placement, never around platform calls.
 */
#include "crosshair/overlay_windows.h"

#include <cmath>
#include <limits>

#include "base/log.h"
#include "crosshair/crosshair_state.h"

namespace {

// Overlay side, passed to set_size unscaled.
constexpr std::int32_t kOverlaySize = 256;

// Rounds to the nearest integer, maps NaN to 0 and saturates at the int32 limits. For scale 1.25:
// 344 gives 430, 476 gives 595, 12 gives 15.
std::int32_t scaled(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

// Copies the id under the lock so the monitor lookup and its platform calls run without it.
std::optional<std::string> chosen_monitor(AppHandle& app) {
  auto crosshair = crosshair_state(app);
  MutexLock lock(crosshair->mutex);
  return crosshair->data.monitor;
}

}  // namespace

OverlayWindowSpec crosshair_window_spec() {
  // Created at 64 × 64 and not focusable; place_crosshair_overlay later sets its real size of
  // kOverlaySize.
  return {kCrosshairWindow, "overlay.html#crosshair", "Quellarc Crosshair", 64, 64, false};
}

OverlayWindowSpec crosshair_popup_window_spec() {
  // Focusable, with the logical size that popup_rect multiplies by the monitor's scale.
  return {kCrosshairPopupWindow, "overlay.html#popup", "Crosshair Control", 344, 476, true};
}

void ensure_crosshair_windows(AppHandle& app) {
  auto platform = overlay_platform(app);
  if (!platform) return;
  if (platform->window_exists(kCrosshairWindow) && platform->window_exists(kCrosshairPopupWindow)) return;
  // Taken before any creation so it can be compared with the foreground afterwards.
  const NativeWindow previous = platform->foreground_window();
  if (!platform->window_exists(kCrosshairWindow)) {
    if (auto created = platform->create_window(crosshair_window_spec())) {
      // Made click-through right after creation. A failed creation is only logged, and the popup
      // is still attempted.
      platform->set_click_through(kCrosshairWindow);
    } else {
      log_error("Crosshair-Overlay konnte nicht erstellt werden: " + created.error().display());
    }
  }
  if (!platform->window_exists(kCrosshairPopupWindow)) {
    if (auto created = platform->create_window(crosshair_popup_window_spec())) {
      platform->hide(kCrosshairPopupWindow);
    } else {
      log_error("Crosshair-Popup konnte nicht erstellt werden: " + created.error().display());
    }
  }
  const NativeWindow current = platform->foreground_window();
  // If either window, with a non-zero handle, is now the foreground, the earlier foreground window
  // is activated again. This is skipped when there was none or when it is the same window. Only
  // the first match acts.
  for (const char* label : {kCrosshairWindow, kCrosshairPopupWindow}) {
    const NativeWindow handle = platform->native_window(label);
    if (handle == 0 || handle != current) continue;
    if (previous != 0 && previous != current) restore_foreground_window(app, previous);
    break;
  }
}

std::optional<MonitorInfo> find_monitor_by_id(AppHandle& app, const std::optional<std::string>& id) {
  auto platform = overlay_platform(app);
  if (!platform) return std::nullopt;
  auto listed = platform->monitors();
  // A failed listing counts as empty, so the primary-monitor fallback still applies.
  const std::vector<MonitorInfo> list = listed ? *listed : std::vector<MonitorInfo>{};
  if (id) {
    // Each entry's id comes from monitor_id with its position in the list; the first equal one
    // wins.
    for (std::size_t i = 0; i < list.size(); ++i)
      if (monitor_id(list[i], i) == *id) return list[i];
  }
  // An absent or unmatched id falls back to the primary monitor, then to the first one listed.
  if (auto primary = platform->primary_monitor()) return primary;
  if (!list.empty()) return list.front();
  return std::nullopt;
}

std::pair<std::int32_t, std::int32_t> overlay_origin(const MonitorInfo& m) {
  const auto w = static_cast<std::int32_t>(m.width);
  const auto h = static_cast<std::int32_t>(m.height);
  // Integer division truncates toward zero. A 1920 × 1080 monitor at 0,0 gives 832, 412. A
  // 200-wide monitor gives (200 − 256) / 2 = −28, which is left of its x.
  return {m.x + (w - kOverlaySize) / 2, m.y + (h - kOverlaySize) / 2};
}

// For a work area at 0,0 that is 1920 wide, with scale 1.25: width 430, height 595, margin 15, x =
// 1920 − 430 − 15 = 1475, y = 15.
PopupRect popup_rect(const MonitorInfo& m) {
  PopupRect r;
  r.width = scaled(344 * m.scale);
  r.height = scaled(476 * m.scale);
  const std::int32_t margin = scaled(12 * m.scale);
  r.x = m.work_x + static_cast<std::int32_t>(m.work_width) - r.width - margin;
  r.y = m.work_y + margin;
  return r;
}

void place_crosshair_overlay(AppHandle& app, bool force) {
  auto platform = overlay_platform(app);
  if (!platform) return;
  auto monitor = find_monitor_by_id(app, chosen_monitor(app));
  if (!monitor) return;
  // The key is the monitor's full rectangle; a change of scale or work area alone does not trigger
  // an unforced move.
  const Placement placement{monitor->x, monitor->y, monitor->width, monitor->height};
  auto crosshair = crosshair_state(app);
  if (!force) {
    MutexLock lock(crosshair->mutex);
    if (crosshair->data.last_placement == placement) return;
  }
  // last_placement is written only after a real move, so a missing window leaves the next cycle
  // free to place it.
  if (!platform->window_exists(kCrosshairWindow)) return;
  platform->set_size(kCrosshairWindow, kOverlaySize, kOverlaySize);
  const auto [x, y] = overlay_origin(*monitor);
  platform->set_position(kCrosshairWindow, x, y);
  MutexLock lock(crosshair->mutex);
  crosshair->data.last_placement = placement;
}

// No last_placement check: the popup is sized and moved on every call.
void place_crosshair_popup(AppHandle& app) {
  auto platform = overlay_platform(app);
  if (!platform) return;
  auto monitor = find_monitor_by_id(app, chosen_monitor(app));
  if (!monitor || !platform->window_exists(kCrosshairPopupWindow)) return;
  const PopupRect r = popup_rect(*monitor);
  platform->set_size(kCrosshairPopupWindow, r.width, r.height);
  platform->set_position(kCrosshairPopupWindow, r.x, r.y);
}

void raise_window_topmost(AppHandle& app, std::string_view label) {
  if (auto platform = overlay_platform(app)) platform->raise_topmost(label);
}

void restore_foreground_window(AppHandle& app, NativeWindow window) {
  // 0 stands for no window and is skipped.
  if (window == 0) return;
  if (auto platform = overlay_platform(app)) platform->restore_foreground(window);
}
