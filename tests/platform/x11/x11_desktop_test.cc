#include "platform/x11/x11_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>

// X's headers define macros (None, Bool) that clash with gtest's: after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

// Monitors set by a client live as long as its connection.
struct SplitScreen {
  Display* d = XOpenDisplay(nullptr);
  SplitScreen() {
    if (!d) return;
    Window root = DefaultRootWindow(d);
    const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    for (int i = 0; i < 2; ++i) {
      XRRMonitorInfo* m = XRRAllocateMonitor(d, 0);
      m->name = XInternAtom(d, i == 0 ? "TEST-L" : "TEST-R", False);
      m->x = i * (w / 2);
      m->width = w / 2;
      m->height = h;
      m->mwidth = 100;
      m->mheight = 100;
      XRRSetMonitor(d, root, m);
      XRRFreeMonitors(m);
    }
    // A panel of 40 pixels at the top, as a window manager would publish it.
    const long area[4] = {0, 40, w, h - 40};
    XChangeProperty(d, root, XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    XSync(d, False);
  }
  ~SplitScreen() {
    if (!d) return;
    XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False));
    XCloseDisplay(d);
  }
};

TEST(X11Desktop, MonitorsFromXRandRWithTheWorkArea) {
  X11Desktop desktop;
  ASSERT_TRUE(desktop.connected()) << "needs an X display";
  SplitScreen split;
  auto list = desktop.monitors();
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& m : *list) names.push_back(m.name.value_or("?"));
  ASSERT_GE(names.size(), 2u);
  const auto right = std::find(names.begin(), names.end(), "TEST-R") - names.begin();
  ASSERT_LT(static_cast<std::size_t>(right), names.size());
  const MonitorInfo& m = (*list)[right];
  EXPECT_GT(m.x, 0);
  EXPECT_EQ(m.work_y, 40);
  EXPECT_EQ(m.work_height, m.height - 40);
  EXPECT_EQ(m.work_x, m.x);
  // Without a monitor marked primary, the one at the desktop's origin stands in.
  auto primary = desktop.primary_monitor();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->x, 0);
}

TEST(X11Desktop, VanishedWindowsAreLeftAlone) {
  X11Desktop desktop;
  ASSERT_TRUE(desktop.connected());
  EXPECT_FALSE(desktop.window_exists(0x7fffff0));
  desktop.activate(0x7fffff0);  // no error, nothing happens
  EXPECT_FALSE(desktop.window_exists(0));
}

TEST(X11Desktop, NoDisplayMeansNoMonitors) {
  X11Desktop desktop(":999");
  EXPECT_FALSE(desktop.connected());
  EXPECT_FALSE(desktop.monitors());
  EXPECT_FALSE(desktop.primary_monitor());
  EXPECT_EQ(desktop.active_window(), 0u);
}

}  // namespace
