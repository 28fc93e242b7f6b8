/*
 * Implements FakeOverlayPlatform as a map from label to FakeOverlayWindow behind one mutex. Every
 * call by label looks the window up and silently does nothing when the label is unknown. Counters
 * and the restored list record what the code under test asked for. The foreground window is a
 * plain handle that create_window, focus, set_foreground and restore_foreground can change.
 */
#include "support/fake_overlay_platform.h"

#include <algorithm>

bool FakeOverlayPlatform::window_exists(std::string_view label) {
  MutexLock lock(mu_);
  return windows_.find(label) != windows_.end();
}

AppResult<void> FakeOverlayPlatform::create_window(const OverlayWindowSpec& spec) {
  MutexLock lock(mu_);
  // A label registered with fail_create fails every time, and nothing is counted or stored for it.
  if (std::find(failing_.begin(), failing_.end(), spec.label) != failing_.end())
    return message_error("kein Fenster für " + spec.label);
  // creates_ counts only successful creations.
  ++creates_;
  FakeOverlayWindow w;
  w.spec = spec;
  // Handles count up from the starting value of next_handle_ and are never reused, so a destroyed
  // window's handle stays distinct from all later ones.
  w.handle = next_handle_++;
  w.width = spec.width;
  w.height = spec.height;
  // A new window becomes the foreground only if it is focusable and popup_takes_foreground was
  // set.
  if (spec.focusable && popup_takes_foreground_) foreground_ = w.handle;
  // Creating a label that already exists replaces its entry with a new handle and reset counters.
  windows_[spec.label] = w;
  return {};
}

void FakeOverlayPlatform::destroy_window(std::string_view label) {
  MutexLock lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

void FakeOverlayPlatform::show(std::string_view label) {
  MutexLock lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.visible = true;
}

// Showing with or without activation is the same here, and neither changes foreground_.
void FakeOverlayPlatform::show_no_activate(std::string_view label) { show(label); }

void FakeOverlayPlatform::hide(std::string_view label) {
  MutexLock lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.visible = false;
}

std::optional<bool> FakeOverlayPlatform::is_visible(std::string_view label) {
  MutexLock lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) return it->second.visible;
  return std::nullopt;
}

void FakeOverlayPlatform::set_size(std::string_view label, std::int32_t width, std::int32_t height) {
  MutexLock lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) {
    it->second.width = width;
    it->second.height = height;
    // sizes counts each call, even when the size stays the same.
    ++it->second.sizes;
  }
}

void FakeOverlayPlatform::set_position(std::string_view label, std::int32_t x, std::int32_t y) {
  MutexLock lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) {
    it->second.x = x;
    it->second.y = y;
    ++it->second.moves;
  }
}

void FakeOverlayPlatform::set_click_through(std::string_view label) {
  MutexLock lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.click_through = true;
}

void FakeOverlayPlatform::raise_topmost(std::string_view label) {
  MutexLock lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) ++it->second.raises;
}

void FakeOverlayPlatform::focus(std::string_view label) {
  MutexLock lock(mu_);
  // An unknown label leaves the foreground as it was.
  if (auto it = windows_.find(label); it != windows_.end()) foreground_ = it->second.handle;
}

NativeWindow FakeOverlayPlatform::native_window(std::string_view label) {
  MutexLock lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) return it->second.handle;
  // 0 means no window, which is also the starting value of foreground_.
  return 0;
}

NativeWindow FakeOverlayPlatform::foreground_window() {
  MutexLock lock(mu_);
  return foreground_;
}

void FakeOverlayPlatform::restore_foreground(NativeWindow window) {
  MutexLock lock(mu_);
  // Restoring works only for the handle of a live own window or of a registered foreign window.
  // Any other handle is ignored and not added to restored_.
  const bool own =
      std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) { return w.second.handle == window; });
  const bool foreign = std::find(foreign_.begin(), foreign_.end(), window) != foreign_.end();
  if (!own && !foreign) return;  // closed meanwhile
  restored_.push_back(window);
  foreground_ = window;
}

AppResult<std::vector<MonitorInfo>> FakeOverlayPlatform::monitors() {
  MutexLock lock(mu_);
  // The call always succeeds with a copy of the list the test set, which is empty until
  // set_monitors runs.
  return monitors_;
}

std::optional<MonitorInfo> FakeOverlayPlatform::primary_monitor() {
  MutexLock lock(mu_);
  // With no primary index, or an index past the end of the list, the result is nullopt. For
  // example, primary 1 with a single monitor gives nullopt.
  if (!primary_ || *primary_ >= monitors_.size()) return std::nullopt;
  return monitors_[*primary_];
}

// primary is an index into list, and both are replaced under one lock.
void FakeOverlayPlatform::set_monitors(std::vector<MonitorInfo> list, std::optional<std::size_t> primary) {
  MutexLock lock(mu_);
  monitors_ = std::move(list);
  primary_ = primary;
}

void FakeOverlayPlatform::set_foreground(NativeWindow window) {
  MutexLock lock(mu_);
  foreground_ = window;
}

void FakeOverlayPlatform::fail_create(std::string label) {
  MutexLock lock(mu_);
  failing_.push_back(std::move(label));
}

void FakeOverlayPlatform::popup_takes_foreground(bool takes) {
  MutexLock lock(mu_);
  popup_takes_foreground_ = takes;
}

std::optional<FakeOverlayWindow> FakeOverlayPlatform::window(std::string_view label) const {
  MutexLock lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) return it->second;
  return std::nullopt;
}

std::vector<NativeWindow> FakeOverlayPlatform::restored() const {
  MutexLock lock(mu_);
  return restored_;
}

int FakeOverlayPlatform::creates() const {
  MutexLock lock(mu_);
  return creates_;
}

void FakeOverlayPlatform::add_foreign_window(NativeWindow window) {
  MutexLock lock(mu_);
  foreign_.push_back(window);
}

void FakeOverlayPlatform::close_foreign_window(NativeWindow window) {
  MutexLock lock(mu_);
  // The erase-remove idiom drops every entry with this handle.
  foreign_.erase(std::remove(foreign_.begin(), foreign_.end(), window), foreign_.end());
}

MonitorInfo test_monitor(std::optional<std::string> name, std::int32_t x, std::int32_t y, std::uint32_t width,
                         std::uint32_t height) {
  MonitorInfo m;
  m.name = std::move(name);
  // The same values fill the full bounds and the work area, so no part of the monitor is reserved.
  m.x = m.work_x = x;
  m.y = m.work_y = y;
  m.width = m.work_width = width;
  m.height = m.work_height = height;
  return m;
}
