#pragma once
// What the crosshair overlay needs of the desktop: its two web-view windows by label, the
// monitors and the foreground window. The GTK host implements it on X11; tests use a fake.
// Every call may come from any thread and never while the Crosshair lock is held (window calls
// may wait for the UI thread). Window calls on a label that does not exist do nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "platform/monitor_info.h"

struct OverlayWindowSpec {
  std::string label;
  std::string page;  // e.g. "overlay.html#crosshair"
  std::string title;
  int width = 0, height = 0;  // logical pixels at creation
  bool focusable = false;     // false: never becomes the active window, clicks pass through
};

class OverlayPlatform {
 public:
  virtual ~OverlayPlatform() = default;

  virtual bool window_exists(std::string_view label) = 0;
  // A hidden, frameless, transparent, always-on-top window without a taskbar entry.
  virtual AppResult<void> create_window(const OverlayWindowSpec& spec) = 0;
  virtual void destroy_window(std::string_view label) = 0;
  virtual void show(std::string_view label) = 0;
  virtual void show_no_activate(std::string_view label) = 0;
  virtual void hide(std::string_view label) = 0;
  // Nothing when the window does not exist.
  virtual std::optional<bool> is_visible(std::string_view label) = 0;
  virtual void set_size(std::string_view label, std::int32_t width, std::int32_t height) = 0;
  virtual void set_position(std::string_view label, std::int32_t x, std::int32_t y) = 0;
  virtual void set_click_through(std::string_view label) = 0;
  // Top of the always-on-top windows, without moving, sizing or activating it.
  virtual void raise_topmost(std::string_view label) = 0;
  // Makes the window the active one with the keyboard focus.
  virtual void focus(std::string_view label) = 0;
  virtual NativeWindow native_window(std::string_view label) = 0;

  virtual NativeWindow foreground_window() = 0;
  // Activates `window` when it still exists.
  virtual void restore_foreground(NativeWindow window) = 0;
  // In the system's order; an error when they cannot be read.
  virtual AppResult<std::vector<MonitorInfo>> monitors() = 0;
  virtual std::optional<MonitorInfo> primary_monitor() = 0;
};
