#pragma once
// What the replay buffer needs of the X display: the RandR monitors (the outputs x11grab can
// record) and the rectangle of the active window unless it belongs to this process. Own
// connections, guarded: callable from any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clips/capture_sources.h"

class X11CaptureScreens {
 public:
  // Connects to `display_name` (empty: $DISPLAY).
  explicit X11CaptureScreens(const std::string& display_name = {});
  ~X11CaptureScreens();
  X11CaptureScreens(const X11CaptureScreens&) = delete;
  X11CaptureScreens& operator=(const X11CaptureScreens&) = delete;

  bool connected() const;
  // The display name x11grab takes (":0").
  std::string display_name() const;
  // Monitors in RandR's order; the index is the position in that list.
  std::vector<CaptureOutput> monitors();
  // The _NET_ACTIVE_WINDOW's client area in root coordinates; nothing when there is none or its
  // _NET_WM_PID is `own_pid`.
  std::optional<CaptureRect> foreground_window_rect(uint32_t own_pid);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
