// The crosshair commands through the dispatcher: replies, stored settings, events, the delayed
// store of the look, and the restore at start-up.
#include <gtest/gtest.h>

#include "startup/shutdown.h"
#include "commands/dispatcher.h"
#include "crosshair/config_saver.h"
#include "crosshair/crosshair_restore.h"
#include "crosshair/overlay_windows.h"
#include "crosshair_fixture.h"
#include "db/meta_keys.h"
#include "host/page_message.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;

// Holds what the command answered: the value on success, or the error text on refusal.
struct Reply {
  std::optional<ordered_json> value;
  std::optional<std::string> error;
};

// Builds a request as if it came from the main window. The reply must already have been answered
// exactly once when dispatch_command returns, so the command is expected to answer before the call
// ends.
Reply call(FakeApp& app, const std::string& name, const json& args = json::object()) {
  auto out = std::make_shared<CapturedReply>();
  CommandRequest req;
  req.name = name;
  req.payload = args;
  req.app = &app;
  req.window = "main";
  req.reply = std::make_unique<CapturingReply>(out);
  EXPECT_TRUE(dispatch_command(req)) << name;
  EXPECT_EQ(out->answers, 1) << name;
  return {out->value, out->error};
}

// The arguments as the page's message carries them: JSON text, read as the host reads it.
Reply call_message(FakeApp& app, const std::string& name, const std::string& args_text) {
  // The name is JSON-encoded first, because the message carries it as JSON text just like the
  // arguments.
  auto message = read_page_message({json(name).dump(), args_text, {}, {}});
  EXPECT_TRUE(message) << args_text;
  // A message that cannot be read gives an empty Reply; the EXPECT above has already failed the
  // test.
  if (!message) return {};
  auto out = std::make_shared<CapturedReply>();
  // Unlike call, this request passes on the repeated keys the reader found, which is how a
  // duplicated field can be refused.
  CommandRequest req{message->name, std::move(message->payload),           &app,
                     "main",        std::make_unique<CapturingReply>(out), std::move(message->repeated_keys)};
  EXPECT_TRUE(dispatch_command(req)) << name;
  EXPECT_EQ(out->answers, 1) << name;
  return {out->value, out->error};
}

TEST(CrosshairCommands, ConfigIsRepairedAnsweredAndAnnounced) {
  CrosshairRig rig;
  // Three repairs happen at once: '#ff0000' is upper-cased, 0.456 rounds to 0.46 and the unknown
  // shape 'star' falls back to 'cross'. Unset fields take their defaults.
  Reply r = call(rig.app, "set_crosshair_config",
                 {{"config", {{"color", "#ff0000"}, {"opacity", 0.456}, {"shape", "star"}}}});
  ASSERT_TRUE(r.value) << r.error.value_or("");
  EXPECT_EQ(r.value->dump(),
            R"({"shape":"cross","color":"#FF0000","opacity":0.46,"size":6,"thickness":2,"gap":2,"dotSize":2,)"
            R"("circleRadius":10,"outline":true,"outlineThickness":1,"outlineColor":"#000000","shadow":false})");
  // The last event sent carries the same repaired config as the reply.
  EXPECT_EQ(rig.app.events().back().second["config"], *r.value);
  EXPECT_EQ(call(rig.app, "get_crosshair_state").value->at("config"), *r.value);

  // Wrong input is refused as a whole, with a reason naming the expected type; a null config is
  // refused rather than read as defaults.
  struct Bad {
    json config;
    const char* reason;
  } bad[] = {
      {json{{"size", -1}}, "invalid value: integer `-1`, expected u32"},
      {json{{"size", 2.5}}, "invalid type: floating point `2.5`, expected u32"},
      {json(nullptr), "invalid type: null, expected struct CrosshairConfig"},
  };
  // The generation is read before and after: refused calls must not bump it and must leave the
  // earlier repaired look in place.
  const auto generation = rig.crosshair->generation.load();
  for (const auto& b : bad) {
    Reply e = call(rig.app, "set_crosshair_config", {{"config", b.config}});
    ASSERT_TRUE(e.error);
    EXPECT_EQ(*e.error, std::string("invalid args `config` for command `set_crosshair_config`: ") + b.reason);
  }
  EXPECT_EQ(rig.crosshair->generation.load(), generation);
  EXPECT_EQ(call(rig.app, "get_crosshair_state").value->at("config"), *r.value);
}

TEST(CrosshairCommands, ConfigArrayIsReadByPosition) {
  CrosshairRig rig;
  const std::string defaults =
      R"({"shape":"cross","color":"#00FF88","opacity":1.0,"size":6,"thickness":2,"gap":2,"dotSize":2,)"
      R"("circleRadius":10,"outline":true,"outlineThickness":1,"outlineColor":"#000000","shadow":false})";
  // An array fills fields by position in declaration order, and a shorter array leaves the rest at
  // their defaults. In the 12-element case size 100 becomes 30, thickness 0 becomes 1, gap 20
  // becomes 8, circleRadius 0 becomes 2 and outlineThickness 9 becomes 4. 13 elements are refused.
  struct Case {
    json config;
    std::string answer;  // the repaired look, or the refusal's reason
    bool ok;
  } cases[] = {
      {json::array(), defaults, true},
      {json{"dot", "#ff0000"},
       R"({"shape":"dot","color":"#FF0000","opacity":1.0,"size":6,"thickness":2,"gap":2,"dotSize":2,)"
       R"("circleRadius":10,"outline":true,"outlineThickness":1,"outlineColor":"#000000","shadow":false})",
       true},
      {json{"t", "#abcdef", 0.456, 100, 0, 20, 3, 0, false, 9, "#123456", true},
       R"({"shape":"t","color":"#ABCDEF","opacity":0.46,"size":30,"thickness":1,"gap":8,"dotSize":3,)"
       R"("circleRadius":2,"outline":false,"outlineThickness":4,"outlineColor":"#123456","shadow":true})",
       true},
      {json{"t", "#abcdef", 1, 6, 2, 2, 2, 10, true, 1, "#000000", false, 0},
       "invalid length 13, expected struct CrosshairConfig with 12 elements", false},
      {json{"dot", 5}, "invalid type: integer `5`, expected a string", false},
      {json{"dot", "#ff0000", 1, -1}, "invalid value: integer `-1`, expected u32", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.dump());
    // Snapshots taken before the call show that a refused config leaves the look, the generation
    // and the event count unchanged.
    const auto before = rig.data().config;
    const auto generation = rig.crosshair->generation.load();
    const int events = rig.state_events();
    Reply r = call(rig.app, "set_crosshair_config", {{"config", c.config}});
    if (!c.ok) {
      EXPECT_EQ(r.error, "invalid args `config` for command `set_crosshair_config`: " + c.answer);
      EXPECT_EQ(rig.data().config, before);
      EXPECT_EQ(rig.crosshair->generation.load(), generation);
      EXPECT_EQ(rig.state_events(), events);
      continue;
    }
    ASSERT_TRUE(r.value) << r.error.value_or("");
    EXPECT_EQ(r.value->dump(), c.answer);
    EXPECT_EQ(rig.app.events().back().second["config"], *r.value);
  }
}

TEST(CrosshairCommands, AFieldTheMessageHoldsTwiceIsRefused) {
  CrosshairRig rig;
  // Sets size 4 first, so the refused messages can be seen to leave it at 4.
  ASSERT_TRUE(call_message(rig.app, "set_crosshair_config", R"({"config":{"size":4}})").value);
  const auto generation = rig.crosshair->generation.load();
  const int events = rig.state_events();
  // A parsed json object keeps one value per key, so duplicates show up only through the repeated
  // keys the page message reader reports.
  struct Case {
    const char* args;
    const char* field;
  } cases[] = {
      {R"({"config":{"shape":"dot","shape":"t"}})", "shape"},
      {R"({"config":{"size":5,"shape":"dot","size":5}})", "size"},  // even with the same value
  };
  for (const auto& c : cases) {
    Reply r = call_message(rig.app, "set_crosshair_config", c.args);
    EXPECT_EQ(r.error, std::string("invalid args `config` for command `set_crosshair_config`: duplicate field `") +
                           c.field + "`");
  }
  EXPECT_EQ(rig.data().config.size, 4u);
  EXPECT_EQ(rig.crosshair->generation.load(), generation);
  EXPECT_EQ(rig.state_events(), events);

  // Keys that name no field are skipped, repeated or not.
  Reply r = call_message(rig.app, "set_crosshair_config", R"({"config":{"note":1,"note":2,"size":7}})");
  ASSERT_TRUE(r.value) << r.error.value_or("");
  EXPECT_EQ(r.value->at("size"), 7);
}

TEST(CrosshairCommands, ThreeChangesOneHundredMsApartAreStoredOnceAfterTheLast) {
  CrosshairRig rig;
  struct Write {
    std::chrono::steady_clock::time_point at;
    std::string text;
  };
  // The write callback may run off the test thread, so the list is guarded.
  Mutex mu;
  std::vector<Write> writes;
  rig.crosshair->saver->set_on_written([&](const std::string& text) {
    MutexLock lock(mu);
    writes.push_back({std::chrono::steady_clock::now(), text});
  });
  std::chrono::steady_clock::time_point last;
  // Each change comes 100 ms after the one before and restarts the wait, so only the last, size 5,
  // should be written.
  for (int size : {3, 4, 5}) {
    // Taken before the call: the store's wait begins inside it.
    last = std::chrono::steady_clock::now();
    call(rig.app, "set_crosshair_config", {{"config", {{"size", size}}}});
    if (size != 5) std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(rig.setting(meta_key::kCrosshairConfig));  // the command itself writes nothing
  // 900 ms after the last change leaves room past the 800 ms upper bound, so a late second write
  // would still be seen.
  std::this_thread::sleep_for(900ms);
  MutexLock lock(mu);
  ASSERT_EQ(writes.size(), 1u);
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(writes[0].at - last).count();
  std::printf("one write, %lld ms after the last change\n", static_cast<long long>(delay));
  // The write must come at least 400 ms after the last change and well before 800 ms.
  EXPECT_GE(delay, 400);
  EXPECT_LT(delay, 800);
  EXPECT_NE(writes[0].text.find(R"("size":5)"), std::string::npos);
  // The text the saver reported is exactly what the setting holds.
  EXPECT_EQ(rig.setting(meta_key::kCrosshairConfig), writes[0].text);
}

TEST(CrosshairCommands, ChangesFarApartAreStoredEachAndShutdownFlushesAPendingOne) {
  CrosshairRig rig;
  std::atomic<int> writes{0};
  rig.crosshair->saver->set_on_written([&](const std::string&) { ++writes; });
  // 500 ms between changes is longer than the 400 ms wait, so each of the first two is stored on
  // its own.
  call(rig.app, "set_crosshair_config", {{"config", {{"size", 3}}}});
  std::this_thread::sleep_for(500ms);
  call(rig.app, "set_crosshair_config", {{"config", {{"size", 4}}}});
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(writes.load(), 2);
  call(rig.app, "set_crosshair_config", {{"config", {{"size", 9}}}});
  // Shutdown writes the pending size 9 at once instead of waiting out its delay.
  shutdown_app(rig.app);  // well within the 400 ms
  EXPECT_EQ(writes.load(), 3);
  EXPECT_NE(rig.setting(meta_key::kCrosshairConfig)->find(R"("size":9)"), std::string::npos);
  std::this_thread::sleep_for(500ms);
  // Half a second later there is still no further write, so the flushed change is not stored
  // twice.
  EXPECT_EQ(writes.load(), 3);
}

TEST(CrosshairCommands, WithoutTheDatabaseTheLookChangesButIsNotStored) {
  TempLog log;
  // A rig built with false has no database, yet the look still changes in memory. flush stores
  // nothing and logs nothing, so the missing database is not reported as an error.
  CrosshairRig rig(false);
  Reply r = call(rig.app, "set_crosshair_config", {{"config", {{"size", 9}}}});
  ASSERT_TRUE(r.value);
  rig.crosshair->saver->flush();
  EXPECT_EQ(rig.data().config.size, 9u);
  EXPECT_EQ(log.text(), "");
}

TEST(CrosshairCommands, SwitchesStoreAnnounceAndMoveTheWindows) {
  TempLog log;
  CrosshairRig rig;
  Reply on = call(rig.app, "set_crosshair_enabled", {{"enabled", true}});
  ASSERT_TRUE(on.value);
  EXPECT_EQ(on.value->at("enabled"), true);
  // Without a hotkey service the overlay is on without its popup hotkey.
  EXPECT_EQ(on.value->at("hotkeyError"), "Der Dienst für Hotkeys läuft nicht.");
  // The same reason is logged once, with a prefix.
  EXPECT_EQ(log.count("Crosshair-Hotkey nicht aktiv: Der Dienst für Hotkeys läuft nicht."), 1);
  EXPECT_EQ(log.count("Crosshair aktiviert"), 1);
  EXPECT_EQ(rig.setting(meta_key::kCrosshairEnabled), "1");
  EXPECT_TRUE(rig.desktop->window(kCrosshairWindow)->visible);

  // set_crosshair_visible answers null, stores '0' and hides the existing window.
  EXPECT_EQ(call(rig.app, "set_crosshair_visible", {{"visible", false}}).value, ordered_json(nullptr));
  EXPECT_EQ(rig.setting(meta_key::kCrosshairVisible), "0");
  EXPECT_FALSE(rig.desktop->window(kCrosshairWindow)->visible);

  // Two monitors side by side, each 960 wide.
  rig.desktop->set_monitors({test_monitor("LEFT", 0, 0, 960, 1080), test_monitor("RIGHT", 960, 0, 960, 1080)}, 0);
  EXPECT_EQ(call(rig.app, "set_crosshair_monitor", {{"monitor", "RIGHT"}}).value, ordered_json(nullptr));
  EXPECT_EQ(rig.setting(meta_key::kCrosshairMonitor), "RIGHT");
  // The window moves onto the right monitor, at the same 352 offset it has on the left one further
  // down.
  EXPECT_EQ(rig.desktop->window(kCrosshairWindow)->x, 960 + 352);
  EXPECT_EQ(rig.app.events().back().second["monitor"], "RIGHT");
  // A null monitor, a missing key and an empty string all clear the choice: the setting becomes ''
  // and memory holds no monitor.
  for (const json& none : {json{{"monitor", nullptr}}, json::object(), json{{"monitor", ""}}}) {
    call(rig.app, "set_crosshair_monitor", none);
    EXPECT_EQ(rig.setting(meta_key::kCrosshairMonitor), "");
    EXPECT_FALSE(rig.data().monitor);
  }
  // A single space is kept as a name and not trimmed to empty; the window ends up at x 352 on the
  // left monitor.
  call(rig.app, "set_crosshair_monitor", {{"monitor", " "}});
  EXPECT_EQ(rig.data().monitor, " ");
  EXPECT_EQ(rig.desktop->window(kCrosshairWindow)->x, 352);

  // Hidden, then off: "crosshair_visible" is stored as "1", the memory keeps false.
  Reply off = call(rig.app, "set_crosshair_enabled", {{"enabled", false}});
  EXPECT_EQ(off.value->at("visible"), false);
  EXPECT_EQ(off.value->at("hotkeyError"), nullptr);
  EXPECT_EQ(rig.setting(meta_key::kCrosshairVisible), "1");
  // Turning off removes the window rather than hiding it.
  EXPECT_FALSE(rig.desktop->window(kCrosshairWindow));
  EXPECT_EQ(log.count("Crosshair deaktiviert"), 1);
  // Switching on again answers visible true and takes the stored '1' rather than the hidden state
  // from before.
  EXPECT_EQ(call(rig.app, "set_crosshair_enabled", {{"enabled", true}}).value->at("visible"), true);

  // Argument errors change nothing.
  EXPECT_TRUE(call(rig.app, "set_crosshair_monitor", {{"monitor", 3}}).error);
  EXPECT_TRUE(call(rig.app, "set_crosshair_enabled").error);
  EXPECT_TRUE(call(rig.app, "crosshair_popup", {{"blurred", true}}).error);
}

TEST(CrosshairCommands, VisibleWhileOffCreatesNoWindow) {
  CrosshairRig rig;
  const int before = rig.state_events();
  // While the overlay is off, visibility is stored and announced with one event, but no window is
  // created.
  call(rig.app, "set_crosshair_visible", {{"visible", false}});
  EXPECT_EQ(rig.setting(meta_key::kCrosshairVisible), "0");
  EXPECT_EQ(rig.desktop->creates(), 0);
  EXPECT_EQ(rig.state_events(), before + 1);
}

TEST(CrosshairRestore, StoredTextsRead) {
  const std::optional<std::string> none;
  struct Case {
    const char* what;
    std::optional<std::string> enabled, visible, config, hotkey, monitor;
    void (*expect)(const StoredCrosshair&);
  } cases[] = {
      {"nothing stored", none, none, none, none, none,
       [](const StoredCrosshair& s) {
         // With nothing stored the defaults are: off, visible, the default look, hotkey {0, 113}
         // and no monitor.
         EXPECT_FALSE(s.enabled);
         EXPECT_TRUE(s.visible);
         EXPECT_EQ(s.config, default_crosshair_config());
         EXPECT_EQ(s.hotkey, (HotkeyPair{0, 113}));
         EXPECT_FALSE(s.monitor);
       }},
      {"true is not 1", "true", "", none, none, "",
       [](const StoredCrosshair& s) {
         // 'true' is not '1', so it reads as off. An empty visible text still reads as visible,
         // and an empty monitor as none.
         EXPECT_FALSE(s.enabled);
         EXPECT_TRUE(s.visible);
         EXPECT_FALSE(s.monitor);
       }},
      {"on and hidden", "1", "0", none, none, "HDMI-1",
       [](const StoredCrosshair& s) {
         // '1' turns the overlay on and '0' hides it.
         EXPECT_TRUE(s.enabled);
         EXPECT_FALSE(s.visible);
         EXPECT_EQ(s.monitor, "HDMI-1");
       }},
      {"unreadable look", none, none, "{not json", none, none,
       [](const StoredCrosshair& s) { EXPECT_EQ(s.config, default_crosshair_config()); }},
      {"look repaired", none, none, R"({"size":99})", none, none,
       [](const StoredCrosshair& s) { EXPECT_EQ(s.config.size, 30u); }},
      {"hotkey with blanks", none, none, none, " 2 : 113 ", none,
       [](const StoredCrosshair& s) {
         // Blanks around the numbers and the colon are accepted.
         EXPECT_EQ(s.hotkey, (HotkeyPair{2, 113}));
       }},
      {"hotkey 2:", none, none, none, "2:", none,
       [](const StoredCrosshair& s) { EXPECT_EQ(s.hotkey, kDefaultCrosshairHotkey); }},
      {"hotkey 2:x", none, none, none, "2:x", none,
       [](const StoredCrosshair& s) { EXPECT_EQ(s.hotkey, kDefaultCrosshairHotkey); }},
      {"monitor of no monitor's form", none, none, none, none, std::string(65, 'x'),
       [](const StoredCrosshair& s) { EXPECT_FALSE(s.monitor); }},
      {"monitor with a control character", none, none, none, none, std::string("DP-1\0x", 6),
       [](const StoredCrosshair& s) { EXPECT_FALSE(s.monitor); }},
  };
  // Among these cases, a size of 99 is repaired to 30 on decoding, and a hotkey with a missing or
  // non-numeric part falls back to the default pair as a whole. A 65-character monitor name is
  // refused, and the control-character text is built with a length so its embedded NUL is kept.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    k.expect(decode_crosshair_settings(k.enabled, k.visible, k.config, k.hotkey, k.monitor));
  }
}

TEST(CrosshairRestore, AfterARestartTheOverlayComesBack) {
  TempLog log;
  // The first app stores its settings, and shutdown_app flushes the pending look so a second app
  // can read it.
  CrosshairRig first;
  call(first.app, "set_crosshair_enabled", {{"enabled", true}});
  call(first.app, "set_crosshair_visible", {{"visible", false}});
  call(first.app, "set_crosshair_config", {{"config", {{"shape", "circleDot"}, {"color", "#12ab34"}}}});
  shutdown_app(first.app);

  // A second application on the same database.
  auto desktop = std::make_shared<FakeOverlayPlatform>();
  desktop->set_monitors({test_monitor()}, 0);
  FakeApp app;
  app.states().manage<OverlayPlatform>(desktop);
  // The second app shares the first fixture's database state, which makes this a restart on the
  // same data.
  app.states().manage(first.fixture.state);
  // setup_crosshair_state comes before restore_crosshair, which reads and fills that shared state.
  auto crosshair = setup_crosshair_state(app);
  restore_crosshair(app);
  {
    MutexLock lock(crosshair->mutex);
    EXPECT_TRUE(crosshair->data.enabled);
    EXPECT_FALSE(crosshair->data.visible);
    EXPECT_EQ(crosshair->data.config.shape, "circleDot");
    EXPECT_EQ(crosshair->data.config.color, "#12AB34");
    crosshair->data.enabled = false;  // lets the watch thread end before `app` goes
  }
  // Restored while hidden: the window exists but is not visible, and the log names the hidden
  // restore.
  EXPECT_TRUE(desktop->window(kCrosshairWindow));
  EXPECT_FALSE(desktop->window(kCrosshairWindow)->visible);
  EXPECT_EQ(log.count("Crosshair wiederhergestellt (ausgeblendet)"), 1);
  EXPECT_EQ(app.events().back().first, "crosshair-state");
  // Waits up to about one second for the watch thread to stop before app is destroyed.
  for (int i = 0; i < 100 && crosshair->watch_running.load(); ++i) std::this_thread::sleep_for(10ms);
}

TEST(CrosshairRestore, WithoutTheSharedStateNothingHappens) {
  CrosshairRig rig(false);
  // With a rig built with false, restoring sends no event at all.
  restore_crosshair(rig.app);
  EXPECT_TRUE(rig.app.events().empty());
}

}  // namespace
