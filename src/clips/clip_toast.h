#pragma once
// The clip notice: a small always-on-top, click-through window ("clip-toast", page
// "overlay.html#toast") in the top-right corner of the recorded monitor that never takes the
// focus. The latest notice stays in a process-wide slot for the page to read when it loads.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "clips/capture_sources.h"

inline constexpr const char* kClipToastLabel = "clip-toast";

struct ClipToast {
  std::string kind;  // "recording", "saving", "saved", "error"
  std::string title;
  std::string text;
  std::optional<std::string> thumb;
  uint64_t id = 0;
};

// The window side, registered by the host as managed state; calls come from any thread.
class ClipToastWindow {
 public:
  virtual ~ClipToastWindow() = default;
  // Creates the window when needed (without taking the focus), places it at the top right of the
  // monitor holding the rectangle's centre (the primary without one), sends "clip-toast" with the
  // notice and shows it without activating it. An error when the window cannot be made.
  virtual AppResult<void> present(const ClipToast& toast, const std::optional<CaptureRect>& on) = 0;
  virtual void send_hide(uint64_t id) = 0;  // "clip-toast-hide"
  virtual void hide() = 0;
  virtual void destroy() = 0;
};

struct MonitorGeometry {
  CaptureRect rect;  // physical pixels
  double scale = 1;
  bool primary = false;
};
struct ToastPlacement {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
};
// 380 × 120 logical pixels, 20 px from the top-right corner of the monitor holding the centre of
// `on` (the primary one, else the first, without it); nothing without monitors.
std::optional<ToastPlacement> place_clip_toast(const std::vector<MonitorGeometry>& monitors,
                                               const std::optional<CaptureRect>& on);

void show_clip_toast(AppHandle& app, std::string kind, std::string title, std::string text,
                     std::optional<std::string> thumb, std::optional<CaptureRect> on,
                     std::chrono::milliseconds duration);
// The latest notice; nothing before the first.
std::optional<ClipToast> current_clip_toast();
void destroy_clip_toast_window(AppHandle& app);
