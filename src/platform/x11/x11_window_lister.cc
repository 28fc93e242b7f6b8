/*
 * Lists the window manager's top-level windows on an X display, with each window's title, process
 * id and visibility, and reports the process id of the active window. Impl holds one XCB
 * connection, the root window of the chosen screen and the atoms interned once by the constructor.
 * The public queries take `mu`, read a list of windows from a root property, and then ask Impl's
 * helpers about each window in turn. A failed request yields an empty or absent value, so a window
 * that disappears mid-read drops out instead of raising an error.
 */
#include "platform/x11/x11_window_lister.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "base/mutex.h"
#include "base/text_util.h"

namespace {
// Owns a reply that xcb allocates with malloc and frees it on scope exit, so every early return
// releases it; a null pointer means the request failed.
template <class T>
struct Reply {
  T* p = nullptr;
  ~Reply() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};
}  // namespace

struct X11WindowLister::Impl {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  // One exchange with the server at a time: every query below runs under it.
  Mutex mu;
  xcb_atom_t client_list = 0, active_window = 0, wm_pid = 0, net_wm_name = 0, utf8 = 0, wm_state = 0, state_hidden = 0;
  bool has_xres = false;

  // With only_if_exists 0 the server creates an atom it lacks; a failed request gives
  // XCB_ATOM_NONE, which matches no property later.
  xcb_atom_t atom(const char* name) REQUIRES(mu) {
    Reply<xcb_intern_atom_reply_t> r{
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr)};
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  // Requests up to 1 << 16 units of 32 bits; the value length is in bytes, so a reply of 12 bytes
  // gives 3 items. A missing property, a failed request or an 8- or 16-bit format all give an
  // empty vector.
  std::vector<uint32_t> u32_property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) REQUIRES(mu) {
    Reply<xcb_get_property_reply_t> r{
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, type, 0, 1 << 16), nullptr)};
    if (!r || r->format != 32) return {};
    auto* items = static_cast<const uint32_t*>(xcb_get_property_value(r.p));
    int n = xcb_get_property_value_length(r.p) / 4;
    return std::vector<uint32_t>(items, items + n);
  }

  // Up to 1 << 14 units of four bytes, so at most 65536 bytes of text; only 8-bit properties are
  // read as text.
  std::string text_property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) REQUIRES(mu) {
    Reply<xcb_get_property_reply_t> r{
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, type, 0, 1 << 14), nullptr)};
    if (!r || r->format != 8) return {};
    auto* data = static_cast<const char*>(xcb_get_property_value(r.p));
    return std::string(data, static_cast<size_t>(xcb_get_property_value_length(r.p)));
  }

  // The result is made valid UTF-8; an empty title makes list_windows skip the window.
  std::string title(xcb_window_t w) REQUIRES(mu) {
    std::string t = text_property(w, net_wm_name, utf8);
    // WM_NAME is Latin-1 (STRING) or compound text; its ASCII part is what matters here.
    if (t.empty()) t = text_property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
    return utf8_make_valid(t);
  }

  // A _NET_WM_PID of 0 counts as missing. The X-Resource fallback asks for the local process id of
  // the client that owns `w`, and it takes the first positive value it finds.
  std::optional<uint32_t> pid_of(xcb_window_t w) REQUIRES(mu) {
    auto pid = u32_property(w, wm_pid, XCB_ATOM_CARDINAL);
    if (!pid.empty() && pid[0] > 0) return pid[0];
    if (!has_xres) return std::nullopt;
    xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> r{
        xcb_res_query_client_ids_reply(conn, xcb_res_query_client_ids(conn, 1, &spec), nullptr)};
    if (!r) return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(r.p); it.rem; xcb_res_client_id_value_next(&it)) {
      if (it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID &&
          xcb_res_client_id_value_value_length(it.data) >= 1) {
        uint32_t p = *xcb_res_client_id_value_value(it.data);
        if (p > 0) return p;
      }
    }
    return std::nullopt;
  }

  // A window counts as visible only if it is viewable and its _NET_WM_STATE lacks the hidden atom;
  // a failed attributes request counts as not visible.
  bool visible(xcb_window_t w) REQUIRES(mu) {
    Reply<xcb_get_window_attributes_reply_t> r{
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr)};
    if (!r || r->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    for (uint32_t a : u32_property(w, wm_state, XCB_ATOM_ATOM))
      if (a == state_hidden) return false;
    return true;
  }
};

// On a failed connection `conn` stays null, and every later query returns empty.
X11WindowLister::X11WindowLister(const std::string& display_name) : impl_(std::make_unique<Impl>()) {
  int screen_no = 0;
  xcb_connection_t* c = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_no);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return;
  }
  impl_->conn = c;
  // The lock is held during construction because atom() requires `mu`.
  MutexLock lock(impl_->mu);
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // `screen_no` is the screen named by the display string; the roots iterator is advanced that
  // many times.
  for (int i = 0; i < screen_no && it.rem; ++i) xcb_screen_next(&it);
  impl_->root = it.data->root;
  impl_->client_list = impl_->atom("_NET_CLIENT_LIST");
  impl_->active_window = impl_->atom("_NET_ACTIVE_WINDOW");
  impl_->wm_pid = impl_->atom("_NET_WM_PID");
  impl_->net_wm_name = impl_->atom("_NET_WM_NAME");
  impl_->utf8 = impl_->atom("UTF8_STRING");
  impl_->wm_state = impl_->atom("_NET_WM_STATE");
  impl_->state_hidden = impl_->atom("_NET_WM_STATE_HIDDEN");
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_res_id);
  // X-Resource QueryClientIds needs version 1.2, so an older server leaves `has_xres` false and
  // pid_of relies on _NET_WM_PID alone.
  if (ext && ext->present) {
    Reply<xcb_res_query_version_reply_t> v{xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr)};
    impl_->has_xres = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
}

X11WindowLister::~X11WindowLister() {
  if (impl_->conn) xcb_disconnect(impl_->conn);
}

bool X11WindowLister::connected() const { return impl_->conn != nullptr; }

std::vector<WindowInfo> X11WindowLister::list_windows() {
  std::vector<WindowInfo> out;
  if (!impl_->conn) return out;
  MutexLock lock(impl_->mu);
  // Windows stay in client-list order, and a window whose pid is unknown gets 0.
  for (uint32_t w : impl_->u32_property(impl_->root, impl_->client_list, XCB_ATOM_WINDOW)) {
    std::string title = impl_->title(w);
    if (title.empty()) continue;
    auto pid = impl_->pid_of(w);
    out.push_back({std::move(title), pid.value_or(0), impl_->visible(w)});
  }
  return out;
}

std::optional<uint32_t> X11WindowLister::foreground_pid() {
  if (!impl_->conn) return std::nullopt;
  MutexLock lock(impl_->mu);
  auto active = impl_->u32_property(impl_->root, impl_->active_window, XCB_ATOM_WINDOW);
  // XCB_WINDOW_NONE (0) means no window is active.
  if (active.empty() || active[0] == XCB_WINDOW_NONE) return std::nullopt;
  return impl_->pid_of(active[0]);
}
