#pragma once
// Top-level windows from the window manager's client list (EWMH) on an X display.
// Uses its own XCB connection: errors come back per request (a window that vanished while being
// read is just skipped) and nothing process-wide, such as Xlib's error handler, is touched.
#include <memory>
#include <string>

#include "platform/process_lister.h"

class X11WindowLister final : public WindowLister {
 public:
  // Connects to `display_name` (empty: $DISPLAY). Without a display every list is empty.
  explicit X11WindowLister(const std::string& display_name = {});
  ~X11WindowLister() override;
  X11WindowLister(const X11WindowLister&) = delete;
  X11WindowLister& operator=(const X11WindowLister&) = delete;

  bool connected() const;
  // _NET_CLIENT_LIST in its order; title from _NET_WM_NAME, else WM_NAME; pid from _NET_WM_PID,
  // else the X-Resource extension; visible = viewable and not _NET_WM_STATE_HIDDEN.
  std::vector<WindowInfo> list_windows() override;
  // From _NET_ACTIVE_WINDOW.
  std::optional<uint32_t> foreground_pid() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
