/*
 * Picks which output to record for a game window and turns its rectangle into an even-sized grab
 * area. First it looks for an output the window covers within 2 pixels, then for the output under
 * the window's centre, then for the one holding the origin, and finally takes the first listed.
 */
#include "clips/capture_sources.h"

namespace {

// Right and bottom edges are excluded, so neighbouring outputs never both contain a point.
bool contains(const CaptureRect& r, int32_t x, int32_t y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

}  // namespace

std::optional<uint32_t> find_output_for_window(const std::vector<CaptureOutput>& outputs, const CaptureRect& w) {
  // The 2-pixel slack lets a slightly smaller fullscreen window still count as covering the
  // output.
  for (const auto& o : outputs)
    if (w.left <= o.rect.left + 2 && w.top <= o.rect.top + 2 && w.right >= o.rect.right - 2 &&
        w.bottom >= o.rect.bottom - 2)
      return o.index;
  return std::nullopt;
}

uint32_t choose_capture_output(const std::vector<CaptureOutput>& outputs, const std::optional<CaptureRect>& window) {
  if (window) {
    if (auto covered = find_output_for_window(outputs, *window)) return *covered;
    // The sum is taken in 64 bits, so edges near the int32 limits do not overflow.
    const int32_t cx = static_cast<int32_t>((static_cast<int64_t>(window->left) + window->right) / 2);
    const int32_t cy = static_cast<int32_t>((static_cast<int64_t>(window->top) + window->bottom) / 2);
    for (const auto& o : outputs)
      if (contains(o.rect, cx, cy)) return o.index;
  }
  for (const auto& o : outputs)
    if (contains(o.rect, 0, 0)) return o.index;
  // With no outputs at all, 0 is returned.
  return outputs.empty() ? 0 : outputs.front().index;
}

std::optional<CaptureRect> output_rect(const std::vector<CaptureOutput>& outputs, uint32_t index) {
  for (const auto& o : outputs)
    if (o.index == index) return o.rect;
  return std::nullopt;
}

GrabArea grab_area(const CaptureRect& r) {
  GrabArea a{r.left, r.top, r.right - r.left, r.bottom - r.top};
  // Sizes round down to even and are never below 2; example: 1921×1081 becomes 1920×1080, and a
  // width of 1 becomes 2.
  a.width -= a.width % 2;
  a.height -= a.height % 2;
  if (a.width < 2) a.width = 2;
  if (a.height < 2) a.height = 2;
  return a;
}
