#pragma once
// A monitor of the desktop and a native top-level window, as the platform layers report them.
#include <cstdint>
#include <optional>
#include <string>

// A native top-level window (an X window id); 0 is none.
using NativeWindow = std::uint64_t;

// All lengths in physical pixels.
struct MonitorInfo {
  std::optional<std::string> name;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  // The area without docked panels.
  std::int32_t work_x = 0, work_y = 0;
  std::uint32_t work_width = 0, work_height = 0;
  double scale = 1.0;
};
