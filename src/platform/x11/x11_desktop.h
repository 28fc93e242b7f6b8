#pragma once
// The desktop as the overlay windows see it on X11: monitors from XRandR (XRRGetMonitors; the
// work area is the window manager's _NET_WORKAREA cut to each monitor), the active window from
// _NET_ACTIVE_WINDOW and activating a window the way pagers do. Its own connections; safe from
// any thread. Without a display every answer is empty.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "platform/monitor_info.h"

class X11Desktop {
 public:
  explicit X11Desktop(const std::string& display_name = {});
  ~X11Desktop();
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  bool connected() const;
  AppResult<std::vector<MonitorInfo>> monitors();
  // The monitor XRandR marks primary, else the one holding the desktop's origin.
  std::optional<MonitorInfo> primary_monitor();
  NativeWindow active_window();
  bool window_exists(NativeWindow window);
  // Asks the window manager to activate `window` when it still exists.
  void activate(NativeWindow window);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
