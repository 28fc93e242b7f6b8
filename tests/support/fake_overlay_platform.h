#pragma once
// An in-memory desktop for the crosshair: windows by label with their size, position, shown
// state and the calls made on them, monitors set by the test, and a foreground window.
#include <map>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "crosshair/overlay_platform.h"

struct FakeOverlayWindow {
  OverlayWindowSpec spec;
  NativeWindow handle = 0;
  bool visible = false;
  bool click_through = false;
  std::int32_t width = 0, height = 0, x = 0, y = 0;
  int raises = 0, moves = 0, sizes = 0;
};

class FakeOverlayPlatform : public OverlayPlatform {
 public:
  bool window_exists(std::string_view label) override;
  AppResult<void> create_window(const OverlayWindowSpec& spec) override;
  void destroy_window(std::string_view label) override;
  void show(std::string_view label) override;
  void show_no_activate(std::string_view label) override;
  void hide(std::string_view label) override;
  std::optional<bool> is_visible(std::string_view label) override;
  void set_size(std::string_view label, std::int32_t width, std::int32_t height) override;
  void set_position(std::string_view label, std::int32_t x, std::int32_t y) override;
  void set_click_through(std::string_view label) override;
  void raise_topmost(std::string_view label) override;
  void focus(std::string_view label) override;
  NativeWindow native_window(std::string_view label) override;
  NativeWindow foreground_window() override;
  void restore_foreground(NativeWindow window) override;
  AppResult<std::vector<MonitorInfo>> monitors() override;
  std::optional<MonitorInfo> primary_monitor() override;

  // Test controls and records.
  void set_monitors(std::vector<MonitorInfo> list, std::optional<std::size_t> primary);
  void set_foreground(NativeWindow window);
  // Creating this label fails; creating the popup makes it the foreground window when set.
  void fail_create(std::string label);
  void popup_takes_foreground(bool takes);
  std::optional<FakeOverlayWindow> window(std::string_view label) const;
  std::vector<NativeWindow> restored() const;
  int creates() const;
  // Windows that existed once and are gone (handle stays valid for restore tests).
  void add_foreign_window(NativeWindow window);
  void close_foreign_window(NativeWindow window);

 private:
  mutable Mutex mu_;
  std::map<std::string, FakeOverlayWindow, std::less<>> windows_ GUARDED_BY(mu_);
  std::vector<MonitorInfo> monitors_ GUARDED_BY(mu_);
  std::optional<std::size_t> primary_ GUARDED_BY(mu_);
  NativeWindow foreground_ GUARDED_BY(mu_) = 0;
  std::vector<NativeWindow> restored_ GUARDED_BY(mu_);
  std::vector<NativeWindow> foreign_ GUARDED_BY(mu_);
  std::vector<std::string> failing_ GUARDED_BY(mu_);
  bool popup_takes_foreground_ GUARDED_BY(mu_) = false;
  NativeWindow next_handle_ GUARDED_BY(mu_) = 0x1000;
  int creates_ GUARDED_BY(mu_) = 0;
};

// A 1920 × 1080 monitor at the origin, named "screen".
MonitorInfo test_monitor(std::optional<std::string> name = "screen", std::int32_t x = 0, std::int32_t y = 0,
                         std::uint32_t width = 1920, std::uint32_t height = 1080);
