/*
 * Tests HotkeyService against FakeBackend, which grabs key combinations in memory and takes its
 * presses and failures from a Shared block the test controls. Harness starts a service with that
 * backend and a dispatcher that records pressed ids. The tests cover the fixed ids (1 crosshair, 2
 * Escape, 3 clips, and higher ids for the extra clip combinations), refusals of taken keys, and
 * delivery of presses. They also cover the errors for a service that answers too late, one whose
 * backend is lost, and one that never started.
 */
#include "hotkey/hotkey_service.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Grabs in memory; a combination listed in `taken` belongs to another program.
class FakeBackend final : public HotkeyBackend {
 public:
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::map<uint32_t, Hotkey> grabs;
    std::vector<std::string> calls;
    std::set<std::pair<uint32_t, uint32_t>> taken;
    std::vector<uint32_t> presses;
    bool woken = false;
    bool lost = false;
    // The delay is read under the lock but slept without it, so wake() and the test can still take
    // the lock meanwhile.
    std::chrono::milliseconds grab_delay{0};
    int beeps = 0;
  };
  explicit FakeBackend(std::shared_ptr<Shared> s) : s_(std::move(s)) {}

  std::optional<GrabFailure> grab(uint32_t id, Hotkey key) override {
    std::chrono::milliseconds delay;
    {
      std::lock_guard lock(s_->m);
      delay = s_->grab_delay;
    }
    std::this_thread::sleep_for(delay);
    std::lock_guard lock(s_->m);
    s_->calls.push_back("grab " + std::to_string(id));
    // A combination listed in taken fails as Taken and is not recorded in grabs.
    if (s_->taken.count({key.mods, key.vk})) return GrabFailure{GrabFailure::Kind::Taken};
    s_->grabs[id] = key;
    return std::nullopt;
  }
  void release(uint32_t id) override {
    std::lock_guard lock(s_->m);
    s_->grabs.erase(id);
  }
  std::optional<std::vector<uint32_t>> wait() override {
    std::unique_lock lock(s_->m);
    // It wakes on a wake() call, a lost backend or pending presses; lost wins and ends the
    // service's wait with nothing.
    s_->cv.wait(lock, [&] { return s_->woken || s_->lost || !s_->presses.empty(); });
    if (s_->lost) return std::nullopt;
    s_->woken = false;
    // It hands over all pending presses at once and leaves the list empty.
    return std::exchange(s_->presses, {});
  }
  void wake() override {
    std::lock_guard lock(s_->m);
    s_->woken = true;
    s_->cv.notify_all();
  }
  void beep() override {
    std::lock_guard lock(s_->m);
    ++s_->beeps;
  }

 private:
  std::shared_ptr<Shared> s_;
};

struct Harness {
  std::shared_ptr<FakeBackend::Shared> shared = std::make_shared<FakeBackend::Shared>();
  std::mutex pm;
  std::vector<uint32_t> dispatched;
  std::shared_ptr<HotkeyService> service;

  // reply_wait is how long a request waits for the service's answer before giving up.
  explicit Harness(std::chrono::milliseconds reply_wait = 1000ms) {
    service = HotkeyService::start(
        [s = shared]() -> AppResult<std::unique_ptr<HotkeyBackend>> { return std::make_unique<FakeBackend>(s); },
        [this](uint32_t id) {
          std::lock_guard lock(pm);
          dispatched.push_back(id);
        },
        1000ms, reply_wait);
  }
  std::map<uint32_t, Hotkey> grabs() {
    std::lock_guard lock(shared->m);
    return shared->grabs;
  }
};

TEST(HotkeyService, ExtraCombinationsFollowTheModifiersTheKeyLacks) {
  const std::pair<Hotkey, std::vector<uint32_t>> cases[] = {
      {{1, 0x77}, {5, 3, 7}},  // Alt+F8: +Shift, +Ctrl, +both
      {{0, 0x73}, {4, 2, 6}},  // F4: every set with Alt left out
      {{7, 0x77}, {}},         // already has all three
      {{0, 0x77}, {4, 2, 6, 1, 5, 3, 7}},
  };
  for (const auto& [key, mods] : cases) {
    std::vector<uint32_t> got;
    for (const auto& c : clip_extra_combinations(key)) {
      EXPECT_EQ(c.vk, key.vk);
      got.push_back(c.mods);
    }
    EXPECT_EQ(got, mods) << key.mods << ":" << key.vk;
  }
  // Extra ids fold back to their base action: 49 and 63 give 3 and 99 gives 6, while 1 and 300
  // stay as they are.
  EXPECT_EQ(hotkey_action_of(3), 3u);
  EXPECT_EQ(hotkey_action_of(49), 3u);
  EXPECT_EQ(hotkey_action_of(63), 3u);
  EXPECT_EQ(hotkey_action_of(99), 6u);
  EXPECT_EQ(hotkey_action_of(1), 1u);
  EXPECT_EQ(hotkey_action_of(300), 300u);
}

TEST(HotkeyService, ClipHotkeyGetsItsExtraIdsAndAChangeDropsTheOldOnes) {
  Harness h;
  ASSERT_TRUE(h.service);
  ASSERT_TRUE(h.service->set_clip(Hotkey{1, 0x77}));
  auto g = h.grabs();
  EXPECT_EQ(g.size(), 4u);
  // The clip key has id 3 and its extra combinations take 49, 50 and 51 in the order
  // clip_extra_combinations yields them.
  EXPECT_EQ(g[3], (Hotkey{1, 0x77}));
  EXPECT_EQ(g[49], (Hotkey{5, 0x77}));
  EXPECT_EQ(g[50], (Hotkey{3, 0x77}));
  EXPECT_EQ(g[51], (Hotkey{7, 0x77}));

  // With all three modifiers there are no extras, so the old extras 49–51 must be released.
  ASSERT_TRUE(h.service->set_clip(Hotkey{7, 0x78}));
  g = h.grabs();
  EXPECT_EQ(g.size(), 1u);
  EXPECT_EQ(g[3], (Hotkey{7, 0x78}));

  ASSERT_TRUE(h.service->set_clip(std::nullopt));
  EXPECT_TRUE(h.grabs().empty());
}

TEST(HotkeyService, ATakenCombinationIsRefusedAndLeavesNothingGrabbed) {
  Harness h;
  ASSERT_TRUE(h.service);
  ASSERT_TRUE(h.service->set_clip(Hotkey{1, 0x77}));
  {
    std::lock_guard lock(h.shared->m);
    h.shared->taken.insert({1, 0x78});
  }
  auto r = h.service->set_clip(Hotkey{1, 0x78});
  // The refusal names the combination with hotkey_label.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "Alt + F9 ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.");
  // A failed change also releases the old clip key and its extras, so nothing stays grabbed.
  EXPECT_TRUE(h.grabs().empty());  // neither the new pair nor the old one's combinations

  auto probe = h.service->probe(Hotkey{1, 0x78});
  EXPECT_FALSE(probe);
  EXPECT_TRUE(h.service->probe(Hotkey{0, 0x71}));
  EXPECT_TRUE(h.grabs().empty());  // a probe never stays
}

TEST(HotkeyService, CrosshairAndEscapeHaveTheirOwnIds) {
  Harness h;
  ASSERT_TRUE(h.service);
  ASSERT_TRUE(h.service->set_crosshair(Hotkey{0, 0x71}));
  ASSERT_TRUE(h.service->set_clip(Hotkey{1, 0x77}));
  EXPECT_TRUE(h.service->set_escape(true));
  // The service handles requests in order, so once this probe is answered the earlier Escape
  // change has been applied.
  ASSERT_TRUE(h.service->probe(Hotkey{0, 0x72}));  // a later answered request: Escape is done by now
  auto g = h.grabs();
  EXPECT_EQ(g[1], (Hotkey{0, 0x71}));
  // Escape is grabbed under id 2 with no modifiers and vk 0x1B.
  EXPECT_EQ(g[2], (Hotkey{0, 0x1B}));
  EXPECT_EQ(g[3], (Hotkey{1, 0x77}));
  ASSERT_TRUE(h.service->set_crosshair(std::nullopt));
  EXPECT_TRUE(h.service->set_escape(false));
  ASSERT_TRUE(h.service->probe(Hotkey{0, 0x72}));
  g = h.grabs();
  EXPECT_FALSE(g.count(1));
  EXPECT_FALSE(g.count(2));
  EXPECT_TRUE(g.count(3));
}

TEST(HotkeyService, PressesReachTheDispatcherAsTheirIds) {
  Harness h;
  ASSERT_TRUE(h.service);
  {
    std::lock_guard lock(h.shared->m);
    // Presses are pushed straight into the fake and reach the dispatcher as the raw ids 3 and 50,
    // unfolded.
    h.shared->presses = {3, 50};
    h.shared->cv.notify_all();
  }
  // The loop polls for about one second at most before checking the result.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(h.pm);
      if (h.dispatched.size() == 2) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  std::lock_guard lock(h.pm);
  EXPECT_EQ(h.dispatched, (std::vector<uint32_t>{3, 50}));
}

TEST(HotkeyService, ASlowServiceAnswersLateAndALostOneNotAtAll) {
  Harness h(150ms);
  ASSERT_TRUE(h.service);
  {
    std::lock_guard lock(h.shared->m);
    h.shared->grab_delay = 400ms;
  }
  // The 400 ms grab outlasts the 150 ms wait, so the caller gets kHotkeyServiceSilent although the
  // grab goes ahead.
  auto r = h.service->set_crosshair(Hotkey{0, 0x71});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), kHotkeyServiceSilent);
  // The late registration stays in force.
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(h.grabs().count(1));

  {
    std::lock_guard lock(h.shared->m);
    h.shared->grab_delay = 0ms;
    // A lost backend makes wait() return nothing, and the 50 ms sleep lets the service notice that
    // before the next request.
    h.shared->lost = true;
    h.shared->cv.notify_all();
  }
  std::this_thread::sleep_for(50ms);
  r = h.service->set_crosshair(Hotkey{0, 0x72});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), kHotkeyServiceDown);
  // set_escape reports only success or failure, so a down service shows as false.
  EXPECT_FALSE(h.service->set_escape(true));
}

TEST(HotkeyService, NoBackendMeansNoService) {
  // A backend factory that fails means start returns no service at all.
  auto service = HotkeyService::start(
      []() -> AppResult<std::unique_ptr<HotkeyBackend>> { return message_error("kein X"); }, [](uint32_t) {});
  EXPECT_FALSE(service);
}

TEST(HotkeyService, ProcessWideRequestsBeforeAnyStartReportTheServiceDown) {
  // This test binary never starts the process-wide service.
  auto r = request_clips_hotkey(std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), kHotkeyServiceDown);
  EXPECT_EQ(probe_hotkey({1, 119}).error().display(), kHotkeyServiceDown);
  EXPECT_FALSE(send_hotkey_escape(false));
  // Shutdown is also called here without any service ever started.
  release_hotkeys_at_shutdown();  // nothing to do, and no start
}

}  // namespace
