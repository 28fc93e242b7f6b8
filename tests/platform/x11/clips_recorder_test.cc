// The replay buffer against the test display with the real ffmpeg: x11grab segments in their
// ring, a clip saved by a key press of the hotkey, restarts after ffmpeg dies.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "app/app_state.h"
#include "clips/audio_feed.h"
#include "clips/clip_save.h"
#include "clips/clips_commands.h"
#include "clips/clips_state.h"
#include "clips/recorder.h"
#include "hotkey/hotkey_service.h"
#include "platform/x11/x11_capture_screens.h"
#include "platform/x11/x11_hotkey_backend.h"
#include "support/fake_app.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

// Xlib's macros must come after gtest.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::set<std::string> segment_names(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), e; !ec && it != e; it.increment(ec))
    if (it->path().extension() == ".ts") names.insert(it->path().filename().string());
  return names;
}

template <class F>
bool eventually(F&& f, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return f();
}

void press_alt_f8() {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_TRUE(dpy);
  for (auto [sym, down] : {std::pair{XK_Alt_L, True}, {XK_F8, True}, {XK_F8, False}, {XK_Alt_L, False}}) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, CurrentTime);
    XSync(dpy, False);
  }
  XCloseDisplay(dpy);
}

TEST(ClipsRecorder, BuffersTheGameSavesOnTheHotkeyAndRestartsAfterExits) {
  TempDir tmp;
  FakeApp app;
  TrackerFixture fixture;
  app.states().manage(fixture.state);
  auto screens = std::make_shared<X11CaptureScreens>();
  ASSERT_TRUE(screens->connected());
  FakeClock clock;
  auto clips = clips_of(app);
  ClipsPlatform& p = clips->platform;
  p.list_outputs = [screens] { return screens->monitors(); };
  p.display_name = screens->display_name();
  p.local_data_dir = tmp / "data";
  p.videos_dir = tmp / "Videos";
  p.clock = &clock;
  p.beep = [] {};
  p.open_audio = [] { return std::unique_ptr<AudioSource>(); };  // no sound server: silence
  {
    MutexLock lock(clips->mutex);
    clips->settings.enabled = true;
    clips->settings.seconds = 15;
    clips->settings.fps = 30;
    clips->settings.toasts = false;
    clips->status = "waiting";
  }
  auto status = [&] {
    MutexLock lock(clips->mutex);
    return clips->status;
  };
  const fs::path replay = replay_dir(p);

  recorder_tick(app);
  EXPECT_EQ(status(), "waiting");  // no game

  ActiveGame game;
  game.name = "Racer";
  game.platform = "steam";
  game.app_id = 400;
  game.session_id = 31;
  {
    WriterLock lock(fixture.state->tracking_status_mutex);
    fixture.state->tracking_status.active_games = {game};
  }
  recorder_tick(app);
  ASSERT_EQ(status(), "recording");
  {
    MutexLock lock(clips->mutex);
    ASSERT_TRUE(clips->recorder);
    EXPECT_EQ(clips->capture_rect, (CaptureRect{0, 0, 1920, 1080}));
    EXPECT_NE(clips->encoder, ClipEncoder::Unprobed);
  }
  const auto state_events = [&] {
    int n = 0;
    for (const auto& e : app.events())
      if (e.first == "clips-state" && e.second["status"] == "recording" && e.second["game"] == "Racer") ++n;
    return n;
  };
  EXPECT_EQ(state_events(), 1);

  // The hotkey: a key press through XTest saves a clip.
  set_hotkey_backend_factory([] { return X11HotkeyBackend::connect(); });
  set_hotkey_press_handler(HotkeyAction::Clip, [&app] { on_clip_hotkey(app); });
  ensure_hotkey_service();
  ASSERT_TRUE(request_clips_hotkey(kDefaultClipHotkey));
  ASSERT_TRUE(eventually([&] { return segment_names(replay).size() >= 3; }, 20s));
  press_alt_f8();
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& e : app.events())
          if (e.first == "clips-changed") return true;
        return false;
      },
      20s));
  auto rows = with_db(*fixture.state, [](Database& db) { return list_clip_rows(db, std::nullopt); });
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].width, 1920);
  EXPECT_EQ((*rows)[0].height, 1080);
  EXPECT_EQ((*rows)[0].game_name, "Racer");
  EXPECT_TRUE(fs::exists((*rows)[0].file_path));
  (void)request_clips_hotkey(std::nullopt);

  // The ring: 15 s keep 10 files, reused once ffmpeg has gone round.
  ASSERT_TRUE(eventually([&] { return segment_names(replay).size() >= 10; }, 30s));
  std::this_thread::sleep_for(3s);
  const auto names = segment_names(replay);
  EXPECT_EQ(names.size(), 10u);
  EXPECT_TRUE(names.count("seg_000.ts") && names.count("seg_009.ts"));

  // ffmpeg dies: error, then a restart 5, 10 and 15 s after each exit.
  for (int round = 1; round <= 3; ++round) {
    pid_t pid;
    {
      MutexLock lock(clips->mutex);
      ASSERT_TRUE(clips->recorder);
      pid = clips->recorder->process.pid();
    }
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(eventually(
        [&] {
          recorder_tick(app);
          return status() == "error";
        },
        5s));
    {
      MutexLock lock(clips->mutex);
      EXPECT_FALSE(clips->recorder);
      ASSERT_TRUE(clips->message);
      if (round < 3)
        EXPECT_EQ(*clips->message, "Aufnahme wird neu gestartet …");
      else
        EXPECT_EQ(clips->message->rfind("Die Aufnahme bricht wiederholt ab: FFmpeg beendet (signal: 9): ", 0), 0u)
            << *clips->message;
    }
    clock.mono += round * 5000 - 1;
    recorder_tick(app);
    EXPECT_EQ(status(), "error") << round;
    clock.mono += 1;
    recorder_tick(app);
    EXPECT_EQ(status(), "recording") << round;
  }

  // Switching off stops ffmpeg and removes the buffer.
  ASSERT_TRUE(apply_clips_settings(app, {.enabled = false}));
  EXPECT_EQ(status(), "off");
  EXPECT_FALSE(fs::exists(replay));
}

}  // namespace

namespace {

TEST(ClipsHotkeyCommands, ChangeCaptureAndRefusalKeepTheStoredPair) {
  FakeApp app;
  TrackerFixture fixture;
  app.states().manage(fixture.state);
  auto clips = clips_of(app);
  set_hotkey_backend_factory([] { return X11HotkeyBackend::connect(); });
  ensure_hotkey_service();
  auto stored = [&] {
    MutexLock lock(clips->mutex);
    return clips->settings.hotkey;
  };

  // Disabled: a free pair is probed and stored, the same pair again needs no probe.
  ASSERT_TRUE(apply_clips_hotkey(app, 0, 0x78));  // F9
  EXPECT_EQ(stored(), (Hotkey{0, 0x78}));
  EXPECT_EQ(read_setting(app, "clips_hotkey"), "0:120");
  ASSERT_TRUE(apply_clips_hotkey(app, 0, 0x78));
  EXPECT_EQ(apply_clips_hotkey(app, 1, 27).error().display(),
            "Escape ist reserviert. Damit schließt du die Schnellsteuerung.");
  publish_configured_hotkey(HotkeyAction::Crosshair, Hotkey{0, 113});
  EXPECT_EQ(apply_clips_hotkey(app, 0, 113).error().display(), "F2 ist bereits der Hotkey für das Crosshair.");
  publish_configured_hotkey(HotkeyAction::Crosshair, std::nullopt);

  // Another client holds Alt+F10.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_TRUE(other);
  XGrabKey(other, XKeysymToKeycode(other, XK_F10), Mod1Mask, DefaultRootWindow(other), True, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);
  const std::string taken =
      "Alt + F10 ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.";
  EXPECT_EQ(apply_clips_hotkey(app, 1, 0x79).error().display(), taken);  // by the probe
  EXPECT_EQ(stored(), (Hotkey{0, 0x78}));

  // Enabled: refused, and the old pair is registered again (a probe of it finds it ours).
  {
    MutexLock lock(clips->mutex);
    clips->settings.enabled = true;
    clips->hotkey_error = "alt";
  }
  register_clips_hotkey(app);
  EXPECT_EQ(apply_clips_hotkey(app, 1, 0x79).error().display(), taken);
  EXPECT_FALSE(probe_hotkey({0, 0x78}));
  // Capturing releases it, the end of the capture registers it again.
  apply_clips_capture(app, true);
  EXPECT_TRUE(probe_hotkey({0, 0x78}));
  apply_clips_capture(app, false);
  EXPECT_FALSE(probe_hotkey({0, 0x78}));
  // A successful change clears the refusal left by the start-up.
  {
    MutexLock lock(clips->mutex);
    clips->hotkey_error = "alt";
  }
  ASSERT_TRUE(apply_clips_hotkey(app, 2, 0x42));  // Strg + B
  {
    MutexLock lock(clips->mutex);
    EXPECT_FALSE(clips->hotkey_error);
  }
  EXPECT_TRUE(probe_hotkey({0, 0x78}));   // the old pair is free
  EXPECT_FALSE(probe_hotkey({2, 0x42}));  // the new one is ours
  (void)request_clips_hotkey(std::nullopt);
  XCloseDisplay(other);
}

}  // namespace
