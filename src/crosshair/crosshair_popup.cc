/*
 * Opens and closes the crosshair quick-control popup and filters the page's close requests.
 * Opening records the state under the lock first, then shows, focuses and raises the window and
 * switches on the Escape hotkey. Closing clears the state, switches Escape off, hides the window
 * and can restore the earlier foreground window. Close requests caused by a lost focus go through
 * a grace period and a foreground check before they close anything.
 */
#include "crosshair/crosshair_popup.h"

#include <chrono>
#include <thread>

#include "app/main_window.h"
#include "base/log.h"
#include "crosshair/crosshair_hotkeys.h"
#include "crosshair/crosshair_state.h"
#include "crosshair/overlay_windows.h"

namespace {
constexpr std::chrono::milliseconds kBlurGrace{400};
constexpr std::chrono::milliseconds kBlurSettle{150};

// On X11 every press of a global hotkey grabs the keyboard for a moment, and the focused popup
// sees that as losing the focus. The window manager's active window tells a real loss apart.
bool popup_still_active(AppHandle& app) {
  auto platform = overlay_platform(app);
  if (!platform) return false;
  auto active = [&] {
    const NativeWindow popup = platform->native_window(kCrosshairPopupWindow);
    return popup != 0 && platform->foreground_window() == popup;
  };
  if (!active()) return false;
  std::this_thread::sleep_for(kBlurSettle);
  return active();
}
}  // namespace

void open_crosshair_popup(AppHandle& app) {
  // The windows are created first, so the existence check below can succeed on the first open.
  ensure_crosshair_windows(app);
  auto platform = overlay_platform(app);
  if (!platform || !platform->window_exists(kCrosshairPopupWindow)) return;
  // The foreground window is read before the popup is shown, so it is still the window the user
  // came from.
  const NativeWindow foreground = platform->foreground_window();
  const NativeWindow popup = platform->native_window(kCrosshairPopupWindow);
  auto crosshair = crosshair_state(app);
  {
    MutexLock lock(crosshair->mutex);
    // The flag is tested and set under one lock, so of two racing opens only the first goes on to
    // show the window.
    if (crosshair->data.popup_open) return;
    crosshair->data.popup_open = true;
    crosshair->data.popup_opened_at = std::chrono::steady_clock::now();
    // When the popup already had the foreground, 0 is stored, so closing does not "restore" focus
    // to the popup itself.
    crosshair->data.saved_foreground = foreground == popup ? 0 : foreground;
  }
  place_crosshair_popup(app);
  emit_crosshair_state(app);
  platform->show(kCrosshairPopupWindow);
  platform->focus(kCrosshairPopupWindow);
  raise_window_topmost(app, kCrosshairPopupWindow);
  send_escape_hotkey(app, true);
}

void close_crosshair_popup(AppHandle& app, bool return_focus) {
  auto crosshair = crosshair_state(app);
  NativeWindow saved = 0;
  {
    MutexLock lock(crosshair->mutex);
    // Like opening, the test-and-clear under the lock lets only the first of two racing closes
    // act. A close while the popup is shut does nothing, not even announce the state.
    if (!crosshair->data.popup_open) return;
    crosshair->data.popup_open = false;
    crosshair->data.popup_opened_at.reset();
    saved = crosshair->data.saved_foreground;
    crosshair->data.saved_foreground = 0;
  }
  log_info(std::string("Crosshair-Popup geschlossen (Fokus zurück: ") + (return_focus ? "true" : "false") + ")");
  // Escape stops being a system-wide hotkey before the window hides, once `popup_open` is false.
  send_escape_hotkey(app, false);
  if (auto platform = overlay_platform(app)) platform->hide(kCrosshairPopupWindow);
  if (return_focus) restore_foreground_window(app, saved);
  emit_crosshair_state(app);
}

void handle_crosshair_popup(AppHandle& app, bool open, std::optional<bool> blurred) {
  if (open) {
    open_crosshair_popup(app);
    return;
  }
  // A close request without a `blurred` value counts as a deliberate close and returns the focus.
  if (!blurred.value_or(false)) {
    close_crosshair_popup(app, true);
    return;
  }
  std::optional<std::chrono::steady_clock::time_point> opened_at;
  {
    auto crosshair = crosshair_state(app);
    MutexLock lock(crosshair->mutex);
    opened_at = crosshair->data.popup_opened_at;
  }
  // If `opened_at` is empty, the popup is already closed. The grace check is skipped, and
  // `close_crosshair_popup` below returns early. For example, a blur 250 ms after opening is
  // ignored, while one after 500 ms goes on to the foreground check.
  if (opened_at) {
    const auto now = std::chrono::steady_clock::now();
    // If `now` is not later than the open time, the elapsed time counts as zero rather than going
    // negative.
    const auto elapsed = now > *opened_at ? now - *opened_at : std::chrono::steady_clock::duration{};
    if (elapsed < kBlurGrace) return;
  }
  if (popup_still_active(app)) return;
  log_info("Crosshair-Popup: Fokus verloren");
  // The focus is not returned: it stays with whatever window took it.
  close_crosshair_popup(app, false);
}

void open_crosshair_studio_task(AppHandle& app) {
  // The focus is not handed back, because the main window is shown next.
  close_crosshair_popup(app, false);
  show_main_window(app);
  if (auto events = app.states().get<CrosshairEvents>()) events->navigate_to_studio();
}
