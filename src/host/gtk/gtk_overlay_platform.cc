/*
 * Drives overlay windows on GTK under X11. Each call finds the window's widget by label through
 * the host's HostWindows and runs on the UI thread while the caller waits, so callers may be on
 * any thread. A missing window makes the call do nothing, or return false, empty or zero. Sizes
 * and positions arrive in physical pixels and are divided by the widget's scale factor into GTK's
 * logical units. The foreground window and the monitors come from the X11 desktop, with every
 * monitor's scale set to the one screen factor read at construction.
 */
#include "host/gtk/gtk_overlay_platform.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "host/gtk/gtk_host.h"
#include "host/ui_thread.h"
#include "platform/x11/x11_desktop.h"

namespace {

// Runs `fn` with the label's GTK window on the UI thread and waits; skipped when it is missing.
template <class F>
void with_widget(GtkHost& host, std::string_view label, F&& fn) {
  // Capturing by reference holds because run_on_ui_sync waits. windows() is null before build(),
  // which skips fn.
  run_on_ui_sync([&] {
    if (auto* windows = host.windows())
      if (GtkWidget* w = windows->widget(label)) fn(w);
  });
}

int to_logical(GtkWidget* w, std::int32_t physical) {
  // The factor is clamped to at least 1, then integer division truncates toward zero. For example,
  // 1921 physical pixels at factor 2 give 960, and -5 gives -2.
  const int scale = std::max(1, gtk_widget_get_scale_factor(w));
  return static_cast<int>(physical / scale);
}

// GTK scales windows by one whole factor for the whole X screen.
double screen_scale() {
  // Uses the primary monitor, else the first one, else 1.0 when there is no display or monitor. It
  // is read once in the constructor, so a later change of factor is not seen.
  double scale = 1.0;
  if (GdkDisplay* display = gdk_display_get_default()) {
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (!m) m = gdk_display_get_monitor(display, 0);
    if (m) scale = gdk_monitor_get_scale_factor(m);
  }
  return scale;
}

}  // namespace

GtkOverlayPlatform::GtkOverlayPlatform(GtkHost& host, std::shared_ptr<X11Desktop> desktop)
    : host_(host), desktop_(std::move(desktop)), scale_(screen_scale()) {}

bool GtkOverlayPlatform::window_exists(std::string_view label) {
  bool exists = false;
  with_widget(host_, label, [&](GtkWidget*) { exists = true; });
  return exists;
}

AppResult<void> GtkOverlayPlatform::create_window(const OverlayWindowSpec& spec) {
  bool created = false;
  run_on_ui_sync([&] {
    // Focusable overlays become OverlayPopup windows and others Overlay, with no minimum size.
    WindowSpec window{.label = spec.label,
                      .page = spec.page,
                      .title = spec.title,
                      .width = spec.width,
                      .height = spec.height,
                      .min_width = 0,
                      .min_height = 0,
                      .kind = spec.focusable ? WindowKind::OverlayPopup : WindowKind::Overlay};
    created = host_.create_window(window) != nullptr;
  });
  // A null view from the host, for example before build(), gives this error.
  if (!created) return message_error("Fenster " + spec.label + " nicht erstellt");
  return {};
}

void GtkOverlayPlatform::destroy_window(std::string_view label) {
  with_widget(host_, label, [](GtkWidget* w) { gtk_widget_destroy(w); });
}

void GtkOverlayPlatform::show(std::string_view label) {
  with_widget(host_, label, [](GtkWidget* w) { gtk_widget_show(w); });
}

void GtkOverlayPlatform::show_no_activate(std::string_view label) {
  with_widget(host_, label, [](GtkWidget* w) {
    // Focus-on-map is switched off before showing, so the window maps without taking focus. The
    // flag stays set for later shows.
    gtk_window_set_focus_on_map(GTK_WINDOW(w), FALSE);
    gtk_widget_show(w);
  });
}

void GtkOverlayPlatform::hide(std::string_view label) {
  with_widget(host_, label, [](GtkWidget* w) { gtk_widget_hide(w); });
}

std::optional<bool> GtkOverlayPlatform::is_visible(std::string_view label) {
  std::optional<bool> visible;
  with_widget(host_, label, [&](GtkWidget* w) { visible = gtk_widget_get_visible(w); });
  return visible;
}

void GtkOverlayPlatform::set_size(std::string_view label, std::int32_t width, std::int32_t height) {
  with_widget(host_, label, [&](GtkWidget* w) {
    // Both sides are at least one logical pixel. The child's size request is replaced with the new
    // size, since an earlier, larger request would keep the window from shrinking to it.
    const int lw = std::max(1, to_logical(w, width)), lh = std::max(1, to_logical(w, height));
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w))) gtk_widget_set_size_request(child, lw, lh);
    gtk_window_resize(GTK_WINDOW(w), lw, lh);
  });
}

void GtkOverlayPlatform::set_position(std::string_view label, std::int32_t x, std::int32_t y) {
  with_widget(host_, label, [&](GtkWidget* w) { gtk_window_move(GTK_WINDOW(w), to_logical(w, x), to_logical(w, y)); });
}

void GtkOverlayPlatform::set_click_through(std::string_view label) {
  with_widget(host_, label, [](GtkWidget* w) {
    // An empty input shape: every pointer event goes to the window below.
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(w, empty);
    cairo_region_destroy(empty);
  });
}

void GtkOverlayPlatform::raise_topmost(std::string_view label) {
  with_widget(host_, label, [](GtkWidget* w) {
    // Only a realised, visible window is raised; a hidden one is left alone.
    if (GdkWindow* gw = gtk_widget_get_window(w); gw && gtk_widget_get_visible(w)) gdk_window_raise(gw);
  });
}

void GtkOverlayPlatform::focus(std::string_view label) {
  with_widget(host_, label, [](GtkWidget* w) {
    GdkWindow* gw = gtk_widget_get_window(w);
    // Gives the window manager the X server's time as the timestamp when the window is realised,
    // and falls back to GDK_CURRENT_TIME otherwise.
    const guint32 now = gw ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(w), now);
  });
}

NativeWindow GtkOverlayPlatform::native_window(std::string_view label) {
  NativeWindow id = 0;
  with_widget(host_, label, [&](GtkWidget* w) {
    // Zero when the window is unrealised or GDK is not running on X11; otherwise the X window id.
    if (GdkWindow* gw = gtk_widget_get_window(w); gw && GDK_IS_X11_WINDOW(gw)) id = gdk_x11_window_get_xid(gw);
  });
  return id;
}

// Zero without an X11 desktop, and restore_foreground then does nothing.
NativeWindow GtkOverlayPlatform::foreground_window() { return desktop_ ? desktop_->active_window() : 0; }

void GtkOverlayPlatform::restore_foreground(NativeWindow window) {
  if (desktop_) desktop_->activate(window);
}

AppResult<std::vector<MonitorInfo>> GtkOverlayPlatform::monitors() {
  if (!desktop_) return message_error("keine Anzeige");
  auto list = desktop_->monitors();
  // Desktop errors are passed through unchanged.
  if (!list) return list;
  // Every monitor gets the same screen factor, since GTK scales the whole X screen by one factor.
  for (auto& m : *list) m.scale = scale_;
  return list;
}

std::optional<MonitorInfo> GtkOverlayPlatform::primary_monitor() {
  if (!desktop_) return std::nullopt;
  auto m = desktop_->primary_monitor();
  if (m) m->scale = scale_;
  return m;
}
