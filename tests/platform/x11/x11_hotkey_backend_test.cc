/*
 * Exercises X11HotkeyBackend on a live X display. A second client fakes key presses through XTest
 * and holds grabs of its own. The tests check the virtual-key-to-keysym table, delivery of grabbed
 * presses with Num Lock on, release and wake(), and how HotkeyService reports a pair that another
 * client already holds.
 */
#include "platform/x11/x11_hotkey_backend.h"

#include <gtest/gtest.h>

#include <future>

#include "hotkey/hotkey_service.h"
#include "platform/x11/vk_keysym.h"

// Xlib's macros (None, Bool, …) must come after gtest.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

// A second X client that presses keys through XTest and can hold grabs of its own.
struct OtherClient {
  Display* dpy = XOpenDisplay(nullptr);
  ~OtherClient() {
    if (dpy) XCloseDisplay(dpy);
  }
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down ? True : False, CurrentTime);
    XSync(dpy, False);
  }
  void tap(std::initializer_list<KeySym> mods, KeySym sym) {
    for (KeySym m : mods) key(m, true);
    key(sym, true);
    key(sym, false);
    for (KeySym m : mods) key(m, false);
  }
};

// Records a failure without stopping the test, and returns null so that the caller's ASSERT can
// end it.
std::unique_ptr<HotkeyBackend> connect_backend() {
  auto backend = X11HotkeyBackend::connect();
  if (!backend) ADD_FAILURE() << backend.error().display();
  return backend ? std::move(*backend) : nullptr;
}

TEST(X11HotkeyBackend, MapsVirtualKeysToKeysyms) {
  // Pairs of a virtual key code and its expected keysym. 0x07 has no keysym and must map to 0.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x77, XK_F8},    {0x87, XK_F24},  {0x41, XK_a},         {0x35, XK_5},    {0x63, XK_KP_3},  {0x6F, XK_KP_Divide},
      {0x21, XK_Prior}, {0x25, XK_Left}, {0xBA, XK_semicolon}, {0xE2, XK_less}, {0x13, XK_Pause}, {0x07, 0},
  };
  for (const auto& [vk, sym] : cases) EXPECT_EQ(vk_to_keysym(vk), sym) << vk;
}

TEST(X11HotkeyBackend, APressOfTheGrabbedKeyArrivesWithAnyLockState) {
  auto backend = connect_backend();
  ASSERT_TRUE(backend);
  // An empty result means the grab took. Ids 3 and 49 are what wait() reports for each pair. 0x77
  // is F8.
  ASSERT_FALSE(backend->grab(3, {kModAlt, 0x77}));
  ASSERT_FALSE(backend->grab(49, {kModAlt | kModShift, 0x77}));
  OtherClient other;
  ASSERT_TRUE(other.dpy);

  // wait() blocks until a grabbed press arrives, so it runs on another thread while the other
  // client types.
  auto pressed = std::async(std::launch::async, [&] { return backend->wait(); });
  other.tap({XK_Alt_L}, XK_F8);
  ASSERT_EQ(pressed.wait_for(3s), std::future_status::ready);
  EXPECT_EQ(pressed.get(), (std::vector<uint32_t>{3}));

  // The extra combination and Num Lock on.
  other.tap({}, XK_Num_Lock);
  pressed = std::async(std::launch::async, [&] { return backend->wait(); });
  other.tap({XK_Alt_L, XK_Shift_L}, XK_F8);
  ASSERT_EQ(pressed.wait_for(3s), std::future_status::ready);
  EXPECT_EQ(pressed.get(), (std::vector<uint32_t>{49}));
  // Toggles Num Lock back, so the display's lock state is as it was before.
  other.tap({}, XK_Num_Lock);

  // Released: the press goes to nobody, and wake() ends the wait empty.
  backend->release(3);
  backend->release(49);
  pressed = std::async(std::launch::async, [&] { return backend->wait(); });
  other.tap({XK_Alt_L}, XK_F8);
  // After the release, no press is delivered within 300 ms.
  EXPECT_EQ(pressed.wait_for(300ms), std::future_status::timeout);
  backend->wake();
  ASSERT_EQ(pressed.wait_for(3s), std::future_status::ready);
  EXPECT_EQ(pressed.get(), (std::vector<uint32_t>{}));
}

TEST(X11HotkeyBackend, AGrabHeldByAnotherClientIsTaken) {
  OtherClient other;
  ASSERT_TRUE(other.dpy);
  // The other client grabs Alt+F9 on the root window, so our grab of the same pair cannot succeed.
  const KeyCode f9 = XKeysymToKeycode(other.dpy, XK_F9);
  XGrabKey(other.dpy, f9, Mod1Mask, DefaultRootWindow(other.dpy), True, GrabModeAsync, GrabModeAsync);
  XSync(other.dpy, False);

  // The press handler ignores every id. Only the results of set_clip and probe matter here.
  auto service = HotkeyService::start([] { return X11HotkeyBackend::connect(); }, [](uint32_t) {});
  ASSERT_TRUE(service);
  auto r = service->set_clip(Hotkey{kModAlt, 0x78});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "Alt + F9 ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.");
  // Alt+F8 (0x77) is free, so it can be set.
  EXPECT_TRUE(service->set_clip(Hotkey{kModAlt, 0x77}));
  // Our own clip hotkey is taken for a probe as well, like for any other program.
  EXPECT_FALSE(service->probe(Hotkey{kModAlt, 0x77}));
  // Clearing the clip hotkey releases the grab, so the probe then finds the pair free.
  EXPECT_TRUE(service->set_clip(std::nullopt));
  EXPECT_TRUE(service->probe(Hotkey{kModAlt, 0x77}));
}

}  // namespace
