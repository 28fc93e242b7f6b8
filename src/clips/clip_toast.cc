/*
 * Records, places and times the clip notice. show_clip_toast gives each notice a fresh id from a
 * process-wide counter and stores it in a slot that current_clip_toast reads under the slot's
 * mutex. It then asks the registered window to present the notice and starts a thread that hides
 * it after the given duration. Since every notice bumps the same counter, a later notice turns the
 * hide of any earlier thread into a no-op. place_clip_toast only computes the window's rectangle
 * from monitor geometry and keeps no state.
 */
#include "clips/clip_toast.h"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "base/log.h"
#include "base/mutex.h"
#include "base/named_thread.h"

namespace {

// The first notice gets id 1, so the default id 0 never names a shown notice.
std::atomic<uint64_t> g_toast_counter{0};

struct ToastSlot {
  Mutex mutex;
  std::optional<ClipToast> toast GUARDED_BY(mutex);
};

ToastSlot& slot() {
  // Allocated once and never freed, so the slot outlives static destructors for threads still
  // reading it.
  static auto* s = new ToastSlot;
  return *s;
}

// llround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
int64_t round_half_away(double v) { return static_cast<int64_t>(std::llround(v)); }

}  // namespace

std::optional<ToastPlacement> place_clip_toast(const std::vector<MonitorGeometry>& monitors,
                                               const std::optional<CaptureRect>& on) {
  if (monitors.empty()) return std::nullopt;
  const MonitorGeometry* m = nullptr;
  if (on) {
    // 64-bit sums cannot overflow on two 32-bit edges; left 1920, right 3840 gives cx 2880, which
    // matches a monitor spanning [1920, 3840), right and bottom edges exclusive.
    const int64_t cx = (static_cast<int64_t>(on->left) + on->right) / 2;
    const int64_t cy = (static_cast<int64_t>(on->top) + on->bottom) / 2;
    for (const auto& g : monitors)
      if (cx >= g.rect.left && cx < g.rect.right && cy >= g.rect.top && cy < g.rect.bottom) {
        m = &g;
        break;
      }
  }
  if (!m)
    for (const auto& g : monitors)
      if (g.primary) {
        m = &g;
        break;
      }
  if (!m) m = &monitors.front();
  // A zero, negative, NaN or infinite scale falls back to 1.
  const double s = std::isfinite(m->scale) && m->scale > 0 ? m->scale : 1;
  auto clamp_u32 = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX)); };
  ToastPlacement p;
  // At scale 1.25: width 475, height 150, gap 25; on a monitor with right 3840 and top 0 that puts
  // x at 3340 and y at 25.
  p.width = clamp_u32(round_half_away(380 * s));
  p.height = clamp_u32(round_half_away(120 * s));
  const int64_t g = std::clamp<int64_t>(round_half_away(20 * s), INT32_MIN, INT32_MAX);
  p.x = static_cast<int32_t>(m->rect.right - static_cast<int64_t>(p.width) - g);
  p.y = static_cast<int32_t>(m->rect.top + g);
  return p;
}

std::optional<ClipToast> current_clip_toast() {
  MutexLock lock(slot().mutex);
  return slot().toast;
}

void show_clip_toast(AppHandle& app, std::string kind, std::string title, std::string text,
                     std::optional<std::string> thumb, std::optional<CaptureRect> on,
                     std::chrono::milliseconds duration) {
  ClipToast toast{std::move(kind), std::move(title), std::move(text), std::move(thumb), ++g_toast_counter};
  {
    MutexLock lock(slot().mutex);
    // Stored before presenting so the page can read it on load, and even when no window is
    // registered.
    slot().toast = toast;
  }
  auto window = app.states().get<ClipToastWindow>();
  if (!window) return;
  if (auto presented = window->present(toast, on); !presented) {
    log_warn(fmt::format("Clips: Hinweisfenster nicht erstellt: {}", presented.error().text));
    return;
  }
  const uint64_t id = toast.id;
  (void)spawn_named_thread("orrelin-clip-toast", [window, duration, id] {
    std::this_thread::sleep_for(duration);
    if (g_toast_counter.load() != id) return;  // a newer notice owns the window
    window->send_hide(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(320));  // the page fades out in 300
    // Checked again after the fade, so a notice shown during those 320 ms keeps the window
    // visible.
    if (g_toast_counter.load() == id) window->hide();
  });
}

void destroy_clip_toast_window(AppHandle& app) {
  if (auto window = app.states().get<ClipToastWindow>()) window->destroy();
}
