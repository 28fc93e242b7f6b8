/*
 * Tests the X11 window lister against a live X server, with the fixture acting as window manager.
 * It creates windows with chosen title, PID and state properties, then publishes them in the root
 * window's _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW. Each publish ends with a server round trip, so
 * the lister sees the properties on its own connection. A second test points the lister at a
 * display that does not answer and expects empty results.
 */
#include "platform/x11/x11_window_lister.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Plays the window manager's part: creates windows and publishes them in the root's EWMH list.
class X11WindowListerTest : public ::testing::Test {
 protected:
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;

  void SetUp() override {
    // Without DISPLAY there is no server to connect to, so the test is skipped rather than failed.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    // Only the first screen is used; its root window carries the EWMH lists.
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  }
  void TearDown() override {
    if (c) xcb_disconnect(c);
  }
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t a = r->atom;
    free(r);
    return a;
  }
  // Any of the name and pid arguments may be absent, so windows lacking a property can be built;
  // map decides whether the window is mapped.
  xcb_window_t window(const char* net_name, const char* wm_name, std::optional<uint32_t> pid, bool map) {
    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    if (net_name)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                          static_cast<uint32_t>(strlen(net_name)), net_name);
    if (wm_name)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                          static_cast<uint32_t>(strlen(wm_name)), wm_name);
    if (pid) xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &*pid);
    if (map) xcb_map_window(c, w);
    return w;
  }
  void publish(const std::vector<xcb_window_t>& list, xcb_window_t active) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                        static_cast<uint32_t>(list.size()), list.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                        &active);
    xcb_aux_sync();
  }
  // A GetInputFocus request answered by the server proves that every earlier request on this
  // connection was processed.
  void xcb_aux_sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

TEST_F(X11WindowListerTest, ListsClientWindowsWithTitlesPidsAndVisibility) {
  // A UTF-8 title with non-ASCII bytes must come back unchanged.
  xcb_window_t game = window("Spiel – Fenster ü", nullptr, 4242, true);
  xcb_window_t hidden = window("Unsichtbar", nullptr, 4243, false);
  // Has no title of either kind and is missing from the expected list.
  xcb_window_t untitled = window(nullptr, nullptr, 4244, true);
  xcb_window_t legacy = window(nullptr, "Old title", std::nullopt, true);
  xcb_window_t minimised = window("Minimiert", nullptr, 4245, true);
  xcb_atom_t hidden_state = atom("_NET_WM_STATE_HIDDEN");
  // Mapped but marked _NET_WM_STATE_HIDDEN, so the lister reports it as not visible.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, minimised, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &hidden_state);
  xcb_window_t destroyed = window("Weg", nullptr, 1, true);
  publish({game, hidden, untitled, legacy, minimised, destroyed}, game);
  xcb_destroy_window(c, destroyed);  // listed but gone: skipped, no error
  xcb_aux_sync();

  X11WindowLister lister;
  ASSERT_TRUE(lister.connected());
  std::vector<WindowInfo> want = {
      {"Spiel – Fenster ü", 4242, true},
      {"Unsichtbar", 4243, false},
      // Without _NET_WM_PID the X server names the owning client: this test process.
      {"Old title", static_cast<uint32_t>(getpid()), true},
      {"Minimiert", 4245, false},
  };
  // The vector comparison expects the published order, with the untitled and destroyed windows
  // dropped.
  EXPECT_EQ(lister.list_windows(), want);
  EXPECT_EQ(lister.foreground_pid(), 4242u);
  publish({game}, XCB_WINDOW_NONE);
  // With the active window set to none there is no foreground process.
  EXPECT_EQ(lister.foreground_pid(), std::nullopt);
}

TEST(X11WindowListerNoDisplayTest, EmptyWithoutDisplay) {
  X11WindowLister lister(":987");
  EXPECT_FALSE(lister.connected());
  EXPECT_TRUE(lister.list_windows().empty());
  EXPECT_EQ(lister.foreground_pid(), std::nullopt);
}

}  // namespace
