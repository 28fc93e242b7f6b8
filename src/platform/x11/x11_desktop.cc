/*
 * Answers the overlay windows' questions about the X11 desktop. Xlib serves only the XRandR
 * monitor list; XCB handles EWMH properties, window checks and activation. Impl holds both
 * connections, the root and the interned atoms, and mu serialises requests. monitors clips each
 * monitor to the window manager's work area. primary_monitor reuses monitors and queries XRandR a
 * second time for the primary flag.
 */
#include "platform/x11/x11_desktop.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/mutex.h"

namespace {

// Owns an XCB reply and frees it with free() when it leaves scope.
template <class T>
struct Reply {
  T* p = nullptr;
  ~Reply() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// 64-bit edges keep x + width and y + height from overflowing 32 bits.
struct Rect {
  std::int64_t x0, y0, x1, y1;
};

}  // namespace

struct X11Desktop::Impl {
  // Xlib only for XRandR's monitor list (a call that raises no X errors); everything that may
  // meet a vanished window goes through XCB, whose errors come back per request.
  Display* display = nullptr;
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  Mutex mu;
  xcb_atom_t active = 0, workarea = 0, current_desktop = 0;

  // Returns XCB_ATOM_NONE when interning fails.
  xcb_atom_t atom(const char* name) REQUIRES(mu) {
    Reply<xcb_intern_atom_reply_t> r{
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr)};
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  // Reads up to 4096 items of 32 bits; any other format, or a missing reply, gives an empty list.
  std::vector<uint32_t> cardinals(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) REQUIRES(mu) {
    Reply<xcb_get_property_reply_t> r{
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, type, 0, 1 << 12), nullptr)};
    if (!r || r->format != 32) return {};
    auto* items = static_cast<const uint32_t*>(xcb_get_property_value(r.p));
    const int n = xcb_get_property_value_length(r.p) / 4;
    return std::vector<uint32_t>(items, items + n);
  }

  // The window manager's work area of the current desktop, if it publishes one.
  std::optional<Rect> work_area() REQUIRES(mu) {
    // _NET_WORKAREA holds four values per desktop: x, y, width and height.
    auto areas = cardinals(root, workarea, XCB_ATOM_CARDINAL);
    if (areas.size() < 4) return std::nullopt;
    std::size_t desktop = 0;
    if (auto cur = cardinals(root, current_desktop, XCB_ATOM_CARDINAL); !cur.empty()) desktop = cur[0];
    // An index past the list falls back to desktop 0, e.g. 2 desktops (8 values) and desktop 3
    // needs 16 values.
    if ((desktop + 1) * 4 > areas.size()) desktop = 0;
    const auto* a = &areas[desktop * 4];
    // The stored words are reinterpreted as signed coordinates.
    const auto x = static_cast<std::int32_t>(a[0]), y = static_cast<std::int32_t>(a[1]);
    return Rect{x, y, x + static_cast<std::int64_t>(a[2]), y + static_cast<std::int64_t>(a[3])};
  }
};

X11Desktop::X11Desktop(const std::string& display_name) : impl_(std::make_unique<Impl>()) {
  const char* name = display_name.empty() ? nullptr : display_name.c_str();
  // An Xlib failure leaves display null, and connected() reports it.
  impl_->display = XOpenDisplay(name);
  impl_->conn = xcb_connect(name, nullptr);
  if (xcb_connection_has_error(impl_->conn)) {
    xcb_disconnect(impl_->conn);
    impl_->conn = nullptr;
    return;
  }
  const xcb_setup_t* setup = xcb_get_setup(impl_->conn);
  // Takes the first screen's root; the screen number is not requested here.
  impl_->root = xcb_setup_roots_iterator(setup).data->root;
  // atom() requires mu, so the lock is taken before interning.
  MutexLock lock(impl_->mu);
  impl_->active = impl_->atom("_NET_ACTIVE_WINDOW");
  impl_->workarea = impl_->atom("_NET_WORKAREA");
  impl_->current_desktop = impl_->atom("_NET_CURRENT_DESKTOP");
}

X11Desktop::~X11Desktop() {
  if (impl_->conn) xcb_disconnect(impl_->conn);
  if (impl_->display) XCloseDisplay(impl_->display);
}

bool X11Desktop::connected() const { return impl_->conn != nullptr && impl_->display != nullptr; }

AppResult<std::vector<MonitorInfo>> X11Desktop::monitors() {
  if (!connected()) return message_error("keine Anzeige");
  MutexLock lock(impl_->mu);
  int count = 0;
  XRRMonitorInfo* list = XRRGetMonitors(impl_->display, DefaultRootWindow(impl_->display), True, &count);
  // A null list with a count of 0 is an empty result, not an error.
  if (!list && count != 0) return message_error("XRandR liefert keine Bildschirme");
  // The work area is read once and applied to every monitor.
  const auto area = impl_->work_area();
  std::vector<MonitorInfo> out;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = list[i];
    MonitorInfo info;
    if (m.name != None) {
      if (char* text = XGetAtomName(impl_->display, m.name)) {
        info.name = std::string(text);
        XFree(text);
      }
    }
    info.x = m.x;
    info.y = m.y;
    // Negative sizes clamp to 0.
    info.width = static_cast<std::uint32_t>(std::max(0, m.width));
    info.height = static_cast<std::uint32_t>(std::max(0, m.height));
    Rect work{info.x, info.y, info.x + static_cast<std::int64_t>(info.width),
              info.y + static_cast<std::int64_t>(info.height)};
    // Intersects the monitor with the work area, e.g. a 1920x1080 monitor at 0,0 and a work area
    // from y 32 give y 32, height 1048; if they don't overlap, the whole monitor is kept.
    if (area) {
      Rect cut{std::max(work.x0, area->x0), std::max(work.y0, area->y0), std::min(work.x1, area->x1),
               std::min(work.y1, area->y1)};
      if (cut.x1 > cut.x0 && cut.y1 > cut.y0) work = cut;
    }
    info.work_x = static_cast<std::int32_t>(work.x0);
    info.work_y = static_cast<std::int32_t>(work.y0);
    info.work_width = static_cast<std::uint32_t>(work.x1 - work.x0);
    info.work_height = static_cast<std::uint32_t>(work.y1 - work.y0);
    out.push_back(std::move(info));
  }
  if (list) XRRFreeMonitors(list);
  return out;
}

std::optional<MonitorInfo> X11Desktop::primary_monitor() {
  if (!connected()) return std::nullopt;
  // monitors() takes and releases mu itself, so the primary flag below comes from a second query;
  // the index is checked against this list's size.
  auto list = monitors();
  if (!list || list->empty()) return std::nullopt;
  int count = 0;
  int primary_index = -1;
  {
    MutexLock lock(impl_->mu);
    XRRMonitorInfo* raw = XRRGetMonitors(impl_->display, DefaultRootWindow(impl_->display), True, &count);
    for (int i = 0; i < count && raw; ++i)
      if (raw[i].primary) primary_index = i;
    if (raw) XRRFreeMonitors(raw);
  }
  if (primary_index >= 0 && static_cast<std::size_t>(primary_index) < list->size()) return (*list)[primary_index];
  // Fallback: the monitor whose area contains the origin (0, 0).
  for (const auto& m : *list)
    if (m.x <= 0 && m.y <= 0 && m.x + static_cast<std::int64_t>(m.width) > 0 &&
        m.y + static_cast<std::int64_t>(m.height) > 0)
      return m;
  return std::nullopt;
}

NativeWindow X11Desktop::active_window() {
  // Returns 0 when there is no connection or the property is absent or empty.
  if (!impl_->conn) return 0;
  MutexLock lock(impl_->mu);
  auto v = impl_->cardinals(impl_->root, impl_->active, XCB_ATOM_WINDOW);
  return v.empty() ? 0 : v[0];
}

bool X11Desktop::window_exists(NativeWindow window) {
  // Window 0 never exists; otherwise the window exists when its attributes request gets a reply,
  // and the error reply is discarded.
  if (!impl_->conn || window == 0) return false;
  MutexLock lock(impl_->mu);
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_window_attributes_reply_t> r{xcb_get_window_attributes_reply(
      impl_->conn, xcb_get_window_attributes(impl_->conn, static_cast<xcb_window_t>(window)), &error)};
  std::free(error);
  return static_cast<bool>(r);
}

void X11Desktop::activate(NativeWindow window) {
  // window_exists takes and releases mu, so the lock is taken again afterwards.
  if (!window_exists(window)) return;
  MutexLock lock(impl_->mu);
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window);
  event.type = impl_->active;
  event.data.data32[0] = 2;  // source: a pager, which window managers obey without focus stealing rules
  event.data.data32[1] = XCB_CURRENT_TIME;
  // Sent to the root with the substructure masks so the window manager receives the request.
  xcb_send_event(impl_->conn, 0, impl_->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  // Flushes so the request goes out now and no reply is awaited.
  xcb_flush(impl_->conn);
}
