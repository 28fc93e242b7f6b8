#pragma once
// The crosshair's desktop layer on GTK and X11: overlay windows of the host by label (every
// window call runs on the UI thread and waits for it), monitors and the active window from X11.
#include <memory>

#include "crosshair/overlay_platform.h"

class GtkHost;
class X11Desktop;

class GtkOverlayPlatform final : public OverlayPlatform {
 public:
  // On the UI thread, after the host was built.
  GtkOverlayPlatform(GtkHost& host, std::shared_ptr<X11Desktop> desktop);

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

 private:
  GtkHost& host_;
  std::shared_ptr<X11Desktop> desktop_;
  const double scale_;
};
