/*
 * Implements global shortcuts as passive key grabs on the root window over a private XCB
 * connection. connect loads the keyboard map first; grab then resolves a virtual key to a keycode
 * through vk_to_keysym and that map. It grabs one variant for each lock combination and records
 * the grab in grabs. wait flushes, drains events through collect and blocks in poll on both the X
 * socket and an eventfd that wake() writes.
 */
#include "platform/x11/x11_hotkey_backend.h"

#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "platform/x11/vk_keysym.h"

namespace {

// The X error code that grab reports as the key being taken.
constexpr uint8_t kBadAccess = 10;
// Only these modifier bits are compared, so Caps Lock and Num Lock states never affect matching.
constexpr uint16_t kShortcutMods = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// Maps the shortcut's modifier flags to X masks, with Alt as Mod1.
uint16_t x_mods(uint32_t mods) {
  uint16_t m = 0;
  if (mods & kModAlt) m |= XCB_MOD_MASK_1;
  if (mods & kModCtrl) m |= XCB_MOD_MASK_CONTROL;
  if (mods & kModShift) m |= XCB_MOD_MASK_SHIFT;
  return m;
}

struct Grab {
  xcb_keycode_t keycode = 0;
  uint16_t mods = 0;
};

}  // namespace

// keysyms is a flat table of keysyms_per_code columns per keycode, starting at min_keycode; grabs
// maps each id to its keycode and modifiers.
struct X11HotkeyBackend::Impl {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  int wake_fd = -1;
  xcb_keycode_t min_keycode = 0;
  uint8_t keysyms_per_code = 0;
  std::vector<xcb_keysym_t> keysyms;
  uint16_t num_lock = 0;
  std::map<uint32_t, Grab> grabs;
  // An event read ahead while telling auto-repeat from a real release.
  xcb_generic_event_t* pending = nullptr;

  ~Impl() {
    std::free(pending);
    if (conn) xcb_disconnect(conn);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void load_keyboard() {
    const xcb_setup_t* setup = xcb_get_setup(conn);
    min_keycode = setup->min_keycode;
    // The count of keycodes the server covers, e.g. 8 to 255 gives 248.
    const uint8_t count = setup->max_keycode - setup->min_keycode + 1;
    keysyms.clear();
    keysyms_per_code = 0;
    if (auto* reply =
            xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, min_keycode, count), nullptr)) {
      keysyms_per_code = reply->keysyms_per_keycode;
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
      keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
      std::free(reply);
    }
    // keycode_of uses the keysyms just loaded, so the Num Lock lookup must come after them.
    num_lock = 0;
    const xcb_keycode_t num_code = keycode_of(XK_Num_Lock);
    if (auto* reply = xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr)) {
      const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
      const int per = reply->keycodes_per_modifier;
      // Finds the modifier row holding Num_Lock's keycode, e.g. row 4 (Mod2) gives num_lock 0x10.
      for (int mod = 0; mod < 8 && num_code; ++mod)
        for (int i = 0; i < per; ++i)
          if (codes[mod * per + i] == num_code) num_lock = static_cast<uint16_t>(1u << mod);
      std::free(reply);
    }
  }

  // Searches column by column, so a keysym in an earlier column wins; within a column the lowest
  // keycode wins.
  xcb_keycode_t keycode_of(uint32_t keysym) const {
    if (!keysym || !keysyms_per_code) return 0;
    const size_t codes = keysyms.size() / keysyms_per_code;
    for (uint8_t col = 0; col < keysyms_per_code; ++col)
      for (size_t i = 0; i < codes; ++i)
        if (keysyms[i * keysyms_per_code + col] == keysym) return static_cast<xcb_keycode_t>(min_keycode + i);
    return 0;
  }

  // Two masks, or four when Num Lock sits on a modifier.
  std::vector<uint16_t> lock_variants() const {
    std::vector<uint16_t> v{0, XCB_MOD_MASK_LOCK};
    if (num_lock) {
      v.push_back(num_lock);
      v.push_back(static_cast<uint16_t>(num_lock | XCB_MOD_MASK_LOCK));
    }
    return v;
  }

  // Ungrabs every variant, whether or not each one was granted.
  void ungrab(const Grab& g) {
    for (uint16_t v : lock_variants()) xcb_ungrab_key(conn, g.keycode, root, g.mods | v);
  }

  xcb_generic_event_t* next_event() {
    if (pending) {
      auto* e = pending;
      pending = nullptr;
      return e;
    }
    return xcb_poll_for_event(conn);
  }

  // The ids of the presses among the queued events.
  void collect(std::vector<uint32_t>& pressed) {
    while (auto* e = next_event()) {
      // Masking the high bit ignores the sent-event flag.
      const uint8_t type = e->response_type & 0x7f;
      if (type == XCB_KEY_RELEASE) {
        // Auto-repeat arrives as a release and a press with the same time stamp.
        auto* release = reinterpret_cast<xcb_key_release_event_t*>(e);
        // Looks only at events already read, so a real release at the end of the queue is not held
        // back.
        if (auto* after = xcb_poll_for_queued_event(conn)) {
          auto* press = reinterpret_cast<xcb_key_press_event_t*>(after);
          if ((after->response_type & 0x7f) == XCB_KEY_PRESS && press->detail == release->detail &&
              press->time == release->time) {
            std::free(after);
          } else {
            // Any event other than the matching press is kept and handled on the next pass.
            pending = after;
          }
        }
      } else if (type == XCB_KEY_PRESS) {
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(e);
        const uint16_t mods = press->state & kShortcutMods;
        for (const auto& [id, g] : grabs)
          if (g.keycode == press->detail && g.mods == mods) {
            pressed.push_back(id);
            break;
          }
      } else if (type == XCB_MAPPING_NOTIFY) {
        // The keyboard map changed, so it is reloaded; grabs already made keep their keycodes.
        load_keyboard();
      }
      std::free(e);
    }
  }
};

X11HotkeyBackend::X11HotkeyBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11HotkeyBackend::~X11HotkeyBackend() = default;

AppResult<std::unique_ptr<HotkeyBackend>> X11HotkeyBackend::connect(const std::string& display_name) {
  auto impl = std::make_unique<Impl>();
  int screen_no = 0;
  impl->conn = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_no);
  // If connecting fails, impl's destructor disconnects the failed connection.
  if (xcb_connection_has_error(impl->conn)) return message_error("keine Verbindung zum X-Server");
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl->conn));
  for (int i = 0; i < screen_no && it.rem; ++i) xcb_screen_next(&it);
  // The reported screen number is beyond the roots list.
  if (!it.rem) return message_error("kein Bildschirm");
  impl->root = it.data->root;
  // The counter is non-blocking; wake() writes to it and wait() reads it.
  impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake_fd < 0) return message_error("kein eventfd");
  // Loads the keyboard before returning so grab can resolve keysyms.
  impl->load_keyboard();
  return std::unique_ptr<HotkeyBackend>(new X11HotkeyBackend(std::move(impl)));
}

std::optional<GrabFailure> X11HotkeyBackend::grab(uint32_t id, Hotkey key) {
  auto& s = *impl_;
  // A 0 from either step, an unmapped virtual key or a keysym on no key, means there is no key to
  // grab.
  const xcb_keycode_t code = s.keycode_of(vk_to_keysym(key.vk));
  if (!code) return GrabFailure{GrabFailure::Kind::NoKey};
  const Grab g{code, x_mods(key.mods)};
  // One of our own ids already holds it: the server would silently share the grab.
  for (const auto& [other, held] : s.grabs)
    if (other != id && held.keycode == g.keycode && held.mods == g.mods) return GrabFailure{GrabFailure::Kind::Taken};
  std::vector<xcb_void_cookie_t> cookies;
  // Sends all variants as checked requests first, then collects each result.
  for (uint16_t v : s.lock_variants())
    cookies.push_back(
        xcb_grab_key_checked(s.conn, 1, s.root, g.mods | v, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  std::optional<GrabFailure> failure;
  for (auto cookie : cookies)
    if (auto* error = xcb_request_check(s.conn, cookie)) {
      // The first error decides the kind of failure.
      if (!failure)
        failure = error->error_code == kBadAccess ? GrabFailure{GrabFailure::Kind::Taken}
                                                  : GrabFailure{GrabFailure::Kind::Failed, error->error_code};
      std::free(error);
    }
  // A broken connection counts as failed even without an error reply.
  if (xcb_connection_has_error(s.conn)) failure = GrabFailure{GrabFailure::Kind::Failed, 0};
  if (failure) {
    // The variants that did succeed are ours; give them back.
    s.ungrab(g);
    xcb_flush(s.conn);
    return failure;
  }
  s.grabs[id] = g;
  return std::nullopt;
}

void X11HotkeyBackend::release(uint32_t id) {
  auto& s = *impl_;
  auto it = s.grabs.find(id);
  // Unknown ids are ignored.
  if (it == s.grabs.end()) return;
  s.ungrab(it->second);
  s.grabs.erase(it);
  xcb_flush(s.conn);
}

std::optional<std::vector<uint32_t>> X11HotkeyBackend::wait() {
  auto& s = *impl_;
  std::vector<uint32_t> pressed;
  while (true) {
    // Flushes so pending grab and ungrab requests reach the server before blocking.
    xcb_flush(s.conn);
    if (xcb_connection_has_error(s.conn)) return std::nullopt;
    // Events may already be buffered where poll cannot see them, so the queue is drained first.
    s.collect(pressed);
    if (!pressed.empty()) return pressed;
    pollfd fds[2] = {{xcb_get_file_descriptor(s.conn), POLLIN, 0}, {s.wake_fd, POLLIN, 0}};
    // A failed poll, such as an interruption, retries the loop.
    if (::poll(fds, 2, -1) < 0) continue;  // EINTR
    if (fds[1].revents & POLLIN) {
      uint64_t n;
      (void)!::read(s.wake_fd, &n, sizeof n);
      s.collect(pressed);
      // After a wake the list may be empty; a wake returns even with no presses.
      return pressed;
    }
    // A hangup or error on the X socket ends waiting with no result.
    if (fds[0].revents & (POLLERR | POLLHUP)) return std::nullopt;
  }
}

// Adds 1 to the counter; several wakes before one read merge into a single wake.
void X11HotkeyBackend::wake() {
  const uint64_t one = 1;
  (void)!::write(impl_->wake_fd, &one, sizeof one);
}

// Rings the bell at the base volume and flushes so it sounds now.
void X11HotkeyBackend::beep() {
  xcb_bell(impl_->conn, 0);
  xcb_flush(impl_->conn);
}
