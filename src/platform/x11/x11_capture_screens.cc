/*
 * Answers what the replay buffer needs from the X server. An Xlib connection lists the RandR
 * monitors, and an XCB connection reads the EWMH active window, its owning PID and its geometry.
 * Both connections sit in Impl behind one mutex that every method taking them holds. The
 * constructor opens both connections and interns the two atoms that foreground_window_rect relies
 * on.
 */
#include "platform/x11/x11_capture_screens.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "base/mutex.h"

// The mutex guards both connections; root, the atoms and name are written only by the constructor.
struct X11CaptureScreens::Impl {
  Mutex mutex;
  Display* dpy GUARDED_BY(mutex) = nullptr;
  xcb_connection_t* conn GUARDED_BY(mutex) = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t active = 0, pid = 0;
  std::string name;

  // Returns 0 when the atom could not be interned; callers test for 0 before using it.
  xcb_atom_t atom(const char* n) REQUIRES(mutex) {
    auto* r = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(n)), n), nullptr);
    if (!r) return 0;
    xcb_atom_t a = r->atom;
    std::free(r);
    return a;
  }

  // Reads the first 32-bit item of a property; yields nothing if the reply is missing or shorter
  // than four bytes.
  std::optional<uint32_t> card32(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) REQUIRES(mutex) {
    auto* r = xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, type, 0, 1), nullptr);
    if (!r) return std::nullopt;
    std::optional<uint32_t> v;
    if (xcb_get_property_value_length(r) >= 4) v = *static_cast<uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    return v;
  }
};

X11CaptureScreens::X11CaptureScreens(const std::string& display_name) : impl_(std::make_unique<Impl>()) {
  // A null name makes both libraries fall back to $DISPLAY.
  const char* n = display_name.empty() ? nullptr : display_name.c_str();
  MutexLock lock(impl_->mutex);
  impl_->dpy = XOpenDisplay(n);
  // name stays empty when Xlib could not connect.
  if (impl_->dpy) impl_->name = DisplayString(impl_->dpy);
  int screen = 0;
  impl_->conn = xcb_connect(n, &screen);
  // On an XCB failure conn becomes null, so connected() is false even if Xlib succeeded.
  if (xcb_connection_has_error(impl_->conn)) {
    xcb_disconnect(impl_->conn);
    impl_->conn = nullptr;
    return;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl_->conn));
  // Advances to the screen number that xcb_connect reported.
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  impl_->root = it.data->root;
  impl_->active = impl_->atom("_NET_ACTIVE_WINDOW");
  impl_->pid = impl_->atom("_NET_WM_PID");
}

X11CaptureScreens::~X11CaptureScreens() {
  MutexLock lock(impl_->mutex);
  if (impl_->dpy) XCloseDisplay(impl_->dpy);
  if (impl_->conn) xcb_disconnect(impl_->conn);
}

bool X11CaptureScreens::connected() const {
  MutexLock lock(impl_->mutex);
  return impl_->dpy && impl_->conn;
}

std::string X11CaptureScreens::display_name() const { return impl_->name; }

std::vector<CaptureOutput> X11CaptureScreens::monitors() {
  MutexLock lock(impl_->mutex);
  std::vector<CaptureOutput> out;
  if (!impl_->dpy) return out;
  int n = 0;
  // Each monitor becomes {x0, y0, x1, y1}, e.g. 1920x1080 at (1920, 0) gives {1920, 0, 3840,
  // 1080}.
  XRRMonitorInfo* info = XRRGetMonitors(impl_->dpy, DefaultRootWindow(impl_->dpy), True, &n);
  for (int i = 0; info && i < n; ++i)
    out.push_back(
        {static_cast<uint32_t>(i), {info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height}});
  if (info) XRRFreeMonitors(info);
  return out;
}

std::optional<CaptureRect> X11CaptureScreens::foreground_window_rect(uint32_t own_pid) {
  Impl& s = *impl_;
  MutexLock lock(s.mutex);
  // active is 0 when the atom could not be interned.
  if (!s.conn || !s.active) return std::nullopt;
  auto window = s.card32(s.root, s.active, XCB_ATOM_WINDOW);
  if (!window || !*window) return std::nullopt;
  // A window without a _NET_WM_PID yields nothing, which never equals own_pid, so such a window is
  // reported.
  if (s.pid && s.card32(*window, s.pid, XCB_ATOM_CARDINAL) == own_pid) return std::nullopt;
  auto* geo = xcb_get_geometry_reply(s.conn, xcb_get_geometry(s.conn, *window), nullptr);
  if (!geo) return std::nullopt;
  // Geometry is relative to the parent, so the window's origin is translated into root
  // coordinates.
  auto* at = xcb_translate_coordinates_reply(s.conn, xcb_translate_coordinates(s.conn, *window, s.root, 0, 0), nullptr);
  std::optional<CaptureRect> rect;
  // The rectangle is produced only when the translation also succeeded; both replies are freed
  // either way.
  if (at) rect = CaptureRect{at->dst_x, at->dst_y, at->dst_x + geo->width, at->dst_y + geo->height};
  std::free(geo);
  std::free(at);
  return rect;
}
