// The crosshair's state record, its windows and their placement, the popup and the watch
// thread, on a fake desktop.
#include <gtest/gtest.h>

#include "commands/crosshair_json.h"
#include "crosshair/crosshair_hotkeys.h"
#include "crosshair/crosshair_popup.h"
#include "crosshair/overlay_windows.h"
#include "crosshair_fixture.h"

namespace {

using namespace std::chrono_literals;

// The fresh state: overlay off but visible, the default config, F2 as the default hotkey with no
// error, no chosen monitor, and the one test monitor offered. It is labelled as the primary and,
// having no usable name, gets the id "screen" here.
TEST(CrosshairState, FreshStateJson) {
  CrosshairRig rig;
  EXPECT_EQ(
      crosshair_state_json(snapshot_crosshair_state(rig.app)).dump(),
      R"({"enabled":false,"visible":true,"config":{"shape":"cross","color":"#00FF88","opacity":1.0,"size":6,)"
      R"("thickness":2,"gap":2,"dotSize":2,"circleRadius":10,"outline":true,"outlineThickness":1,)"
      R"("outlineColor":"#000000","shadow":false},"hotkey":{"mods":0,"vk":113,"label":"F2","isDefault":true},)"
      R"x("hotkeyError":null,"monitor":null,"monitors":[{"id":"screen","label":"Bildschirm 1 · 1920×1080 (Hauptbildschirm)",)x"
      R"("primary":true}],"popupOpen":false})");
}

// Ids and the primary flag are derived per entry. An unnamed monitor is never primary, even when
// its geometry equals the primary's.
TEST(CrosshairState, MonitorChoices) {
  // Unnamed monitors get their position as id; "primary" needs the primary's name to be that text.
  auto list = monitor_choices({test_monitor(std::nullopt), test_monitor(std::nullopt, 1920, 0, 2560, 1440)},
                              test_monitor(std::nullopt, 1920, 0, 2560, 1440));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "monitor-0");
  EXPECT_EQ(list[1].id, "monitor-1");
  EXPECT_FALSE(list[1].primary);
  list = monitor_choices({test_monitor("DP-1"), test_monitor("HDMI-1", 1920, 0, 2560, 1440)}, test_monitor("HDMI-1"));
  EXPECT_EQ(list[1].label, "Bildschirm 2 · 2560×1440 (Hauptbildschirm)");
  EXPECT_TRUE(list[1].primary);
  EXPECT_EQ(list[0].label, "Bildschirm 1 · 1920×1080");
  // A name that cannot be sent back as a monitor id is replaced by the position.
  list = monitor_choices({test_monitor("a/b"), test_monitor(std::string(65, 'm'), 1920, 0)}, test_monitor("a/b"));
  EXPECT_EQ(list[0].id, "monitor-0");
  EXPECT_TRUE(list[0].primary);
  EXPECT_EQ(list[1].id, "monitor-1");
  CrosshairRig rig;
  // With no monitors and no primary, the snapshot offers no choices.
  rig.desktop->set_monitors({}, std::nullopt);
  EXPECT_TRUE(snapshot_crosshair_state(rig.app).monitors.empty());
}

// The overlay is 256 pixels square and centred: x = left + (width − 256) / 2. For example, −2560 +
// (2560 − 256) / 2 = −1408 and (1440 − 256) / 2 = 592. A monitor smaller than the overlay gives
// negative offsets: (200 − 256) / 2 = −28 and (100 − 256) / 2 = −78.
TEST(CrosshairOverlay, PlacementOnTheChosenMonitor) {
  struct Case {
    MonitorInfo monitor;
    std::int32_t x, y;
  } cases[] = {
      {test_monitor("A"), 832, 412},
      {test_monitor("A", -2560, 0, 2560, 1440), -1408, 592},
      {test_monitor("A", 0, 0, 200, 100), -28, -78},  // narrower than the overlay
  };
  for (const auto& k : cases) {
    EXPECT_EQ(overlay_origin(k.monitor), std::make_pair(k.x, k.y));
  }
  MonitorInfo scaled = test_monitor("A");
  scaled.scale = 1.5;
  scaled.work_height = 1040;
  // The popup's unscaled width 344 and margin 12 (see the popup test) become 516 and 18 at scale
  // 1.5. It sits in the top-right corner: x = 1920 − 516 − 18.
  const PopupRect r = popup_rect(scaled);
  EXPECT_EQ(r.width, 516);
  EXPECT_EQ(r.height, 714);
  EXPECT_EQ(r.x, 1920 - 516 - 18);
  EXPECT_EQ(r.y, 18);
}

// Placement is remembered in last_placement. An unforced call moves the window only when the
// chosen monitor's rectangle differs from it, while a forced call always moves.
TEST(CrosshairOverlay, PlacesOnlyWhenTheMonitorChangedUnlessForced) {
  CrosshairRig rig;
  rig.desktop->set_monitors({test_monitor("LEFT", 0, 0, 960, 1080), test_monitor("RIGHT", 960, 0, 960, 1080)}, 0);
  ensure_crosshair_windows(rig.app);
  rig.change([](CrosshairData& d) { d.monitor = "RIGHT"; });
  place_crosshair_overlay(rig.app, false);
  auto w = *rig.desktop->window(kCrosshairWindow);
  EXPECT_EQ(w.width, 256);
  // RIGHT starts at 960 and is 960 wide: 960 + (960 − 256) / 2 = 960 + 352.
  EXPECT_EQ(w.x, 960 + 352);
  EXPECT_EQ(w.y, 412);
  place_crosshair_overlay(rig.app, false);
  EXPECT_EQ(rig.desktop->window(kCrosshairWindow)->moves, 1);
  place_crosshair_overlay(rig.app, true);
  EXPECT_EQ(rig.desktop->window(kCrosshairWindow)->moves, 2);
  // An id that matches no monitor means the primary one.
  rig.change([](CrosshairData& d) { d.monitor = "gone"; });
  place_crosshair_overlay(rig.app, false);
  EXPECT_EQ(rig.desktop->window(kCrosshairWindow)->x, 352);
  EXPECT_EQ(rig.data().last_placement, (Placement{0, 0, 960, 1080}));
}

// "monitor-1" selects the second unnamed monitor by index: x = 1920 + (2560 − 256) / 2 = 1920 +
// 1152 and y = (1440 − 256) / 2 = 592.
TEST(CrosshairOverlay, UnnamedMonitorsAreChosenByPosition) {
  CrosshairRig rig;
  rig.desktop->set_monitors(
      {test_monitor(std::nullopt, 0, 0, 1920, 1080), test_monitor(std::nullopt, 1920, 0, 2560, 1440)}, 0);
  rig.change([](CrosshairData& d) { d.monitor = "monitor-1"; });
  ensure_crosshair_windows(rig.app);
  place_crosshair_overlay(rig.app, true);
  EXPECT_EQ(rig.desktop->window(kCrosshairWindow)->x, 1920 + 1152);
  EXPECT_EQ(rig.desktop->window(kCrosshairWindow)->y, 592);
  auto state = snapshot_crosshair_state(rig.app);
  ASSERT_EQ(state.monitors.size(), 2u);
  EXPECT_EQ(state.monitors[1].id, "monitor-1");
  EXPECT_EQ(state.monitors[0].primary, false);  // the primary has no name to match
}

// Creating the popup takes the foreground in this fake. ensure_crosshair_windows hands it back to
// the window that had it (0x77), and it leaves the overlay click-through and the popup hidden.
TEST(CrosshairOverlay, CreatingWindowsGivesTheForegroundBack) {
  CrosshairRig rig;
  rig.desktop->add_foreign_window(0x77);
  rig.desktop->set_foreground(0x77);
  rig.desktop->popup_takes_foreground(true);
  ensure_crosshair_windows(rig.app);
  EXPECT_EQ(rig.desktop->restored(), std::vector<NativeWindow>{0x77});
  EXPECT_TRUE(rig.desktop->window(kCrosshairWindow)->click_through);
  EXPECT_FALSE(rig.desktop->window(kCrosshairPopupWindow)->visible);
  // Both present: nothing is created and the foreground is not touched.
  ensure_crosshair_windows(rig.app);
  // Two creates in total: the second call found both windows and created nothing.
  EXPECT_EQ(rig.desktop->creates(), 2);
  EXPECT_EQ(rig.desktop->restored().size(), 1u);
}

// A failed overlay is only logged with the platform's reason, and the popup is still created.
TEST(CrosshairOverlay, AFailedWindowIsLoggedAndTheOtherStillMade) {
  TempLog log;
  CrosshairRig rig;
  rig.desktop->fail_create(kCrosshairWindow);
  ensure_crosshair_windows(rig.app);
  EXPECT_EQ(log.count("Crosshair-Overlay konnte nicht erstellt werden: kein Fenster für crosshair"), 1);
  EXPECT_TRUE(rig.desktop->window(kCrosshairPopupWindow));
}

// Opening saves the foreground window so closing can return focus to it; the popup sits at 1920 −
// 344 − 12.
TEST(CrosshairPopup, OpenAndCloseRememberTheForeground) {
  TempLog log;
  CrosshairRig rig;
  rig.desktop->add_foreign_window(0x55);
  rig.desktop->set_foreground(0x55);
  open_crosshair_popup(rig.app);
  EXPECT_TRUE(rig.data().popup_open);
  EXPECT_EQ(rig.data().saved_foreground, 0x55u);
  EXPECT_TRUE(rig.desktop->window(kCrosshairPopupWindow)->visible);
  EXPECT_EQ(rig.desktop->window(kCrosshairPopupWindow)->x, 1920 - 344 - 12);
  const int events = rig.state_events();
  rig.desktop->set_foreground(0x66);
  // A second open while open keeps the first saved window and sends no event.
  open_crosshair_popup(rig.app);  // already open: nothing changes
  EXPECT_EQ(rig.data().saved_foreground, 0x55u);
  EXPECT_EQ(rig.state_events(), events);

  // Closing with an unset blurred flag hides the popup and restores the saved window, and the log
  // line reports that focus went back.
  handle_crosshair_popup(rig.app, false, std::nullopt);
  EXPECT_FALSE(rig.data().popup_open);
  EXPECT_FALSE(rig.desktop->window(kCrosshairPopupWindow)->visible);
  EXPECT_EQ(rig.desktop->restored().back(), 0x55u);
  EXPECT_EQ(log.count("Crosshair-Popup geschlossen (Fokus zurück: true)"), 1);
  // A close while already closed writes no line and sends no event, so exactly one event follows
  // the first close.
  handle_crosshair_popup(rig.app, false, false);  // closed already: no line, no event
  EXPECT_EQ(log.count("Crosshair-Popup geschlossen"), 1);
  EXPECT_EQ(rig.state_events(), events + 1);
}

// Each press is logged. With the overlay off, a press does nothing else, so three presses are
// counted, of which two toggle the popup.
TEST(CrosshairPopup, HotkeyPressesToggleItAndEscapeClosesItWithALine) {
  TempLog log;
  CrosshairRig rig;
  rig.desktop->add_foreign_window(0x55);
  rig.desktop->set_foreground(0x55);
  press_crosshair_hotkey(rig.app);  // overlay off: the press is only logged
  EXPECT_FALSE(rig.data().popup_open);
  rig.change([](CrosshairData& d) { d.enabled = true; });
  press_crosshair_hotkey(rig.app);
  ASSERT_TRUE(rig.data().popup_open);
  press_crosshair_hotkey(rig.app);
  EXPECT_FALSE(rig.data().popup_open);
  EXPECT_EQ(log.count("INFO  Crosshair-Hotkey gedrückt"), 3);

  press_crosshair_hotkey(rig.app);
  ASSERT_TRUE(rig.data().popup_open);
  press_crosshair_escape(rig.app);
  EXPECT_FALSE(rig.data().popup_open);
  EXPECT_FALSE(rig.desktop->window(kCrosshairPopupWindow)->visible);
  EXPECT_EQ(rig.desktop->restored().back(), 0x55u);
  const std::string text = log.text();
  // The escape line is written before the close line it causes.
  const auto escape = text.find("INFO  Escape (Popup) gedrückt");
  ASSERT_NE(escape, std::string::npos);
  EXPECT_LT(escape, text.rfind("Crosshair-Popup geschlossen (Fokus zurück: true)"));
  // Escape while closed is logged only: two escape lines but still two close lines.
  press_crosshair_escape(rig.app);  // closed already: the press is logged, nothing else happens
  EXPECT_EQ(log.count("Escape (Popup) gedrückt"), 2);
  EXPECT_EQ(log.count("Crosshair-Popup geschlossen"), 2);
}

// When the popup itself is in front, there is nothing to save (0), and closing restores no window.
TEST(CrosshairPopup, OpenedWhileItselfInFrontSavesNothing) {
  CrosshairRig rig;
  ensure_crosshair_windows(rig.app);
  rig.desktop->set_foreground(rig.desktop->native_window(kCrosshairPopupWindow));
  open_crosshair_popup(rig.app);
  EXPECT_EQ(rig.data().saved_foreground, 0u);
  close_crosshair_popup(rig.app, true);
  EXPECT_TRUE(rig.desktop->restored().empty());
}

// A blur closes the popup only once the grace period after popup_opened_at has passed, and only
// when another window is actually in front.
TEST(CrosshairPopup, BlurClosesOnlyAfterTheGracePeriod) {
  TempLog log;
  CrosshairRig rig;
  rig.desktop->add_foreign_window(0x55);
  rig.desktop->set_foreground(0x55);
  handle_crosshair_popup(rig.app, true, true);  // "blurred" is not looked at when opening
  ASSERT_TRUE(rig.data().popup_open);
  // Right after opening, inside the grace period, the blur is ignored and not even logged.
  handle_crosshair_popup(rig.app, false, true);
  EXPECT_TRUE(rig.data().popup_open);
  EXPECT_EQ(log.count("Fokus verloren"), 0);
  // Pushing popup_opened_at 400 ms back moves the popup past the grace period.
  rig.change([](CrosshairData& d) { d.popup_opened_at = std::chrono::steady_clock::now() - 400ms; });
  // Still the active window (a global hotkey grabbed the keyboard for a moment): no focus loss.
  handle_crosshair_popup(rig.app, false, true);
  EXPECT_TRUE(rig.data().popup_open);
  rig.desktop->set_foreground(0x55);
  // Now 0x55 is in front: the popup closes with the focus-loss line and without restoring focus,
  // since another window already has it.
  handle_crosshair_popup(rig.app, false, true);
  EXPECT_FALSE(rig.data().popup_open);
  EXPECT_EQ(log.count("Crosshair-Popup: Fokus verloren"), 1);
  EXPECT_EQ(log.count("Crosshair-Popup geschlossen (Fokus zurück: false)"), 1);
  EXPECT_TRUE(rig.desktop->restored().empty());
  // Blurred while closed: the focus-loss line is written again, but no close happens.
  handle_crosshair_popup(rig.app, false, true);  // closed: the line, nothing else
  EXPECT_EQ(log.count("Crosshair-Popup: Fokus verloren"), 2);
  EXPECT_EQ(log.count("Crosshair-Popup geschlossen"), 1);
}

// Opening the studio closes the popup without returning focus and sends a "navigate" event to
// "crosshair". The last such event is what gets checked.
TEST(CrosshairPopup, StudioClosesThePopupAndNavigates) {
  TempLog log;
  CrosshairRig rig;
  open_crosshair_popup(rig.app);
  open_crosshair_studio_task(rig.app);
  EXPECT_FALSE(rig.data().popup_open);
  EXPECT_EQ(log.count("Crosshair-Popup geschlossen (Fokus zurück: false)"), 1);
  bool navigated = false;
  for (const auto& [name, payload] : rig.app.events())
    if (name == "navigate") navigated = payload == "crosshair";
  EXPECT_TRUE(navigated);
}

// Two syncs while enabled start one watch thread and show the click-through overlay at 832 on the
// 1920-wide test monitor.
TEST(CrosshairSync, OnHiddenOffAndOneWatcher) {
  CrosshairRig rig;
  rig.change([](CrosshairData& d) { d.enabled = true; });
  sync_crosshair_windows(rig.app);
  sync_crosshair_windows(rig.app);
  EXPECT_TRUE(rig.crosshair->watch_running.load());
  auto overlay = *rig.desktop->window(kCrosshairWindow);
  EXPECT_TRUE(overlay.visible);
  EXPECT_TRUE(overlay.click_through);
  EXPECT_EQ(overlay.x, 832);

  // Hidden stays hidden through the watch cycles.
  rig.change([](CrosshairData& d) { d.visible = false; });
  sync_crosshair_windows(rig.app);
  // With the watch interval set to 50 ms, 200 ms covers several cycles.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(rig.desktop->window(kCrosshairWindow)->visible);

  // A popup shown while the state says closed is hidden by the next cycle.
  rig.desktop->show(kCrosshairPopupWindow);
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(rig.desktop->window(kCrosshairPopupWindow)->visible);

  rig.change([](CrosshairData& d) { d.enabled = false; });
  // Switching off destroys both windows and forgets last_placement; the watcher notices on a later
  // cycle and exits.
  sync_crosshair_windows(rig.app);
  EXPECT_FALSE(rig.desktop->window(kCrosshairWindow));
  EXPECT_FALSE(rig.desktop->window(kCrosshairPopupWindow));
  EXPECT_FALSE(rig.data().last_placement);
  for (int i = 0; i < 100 && rig.crosshair->watch_running.load(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(rig.crosshair->watch_running.load());
}

// The watcher re-places the overlay when its monitor disappears: without RIGHT, the id falls back
// to LEFT, giving x = 352.
TEST(CrosshairSync, WatchFollowsAnUnpluggedMonitor) {
  CrosshairRig rig;
  rig.desktop->set_monitors({test_monitor("LEFT", 0, 0, 960, 1080), test_monitor("RIGHT", 960, 0, 960, 1080)}, 0);
  rig.change([](CrosshairData& d) {
    d.enabled = true;
    d.monitor = "RIGHT";
  });
  sync_crosshair_windows(rig.app);
  EXPECT_EQ(rig.desktop->window(kCrosshairWindow)->x, 960 + 352);
  rig.desktop->set_monitors({test_monitor("LEFT", 0, 0, 960, 1080)}, 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(rig.desktop->window(kCrosshairWindow)->x, 352);
}

// Each round switches off and then on again 45–51 ms later, close to one 50 ms watch cycle, while
// the first wait of i × 3 ms varies where in the cycle this lands. The sync must leave a running
// watcher even when the old one is just exiting.
TEST(CrosshairSync, ASwitchOnDuringTheWatchersExitKeepsOneWatcher) {
  CrosshairRig rig;
  // Off → on within one cycle, many times: there must always be exactly one watcher afterwards.
  for (int i = 0; i < 20; ++i) {
    rig.change([](CrosshairData& d) { d.enabled = true; });
    sync_crosshair_windows(rig.app);
    std::this_thread::sleep_for(std::chrono::milliseconds(i * 3));
    rig.change([](CrosshairData& d) { d.enabled = false; });
    std::this_thread::sleep_for(std::chrono::milliseconds(45 + i % 7));
    rig.change([](CrosshairData& d) { d.enabled = true; });
    sync_crosshair_windows(rig.app);
    std::this_thread::sleep_for(120ms);
    EXPECT_TRUE(rig.crosshair->watch_running.load()) << i;
  }
}

}  // namespace
