/*
 * Implements the clip notice window on GTK over GtkHost's labelled windows. present creates the
 * overlay window on first use and places it in a synchronous UI-thread call, so a failed creation
 * comes back as an error. It then sends the notice to the page and shows the window in a queued UI
 * call. hide and destroy are queued too, and each does nothing when no window exists.
 */
#include "host/gtk/clip_toast_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "commands/clips_json.h"
#include "host/gtk/gtk_host.h"
#include "host/ui_thread.h"

namespace {

class GtkClipToastWindow final : public ClipToastWindow {
 public:
  explicit GtkClipToastWindow(GtkHost& host) : host_(host) {}

  AppResult<void> present(const ClipToast& toast, const std::optional<CaptureRect>& on) override {
    bool failed = false;
    // Blocks until the UI thread has run this, so `failed` is set before it is read below.
    run_on_ui_sync([&] {
      GtkWidget* window = toplevel();
      if (!window) {
        WindowSpec spec{.label = kClipToastLabel,
                        .page = "overlay.html#toast",
                        .title = "Quellarc Clips",
                        .width = 380,
                        .height = 120,
                        .min_width = 0,
                        .min_height = 0,
                        .overlay = true};
        // Fails both when create_window reports failure and when no view can be found under the
        // label afterwards.
        if (!host_.create_window(spec) || !(window = toplevel())) {
          failed = true;
          return;
        }
      }
      place(window, on);
    });
    if (failed) return io_error("Fenster nicht erstellt");
    // The notice is sent to the page before the queued call that shows the window.
    host_.emit_to(kClipToastLabel, "clip-toast", clip_toast_json(toast));
    run_on_ui([this] {
      if (GtkWidget* window = toplevel()) {
        gtk_widget_show(window);  // accept-focus and focus-on-map are off: it never takes the focus
        if (GdkWindow* gdk = gtk_widget_get_window(window)) gdk_window_raise(gdk);
      }
    });
    return {};
  }

  // Only tells the page to hide the notice with this id; the window is left as it is.
  void send_hide(uint64_t id) override { host_.emit_to(kClipToastLabel, "clip-toast-hide", id); }

  void hide() override {
    run_on_ui([this] {
      if (GtkWidget* window = toplevel()) gtk_widget_hide(window);
    });
  }

  void destroy() override {
    run_on_ui([this] {
      if (GtkWidget* window = toplevel()) gtk_widget_destroy(window);
    });
  }

 private:
  // UI thread only.
  GtkWidget* toplevel() {
    // No window pointer is stored: the window is looked up through its labelled view on each call,
    // and null means there is none.
    WebKitWebView* view = host_.window_view(kClipToastLabel);
    return view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  }

  void place(GtkWidget* window, const std::optional<CaptureRect>& on) {
    GdkDisplay* display = gtk_widget_get_display(window);
    std::vector<MonitorGeometry> monitors;
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle r;
      gdk_monitor_get_geometry(m, &r);
      const int s = gdk_monitor_get_scale_factor(m);
      // Monitor bounds go to place_clip_toast in device pixels. A 1920x1080 monitor at 0,0 with
      // scale 2 becomes 0,0 to 3840,2160 with scale 2.0.
      monitors.push_back({{r.x * s, r.y * s, (r.x + r.width) * s, (r.y + r.height) * s},
                          double(s),
                          static_cast<bool>(gdk_monitor_is_primary(m))});
    }
    auto p = place_clip_toast(monitors, on);
    // With no placement, the window keeps its current size and position.
    if (!p) return;
    // The placement is turned back into GTK's logical units by the window's scale factor; the
    // floor of 1 keeps the division defined.
    const int scale = std::max(1, gtk_widget_get_scale_factor(window));
    gtk_window_resize(GTK_WINDOW(window), static_cast<int>(p->width) / scale, static_cast<int>(p->height) / scale);
    gtk_window_move(GTK_WINDOW(window), p->x / scale, p->y / scale);
  }

  GtkHost& host_;
};

}  // namespace

// The window keeps a reference to `host`, so `host` must outlive it.
std::shared_ptr<ClipToastWindow> make_gtk_clip_toast_window(GtkHost& host) {
  return std::make_shared<GtkClipToastWindow>(host);
}
