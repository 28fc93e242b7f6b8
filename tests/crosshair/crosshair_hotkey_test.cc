// The crosshair's popup hotkey: changing it, refusals, suspending it during a capture, and the
// order of the two when a capture ends, on a hotkey service over an in-memory backend.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "commands/dispatcher.h"
#include "clips/clips_state.h"
#include "crosshair/crosshair_hotkeys.h"
#include "crosshair/crosshair_restore.h"
#include "crosshair_fixture.h"
#include "db/meta_keys.h"
#include "hotkey/hotkey_service.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Shared state between the test and the backend, read and written under m: held maps a hotkey id
// to the pair it currently holds, taken holds pairs that every grab refuses, probes counts grabs
// made with kProbeHotkeyId, woken releases wait(), and grab_delay slows each grab down.
struct Grabs {
  std::mutex m;
  std::condition_variable cv;
  std::map<uint32_t, Hotkey> held;
  std::set<std::pair<uint32_t, uint32_t>> taken;  // combinations another program holds
  int probes = 0;
  bool woken = false;
  std::chrono::milliseconds grab_delay{0};
};

// In-memory hotkey backend: a grab succeeds unless its (mods, vk) pair is in taken, and a release
// forgets the id, so held always shows exactly what is registered.
class MemoryBackend final : public HotkeyBackend {
 public:
  explicit MemoryBackend(std::shared_ptr<Grabs> g) : g_(std::move(g)) {}
  std::optional<GrabFailure> grab(uint32_t id, Hotkey key) override {
    std::chrono::milliseconds delay;
    {
      std::lock_guard lock(g_->m);
      delay = g_->grab_delay;
    }
    // The delay is slept outside the lock, so the test can still read held and probes while a slow
    // grab is in progress.
    std::this_thread::sleep_for(delay);
    std::lock_guard lock(g_->m);
    // Probes are counted before the taken check, so a refused probe still counts as a probe.
    if (id == kProbeHotkeyId) ++g_->probes;
    // Only taken is checked: a pair that is already held under this id is refused only when it is
    // grabbed again after being added to taken.
    if (g_->taken.count({key.mods, key.vk})) return GrabFailure{GrabFailure::Kind::Taken};
    g_->held[id] = key;
    return std::nullopt;
  }
  void release(uint32_t id) override {
    std::lock_guard lock(g_->m);
    g_->held.erase(id);
  }
  // Blocks until wake() sets woken, then clears the flag and reports no presses, so the service's
  // loop wakes without firing any hotkey.
  std::optional<std::vector<uint32_t>> wait() override {
    std::unique_lock lock(g_->m);
    g_->cv.wait(lock, [&] { return g_->woken; });
    g_->woken = false;
    return std::vector<uint32_t>{};
  }
  void wake() override {
    std::lock_guard lock(g_->m);
    g_->woken = true;
    g_->cv.notify_all();
  }
  void beep() override {}

 private:
  std::shared_ptr<Grabs> g_;
};

// Rig with a running HotkeyService on the memory backend and a press handler that ignores every
// id; the crosshair hotkey port forwards requests, probes and escape switching to that service.
struct HotkeyRig : CrosshairRig {
  std::shared_ptr<Grabs> grabs = std::make_shared<Grabs>();
  std::shared_ptr<HotkeyService> service;

  HotkeyRig() {
    service = HotkeyService::start(
        [g = grabs]() -> AppResult<std::unique_ptr<HotkeyBackend>> { return std::make_unique<MemoryBackend>(g); },
        [](uint32_t) {});
    auto port = std::make_shared<CrosshairHotkeyPort>();
    // ensure does nothing here, so only request, probe and escape reach the service.
    port->ensure = [] {};
    port->request = [s = service](std::optional<Hotkey> k) { return s->set_crosshair(k); };
    port->probe = [s = service](Hotkey k) { return s->probe(k); };
    port->escape = [s = service](bool on) { s->set_escape(on); };
    app.states().manage(port);
  }
  std::optional<Hotkey> held(uint32_t id) {
    std::lock_guard lock(grabs->m);
    auto it = grabs->held.find(id);
    return it == grabs->held.end() ? std::nullopt : std::optional<Hotkey>(it->second);
  }
  void take(Hotkey k) {
    std::lock_guard lock(grabs->m);
    grabs->taken.insert({k.mods, k.vk});
  }
  int probes() {
    std::lock_guard lock(grabs->m);
    return grabs->probes;
  }
  // Runs a command through the real dispatcher with a capturing reply; returns the error text, or
  // nullopt when the command succeeded. dispatch_command must return true for every name used
  // here.
  std::optional<std::string> call(const std::string& name, const json& args) {
    auto out = std::make_shared<CapturedReply>();
    CommandRequest req;
    req.name = name;
    req.payload = args;
    req.app = &app;
    req.reply = std::make_unique<CapturingReply>(out);
    EXPECT_TRUE(dispatch_command(req));
    return out->error;
  }
  std::optional<std::string> set(uint32_t mods, uint32_t vk) {
    return call("set_crosshair_hotkey", {{"mods", mods}, {"vk", vk}});
  }
};

// The cases run in order on one rig. Each accepted pair replaces the current one, so after the
// last case {5, 115} is both current and stored. A pair refused on its own is accepted once more
// modifiers are added: {2, 67} is refused as "Strg + C", while {6, 67} and {3, 67} pass.
TEST(CrosshairHotkey, RulesAndRefusals) {
  HotkeyRig rig;
  struct Case {
    uint32_t mods, vk;
    const char* refusal;  // null: accepted
  } cases[] = {
      {0, 113, nullptr},
      {2, 67, "Strg + C wird von vielen Programmen benutzt. Bitte wähle eine andere Kombination."},
      {6, 67, nullptr},
      {3, 67, nullptr},
      {4, 65, "Buchstaben, Zahlen, Pfeile und Leertaste gehen nur zusammen mit Strg oder Alt."},
      {1, 65, nullptr},
      {1, 115, "Alt + F4 schließt Fenster und ist reserviert."},
      {5, 115, nullptr},
      {8, 113, "Unbekannte Zusatztaste."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.mods) + ":" + std::to_string(k.vk));
    auto error = rig.set(k.mods, k.vk);
    if (k.refusal) {
      EXPECT_EQ(error, k.refusal);
    } else {
      EXPECT_FALSE(error) << *error;
      EXPECT_EQ(rig.data().hotkey, (Hotkey{k.mods, k.vk}));
    }
  }
  // The stored form is "mods:vk" of the last accepted case.
  EXPECT_EQ(rig.setting(meta_key::kCrosshairHotkey), "5:115");
}

// With the overlay off, a new pair is only probed and never kept registered. A refused probe
// changes nothing: the pair stays the default, nothing is stored and no state event is sent.
TEST(CrosshairHotkey, OffTheNewPairIsProbedOnly) {
  TempLog log;
  HotkeyRig rig;
  rig.take({3, 72});
  const int events = rig.state_events();
  EXPECT_EQ(rig.set(3, 72),
            "Strg + Alt + H ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.");
  EXPECT_EQ(rig.data().hotkey, kDefaultCrosshairHotkey);
  EXPECT_FALSE(rig.setting(meta_key::kCrosshairHotkey));
  EXPECT_EQ(rig.state_events(), events);
  // The same pair as before: stored again without a probe.
  const int probes = rig.probes();
  EXPECT_FALSE(rig.set(0, 113));
  EXPECT_EQ(rig.probes(), probes);
  EXPECT_EQ(rig.setting(meta_key::kCrosshairHotkey), "0:113");
  EXPECT_EQ(log.count("Crosshair-Hotkey: F2"), 1);
  EXPECT_EQ(rig.state_events(), events + 1);
  EXPECT_FALSE(rig.held(kCrosshairHotkeyId));  // nothing stays registered while off
}

// With the overlay on, the default pair is held. A refused new pair must leave the old one
// registered and send no event, while an accepted one replaces it.
TEST(CrosshairHotkey, OnARefusedPairBringsTheOldOneBack) {
  HotkeyRig rig;
  rig.take({0, 114});
  auto on = rig.call("set_crosshair_enabled", {{"enabled", true}});
  ASSERT_FALSE(on);
  EXPECT_EQ(rig.held(kCrosshairHotkeyId), kDefaultCrosshairHotkey);
  const int events = rig.state_events();
  EXPECT_EQ(rig.set(0, 114), "F3 ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.");
  EXPECT_EQ(rig.held(kCrosshairHotkeyId), kDefaultCrosshairHotkey);
  EXPECT_EQ(rig.state_events(), events);
  EXPECT_FALSE(rig.set(2, 120));
  EXPECT_EQ(rig.held(kCrosshairHotkeyId), (Hotkey{2, 120}));
  // The last event carries the new pair with its label and isDefault false.
  EXPECT_EQ(rig.app.events().back().second["hotkey"].dump(),
            R"({"mods":2,"vk":120,"label":"Strg + F9","isDefault":false})");
}

// Here the new pair is refused and the old one cannot be grabbed again either. The backend checks
// taken only when grabbing, so F2, already held, becomes unavailable only once it is released for
// the switch.
TEST(CrosshairHotkey, WhenTheOldPairCannotComeBackTheStateSaysSo) {
  TempLog log;
  HotkeyRig rig;
  ASSERT_FALSE(rig.call("set_crosshair_enabled", {{"enabled", true}}));
  ASSERT_EQ(rig.held(kCrosshairHotkeyId), kDefaultCrosshairHotkey);
  rig.take({0, 114});
  rig.take({0, 113});  // another program takes F2 as soon as it is let go
  const int events = rig.state_events();
  EXPECT_EQ(rig.set(0, 114), "F3 ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.");
  // Nothing stays registered, while the state keeps the default pair and carries the F2 refusal as
  // hotkey_error, sent in one event and logged once as a warning.
  EXPECT_FALSE(rig.held(kCrosshairHotkeyId));
  const std::string f2_taken = "F2 ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.";
  EXPECT_EQ(rig.data().hotkey, kDefaultCrosshairHotkey);
  EXPECT_EQ(rig.data().hotkey_error, f2_taken);
  EXPECT_EQ(rig.state_events(), events + 1);
  EXPECT_EQ(rig.app.events().back().second["hotkeyError"], f2_taken);
  EXPECT_EQ(log.count("WARN  Crosshair-Hotkey nicht aktiv: " + f2_taken), 1);
  EXPECT_FALSE(rig.setting(meta_key::kCrosshairHotkey));
}

// Switching on while the default is taken keeps the refusal in hotkey_error and logs it once;
// switching off clears the error.
TEST(CrosshairHotkey, SwitchingOnWhileTheKeyIsTakenKeepsTheRefusal) {
  TempLog log;
  HotkeyRig rig;
  rig.take({0, 113});
  rig.call("set_crosshair_enabled", {{"enabled", true}});
  EXPECT_EQ(rig.data().hotkey_error,
            "F2 ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.");
  EXPECT_EQ(log.count("WARN Crosshair-Hotkey nicht aktiv: F2 ist bereits"), 0);
  EXPECT_EQ(log.count("Crosshair-Hotkey nicht aktiv: F2 ist bereits von einem anderen Programm belegt."), 1);
  rig.call("set_crosshair_enabled", {{"enabled", false}});
  EXPECT_FALSE(rig.data().hotkey_error);
}

// A capture first releases the crosshair hotkey so the key can be recorded. While the overlay is
// off there is nothing to release, and the first capture end re-registers the default pair.
TEST(CrosshairHotkey, CaptureSuspendsAndRestoresTheHotkey) {
  HotkeyRig rig;
  rig.call("crosshair_capture_hotkey", {{"capturing", true}});  // off: nothing
  EXPECT_FALSE(rig.held(kCrosshairHotkeyId));
  rig.call("set_crosshair_enabled", {{"enabled", true}});
  rig.call("crosshair_capture_hotkey", {{"capturing", true}});
  EXPECT_FALSE(rig.held(kCrosshairHotkeyId));
  const int events = rig.state_events();
  rig.call("crosshair_capture_hotkey", {{"capturing", false}});
  // A second end with nothing suspended changes nothing, and neither end sends a state event.
  rig.call("crosshair_capture_hotkey", {{"capturing", false}});
  EXPECT_EQ(rig.held(kCrosshairHotkeyId), kDefaultCrosshairHotkey);
  EXPECT_EQ(rig.state_events(), events);
}

// Race between a change and a capture end: each grab takes 150 ms, so the change to {2, 121} is
// still registering when the capture ends 30 ms later. The end must not bring back the old pair
// over the new one.
TEST(CrosshairHotkey, TheEndOfACaptureRightAfterAChangeKeepsTheNewPair) {
  HotkeyRig rig;
  rig.call("set_crosshair_enabled", {{"enabled", true}});
  rig.call("crosshair_capture_hotkey", {{"capturing", true}});
  {
    std::lock_guard lock(rig.grabs->m);
    rig.grabs->grab_delay = 150ms;  // the change is still registering when the capture ends
  }
  std::thread change([&] { EXPECT_FALSE(rig.set(2, 121)); });
  std::this_thread::sleep_for(30ms);
  std::thread end([&] { rig.call("crosshair_capture_hotkey", {{"capturing", false}}); });
  change.join();
  end.join();
  EXPECT_EQ(rig.held(kCrosshairHotkeyId), (Hotkey{2, 121}));
  EXPECT_EQ(rig.data().hotkey, (Hotkey{2, 121}));
}

// The clip hotkey may not use the crosshair's pair even while the overlay is off. The default
// counts, although it is never stored.
TEST(CrosshairHotkey, TheClipHotkeyCannotTakeItsPairWhileTheOverlayIsOff) {
  HotkeyRig rig;
  auto set_clip = [&](uint32_t mods, uint32_t vk) {
    return rig.call("set_clips_hotkey", {{"mods", mods}, {"vk", vk}});
  };
  EXPECT_EQ(set_clip(0, 113), "F2 ist bereits der Hotkey für das Crosshair.");  // the default, never stored
  // Moving the crosshair to Strg + F9 frees F2. The clip command no longer gives the crosshair
  // refusal for it, whatever else it answers.
  EXPECT_FALSE(rig.set(2, 120));
  EXPECT_EQ(set_clip(2, 120), "Strg + F9 ist bereits der Hotkey für das Crosshair.");
  EXPECT_NE(set_clip(0, 113), "F2 ist bereits der Hotkey für das Crosshair.");
  // After a start the stored pair counts.
  ASSERT_TRUE(
      with_db(*rig.fixture.state, [](Database& db) { return meta_set(db, meta_key::kCrosshairHotkey, "4:121"); }));
  restore_crosshair(rig.app);
  ASSERT_FALSE(rig.data().enabled);
  EXPECT_EQ(set_clip(4, 121), "Umschalt + F10 ist bereits der Hotkey für das Crosshair.");
  auto clips = clips_of(rig.app);
  MutexLock lock(clips->mutex);
  EXPECT_EQ(clips->settings.hotkey, kDefaultClipHotkey);
}

}  // namespace
