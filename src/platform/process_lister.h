#pragma once
// Snapshots of the running processes and of the top-level windows.
#include <vector>

#include "base/app_error.h"
#include "platform/process_info.h"

class ProcessLister {
 public:
  virtual ~ProcessLister() = default;
  // In the system's order; fails only with "Prozessliste konnte nicht abgerufen werden".
  virtual AppResult<std::vector<ProcessInfo>> list_processes() const = 0;
};

class WindowLister {
 public:
  virtual ~WindowLister() = default;
  // Top-level client windows with a non-empty title.
  virtual std::vector<WindowInfo> list_windows() = 0;
  // Owner of the active window, when there is one and it is known.
  virtual std::optional<uint32_t> foreground_pid() = 0;
};
